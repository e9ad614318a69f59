#ifndef KESTROVE_RUN_RUN_CONTEXT_H_
#define KESTROVE_RUN_RUN_CONTEXT_H_

#include <cstdint>
#include <string>

#include "dos/field_widths.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "run/audit_settings.h"
#include "run/fixed_table.h"
#include "run/have_list.h"
#include "run/run_clock.h"
#include "run/run_counts.h"
#include "support/copy_batch.h"
#include "support/run_log.h"

namespace kestrove {

// The services through which a phase reaches files, screen, log and time.
struct RunServices {
  FileSystem& files;
  Console& console;
  RunLog& log;  // open for appending during the full run
  // Read for how long a step takes; the run's date and time are RunClock.
  Clock& timer;
};

// What the audit of the expected list finds: whether the list was current,
// the missing names, those of them that are critical, and the exit code of
// the run.
struct AuditOutcome {
  bool list_current = false;
  FixedTable<std::string> missing_list{kMissingListCapacity};  // names
  FixedTable<std::string> critical_missing_list{kCriticalMissingListCapacity};
  int16_t exit_code = 0;
};

// Everything that lives for the length of one run. The driver hands each
// phase the parts it uses: the services, what it only reads (the clock,
// the settings once the configuration is read) and what it changes.
struct RunContext {
  RunContext(FileSystem& files, Console& console, RunLog& log, Clock& timer,
             RunClock clock)
      : services{files, console, log, timer}, clock(clock) {}

  RunServices services;
  RunClock clock;
  AuditSettings settings;
  CopyBatchBounds copy_batch;
  HaveList have_list;
  AuditOutcome outcome;
  RunCounts counts;
};

}  // namespace kestrove

#endif  // KESTROVE_RUN_RUN_CONTEXT_H_
