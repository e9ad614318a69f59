// Ends the process at every operation of each reference run, and once more
// in the middle of every write; then, with each consumer taking its files
// out of TOSS, reruns normally: no file may be lost, no ledger damaged, no
// stale report left, and the rerun must recover, recording every file that
// was moved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/posix_file_system.h"
#include "platform/testing/faulty_file_system.h"
#include "sweeps/consumer.h"
#include "sweeps/invariants.h"
#include "sweeps/reference_runs.h"
#include "sweeps/sweep_tally.h"

namespace kestrove {
namespace {

bool IsWrite(std::string_view trace_entry) {
  const std::string_view operation = OperationOf(trace_entry);
  return operation == "WriteBlock";
}

class CrashSweep : public ::testing::TestWithParam<ReferenceRun> {};

TEST_P(CrashSweep, NoStopLosesAnythingAndARerunRecovers) {
  if (!RunnableHere(GetParam())) GTEST_SKIP() << "no second file system";
  const std::vector<std::string> trace = CleanTrace(GetParam());
  SweepTally tally("crash", GetParam().name);
  for (int k = 1; k <= static_cast<int>(trace.size()); ++k) {
    for (const bool mid_write : {false, true}) {
      if (mid_write && !IsWrite(trace[k - 1])) continue;
      for (const Consumer& consumer : kConsumers) {
        Scene scene(GetParam());
        PosixFileSystem real;
        FaultyFileSystem stopping(real, CopyWayOf(GetParam()));
        if (mid_write) {
          stopping.StopMidWriteAt(k);
        } else {
          stopping.StopAt(k);
        }
        tally.Record((mid_write ? "stop in mid-write at " : "stop at ") +
                         trace[k - 1] + ", " + std::string(consumer.name),
                     BrokenAfterStop(scene, stopping, trace, k,
                                     MarksLeft::kAsTraced, consumer));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReferenceRuns, CrashSweep,
                         ::testing::ValuesIn(ReferenceRuns()),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestrove
