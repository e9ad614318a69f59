#ifndef KESTROVE_RUN_COMPARISON_H_
#define KESTROVE_RUN_COMPARISON_H_

#include <string_view>

#include "run/run_context.h"
#include "support/file_copy.h"

namespace kestrove {

// Audits the expected-files list when it is current (dated today, or
// yesterday before the NEWDAY time) and reports the outcome; otherwise
// reports that it was not current. Sets the run's exit code either way.
void AuditUpList(RunContext& run);

// Whether the list dated `list_date` is current at the run's date and time.
bool IsListCurrent(const RunClock& clock, uint16_t new_day_minutes,
                   const DateTimeParts& list_date);

// Looks for a file named exactly `name` in the PATHLST directories and
// records one that is found in the HaveList (when it has room).
bool SearchPathList(RunContext& run, std::string_view name);

}  // namespace kestrove

#endif  // KESTROVE_RUN_COMPARISON_H_
