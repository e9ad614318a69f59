#ifndef KESTROVE_RUN_REPORTS_H_
#define KESTROVE_RUN_REPORTS_H_

#include <string_view>

#include "run/program_files.h"
#include "run/run_context.h"
#include "support/file_copy.h"

namespace kestrove {

// The highest exit status a critical count gives: only the low eight bits
// reach a batch file, and 231 is what the not-current status 999 reads as.
inline constexpr int kMaxCriticalExitCode = 230;

// Logs each missing name as audited or critical, fills the critical table
// and writes the report files that have lines.
void ClassifyCritical(RunContext& run);

// The summary lines and the exit code of an audited list.
void ReportOutcome(RunContext& run);

// The lines of a list that was not current, and exit code 999.
void ReportNotCurrent(RunContext& run, const DateTimeParts& list_date);

}  // namespace kestrove

#endif  // KESTROVE_RUN_REPORTS_H_
