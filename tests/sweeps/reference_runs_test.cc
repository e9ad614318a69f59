// The proof that each reference run, uninterrupted, takes the way it is
// named for and leaves the state the sweeps compare with.
#include "sweeps/reference_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/posix_file_system.h"
#include "platform/testing/faulty_file_system.h"
#include "run/program_files.h"
#include "sweeps/invariants.h"

namespace kestrove {
namespace {

struct Way {
  std::string_view run;
  bool renames;
  bool copies;
};

TEST(ReferenceRunTest, EachTakesItsWayAndEndsInTheReferenceState) {
  const std::vector<Way> ways = {{"RenamePath", true, false},
                                 {"CopyPath", false, true},
                                 {"AcrossFileSystems", false, true},
                                 {"RenamePathAfterAStop", true, false}};
  ASSERT_EQ(ways.size(), ReferenceRuns().size());
  for (size_t i = 0; i < ways.size(); ++i) {
    const ReferenceRun& run = ReferenceRuns()[i];
    SCOPED_TRACE(run.name);
    ASSERT_EQ(run.name, ways[i].run);
    if (!RunnableHere(run)) continue;
    Scene scene(run);
    PosixFileSystem real;
    FaultyFileSystem faulty(real, CopyWayOf(run));
    Moment moment;
    moment.end = scene.Run(faulty);
    moment.expect_reference_state = true;
    EXPECT_EQ(moment.end.status, 0);
    EXPECT_EQ(BrokenInvariants(scene, moment), std::vector<std::string>{});
    EXPECT_EQ(Holds(faulty.trace(), "Rename", false), ways[i].renames);
    EXPECT_EQ(Holds(faulty.trace(), "CreateNew", true), ways[i].copies);
    EXPECT_EQ(scene.Here(kMissingReport), "GONE.TXT\r\n");
  }
}

}  // namespace
}  // namespace kestrove
