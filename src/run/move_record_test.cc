#include "run/move_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/fake_clock.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/system_file_system.h"
#include "run/ledger.h"
#include "run/program_files.h"
#include "support/run_failure.h"
#include "support/run_log.h"
#include "testing/dos_lines.h"
#include "testing/program_run.h"
#include "testing/run_in_scratch.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

constexpr DayNumber kToday = 46377;
constexpr char kDeliveryTime[] = "2026-12-22 08:00:00";
constexpr char kOtherTime[] = "2026-12-21 08:00:00";

// Built member by member: g++ 12 at -O3 takes a nested brace-initialised
// temporary for one read before it is set (-Wmaybe-uninitialized).
RecordedMove MoveOf(std::string name, PackedStamp stamp, std::string toss_dir) {
  RecordedMove move;
  move.entry = {std::move(name), stamp, kToday};
  move.toss_dir = std::move(toss_dir);
  return move;
}

TEST(RecordedMoveTest, LineHoldsTheLedgerLineAndTheDestination) {
  struct Case {
    std::string name;
    RecordedMove move;
    std::string line;
  };
  const std::string host_directory = '/' + std::string(38, 'D') + '/';
  const std::vector<Case> cases = {
      {"relative destination", MoveOf("FOO.ZIP", 1570127872, "OUT\\"),
       "FOO.ZIP       1570127872     46377 OUT\\"},
      {"host path of 40 characters", MoveOf("A.B", -1, host_directory),
       "A.B                   -1     46377 " + host_directory},
      {"the current directory", MoveOf("A.B", 7, ""),
       "A.B                    7     46377 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatRecordedMove(c.move), c.line);
    EXPECT_EQ(ParseRecordedMove(c.line, kToday), c.move);
  }
  EXPECT_EQ(ParseRecordedMove("FOO.ZIP 1 46375 OUT\\", kToday), std::nullopt)
      << "a move older than yesterday is no entry a ledger keeps";
  EXPECT_EQ(ParseRecordedMove("FOO.ZIP 1", kToday), std::nullopt);
}

class MoveRecordTest : public RunInScratchTest {
 protected:
  MoveRecordTest() {
    run_.clock.today = kToday;
    run_.settings.files_dir = "IN\\";
    run_.settings.toss_dir = "OUT\\";
    scratch_.MakeDirectory("IN");
    scratch_.MakeDirectory("OUT");
    scratch_.Write(kLogFile, "");
    log_.Open(kLogFile);
  }

  void Deliver(const std::string& path, const char* time = kDeliveryTime) {
    WriteDelivery(scratch_, path, path, time);
  }
  PackedStamp StampOf(const std::string& path) {
    return files_.ListFiles(path, ListingDetail::kWithStamps).at(0).stamp;
  }
  std::vector<HaveEntry> Entries() const {
    return {run_.have_list.begin(), run_.have_list.end()};
  }
};

// The entries go ahead of the moves; behind them each move's mark takes
// room that the record has from the start, the rest of which stays zeros.
TEST_F(MoveRecordTest, RecordsEveryFileTheLedgerDoesNotKnowAheadOfTheMoves) {
  Deliver("IN/NEW.ZIP");
  Deliver("IN/DUP.ZIP");
  const PackedStamp stamp = StampOf("IN\\NEW.ZIP");
  ASSERT_TRUE(run_.have_list.Add({"DUP.ZIP", stamp, kToday - 1}));
  const std::vector<ListedFile> listed =
      files_.ListFiles("IN\\*.*", ListingDetail::kWithStamps);
  MoveRecord record = RecordMovesAhead(run_.services, run_.clock, run_.settings,
                                       run_.have_list, listed);
  const std::string entries =
      DosLines({FormatRecordedMove(MoveOf("NEW.ZIP", stamp, "OUT\\"))});
  EXPECT_EQ(scratch_.Read(std::string(kMoveRecordFile)),
            entries + std::string(160, '\0'));
  const ListedFile& moved = listed.at(1);
  ASSERT_EQ(moved.name, "NEW.ZIP");
  MarkMoved(record, moved, MoveWay::kRenamed);
  CloseMoveRecord(files_, record);
  const std::string mark =
      DosLines({FormatMoveMark({MoveWay::kRenamed, "NEW.ZIP", stamp,
                                moved.identity, moved.status_changed})});
  EXPECT_EQ(scratch_.Read(std::string(kMoveRecordFile)),
            entries + mark + std::string(160 - mark.size(), '\0'));

  fs::remove(scratch_.path() / kMoveRecordFile);
  fs::remove(scratch_.path() / "IN/NEW.ZIP");
  record =
      RecordMovesAhead(run_.services, run_.clock, run_.settings, run_.have_list,
                       files_.ListFiles("IN\\*.*", ListingDetail::kWithStamps));
  EXPECT_FALSE(scratch_.Exists(std::string(kMoveRecordFile)))
      << "a run with nothing to move writes no record";
}

// A run over a scratch directory with one new file in IN, through a file
// system double of the type `Files`.
template <typename Files>
struct RunThrough {
  RunThrough() {
    run.clock.today = kToday;
    run.settings.toss_dir = "OUT\\";
    WriteDelivery(scratch, "IN/NEW.ZIP", "new", kDeliveryTime);
  }
  std::vector<ListedFile> Listed() {
    return files.ListFiles("IN\\*.*", ListingDetail::kWithStamps);
  }

  ScratchDirectory scratch;
  Files files;
  RecordingConsole console;
  FakeClock timer;
  RunLog log{files};
  RunContext run{files, console, log, timer, RunClock{}};
};

// The real file system, except that it cannot map a file, as some FUSE
// file systems cannot, or a full disk leaves no room for the marks.
class WithoutMaps : public SystemFileSystem {
 public:
  Result<std::span<char>> MapForWriting(RawFile, int64_t) override {
    return IoError{kErrorDiskWrite, "map Kestrove.Hav.journal"};
  }
};

// Moves that cannot be marked are left to the evidence in TOSS, as those
// of a record without marks are: the run goes on, and says so.
TEST(MoveRecordWithoutMapsTest, RecordWithoutRoomLeavesTheMovesUnmarked) {
  RunThrough<WithoutMaps> scene;
  scene.scratch.Write(kLogFile, "");
  scene.log.Open(kLogFile);
  const std::vector<ListedFile> listed = scene.Listed();

  MoveRecord record =
      RecordMovesAhead(scene.run.services, scene.run.clock, scene.run.settings,
                       scene.run.have_list, listed);
  MarkMoved(record, listed.at(0), MoveWay::kRenamed);
  CloseMoveRecord(scene.files, record);
  scene.log.Close();

  EXPECT_EQ(scene.scratch.Read(std::string(kMoveRecordFile)),
            DosLines({FormatRecordedMove(
                MoveOf("NEW.ZIP", listed.at(0).stamp, "OUT\\"))}));
  EXPECT_EQ(scene.scratch.Read(kLogFile),
            DosLines({" Moves not marked, Runtime error 101 at map "
                      "Kestrove.Hav.journal."}));
}

// The real file system, except that someone renames a file of theirs,
// PLANTED, onto the record of moves just before the run opens it for its
// marks.
class RecordSwappedBeforeItsOpen : public SystemFileSystem {
 public:
  Result<RawFile> Open(std::string_view path,
                       const OpenOptions& options) override {
    if (path == kMoveRecordFile && options.purpose == OpenPurpose::kUpdating) {
      fs::rename("PLANTED", kMoveRecordFile);
    }
    return SystemFileSystem::Open(path, options);
  }
};

// A file put in the record's place after the record was put there is never
// taken for it: the run stops before any move, and the file goes, as a
// record made up could have the next run record files that never moved.
TEST(MoveRecordSwappedTest, AFileInTheRecordsPlaceAtItsOpenGoes) {
  RunThrough<RecordSwappedBeforeItsOpen> scene;
  scene.scratch.Write("PLANTED", "NEW.ZIP 1 46377 OUT\\\r\n");
  try {
    RecordMovesAhead(scene.run.services, scene.run.clock, scene.run.settings,
                     scene.run.have_list, scene.Listed());
    ADD_FAILURE() << "the planted file was taken for the record";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.ReportLine(),
              "Runtime error 005 at open for reading and writing "
              "Kestrove.Hav.journal.");
  }
  EXPECT_FALSE(scene.scratch.Exists(std::string(kMoveRecordFile)));
}

TEST_F(MoveRecordTest, ReadOnlyLedgerStopsTheRunBeforeTheRecord) {
  Deliver("IN/NEW.ZIP");
  scratch_.Write(kLedgerFile, "");
  MakeReadOnly(scratch_.path() / kLedgerFile);
  try {
    RecordMovesAhead(run_.services, run_.clock, run_.settings, run_.have_list,
                     files_.ListFiles("IN\\*.*", ListingDetail::kWithStamps));
    ADD_FAILURE() << "a read-only ledger let the moves begin";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.ReportLine(),
              "Runtime error 005 at create Kestrove.Hav.");
  }
  EXPECT_FALSE(scratch_.Exists(std::string(kMoveRecordFile)));
}

TEST(MoveMarkTest, MarkReadsBackAndIsNoEntryOfAnyReader) {
  MoveMark renamed;
  renamed.name = "README";
  renamed.stamp = -5;
  renamed.renamed = {18446744073709551615u, 42, 7, -1};
  renamed.status_changed = 1767225600123456789;
  MoveMark copied;
  copied.way = MoveWay::kCopied;
  copied.name = "FOO.ZIP";
  copied.stamp = 1570127872;
  for (const MoveMark& mark : {renamed, copied}) {
    const std::string line = FormatMoveMark(mark);
    SCOPED_TRACE(line);
    EXPECT_EQ(ParseMoveMark(line), mark);
    EXPECT_EQ(ParseRecordedMove(line, kToday), std::nullopt);
  }
  EXPECT_EQ(FormatMoveMark(copied), "+C FOO.ZIP 1570127872");
  EXPECT_EQ(ParseMoveMark("+R FOO.ZIP 1 2 3 4 5"), std::nullopt);
  EXPECT_EQ(ParseMoveMark("+C FOO.ZIP 1x"), std::nullopt);
  EXPECT_EQ(ParseMoveMark("FOO.ZIP 1 46377 OUT\\"), std::nullopt);
}

// Each row of the table of evidence, one file each: what the stopped run
// marked, whether the file lies in TOSS, and what stands in FILES under its
// name. Only a file whose move the evidence shows is recorded.
TEST_F(MoveRecordTest, RecoveryRecordsExactlyTheMovesItsEvidenceShows) {
  enum class Mark { kNone, kRenamed, kCopied };
  // A file delivered anew may get the inode of one a consumer deleted, and
  // its length and times: only its status time tells it apart.
  enum class Files { kNothing, kTheRenamedFile, kAnotherFile, kSameInodeAnew };
  struct Row {
    const char* name;
    Mark mark;
    bool in_toss;
    Files files;
    const char* toss_dir;
    bool recorded;
  };
  const std::vector<Row> rows = {
      {"MOVED.ZIP", Mark::kNone, true, Files::kNothing, "OUT\\", true},
      {"COPIED.ZIP", Mark::kCopied, false, Files::kNothing, "OUT\\", true},
      {"COPIED2.ZIP", Mark::kCopied, false, Files::kTheRenamedFile, "OUT\\",
       true},
      {"TAKEN.ZIP", Mark::kRenamed, false, Files::kNothing, "OUT\\", true},
      {"AGAIN.ZIP", Mark::kRenamed, false, Files::kAnotherFile, "OUT\\", true},
      {"REUSED.ZIP", Mark::kRenamed, false, Files::kSameInodeAnew, "OUT\\",
       true},
      {"UNDONE.ZIP", Mark::kRenamed, false, Files::kTheRenamedFile, "OUT\\",
       false},
      {"WAITING.ZIP", Mark::kNone, false, Files::kTheRenamedFile, "OUT\\",
       false},
      {"WITHDRAWN.ZIP", Mark::kNone, false, Files::kNothing, "OUT\\", false},
      {"FAR.ZIP", Mark::kNone, false, Files::kNothing, "Q:\\OUT\\", false},
      {"FARCOPY.ZIP", Mark::kCopied, false, Files::kNothing, "Q:\\OUT\\", true},
  };
  std::vector<std::string> lines;
  std::vector<std::string> marks;
  const PackedStamp stamp = [&] {
    Deliver("IN/STAMP.ZIP");
    return StampOf("IN\\STAMP.ZIP");
  }();
  for (const Row& row : rows) {
    const std::string name = row.name;
    if (row.in_toss) Deliver("OUT/" + name);
    MoveMark mark;
    mark.name = name;
    mark.stamp = stamp;
    if (row.files != Files::kNothing) {
      Deliver("IN/" + name);
      const ListedFile listed =
          files_.ListFiles("IN\\" + name, ListingDetail::kWithStamps).at(0);
      mark.renamed = listed.identity;
      mark.status_changed = listed.status_changed;
      if (row.files == Files::kAnotherFile) ++mark.renamed.inode;
      if (row.files == Files::kSameInodeAnew) --mark.status_changed;
    }
    lines.push_back(FormatRecordedMove(MoveOf(name, stamp, row.toss_dir)));
    if (row.mark != Mark::kNone) {
      mark.way =
          row.mark == Mark::kCopied ? MoveWay::kCopied : MoveWay::kRenamed;
      marks.push_back(FormatMoveMark(mark));
    }
  }
  lines.insert(lines.end(), marks.begin(), marks.end());
  scratch_.Write(std::string(kMoveRecordFile), DosLines(lines));

  RecoverRecordedMoves(run_.services, run_.clock, run_.settings,
                       run_.have_list);

  std::vector<HaveEntry> expected;
  for (const Row& row : rows) {
    if (row.recorded) expected.push_back({row.name, stamp, kToday});
  }
  EXPECT_EQ(Entries(), expected);
  EXPECT_FALSE(scratch_.Exists(std::string(kMoveRecordFile)));
  EXPECT_EQ(
      scratch_.Read(kLogFile),
      DosLines({" Recorded 7 file(s) moved by a run that was stopped",
                " Recorded as moved, not found in TOSS OUT\\COPIED.ZIP",
                " Recorded as moved, not found in TOSS OUT\\COPIED2.ZIP",
                " Recorded as moved, not found in TOSS OUT\\TAKEN.ZIP",
                " Recorded as moved, not found in TOSS OUT\\AGAIN.ZIP",
                " Recorded as moved, not found in TOSS OUT\\REUSED.ZIP",
                " Recorded as moved, not found in TOSS Q:\\OUT\\FARCOPY.ZIP",
                " Not recorded, cannot tell whether it moved "
                "Q:\\OUT\\FAR.ZIP"}));
}

// A file in TOSS under another stamp, or a directory of its name, is no
// arrival; one the HaveList holds already is not recorded twice.
TEST_F(MoveRecordTest, RecoveryTakesNoOtherFileForTheRecordedOne) {
  Deliver("OUT/OTHER.ZIP", kOtherTime);
  scratch_.MakeDirectory("OUT/DIR.ZIP");
  Deliver("OUT/KNOWN.ZIP");
  const PackedStamp stamp = StampOf("OUT\\KNOWN.ZIP");
  ASSERT_TRUE(run_.have_list.Add({"KNOWN.ZIP", stamp, kToday - 1}));
  std::vector<std::string> lines;
  for (const char* name : {"OTHER.ZIP", "DIR.ZIP", "KNOWN.ZIP"}) {
    lines.push_back(FormatRecordedMove(MoveOf(name, stamp, "OUT\\")));
  }
  scratch_.Write(std::string(kMoveRecordFile), DosLines(lines));

  RecoverRecordedMoves(run_.services, run_.clock, run_.settings,
                       run_.have_list);

  const std::vector<HaveEntry> expected = {{"KNOWN.ZIP", stamp, kToday - 1}};
  EXPECT_EQ(Entries(), expected);
  EXPECT_EQ(scratch_.Read(kLedgerFile),
            DosLines({FormatLedgerLine(expected[0])}));
  EXPECT_EQ(scratch_.Read(kLogFile),
            DosLines({" Recorded 0 file(s) moved by a run that was stopped"}));
}

TEST_F(MoveRecordTest, WithoutARecordRecoveryDoesNothing) {
  RecoverRecordedMoves(run_.services, run_.clock, run_.settings,
                       run_.have_list);
  EXPECT_FALSE(scratch_.Exists(kLedgerFile));
  EXPECT_EQ(scratch_.Read(kLogFile), "");
}

}  // namespace
}  // namespace kestrove
