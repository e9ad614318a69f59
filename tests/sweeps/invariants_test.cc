// The proof that each invariant of the sweeps catches the fault it is
// there for.
#include "sweeps/invariants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/posix_file_system.h"
#include "run/ledger.h"
#include "run/program_files.h"
#include "sweeps/reference_runs.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps each "\r\n" as given. The temporary stream closes at the end of the statement,
// so the bytes are in the file before the checks read it.
void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Rewrites the ledger without the entry of `name`.
void Unrecord(const Scene& scene, std::string_view name) {
  // Built from the entries that the scene expects, not from the file on disk. A name without an
  // entry yields the full ledger.
  std::string ledger;
  for (const HaveEntry& entry : scene.final_entries()) {
    if (entry.name != name) ledger += FormatLedgerLine(entry) + "\r\n";
  }
  WriteFile(kLedgerFile, ledger);
}

// A row damages the disk through the scene or changes what the checks are told through the moment.
// Both are new for each row, so no damage reaches the next one.
struct Sabotage {
  const char* name;
  std::function<void(const Scene&, Moment&)> apply;
  std::string problem;  // a text that one of the problems holds
};

// After an uninterrupted run, which breaks no invariant, each row does what
// a fault could do; the checks must name it.
TEST(InvariantsTest, EachInvariantCatchesItsFault) {
  const std::vector<Sabotage> sabotages = {
      {"a file lost",
       [](const Scene& scene, Moment&) {
         // The run moved NEW2.ZIP out of the inbound directory, so this removes its last whole
         // copy.
         fs::remove(scene.toss_directory() / "NEW2.ZIP");
       },
       "NEW2.ZIP is lost"},
      {"a copy cut short",
       [](const Scene& scene, Moment&) {
         // NEW1.ZIP has 120000 bytes. A file of that name still stands, so a check for mere
         // existence would miss the cut.
         fs::resize_file(scene.toss_directory() / "NEW1.ZIP", 50000);
       },
       "NEW1.ZIP is lost"},
      {"a copy cut short under its final name, its source still inbound",
       [](const Scene& scene, Moment&) {
         // The copy back comes before the cut: made afterwards, it would have just 50000 bytes
         // too, and the file would count as lost instead.
         fs::copy_file(scene.toss_directory() / "NEW1.ZIP",
                       scene.inbound_directory() / "NEW1.ZIP");
         fs::resize_file(scene.toss_directory() / "NEW1.ZIP", 50000);
       },
       "NEW1.ZIP stands cut short under its final name"},
      {"a temporary copy left after a whole run",
       [](const Scene& scene, Moment&) {
         std::ofstream(scene.toss_directory() / TemporaryCopyName("NEW2.ZIP"))
             << "NE";
       },
       "a temporary copy is left in TOSS"},
      {"the earlier copy of a second delivery gone",
       [](const Scene& scene, Moment&) {
         fs::remove(scene.toss_directory() / "DUP.ZIP");
       },
       "DUP.ZIP, a second delivery, has no whole copy"},
      {"a torn last ledger line",
       [](const Scene&, Moment&) {
         // The missing line end makes the line partial; the next row adds "\r\n" to the same text
         // and so breaks a different rule.
         std::ofstream(fs::path(kLedgerFile), std::ios::app)
             << "NEW9.ZIP    15";
       },
       "ends in a partial line"},
      {"a ledger line cut in its middle",
       [](const Scene&, Moment&) {
         std::ofstream(fs::path(kLedgerFile), std::ios::app)
             << "NEW9.ZIP    15\r\n";
       },
       "no whole entry"},
      {"a ledger entry that no run makes",
       [](const Scene& scene, Moment&) {
         // Well formed this time, but neither the earlier ledger nor the deliveries hold a
         // NEW9.ZIP.
         std::ofstream(fs::path(kLedgerFile), std::ios::app)
             << FormatLedgerLine({"NEW9.ZIP", 1, scene.today()}) << "\r\n";
       },
       "an entry no run makes"},
      {"an earlier entry dropped",
       [](const Scene& scene, Moment&) { Unrecord(scene, "PREV.ZIP"); },
       "lost the earlier entry of PREV.ZIP"},
      {"a recorded file back in the inbound directory only",
       [](const Scene& scene, Moment&) {
         fs::rename(scene.toss_directory() / "NEW2.ZIP",
                    scene.inbound_directory() / "NEW2.ZIP");
       },
       "NEW2.ZIP is recorded but not whole in TOSS"},
      {"a move logged that did not happen",
       [](const Scene& scene, Moment&) {
         // The same damage as in the row before: it contradicts both the ledger and the log, and
         // each row looks for its own text.
         fs::rename(scene.toss_directory() / "NEW2.ZIP",
                    scene.inbound_directory() / "NEW2.ZIP");
       },
       "the log says NEW2.ZIP was moved"},
      {"a report of the earlier run left",
       [](const Scene&, Moment&) {
         WriteFile(kCriticalReport, Scene::StaleReport());
       },
       "Kestrove.Cri of the earlier run survives"},
      {"a status that the log does not end with",
       [](const Scene&, Moment& moment) { moment.end.status = 1; },
       "does not end with the summary of status 1"},
      {"a move that the saved ledger lacks",
       [](const Scene& scene, Moment&) { Unrecord(scene, "NEW2.ZIP"); },
       "NEW2.ZIP was moved, but the saved ledger lacks it"},
      {"status 0 while a new file waits",
       [](const Scene& scene, Moment&) {
         // With the entry gone and the file back inbound, ledger and directories agree that
         // NEW2.ZIP waits; status 0 contradicts them.
         Unrecord(scene, "NEW2.ZIP");
         fs::rename(scene.toss_directory() / "NEW2.ZIP",
                    scene.inbound_directory() / "NEW2.ZIP");
       },
       "status 0, but NEW2.ZIP was not passed on"},
      {"a missing name not reported",
       [](const Scene&, Moment&) { fs::remove(kMissingReport); },
       "Kestrove.Mis holds nothing"},
      {"a file left in the inbound directory",
       [](const Scene& scene, Moment&) {
         // NEW2.ZIP stays whole and recorded in TOSS, so nothing is lost; the leftover is the
         // fault.
         fs::copy_file(scene.toss_directory() / "NEW2.ZIP",
                       scene.inbound_directory() / "NEW2.ZIP");
       },
       "NEW2.ZIP is still in the inbound directory"},
      {"a copy without its delivery's stamp",
       [](const Scene& scene, Moment&) {
         const fs::path copy = scene.toss_directory() / "NEW2.ZIP";
         // Shifting the present time, instead of setting a fixed one, makes sure that the stamp
         // changes.
         fs::last_write_time(copy,
                             fs::last_write_time(copy) + std::chrono::hours(1));
       },
       "does not carry its delivery's stamp"},
      {"a moved file that the next run does not record",
       [](const Scene& scene, Moment&) { Unrecord(scene, "NEW2.ZIP"); },
       "NEW2.ZIP is in TOSS, but the ledger does not record it"},
      {"a write outside the run's directories",
       [](const Scene&, Moment& moment) {
         // Nothing is written to disk. The entry has the form of a real one: number, operation,
         // path.
         moment.trace.push_back(
             "99 CreateOrTruncate " +
             (fs::temp_directory_path() / "ELSEWHERE.TXT").string());
       },
       "writes outside the run's directories"},
      {"a record that an uninterrupted run would keep",
       [](const Scene& scene, Moment&) { Unrecord(scene, "ARCH.ZIP"); },
       "not that of an uninterrupted run"},
  };
  // Row 1 is CopyPath; a new row in front of it would change which run is damaged here.
  const ReferenceRun& copy_path = ReferenceRuns()[1];
  for (const Sabotage& sabotage : sabotages) {
    SCOPED_TRACE(sabotage.name);
    Scene scene(copy_path);
    PosixFileSystem files;
    Moment moment;
    moment.end = scene.Run(files);
    moment.expect_reference_state = true;
    // A failure here ends the test at once: on a state already broken, a match below would prove
    // nothing.
    ASSERT_EQ(BrokenInvariants(scene, moment), std::vector<std::string>{});
    sabotage.apply(scene, moment);
    const std::vector<std::string> problems = BrokenInvariants(scene, moment);
    // One match is enough, since a single fault may break several invariants.
    EXPECT_TRUE(std::ranges::any_of(problems, [&](const std::string& problem) {
      return problem.find(sabotage.problem) != std::string::npos;
    })) << ::testing::PrintToString(problems);
  }
}

}  // namespace
}  // namespace kestrove
