// Reads the input as Kestrove.Cfg, through the real file system and text
// reader, and checks what the settings and tables may hold afterwards.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/posix/posix_file_system.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/recording_console.h"
#include "run/configuration.h"
#include "run/run_context.h"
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
bool CriticalPatternsAreAudited(const RunContext& run) {
  auto audited = run.audit_list.begin();
  for (const std::string& pattern : run.critical_list) {
    audited = std::find(audited, run.audit_list.end(), pattern);
    if (audited == run.audit_list.end()) return false;
    ++audited;
  }
  return true;
}

// `loaded` tells a load that went to the end from one that stopped.
void CheckSettings(const RunContext& run, const RecordingConsole& console,
                   bool loaded) {
  const AuditSettings& settings = run.settings;
  Require(IsStoredValue(settings.files_dir, 40), "FILES is one word of 40");
  Require(IsStoredValue(settings.toss_dir, 40), "TOSS is one word of 40");
  Require(IsStoredValue(settings.up_list, 255), "UPLIST is one word of 255");
  Require(TableHolds(run.path_list, 35), "PATHLST entries are words of 35");
  Require(TableHolds(run.audit_list, 12), "AUDIT patterns are words of 12");
  Require(TableHolds(run.critical_list, 12), "CRITICAL patterns are of 12");
  // A stopped load may have stored a critical pattern that the full audit
  // table could not take; the run ends there.
  Require(!loaded || CriticalPatternsAreAudited(run),
          "critical patterns are audited");
  // The load only writes lines, so every event is one; Lines() would take a
  // value that begins with "<" for a cursor event.
  const std::vector<std::string>& shown = console.events;
  Require(std::ranges::all_of(
              shown,
              [](const std::string& line) { return IsStoredValue(line, 40); }),
          "the screen shows FILES values only");
  Require(shown.empty() || shown.back() == settings.files_dir,
          "the last FILES value shown is the one kept");
}

int FuzzOneInput(const uint8_t* data, size_t size) {
  const InputFile config_file("Kestrove.Cfg", BytesOf(data, size));
  PosixFileSystem files;
  RecordingConsole console;
  FakeClock timer;
  RunLog log(files);
  RunContext run(files, console, log, timer, RunClock{});
  const Result<TextFile> config = files.OpenTextForReading(config_file.path());
  Require(config.ok(), "the configuration opens");
  bool loaded = true;
  try {
    LoadConfig(run, config.value());
  } catch (const RunFailure& failure) {
    Require(failure.code() == kErrorTableFull,
            "only a full table or a bad NEWDAY stops the load");
    loaded = false;
  }
  CheckSettings(run, console, loaded);
  return 0;
}

}  // namespace
}  // namespace kestrove

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kestrove::FuzzOneInput(data, size);
}
