#include "run/configuration.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/text_helpers.h"
#include "support/run_failure.h"

namespace kestrove {
namespace {

using Words = std::vector<std::string>;
using Stop = std::optional<RunFailure>;

constexpr int32_t kLargestNumber = 65535;

// A run must never audit less than it was asked to, so a line that a table
// cannot take ends the run instead of being dropped.
Stop AppendEntry(FixedTable<std::string>& table, std::string entry,
                 std::string_view keyword) {
  if (table.Append(std::move(entry))) return std::nullopt;
  return TableFullFailure(keyword, table.capacity(), "entries");
}

Stop StoreNewDay(AuditSettings& settings, const std::string& value) {
  const std::optional<uint16_t> minutes = ParseNewDay(value);
  if (!minutes) {
    return RunFailure(
        kErrorTableFull,
        "NEWDAY " + value + ", hours or minutes outside 0..65535");
  }
  settings.new_day_minutes = *minutes;
  return std::nullopt;
}

Stop StoreUpList(AuditSettings& settings, const std::string& value) {
  settings.up_list = value;
  return std::nullopt;
}

Stop StoreFiles(AuditSettings& settings, const std::string& value) {
  settings.files_dir = value;
  return std::nullopt;
}

Stop StoreToss(AuditSettings& settings, const std::string& value) {
  settings.toss_dir = value;
  return std::nullopt;
}

// A value that is no whole number of seconds ("60S", "1H", "10.5") stops
// the run as a NEWDAY out of range does: read as 0 it would move files that
// are still being written, which is what MINAGE was set to prevent.
Stop StoreMinAge(AuditSettings& settings, const std::string& value) {
  const std::optional<int32_t> seconds = ParseMinAge(value);
  if (!seconds) {
    return RunFailure(kErrorTableFull,
                      "MINAGE " + value +
                          ", not a whole number of seconds 0.." +
                          IntToText(kLargestMinAge));
  }
  settings.min_age_seconds = *seconds;
  return std::nullopt;
}

Stop StorePathList(AuditSettings& settings, const std::string& value) {
  return AppendEntry(settings.path_list, value, "PATHLST");
}

// A critical pattern is audited as well, so it enters both tables.
Stop StoreCritical(AuditSettings& settings, const std::string& value) {
  if (Stop full = AppendEntry(settings.critical_list, value, "CRITICAL")) {
    return full;
  }
  return AppendEntry(settings.audit_list, value, "CRITICAL");
}

Stop StoreAudit(AuditSettings& settings, const std::string& value) {
  return AppendEntry(settings.audit_list, value, "AUDIT");
}

Stop StoreMetrics(AuditSettings& settings, const std::string& value) {
  settings.metrics_file = value;
  return std::nullopt;
}

// The drive mapping lives in the file system, not in the settings.
Stop StoreDrive(AuditSettings&, const std::string&) { return std::nullopt; }

struct KeywordRule {
  ConfigKey key;
  ConfigKeyword keyword;
  Stop (*store)(AuditSettings&, const std::string&);
};

constexpr std::array<KeywordRule, 10> kKeywordRules = {{
    {ConfigKey::kNewDay, {"NEWDAY", kNewDayValueLength}, StoreNewDay},
    {ConfigKey::kUpList, {"UPLIST", kUpListLength}, StoreUpList},
    {ConfigKey::kFiles, {"FILES", kDirectoryLength}, StoreFiles},
    {ConfigKey::kToss, {"TOSS", kDirectoryLength}, StoreToss},
    {ConfigKey::kPathList, {"PATHLST", kPathListEntryLength}, StorePathList},
    {ConfigKey::kCritical, {"CRITICAL", kPatternLength}, StoreCritical},
    {ConfigKey::kAudit, {"AUDIT", kPatternLength}, StoreAudit},
    {ConfigKey::kDrive, {"DRIVE", 0}, StoreDrive},
    {ConfigKey::kMinAge, {"MINAGE", 0}, StoreMinAge},
    {ConfigKey::kMetrics, {"METRICS", 0, true}, StoreMetrics},
}};

const KeywordRule& RuleOf(ConfigKey key) {
  return *std::ranges::find(kKeywordRules, key, &KeywordRule::key);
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
std::optional<ConfigLine> ParseDrive(const Words& words) {
  const std::string_view drive = WordAt(words, 2);
  const std::string_view host_directory = WordAt(words, 3);
  if (!NamesDrive(drive) || host_directory.empty()) return std::nullopt;
  return ConfigLine{ConfigKey::kDrive, std::string(host_directory), drive[0]};
}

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

std::optional<ConfigLine> ParseConfigLine(std::string_view line) {
  const Words words = ConfigLineWords(line);
  if (words.size() < 2) return std::nullopt;
  for (const KeywordRule& rule : kKeywordRules) {
    if (WordAt(words, 1) != rule.keyword.name) continue;
    if (rule.key == ConfigKey::kDrive) return ParseDrive(words);
    const size_t limit = rule.keyword.value_limit;
    // Upper-casing moves no word's bounds, so the typed words stand where
    // the upper-case ones do.
    const Words typed = rule.keyword.keeps_case ? SplitWords(line) : Words{};
    const std::string_view value = WordAt(typed.empty() ? words : typed, 2);
    return ConfigLine{rule.key,
                      std::string(limit == 0 ? value : value.substr(0, limit))};
  }
  return std::nullopt;
}

std::optional<RunFailure> StoreConfigLine(AuditSettings& settings,
                                          const ConfigLine& line) {
  return RuleOf(line.key).store(settings, line.value);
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

std::optional<int32_t> ParseMinAge(std::string_view value) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (value.empty() || !std::ranges::all_of(value, digit)) return std::nullopt;
  // Digits alone are a number for TextToIntOrZero, which gives 0 only for
  // zeros or a number past kLargestMinAge.
  const int32_t seconds = TextToIntOrZero(value);
  if (seconds == 0 && value.find_first_not_of('0') != std::string_view::npos) {
    return std::nullopt;
  }
  return seconds;
}

}  // namespace kestrove
