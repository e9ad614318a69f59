#ifndef KESTROVE_RUN_RUN_DRIVER_H_
#define KESTROVE_RUN_RUN_DRIVER_H_

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "support/run_log.h"

namespace kestrove {

// One whole run in the current directory; gives the exit status (3 without a
// configuration file, else the outcome's code). A failure the run does not
// tolerate raises RunFailure, and leaves `log` open when the run had opened
// it, so that the caller can record the failure there.
int RunKestrove(FileSystem& files, Clock& clock, Console& console, RunLog& log);

}  // namespace kestrove

#endif  // KESTROVE_RUN_RUN_DRIVER_H_
