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
#include "platform/testing/faulty_file_system.h"
#include "run/ledger.h"
#include "run/program_files.h"
#include "sweeps/consumer.h"
#include "sweeps/reference_runs.h"
#include "testing/dos_lines.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

// Opens with truncation, so the file ends up holding exactly `bytes`, and in binary mode, so the
// "\r\n" that the callers build in goes out unchanged. The stream is a temporary that closes at
// the end of the statement, before any check reads the file.
void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Rewrites the ledger without the entry of `name`.
void Unrecord(const Scene& scene, std::string_view name) {
  // The lines are built from the scene's final entries, not read back from the disk, so the
  // dropped name is the only way the result differs from that list.
  std::string ledger;
  for (const HaveEntry& entry : scene.final_entries()) {
    // The line end goes behind the last entry too. Without it the rewritten ledger would also
    // break the rule on partial lines and blur which fault was caught.
    if (entry.name != name) ledger += FormatLedgerLine(entry) + "\r\n";
  }
  WriteFile(kLedgerFile, ledger);
}

// One fault and the complaint it must raise. `apply` may change the moment as well as the scene,
// because some faults lie in what the checks are told about the run, such as its status or its
// trace, and not on the disk.
struct Sabotage {
  const char* name;
  std::function<void(const Scene&, Moment&)> apply;
  std::string problem;  // a text that one of the problems holds
};

// After an uninterrupted run, which breaks no invariant, each row does what
// a fault could do; the checks must name it.
TEST(InvariantsTest, EachInvariantCatchesItsFault) {
  // Some rows do the same damage and differ only in the text they look for: taking NEW2.ZIP out of
  // the ledger breaks both the rule on what a returned run records and the rule on the reference
  // state, and each needs its own proof.
  const std::vector<Sabotage> sabotages = {
      {"a file lost",
       [](const Scene& scene, Moment&) {
         fs::remove(scene.toss_directory() / "NEW2.ZIP");
       },
       "NEW2.ZIP is lost"},
      {"a copy cut short",
       [](const Scene& scene, Moment&) {
         // This cuts the file only while NEW1.ZIP is longer than 50000 bytes; a shorter one would
         // be padded instead.
         fs::resize_file(scene.toss_directory() / "NEW1.ZIP", 50000);
       },
       "NEW1.ZIP is lost"},
      {"a copy cut short under its final name, its source still inbound",
       [](const Scene& scene, Moment&) {
         // The copy back to the inbound directory must come before the cut. In the other order
         // both files would be short, and the row would show a lost file again instead of a bad
         // final name.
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
      {"more copies under way than a batch holds",
       [](const Scene& scene, Moment&) {
         // The `<=` makes one copy more than the batch allows: with a limit of 4, i runs from 0 to
         // 4 and five copies stand there. The number in each name keeps them separate files.
         for (size_t i = 0; i <= kReferenceCopyBatch.files; ++i) {
           std::ofstream(scene.toss_directory() /
                         TemporaryCopyName("NEW" + std::to_string(i) + ".ZIP"))
               << "NE";
         }
       },
       "temporary copies in TOSS, more than a batch holds"},
      {"the earlier copy of a second delivery gone",
       [](const Scene& scene, Moment&) {
         fs::remove(scene.toss_directory() / "DUP.ZIP");
       },
       "DUP.ZIP, a second delivery, has no whole copy"},
      {"a torn last ledger line",
       [](const Scene&, Moment&) {
         // No line end follows, so this is a partial line. The next row writes the same text with
         // "\r\n", which passes as a finished line and must be caught by its content instead.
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
         // The line has the form of every other entry, so only its content can give it away: a
         // name with a stamp of 1 that no delivery accounts for.
         std::ofstream(fs::path(kLedgerFile), std::ios::app)
             << FormatLedgerLine({"NEW9.ZIP", 1, scene.today()}) << "\r\n";
       },
       "an entry no run makes"},
      {"an earlier entry dropped",
       [](const Scene& scene, Moment&) { Unrecord(scene, "PREV.ZIP"); },
       "lost the earlier entry of PREV.ZIP"},
      {"a recorded file back in the inbound directory only",
       [](const Scene& scene, Moment&) {
         // Renaming keeps the file whole, so it does not count as lost; what is wrong is that the
         // ledger still records it.
         fs::rename(scene.toss_directory() / "NEW2.ZIP",
                    scene.inbound_directory() / "NEW2.ZIP");
       },
       "NEW2.ZIP is recorded but not whole in TOSS"},
      {"a move logged that did not happen",
       [](const Scene& scene, Moment&) {
         fs::rename(scene.toss_directory() / "NEW2.ZIP",
                    scene.inbound_directory() / "NEW2.ZIP");
       },
       "the log says NEW2.ZIP was moved"},
      {"a report of the earlier run left",
       [](const Scene&, Moment&) {
         // The moment allows no stale report by default, so putting the old text back is enough to
         // break the rule.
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
         // Record and file are taken back together, so that ledger and TOSS agree about NEW2.ZIP
         // and the status of 0 is left contradicting them.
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
         fs::copy_file(scene.toss_directory() / "NEW2.ZIP",
                       scene.inbound_directory() / "NEW2.ZIP");
       },
       "NEW2.ZIP is still in the inbound directory"},
      {"a copy without its delivery's stamp",
       [](const Scene& scene, Moment&) {
         const fs::path copy = scene.toss_directory() / "NEW2.ZIP";
         // The shift is relative to the stamp the copy already has, so the two differ whatever the
         // run set.
         fs::last_write_time(copy,
                             fs::last_write_time(copy) + std::chrono::hours(1));
       },
       "does not carry its delivery's stamp"},
      {"a moved file that the next run does not record",
       [](const Scene& scene, Moment&) { Unrecord(scene, "NEW2.ZIP"); },
       "NEW2.ZIP is in TOSS, but the ledger does not record it"},
      {"a write outside the run's directories",
       [](const Scene&, Moment& moment) {
         // Nothing is written; only the trace claims it. An entry is a number, the operation and
         // its path, parted by spaces.
         moment.trace.push_back(
             "99 CreateOrTruncate " +
             (fs::temp_directory_path() / "ELSEWHERE.TXT").string());
       },
       "writes outside the run's directories"},
      {"a record that an uninterrupted run would keep",
       [](const Scene& scene, Moment&) { Unrecord(scene, "ARCH.ZIP"); },
       "not that of an uninterrupted run"},
  };
  // Chosen by position, so a change in the order of ReferenceRuns() changes the run that all rows
  // are tried on.
  const ReferenceRun& copy_path = ReferenceRuns()[1];
  for (const Sabotage& sabotage : sabotages) {
    SCOPED_TRACE(sabotage.name);
    Scene scene(copy_path);
    PosixFileSystem files;
    Moment moment;
    moment.end = scene.Run(files);
    moment.expect_reference_state = true;
    // The untouched scene must pass first, or a problem found below could come from the run and
    // not from the sabotage.
    ASSERT_EQ(BrokenInvariants(scene, moment), std::vector<std::string>{});
    sabotage.apply(scene, moment);
    const std::vector<std::string> problems = BrokenInvariants(scene, moment);
    // One fault may break several invariants, so the expected text needs to turn up in just one of
    // the problems.
    EXPECT_TRUE(std::ranges::any_of(problems, [&](const std::string& problem) {
      return problem.find(sabotage.problem) != std::string::npos;
    })) << ::testing::PrintToString(problems);
  }
}

// Rewrites the record of moves without the lines that name `name`, or,
// with an empty `name`, without its marks.
void DropFromRecord(const Scene& scene, std::string_view name) {
  std::string record;
  for (const std::string& line :
       SplitDosLines(scene.Here(kMoveRecordFile).value_or(""))) {
    // The empty name needs its own case: find("") succeeds at position 0 of any line, which would
    // drop the whole record and not just the marks, the lines that begin with '+'.
    const bool dropped = name.empty() ? line.starts_with('+')
                                      : line.find(name) != std::string::npos;
    if (!dropped) record += line + "\r\n";
  }
  WriteFile(kMoveRecordFile, record);
}

// Adds the entry of the delivery `name` to the ledger, as a recovery that
// took it for moved would.
void RecordDelivery(const Scene& scene, std::string_view name) {
  const auto delivery =
      std::ranges::find(scene.deliveries(), name, &Delivery::name);
  // A failed ASSERT_NE returns from this helper only, which is why it must return void; the
  // calling test goes on, marked as failed.
  ASSERT_NE(delivery, scene.deliveries().end());
  std::ofstream(fs::path(kLedgerFile), std::ios::app)
      << FormatLedgerLine({delivery->name, delivery->stamp, scene.today()})
      << "\r\n";
}

// Like Sabotage, but the fault falls between a stopped run and its rerun. `apply` gets no moment,
// since StopThenConsume has already settled what the rerun's checks allow.
struct ConsumerSabotage {
  const char* name;
  // The reference run, by its name, and the operation of its clean run that
  // the stop falls on, unnumbered.
  std::string_view run;
  std::string_view stop_at;
  const Consumer& consumer;
  MarksLeft marks;
  // What a faulty program would have done differently, before the rerun.
  std::function<void(const Scene&)> apply;
  std::string problem;  // a text that one of the problems holds
};

// Turns an operation's text into its number, counted from 1 as StopAt takes it. For "7 CloseRaw X"
// at index 6, the text behind the first space is compared and 7 is returned. Of repeated
// operations the first one counts.
int OperationNumber(const std::vector<std::string>& trace,
                    std::string_view operation) {
  const auto found = std::ranges::find_if(trace, [&](const std::string& entry) {
    return std::string_view(entry).substr(entry.find(' ') + 1) == operation;
  });
  EXPECT_NE(found, trace.end()) << operation;
  return static_cast<int>(found - trace.begin()) + 1;
}

// Goes through stop, consumer and rerun on a new scene and returns the problems of both checks
// together. With `sabotaged` false it is the control that must come back empty.
std::vector<std::string> ProblemsAfterConsumer(
    const ReferenceRun& run, const std::vector<std::string>& trace,
    const ConsumerSabotage& sabotage, bool sabotaged) {
  Scene scene(run);
  const int k = OperationNumber(trace, sabotage.stop_at);
  PosixFileSystem real;
  FaultyFileSystem stopping(real, CopyWayOf(run));
  stopping.StopAt(k);
  StoppedRun stopped = StopThenConsume(scene, stopping, trace, k,
                                       sabotage.marks, sabotage.consumer);
  // The state after the stop has been checked by now, so the sabotage can show only in what the
  // rerun makes of it.
  if (sabotaged) sabotage.apply(scene);
  AppendProblems(stopped.problems, "",
                 BrokenAfterRerun(scene, std::move(stopped.rerun)));
  return stopped.problems;
}

// A run stopped where a row says, then a consumer and a rerun, break no
// invariant; each row then does before the rerun what a faulty recovery
// would, and the checks must name it.
TEST(InvariantsTest, EachInvariantOfTheConsumerCatchesItsFault) {
  constexpr std::string_view kRenamePath = "RenamePath";
  // A stop on this rename comes before it takes effect, so AGAIN.ZIP is still in the inbound
  // directory when the consumer and the sabotage act.
  constexpr std::string_view kBeforeTheFirstMove =
      "Rename INBOX\\AGAIN.ZIP INSTORE\\AGAIN.ZIP";
  constexpr std::string_view kAfterTheLastMark =
      "CloseRaw Kestrove.Hav.journal";
  // The first two rows differ only in where the knowledge of the marks comes from, the trace or
  // the record on disk, so that both ways are proven to notice the missing entry.
  const std::vector<ConsumerSabotage> sabotages = {
      {"a recovery that looks only at TOSS", kRenamePath, kAfterTheLastMark,
       kTakesEveryFile, MarksLeft::kAsTraced,
       [](const Scene& scene) { DropFromRecord(scene, ""); },
       "NEW2.ZIP was moved by the stopped run and taken from TOSS, but the "
       "ledger does not record it"},
      {"a recovery that looks only at TOSS, the marks told by the record",
       kRenamePath, kAfterTheLastMark, kTakesEveryFile, MarksLeft::kAsOnDisk,
       [](const Scene& scene) { DropFromRecord(scene, ""); },
       "NEW2.ZIP was moved by the stopped run and taken from TOSS, but the "
       "ledger does not record it"},
      {"a recovery that records a withdrawn file", kRenamePath,
       kBeforeTheFirstMove, kTakesEveryOtherFile, MarksLeft::kAsTraced,
       [](const Scene& scene) { RecordDelivery(scene, "AGAIN.ZIP"); },
       "AGAIN.ZIP is recorded but not whole in TOSS"},
      {"a recovery that records a file still waiting in FILES", kRenamePath,
       kBeforeTheFirstMove, kTakesNothing, MarksLeft::kAsTraced,
       [](const Scene& scene) { RecordDelivery(scene, "AGAIN.ZIP"); },
       "AGAIN.ZIP is lost"},
      {"a recovery that forgets a taken file delivered again", kRenamePath,
       kAfterTheLastMark, kTakesEveryOtherFile, MarksLeft::kAsTraced,
       [](const Scene& scene) { DropFromRecord(scene, "AGAIN.ZIP"); },
       "AGAIN.ZIP, in FILES again after the stopped run passed it on, was "
       "moved again"},
      // Stopped before the marks of the first batch, which its sources
      // outlive.
      {"a copy whose source went before its mark", "CopyPath",
       "SyncDirectoryOf OUT\\AGAIN.ZIP", kTakesEveryFile, MarksLeft::kAsTraced,
       [](const Scene& scene) {
         // The consumer has the copy and no mark tells of the move, so the source is all that the
         // rerun could record the file from. With it gone, the file goes unrecorded.
         std::filesystem::remove(scene.inbound_directory() / "AGAIN.ZIP");
       },
       "AGAIN.ZIP was moved by the stopped run and taken from TOSS, but the "
       "ledger does not record it"},
  };
  for (const ConsumerSabotage& sabotage : sabotages) {
    SCOPED_TRACE(sabotage.name);
    // `run` in a row must match a name in ReferenceRuns() exactly, as the result is dereferenced
    // at once.
    const ReferenceRun& run =
        *std::ranges::find(ReferenceRuns(), sabotage.run, &ReferenceRun::name);
    const std::vector<std::string> trace = CleanTrace(run);
    ASSERT_EQ(ProblemsAfterConsumer(run, trace, sabotage, false),
              std::vector<std::string>{});
    const std::vector<std::string> problems =
        ProblemsAfterConsumer(run, trace, sabotage, true);
    EXPECT_TRUE(std::ranges::any_of(problems, [&](const std::string& problem) {
      return problem.find(sabotage.problem) != std::string::npos;
    })) << ::testing::PrintToString(problems);
  }
}

}  // namespace
}  // namespace kestrove
