// Cuts the power at every operation of each reference run: what the file
// system had not made durable is undone; then, with each consumer taking
// its files out of TOSS, a normal rerun follows. The same invariants as
// after a stop must hold, which proves the durable order of the copy, the
// ledger and the deletions; a moved file that the consumer took and whose
// mark the cut took back may go unrecorded, reported missing. Each cut is
// tried with the marks stored so far lost and on disk, as the system may
// have written the record's pages out or not: a copy's mark on disk must
// never stand for a commit that the cut took back.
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

using Stores = PowerCutFileSystem::Stores;

class PowerCutSweep : public ::testing::TestWithParam<ReferenceRun> {};

TEST_P(PowerCutSweep, NoPowerCutLosesAnythingAndARerunRecovers) {
  if (!RunnableHere(GetParam())) GTEST_SKIP() << "no second file system";
  const std::vector<std::string> trace = CleanTrace(GetParam());
  SweepTally tally("power-cut", GetParam().name);
  // A rename that a cut takes back comes back here as a file made anew,
  // with an inode and a status time of its own, which no real cut gives
  // it: a rename's mark on disk would name another file than the one in
  // FILES. A copy's mark names no file, so the marks are kept where the
  // moves are copies.
  std::vector<Stores> tried = {Stores::kLost};
  if (Holds(trace, "CreateNew", true)) tried.push_back(Stores::kWrittenOut);
  for (int k = 1; k <= static_cast<int>(trace.size()); ++k) {
    for (const Stores stores : tried) {
      for (const Consumer& consumer : kConsumers) {
        Scene scene(GetParam());
        PosixFileSystem real;
        PowerCutFileSystem power(real);
        FaultyFileSystem stopping(power, CopyWayOf(GetParam()));
        stopping.StopAt(k);
        stopping.OnStop([&power, stores] { power.CutPower(stores); });
        tally.Record("power cut at " + trace[k - 1] + ", marks " +
                         (stores == Stores::kLost ? "lost" : "on disk") + ", " +
                         std::string(consumer.name),
                     BrokenAfterStop(scene, stopping, trace, k,
                                     MarksLeft::kAsOnDisk, consumer));
      }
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
