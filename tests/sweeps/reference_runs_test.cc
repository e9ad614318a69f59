// The proof that each reference run, uninterrupted, takes the way it is
// named for and leaves the state the sweeps compare with.
#include "sweeps/reference_runs.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/posix_file_system.h"
#include "platform/testing/faulty_file_system.h"
#include "run/program_files.h"
#include "sweeps/invariants.h"

namespace kestrove {
namespace {

// The deliveries of each batch of copies that `trace` flushes together.
std::vector<std::vector<std::string>> Batches(
    const std::vector<std::string>& trace) {
  // One batch for each FlushTogether entry, in trace order, so a trace without copies gives an
  // empty result.
  std::vector<std::vector<std::string>> batches;
  for (const std::string& entry : trace) {
    if (OperationOf(entry) != "FlushTogether") continue;
    std::vector<std::string>& batch = batches.emplace_back();
    // The paths follow the number and the operation.
    std::istringstream words(entry);
    std::string word;
    // Reads the number and then the operation into the same variable, leaving the stream at the
    // first path. Paths are split at blanks, so none may contain one.
    words >> word >> word;
    while (words >> word) {
      // Cuts at either separator, as TOSS may be spelled with a backslash or as a host path.
      // Without a separator npos + 1 is 0 and the whole word stays.
      batch.push_back(
          DeliveryNameOf(word.substr(word.find_last_of("\\/") + 1)));
    }
  }
  return batches;
}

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
  // AGAIN.ZIP has 20 bytes and NEW1.ZIP 120000, which passes the bound of 65536 and closes the
  // first batch; the two small files make up the second.
  const std::vector<std::vector<std::string>> copied_in_two_batches = {
      {"AGAIN.ZIP", "NEW1.ZIP"}, {"NEW2.ZIP", "NEW3.ZIP"}};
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
    // Renames that involve a temporary name are left out, so a copy put in place under its final
    // name does not pass for the rename path.
    EXPECT_EQ(Holds(faulty.trace(), "Rename", false), ways[i].renames);
    EXPECT_EQ(Holds(faulty.trace(), "CreateNew", true), ways[i].copies);
    EXPECT_EQ(Batches(faulty.trace()),
              ways[i].copies ? copied_in_two_batches
                             : std::vector<std::vector<std::string>>{});
    // The scene starts with STALE.ZIP in this report, so the exact match also shows that the run
    // replaced it.
    EXPECT_EQ(scene.Here(kMissingReport), "GONE.TXT\r\n");
  }
}

}  // namespace
}  // namespace kestrove
