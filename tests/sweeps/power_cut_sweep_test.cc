// Cuts the power at every operation of each reference run: what the file
// system had not made durable is undone; then, with each consumer taking
// its files out of TOSS, a normal rerun follows. The same invariants as
// after a stop must hold, which proves the durable order of the copy, the
// ledger and the deletions; a moved file that the consumer took and whose
// mark the cut took back may go unrecorded, reported missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/posix_file_system.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/power_cut_file_system.h"
#include "sweeps/consumer.h"
#include "sweeps/invariants.h"
#include "sweeps/reference_runs.h"
#include "sweeps/sweep_tally.h"

namespace kestrove {
namespace {

class PowerCutSweep : public ::testing::TestWithParam<ReferenceRun> {};

TEST_P(PowerCutSweep, NoPowerCutLosesAnythingAndARerunRecovers) {
  if (!RunnableHere(GetParam())) GTEST_SKIP() << "no second file system";
  const std::vector<std::string> trace = CleanTrace(GetParam());
  SweepTally tally("power-cut", GetParam().name);
  for (int k = 1; k <= static_cast<int>(trace.size()); ++k) {
    for (const Consumer& consumer : kConsumers) {
      Scene scene(GetParam());
      PosixFileSystem real;
      PowerCutFileSystem power(real);
      FaultyFileSystem stopping(power, CopyWayOf(GetParam()));
      stopping.StopAt(k);
      stopping.OnStop([&power] { power.CutPower(); });
      tally.Record(
          "power cut at " + trace[k - 1] + ", " + std::string(consumer.name),
          BrokenAfterStop(scene, stopping, trace, k, MarksLeft::kAsOnDisk,
                          consumer));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReferenceRuns, PowerCutSweep,
                         ::testing::ValuesIn(ReferenceRuns()),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestrove
