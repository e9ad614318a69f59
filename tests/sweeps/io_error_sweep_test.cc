// Makes every operation of each reference run fail with the error it would
// really get, once and from there on. A failure that the run does not
// tolerate ends it with that number and its one report line; a tolerated
// one lets it go on. Either way nothing is lost, the records agree with
// what was done, and a normal rerun recovers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/posix_file_system.h"
#include "platform/testing/faulty_file_system.h"
#include "support/temporary_copy.h"
#include "sweeps/invariants.h"
#include "sweeps/reference_runs.h"
#include "sweeps/sweep_tally.h"

namespace kestrove {
namespace {

struct RealErrors {
  std::string_view operation;
  std::vector<int> errors;
};

// The DOS numbers that an operation really fails with on Linux: 101 for a
// full disk or a file too large (ENOSPC, EDQUOT, EFBIG) and for a write
// that fails outright (EIO), 100 for a read that fails, 17 for a rename
// between two file systems, and 5, access denied, for the rest. Operations
// without a result give their failure value whatever the number.
std::vector<int> RealErrorsOf(std::string_view operation) {
  static const std::vector<RealErrors> table = {
      {"CreateOrTruncate", {kErrorDiskWrite, kErrorAccessDenied}},
      {"CreateNew", {kErrorDiskWrite, kErrorAccessDenied}},
      {"WriteBlock", {kErrorDiskWrite}},
      {"Flush", {kErrorDiskWrite}},
      {"FlushTogether", {kErrorDiskWrite}},
      {"Truncate", {kErrorDiskWrite}},
      {"CloseRaw", {kErrorDiskWrite}},
      {"Replace", {kErrorAccessDenied, kErrorDiskWrite}},
      {"ReadBlock", {kErrorDiskRead}},
      {"ReadAt", {kErrorDiskRead}},
      {"Length", {kErrorDiskRead}},
      {"Rename", {kErrorNotSameDevice, kErrorAccessDenied}},
  };
  for (const RealErrors& row : table) {
    if (row.operation == operation) return row.errors;
  }
  return {kErrorAccessDenied};
}

// "Runtime error NNN at PLACE.", the number in three digits.
bool IsReportLineOf(const std::string& line, int error) {
  std::string digits = std::to_string(error);
  digits.insert(0, 3 - std::min<size_t>(3, digits.size()), '0');
  const std::string start = "Runtime error " + digits + " at ";
  return line.starts_with(start) && line.size() > start.size() + 1 &&
         line.ends_with('.') && line.find('\n') == std::string::npos;
}

// The new files whose stamp the failing operations kept from being set:
// the failure of the stamp is tolerated without a word.
std::set<std::string> StampsNotSet(const std::vector<std::string>& trace, int k,
                                   bool from_k_on) {
  std::set<std::string> names;
  const size_t last = from_k_on ? trace.size() : static_cast<size_t>(k);
  for (size_t i = static_cast<size_t>(k - 1); i < last; ++i) {
    const std::string_view operation = OperationOf(trace[i]);
    if (operation == "OpenForLooking" || operation == "SetStamp") {
      names.insert(
          DeliveryNameOf(trace[i].substr(trace[i].find_last_of("\\/") + 1)));
    }
  }
  return names;
}

// The run that the failures make, with everything that its file system
// holds open closed at its end, as the end of its process would.
Moment RunFailing(const Scene& scene, int k, int error, bool from_k_on) {
  PosixFileSystem real;
  FaultyFileSystem failing(real, CopyWayOf(scene.run()));
  if (from_k_on) {
    failing.FailFrom(k, error);
  } else {
    failing.FailOperation(k, error);
  }
  Moment moment;
  moment.end = scene.Run(failing);
  moment.trace = failing.trace();
  return moment;
}

std::vector<std::string> BrokenAfterFailure(
    const Scene& scene, const std::vector<std::string>& trace, int k, int error,
    bool from_k_on) {
  Moment moment = RunFailing(scene, k, error, from_k_on);
  std::vector<std::string> problems;
  if (moment.end.way == RunEnd::Way::kFailed) {
    if (moment.end.status != error) {
      problems.push_back("ended with error " +
                         std::to_string(moment.end.status) + ", not " +
                         std::to_string(error));
    }
    if (!IsReportLineOf(moment.end.report_line, error)) {
      problems.push_back("no report line of its own: \"" +
                         moment.end.report_line + "\"");
    }
    moment.stale_reports_allowed = ReportsDeletedFrom(trace, k);
  }
  AppendProblems(problems,
                 "after the failure: ", BrokenInvariants(scene, moment));
  Moment allowed;
  allowed.stamps_may_differ = StampsNotSet(trace, k, from_k_on);
  AppendProblems(problems, "", BrokenAfterRerun(scene, std::move(allowed)));
  return problems;
}

class IoErrorSweep : public ::testing::TestWithParam<ReferenceRun> {};

TEST_P(IoErrorSweep, NoFailureLosesAnythingOrPassesForSuccess) {
  if (!RunnableHere(GetParam())) GTEST_SKIP() << "no second file system";
  const std::vector<std::string> trace = CleanTrace(GetParam());
  SweepTally tally("io-error", GetParam().name);
  for (int k = 1; k <= static_cast<int>(trace.size()); ++k) {
    for (const int error : RealErrorsOf(OperationOf(trace[k - 1]))) {
      for (const bool from_k_on : {false, true}) {
        Scene scene(GetParam());
        tally.Record((from_k_on ? "error " + std::to_string(error) + " from "
                                : "error " + std::to_string(error) + " at ") +
                         trace[k - 1],
                     BrokenAfterFailure(scene, trace, k, error, from_k_on));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReferenceRuns, IoErrorSweep,
                         ::testing::ValuesIn(ReferenceRuns()),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestrove
