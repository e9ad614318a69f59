#include "run/reports.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "dos/text_helpers.h"
#include "dos/wild_match.h"
#include "run/run_output.h"
#include "support/dos_text_file.h"
#include "support/run_failure.h"

namespace kestrove {
namespace {

// Both labels are 28 characters wide so that the names line up in the log.
constexpr std::string_view kAuditItemLabel = " Audit Item Missing         ";
constexpr std::string_view kCriticalLabel = " Critical Missing File      ";
static_assert(kAuditItemLabel.size() == 28 && kCriticalLabel.size() == 28);

void RecordCritical(AuditOutcome& outcome, const std::string& name) {
  if (!outcome.critical_missing_list.Append(name)) {
    throw TableFullFailure("", outcome.critical_missing_list.capacity(),
                           "critical missing names");
  }
}

// Logs one line for each critical pattern tried on `name`: a miss for every
// pattern that does not match, up to the first that does.
void ClassifyMissingName(RunServices& run, const AuditSettings& settings,
                         AuditOutcome& outcome, const std::string& name) {
  for (const std::string& pattern : settings.critical_list) {
    if (WildMatch(name, pattern)) {
      AppendLogLine(run, std::string(kCriticalLabel) + name);
      RecordCritical(outcome, name);
      return;
    }
    AppendLogLine(run, std::string(kAuditItemLabel) + name);
  }
}

// A name keeps its control bytes for matching, but the report shows them as
// '?', as the log and the console do.
void WriteReport(RunServices& run, std::string_view path,
                 const FixedTable<std::string>& names) {
  TextFile report = OrFail(CreateText(run.files, path));
  for (const std::string& name : names) {
    OrFail(report.WriteLine(Printable(name)));
  }
  OrFail(report.Close());
}

// Shows every line, then logs them all, each with the log's leading blank.
void ShowThenLog(RunServices& run, std::initializer_list<std::string> lines) {
  for (const std::string& line : lines) ShowLine(run, line);
  for (const std::string& line : lines) AppendLogLine(run, " " + line);
}

}  // namespace

int16_t OutcomeExitCode(size_t critical_count) {
  // The status is capped so that its low eight bits never read as another
  // outcome; the summary line still tells the true count.
  return static_cast<int16_t>(
      std::min<size_t>(critical_count, kMaxCriticalExitCode));
}

bool IsCritical(const AuditSettings& settings, std::string_view name) {
  return std::ranges::any_of(
      settings.critical_list,
      [&](const std::string& pattern) { return WildMatch(name, pattern); });
}

std::string DateText(const DateTimeParts& date) {
  return IntToText(date.month) + "/" + IntToText(date.day) + "/" +
         IntToText(date.year);
}

void ClassifyCritical(RunServices& run, const AuditSettings& settings,
                      AuditOutcome& outcome) {
  if (outcome.missing_list.empty()) {
    AppendLogLine(run, " No Audit/Critical files missing");
  }
  for (const std::string& name : outcome.missing_list) {
    ClassifyMissingName(run, settings, outcome, name);
  }
  if (!outcome.missing_list.empty()) {
    WriteReport(run, kMissingReport, outcome.missing_list);
  }
  if (!outcome.critical_missing_list.empty()) {
    WriteReport(run, kCriticalReport, outcome.critical_missing_list);
  }
}

void ReportOutcome(RunServices& run, AuditOutcome& outcome) {
  const std::string missing =
      IntToText(static_cast<int32_t>(outcome.missing_list.size()));
  const size_t critical_count = outcome.critical_missing_list.size();
  if (critical_count == 0) {
    outcome.exit_code = 0;
    ShowThenLog(run, {outcome.missing_list.empty()
                          ? "All audited Files have been found, ExitCode=0"
                          : missing + " File(s) Missing, ExitCode=0"});
    return;
  }
  outcome.exit_code = OutcomeExitCode(critical_count);
  ShowThenLog(
      run, {missing + " File(s) Missing",
            IntToText(static_cast<int32_t>(critical_count)) +
                " Critical File(s), ExitCode=" + IntToText(outcome.exit_code)});
}

void ReportNotCurrent(RunServices& run, const AuditSettings& settings,
                      AuditOutcome& outcome, const DateTimeParts& list_date) {
  const std::string& up_list = settings.up_list;
  const std::string dated = up_list + " was dated " + DateText(list_date);
  const std::string not_audited =
      " Todays " + up_list + " was not available and couldn`t be Audited ";
  AppendLogLine(run, " " + dated);
  AppendLogLine(run, not_audited);
  ShowLine(run, dated);
  ShowLine(run, not_audited);
  outcome.exit_code = kNotCurrentExitCode;
  const std::string exit_line = " ExitCode=" + IntToText(outcome.exit_code);
  ShowLine(run, exit_line);
  AppendLogLine(run, exit_line);
}

}  // namespace kestrove
