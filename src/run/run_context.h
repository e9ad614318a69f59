#ifndef KESTROVE_RUN_RUN_CONTEXT_H_
#define KESTROVE_RUN_RUN_CONTEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "run/fixed_table.h"
#include "run/have_list.h"
#include "support/calendar.h"
#include "support/field_widths.h"
#include "support/run_log.h"

namespace kestrove {

// The date and time of the run, read once at start-up.
struct RunClock {
  DayNumber today = 0;
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  // The same moment in seconds since 1970-01-01 UTC, against which the age
  // of an inbound file is told (MINAGE).
  int64_t epoch_seconds = 0;
};

// What the configuration file sets, its tables included; every text upper
// case.
struct AuditSettings {
  std::string files_dir;  // at most kDirectoryLength characters
  std::string toss_dir;   // at most kDirectoryLength characters
  std::string up_list;    // at most kUpListLength characters
  uint16_t new_day_minutes = 180;
  // Seconds that an inbound file must have stood unchanged to be moved.
  int32_t min_age_seconds = 0;

  FixedTable<std::string> path_list{kPathListCapacity};          // prefixes
  FixedTable<std::string> audit_list{kAuditListCapacity};        // patterns
  FixedTable<std::string> critical_list{kCriticalListCapacity};  // patterns
};

// Everything that lives for the length of one run, handed by reference to
// every phase.
struct RunContext {
  RunContext(FileSystem& files, Console& console, RunLog& log, Clock& timer,
             RunClock clock)
      : files(files), console(console), log(log), timer(timer), clock(clock) {}

  FileSystem& files;
  Console& console;
  RunLog& log;  // open for appending during the full run
  // Read for how long a step takes; the run's date and time are `clock`.
  Clock& timer;
  RunClock clock;
  AuditSettings settings;

  HaveList have_list;
  FixedTable<std::string> missing_list{kMissingListCapacity};  // names
  FixedTable<std::string> critical_missing_list{kCriticalMissingListCapacity};

  // The names in each path_list directory, listed the first time it is
  // searched, so that no directory is read twice in a run.
  std::vector<std::optional<std::vector<std::string>>> path_list_names;

  int16_t exit_code = 0;
};

}  // namespace kestrove

#endif  // KESTROVE_RUN_RUN_CONTEXT_H_
