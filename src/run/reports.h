#ifndef KESTROVE_RUN_REPORTS_H_
#define KESTROVE_RUN_REPORTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "run/program_files.h"
#include "run/run_context.h"
#include "support/file_copy.h"

namespace kestrove {

// The highest exit status a critical count gives: only the low eight bits
// reach a batch file, and 231 is what the not-current status 999 reads as.
inline constexpr int kMaxCriticalExitCode = 230;

// The exit code of a list that was not current.
inline constexpr int16_t kNotCurrentExitCode = 999;

// The exit code of an audited list with `critical_count` critical missing
// names.
int16_t OutcomeExitCode(size_t critical_count);

// Whether the missing `name` matches a critical pattern.
bool IsCritical(const AuditSettings& settings, std::string_view name);

// A date as month/day/year without leading zeros: "12/20/2026".
std::string DateText(const DateTimeParts& date);

// Logs each missing name as audited or critical, fills the critical table
// and writes the report files that have lines.
void ClassifyCritical(RunServices& run, const AuditSettings& settings,
                      AuditOutcome& outcome);

// The summary lines and the exit code of an audited list.
void ReportOutcome(RunServices& run, AuditOutcome& outcome);

// The lines of a list that was not current, and exit code 999.
void ReportNotCurrent(RunServices& run, const AuditSettings& settings,
                      AuditOutcome& outcome, const DateTimeParts& list_date);

}  // namespace kestrove

#endif  // KESTROVE_RUN_REPORTS_H_
