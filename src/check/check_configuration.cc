#include "check/check_configuration.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "dos/text_helpers.h"
#include "run/config_file.h"
#include "run/program_files.h"
#include "support/dos_text_file.h"
#include "support/run_failure.h"

namespace kestrove {
namespace {

// Long enough to see what a run skips of a long line; the first 80
// characters are the same as a run reads.
constexpr size_t kWholeLineLength = 4096;

bool OneLetterApart(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (a == b || b.size() - a.size() > 1) return false;
  size_t same = 0;
  while (same < a.size() && a[same] == b[same]) ++same;
  if (a.size() < b.size()) return a.substr(same) == b.substr(same + 1);
  const bool other_letter = a.substr(same + 1) == b.substr(same + 1);
  const bool swapped = same + 1 < a.size() && a[same] == b[same + 1] &&
                       a[same + 1] == b[same] &&
                       a.substr(same + 2) == b.substr(same + 2);
  return other_letter || swapped;
}

std::optional<ConfigKeyword> KeywordNamed(std::string_view word) {
  for (const ConfigKeyword& keyword : ConfigKeywords()) {
    if (keyword.name == word) return keyword;
  }
  return std::nullopt;
}

// Bytes above 0x20 make words; anything of them after column 80 is lost.
bool HoldsWords(std::string_view text) {
  return std::ranges::any_of(
      text, [](char c) { return static_cast<unsigned char>(c) > 0x20; });
}

std::optional<std::string> KeywordProblem(
    const std::vector<std::string>& words) {
  const std::string_view first = WordAt(words, 1);
  const std::optional<ConfigKeyword> keyword = KeywordNamed(first);
  if (!keyword) {
    const std::optional<std::string_view> near = NearKeyword(first);
    if (!near) return std::nullopt;
    return std::string(first) + " is not a keyword (" + std::string(*near) +
           "?), the line is ignored";
  }
  if (words.size() < 2) {
    return std::string(first) + " has no value, the line is ignored";
  }
  const std::string_view value = WordAt(words, 2);
  if (keyword->value_limit == 0 || value.size() <= keyword->value_limit) {
    return std::nullopt;
  }
  return std::string(first) + " value cut to " +
         std::to_string(keyword->value_limit) +
         " characters: " + std::string(value.substr(0, keyword->value_limit));
}

// Notes the problems of a line as a run reads it and, unless a line before
// it did, the stop it ends a run with; keeps the drive it maps.
void NoteLine(CheckState& check, std::vector<DriveMapping>& drives,
              const ConfigLineRead& read) {
  const std::string where =
      std::string(kConfigFile) + " line " + std::to_string(read.number) + ": ";
  for (const std::string& problem : ConfigLineProblems(read.text)) {
    check.Problem(where + problem);
  }
  // Lines after the first that stops a run are never reached by one.
  if (read.verdict == ConfigVerdict::kStops && !check.stop) {
    const std::string stopped = where + read.stop->ReportLine();
    check.Problem(stopped + " A run stops here.");
    check.Stop(read.stop->code(), stopped);
  }
  if (read.verdict == ConfigVerdict::kApplied &&
      read.line->key == ConfigKey::kDrive) {
    drives.push_back({read.line->drive_letter, read.line->value});
  }
}

}  // namespace

std::optional<std::string_view> NearKeyword(std::string_view word) {
  if (word.empty()) return std::nullopt;
  for (const ConfigKeyword& keyword : ConfigKeywords()) {
    const bool beginning =
        word.size() < keyword.name.size() && keyword.name.starts_with(word);
    if (beginning || OneLetterApart(word, keyword.name)) return keyword.name;
  }
  return std::nullopt;
}

std::vector<std::string> ConfigLineProblems(std::string_view whole_line) {
  std::vector<std::string> problems;
  if (whole_line.size() > kConfigLineLength &&
      HoldsWords(whole_line.substr(kConfigLineLength))) {
    problems.push_back("longer than " + std::to_string(kConfigLineLength) +
                       " characters, the rest is not read");
  }
  const std::vector<std::string> words =
      ConfigLineWords(whole_line.substr(0, kConfigLineLength));
  if (words.empty()) return problems;
  if (std::optional<std::string> problem = KeywordProblem(words)) {
    problems.push_back(std::move(*problem));
  }
  return problems;
}

std::vector<DriveMapping> CheckConfigLines(CheckState& check) {
  std::vector<DriveMapping> drives;
  // The whole of each line, to see what a run passes over, and every line,
  // to judge those behind a stop as well.
  const ConfigObserver observer{
      .line_read =
          [&](const ConfigLineRead& read) { NoteLine(check, drives, read); },
      .line_length = kWholeLineLength,
      .reads_past_stops = true,
  };
  TextFile config = OpenConfig(check.run.services.files);
  ReadConfigLines(check.run.services, config, check.run.settings, observer);
  if (config.skipped_byte_order_mark()) {
    check.Problem(std::string(kConfigFile) + ": " + kByteOrderMarkProblem);
  }
  OrFail(config.Close());
  return drives;
}

}  // namespace kestrove
