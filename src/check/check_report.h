#ifndef KESTROVE_CHECK_CHECK_REPORT_H_
#define KESTROVE_CHECK_CHECK_REPORT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_looks.h"
#include "run/run_context.h"
#include "support/file_copy.h"
#include "support/run_failure.h"

namespace kestrove {

// What `kestrove --check` found, one item a line, in the three groups it
// prints in this order.
struct CheckReport {
  std::vector<std::string> settings;  // "setting: ..."
  std::vector<std::string> problems;  // "problem: ..."
  // "ledger: ...", "collection: ...", "file: ...", "list: ...", "name: ...",
  // and last "status: ...".
  std::vector<std::string> plan;

  // Every line in print order, each ended by a newline.
  std::string Text() const;

  // A file that a run reads could not be read: what a run would do cannot
  // be told.
  void NoteCannotRead(const RunFailure& failure) {
    problems.push_back(CannotReadLine(failure));
  }

  // The problem line of a check stopped by `failure`.
  static std::string CannotReadLine(const RunFailure& failure) {
    return "problem: cannot read: " + failure.ReportLine();
  }
};

// The problem of the configuration or the expected list that begins with a
// byte-order mark: a run passes over it, other readers may not.
inline constexpr char kByteOrderMarkProblem[] =
    "begins with a UTF-8 byte-order mark (EF BB BF), which a run passes over";

// What a look beforehand cannot know, told before the status.
inline constexpr char kCannotForeseeLine[] =
    "cannot-foresee: another run holding the directory then (status 250), "
    "files that arrive, change or are opened between this check and the "
    "run, and failures of the disk";

// A check under way: the run context it fills as a run would, with a
// console that shows nothing, and what it found so far.
struct CheckState {
  RunContext& run;
  // What the check asks beyond the run's file system.
  HostLooks& host;
  CheckReport& report;
  // The failure a run would stop with, once one is found: its number, and
  // where it comes up with its report line: "Kestrove.Cfg line 52: Runtime
  // error 240 at PATHLST, more than 50 entries.".
  struct RunStop {
    int code = 0;
    std::string text;
  };
  std::optional<RunStop> stop;
  // The date of the expected list when it is current.
  std::optional<DateTimeParts> current_list;

  void Problem(const std::string& text) {
    report.problems.push_back("problem: " + text);
  }
  void Plan(const std::string& text) { report.plan.push_back(text); }
  // Notes the first failure that would end the run; later ones are never
  // reached.
  void Stop(int code, const std::string& text) {
    if (!stop) stop = RunStop{code, text};
  }
  // The run would stop with `failure` at the step `at` ("the save of the
  // ledger").
  void StopAt(const RunFailure& failure, std::string_view at) {
    Problem(failure.ReportLine() + " A run stops at " + std::string(at) + ".");
    Stop(failure.code(), std::string(at) + ": " + failure.ReportLine());
  }
};

}  // namespace kestrove

#endif  // KESTROVE_CHECK_CHECK_REPORT_H_
