#include "run/configuration.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/run_output.h"
#include "support/run_failure.h"
#include "support/text_helpers.h"

namespace kestrove {
namespace {

using Words = std::vector<std::string>;

constexpr int32_t kLargestNumber = 65535;

std::string Cut(std::string_view text, size_t limit) {
  return std::string(text.substr(0, limit));
}

ConfigEffects Stop(RunFailure failure) {
  ConfigEffects effects;
  effects.stop = std::move(failure);
  return effects;
}

// A run must never audit less than it was asked to, so a line that a table
// cannot take ends the run instead of being dropped.
std::optional<RunFailure> AppendEntry(FixedTable<std::string>& table,
                                      std::string entry,
                                      std::string_view keyword) {
  if (table.Append(std::move(entry))) return std::nullopt;
  return TableFullFailure(keyword, table.capacity(), "entries");
}

ConfigEffects StoreNewDay(RunContext& run, const Words& words) {
  const std::optional<uint16_t> minutes = ParseNewDay(WordAt(words, 2));
  if (!minutes) {
    return Stop(RunFailure(
        kErrorTableFull, "NEWDAY " + Cut(WordAt(words, 2), kNewDayValueLength) +
                             ", hours or minutes outside 0..65535"));
  }
  run.settings.new_day_minutes = *minutes;
  return {};
}

ConfigEffects StoreUpList(RunContext& run, const Words& words) {
  run.settings.up_list = Cut(WordAt(words, 2), kUpListLength);
  return {};
}

ConfigEffects StoreFiles(RunContext& run, const Words& words) {
  run.settings.files_dir = Cut(WordAt(words, 2), kDirectoryLength);
  ConfigEffects effects;
  effects.shown = run.settings.files_dir;
  return effects;
}

ConfigEffects StoreToss(RunContext& run, const Words& words) {
  run.settings.toss_dir = Cut(WordAt(words, 2), kDirectoryLength);
  return {};
}

// A number of seconds; a text that is no number reads as 0, which holds no
// file back, and so does a negative one.
ConfigEffects StoreMinAge(RunContext& run, const Words& words) {
  run.settings.min_age_seconds = TextToIntOrZero(WordAt(words, 2));
  return {};
}

ConfigEffects StorePathList(RunContext& run, const Words& words) {
  ConfigEffects effects;
  effects.stop = AppendEntry(
      run.path_list, Cut(WordAt(words, 2), kPathListEntryLength), "PATHLST");
  return effects;
}

// A critical pattern is audited as well, so it enters both tables.
ConfigEffects StoreCritical(RunContext& run, const Words& words) {
  const std::string pattern = Cut(WordAt(words, 2), kPatternLength);
  ConfigEffects effects;
  effects.stop = AppendEntry(run.critical_list, pattern, "CRITICAL");
  if (!effects.stop) {
    effects.stop = AppendEntry(run.audit_list, pattern, "CRITICAL");
  }
  return effects;
}

ConfigEffects StoreAudit(RunContext& run, const Words& words) {
  ConfigEffects effects;
  effects.stop = AppendEntry(run.audit_list,
                             Cut(WordAt(words, 2), kPatternLength), "AUDIT");
  return effects;
}

// One letter, with or without its colon: "D" or "D:".
bool NamesDrive(std::string_view word) {
  const bool letter_shape =
      word.size() == 1 || (word.size() == 2 && word[1] == ':');
  return letter_shape && word[0] >= 'A' && word[0] <= 'Z';
}

// DRIVE X /host/dir or DRIVE X: /host/dir; any other shape is ignored like
// an unknown keyword. The host directory arrives upper-cased, which the file
// system resolves ignoring case.
ConfigEffects StoreDrive(RunContext&, const Words& words) {
  const std::string_view drive = WordAt(words, 2);
  const std::string_view host_directory = WordAt(words, 3);
  if (!NamesDrive(drive) || host_directory.empty()) return {};
  ConfigEffects effects;
  effects.drive = DriveMapping{drive[0], std::string(host_directory)};
  return effects;
}

struct KeywordRule {
  ConfigKeyword keyword;
  ConfigEffects (*store)(RunContext&, const Words&);
};

constexpr std::array<KeywordRule, 9> kKeywordRules = {{
    {{"NEWDAY", kNewDayValueLength}, StoreNewDay},
    {{"UPLIST", kUpListLength}, StoreUpList},
    {{"FILES", kDirectoryLength}, StoreFiles},
    {{"TOSS", kDirectoryLength}, StoreToss},
    {{"PATHLST", kPathListEntryLength}, StorePathList},
    {{"CRITICAL", kPatternLength}, StoreCritical},
    {{"AUDIT", kPatternLength}, StoreAudit},
    {{"DRIVE", 0}, StoreDrive},
    {{"MINAGE", 0}, StoreMinAge},
}};

// A number of a NEWDAY value, or nullopt outside 0..65535. An empty text or
// one that is no number counts as 0.
std::optional<uint32_t> NewDayPart(std::string_view text) {
  const int32_t number = TextToIntOrZero(text);
  if (number < 0 || number > kLargestNumber) return std::nullopt;
  return static_cast<uint32_t>(number);
}

}  // namespace

std::vector<ConfigKeyword> ConfigKeywords() {
  std::vector<ConfigKeyword> keywords;
  for (const KeywordRule& rule : kKeywordRules) {
    keywords.push_back(rule.keyword);
  }
  return keywords;
}

std::vector<std::string> ConfigLineWords(std::string_view line) {
  std::string upper(line);
  UpperCaseAscii(upper);
  return SplitWords(upper);
}

ConfigEffects StoreConfigLine(RunContext& run, std::string_view line) {
  const Words words = ConfigLineWords(line);
  if (words.size() < 2) return {};
  for (const KeywordRule& rule : kKeywordRules) {
    if (WordAt(words, 1) == rule.keyword.name) return rule.store(run, words);
  }
  return {};
}

void LoadConfig(RunContext& run, TextFile config) {
  while (!OrFail(run.files.AtEnd(config))) {
    ApplyConfigLine(run, OrFail(run.files.ReadLine(config, kConfigLineLength)));
  }
  OrFail(run.files.CloseText(config));
}

void ApplyConfigLine(RunContext& run, std::string_view line) {
  ConfigEffects effects = StoreConfigLine(run, line);
  if (effects.stop) throw std::move(*effects.stop);
  if (effects.shown) ShowLine(run, *effects.shown);
  if (effects.drive) {
    run.files.MapDrive(effects.drive->letter,
                       std::move(effects.drive->host_directory));
  }
}

std::optional<uint16_t> ParseNewDay(std::string_view value) {
  value = value.substr(0, kNewDayValueLength);
  // The minutes are at most three characters right after the first colon,
  // or the first three characters when there is no colon.
  const size_t colon = value.find(':');
  const bool has_colon = colon != std::string_view::npos;
  const size_t hours_length = has_colon ? colon : 0;
  const size_t minutes_start = has_colon ? colon + 1 : 0;
  const std::optional<uint32_t> hours =
      NewDayPart(value.substr(0, hours_length));
  const std::optional<uint32_t> minutes =
      NewDayPart(value.substr(minutes_start, 3));
  if (!hours || !minutes) return std::nullopt;
  // Taken modulo 65536, as the setting is a 16-bit count of minutes.
  return static_cast<uint16_t>(*hours * 60 + *minutes);
}

}  // namespace kestrove
