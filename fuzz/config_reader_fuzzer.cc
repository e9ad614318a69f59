// Parses every line of the input as a line of Kestrove.Cfg, stores it as a
// run does, and checks what the settings and tables may hold afterwards.
// The lines are split at LF and cut to the 80 characters a run reads; how
// a DOS text file becomes lines is the list reader fuzzer's to check.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/field_widths.h"
#include "fuzz/fuzz_support.h"
#include "run/audit_settings.h"
#include "run/configuration.h"
#include "support/run_failure.h"

namespace kestrove {
namespace {

// Every stored value is one upper-cased word of the line, cut to its limit.
bool IsStoredValue(const std::string& value, size_t limit) {
  return value.size() <= limit && std::ranges::none_of(value, [](char c) {
           return (c >= 'a' && c <= 'z') ||
                  static_cast<unsigned char>(c) <= ' ';
         });
}

bool TableHolds(const FixedTable<std::string>& table, size_t limit) {
  return std::ranges::all_of(table, [limit](const std::string& value) {
    return !value.empty() && IsStoredValue(value, limit);
  });
}

// A CRITICAL line enters both pattern tables and an AUDIT line only the
// audit table, so the critical patterns appear among the audited ones in
// their order.
bool CriticalPatternsAreAudited(const AuditSettings& settings) {
  auto audited = settings.audit_list.begin();
  for (const std::string& pattern : settings.critical_list) {
    audited = std::find(audited, settings.audit_list.end(), pattern);
    if (audited == settings.audit_list.end()) return false;
    ++audited;
  }
  return true;
}

// `loaded` tells a load that went to the end from one that stopped;
// `files_values` are the FILES values a run showed on the screen.
void CheckSettings(const AuditSettings& settings,
                   const std::vector<std::string>& files_values, bool loaded) {
  Require(IsStoredValue(settings.files_dir, 40), "FILES is one word of 40");
  Require(IsStoredValue(settings.toss_dir, 40), "TOSS is one word of 40");
  Require(IsStoredValue(settings.up_list, 255), "UPLIST is one word of 255");
  Require(settings.metrics_file.size() < kConfigLineLength &&
              std::ranges::none_of(
                  settings.metrics_file,
                  [](char c) { return static_cast<unsigned char>(c) <= ' '; }),
          "METRICS is one word of the line, as typed");
  Require(TableHolds(settings.path_list, 35),
          "PATHLST entries are words of 35");
  Require(TableHolds(settings.audit_list, 12),
          "AUDIT patterns are words of 12");
  Require(TableHolds(settings.critical_list, 12),
          "CRITICAL patterns are of 12");
  // A stopped load may have stored a critical pattern that the full audit
  // table could not take; the run ends there.
  Require(!loaded || CriticalPatternsAreAudited(settings),
          "critical patterns are audited");
  Require(std::ranges::all_of(files_values,
                              [](const std::string& value) {
                                return IsStoredValue(value, 40);
                              }),
          "the screen shows FILES values only");
  Require(files_values.empty() || files_values.back() == settings.files_dir,
          "the last FILES value shown is the one kept");
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(
        text.substr(start, std::min(end - start, kConfigLineLength)));
    start = end + 1;
  }
  return lines;
}

int FuzzOneInput(const uint8_t* data, size_t size) {
  AuditSettings settings;
  std::vector<std::string> files_values;
  bool loaded = true;
  for (std::string_view text : Lines(BytesOf(data, size))) {
    const std::optional<ConfigLine> line = ParseConfigLine(text);
    if (!line) continue;
    const std::optional<RunFailure> stop = StoreConfigLine(settings, *line);
    if (stop) {
      Require(stop->code() == kErrorTableFull,
              "only a full table or a bad NEWDAY stops the load");
      loaded = false;
      break;
    }
    if (line->key == ConfigKey::kFiles) files_values.push_back(line->value);
  }
  CheckSettings(settings, files_values, loaded);
  return 0;
}

}  // namespace
}  // namespace kestrove

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kestrove::FuzzOneInput(data, size);
}
