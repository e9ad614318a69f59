#ifndef KESTROVE_CHECK_CHECK_H_
#define KESTROVE_CHECK_CHECK_H_

#include "check/check_report.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/host_looks.h"

namespace kestrove {

// The exit statuses of kestrove --check.
inline constexpr int kCheckFoundNothing = 0;
inline constexpr int kCheckFoundProblems = 1;
inline constexpr int kCheckCouldNotRead = 2;

// Reads Kestrove.Cfg, the ledger and the expected list of the current
// directory as a run would, through the run's own rules, and fills
// `report` with the settings, every problem found and what a run now would
// do, asking `host` what the run would be allowed. Only looks up, lists
// and reads: no file is created, written, moved or deleted, and nothing is
// shown on the console. Gives the check's status; without Kestrove.Cfg,
// kCheckCouldNotRead. A file that cannot be read raises RunFailure, which
// means kCheckCouldNotRead too.
int CheckKestrove(FileSystem& files, HostLooks& host, Clock& clock,
                  CheckReport& report);

}  // namespace kestrove

#endif  // KESTROVE_CHECK_CHECK_H_
