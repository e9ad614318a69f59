#ifndef KESTROVE_RUN_RUN_DRIVER_H_
#define KESTROVE_RUN_RUN_DRIVER_H_

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "run/run_context.h"
#include "support/run_log.h"

namespace kestrove {

// One whole run in the current directory, under its run lock; gives the
// exit status (3 without a configuration file, else the outcome's code). A
// failure the run does not tolerate raises RunFailure, and so does a
// directory whose lock another run holds (status 250, before any file is
// touched). It leaves `log` open when the run had opened it, so that the
// caller can record the failure there. A run that got past reading its
// configuration writes its metrics (WriteRunMetrics) as it ends, also when
// a failure ends it.
int RunKestrove(FileSystem& files, Clock& clock, Console& console, RunLog& log);

// The run's date and time, read once from `clock`.
RunClock ReadRunClock(Clock& clock);

// Asks for the current directory, where every file of the run is looked
// up, before anything is looked up there. One that cannot be told (removed,
// unreadable, or deeper than the system can name) raises RunFailure with
// the reason, so that it never reads as a directory without Kestrove.Cfg.
void RequireCurrentDirectory(FileSystem& files);

}  // namespace kestrove

#endif  // KESTROVE_RUN_RUN_DRIVER_H_
