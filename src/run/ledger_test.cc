/*
 * Checks how ledger lines are parsed and formatted, and how the ledger is loaded, saved and kept
 * whole when something fails. The first two tests work on text alone. The others use real files in
 * a scratch directory, where one test often writes the ledger, loads it into `run_`, saves it and
 * compares the bytes or reads them back through a second run. Failures come from file systems
 * wrapped around `files_`, which refuse changes, fail or stop at a chosen operation, or swap files
 * during a replace.
 */
#include "run/ledger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/change_refusing_file_system.h"
#include "platform/file_system_wrapper.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/system_file_system.h"
#include "run/program_files.h"
#include "support/run_failure.h"
#include "testing/dos_lines.h"
#include "testing/run_in_scratch.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

// The literal days in the tests hang on this value: the reader drops days up to 45000 - 2 = 44998,
// so 44999 is the oldest day kept. Changing it means changing them too.
constexpr DayNumber kToday = 45000;
// At 11 characters this is the widest text a 32-bit stamp can have, so it also tests the width of
// the stamp column.
constexpr PackedStamp kLowestStamp = std::numeric_limits<int32_t>::min();

HaveEntry Entry(std::string name, PackedStamp stamp, DayNumber day) {
  return HaveEntry{std::move(name), stamp, day};
}

// Single blanks stand between the words, not the padding a save writes; the reader splits into
// words and takes both. A ledger that still equals such a line has therefore not been rewritten,
// even with the same entries.
std::string LedgerLine(const std::string& name, PackedStamp stamp,
                       int64_t day) {
  return name + " " + std::to_string(stamp) + " " + std::to_string(day) +
         "\r\n";
}

TEST(LedgerLineTest, KeepsCurrentLinesAndDropsTheRest) {
  struct Case {
    std::string name;
    std::string line;
    DayNumber today;
    // Empty for a dropped line, whatever the reason, since ParseLedgerLine does not pass on the
    // LedgerDrop.
    std::optional<HaveEntry> entry;
  };
  // The day is compared before it is cut to 16 bits: 110537 is above 44998, so the line is kept,
  // and then becomes 110537 - 65536 = 45001. The limit itself wraps: for today 1 it is 65535,
  // which no 16-bit day exceeds, and for today 0 it is 65534, which 65535 does. A day that is not
  // a number counts as 0 and falls below the limit, while such a stamp only becomes 0 and its line
  // stays.
  const std::vector<Case> cases = {
      {"today", "FOO.ZIP 12345 45000", kToday, Entry("FOO.ZIP", 12345, 45000)},
      {"yesterday, lower case, tabs, further words", "foo.zip\t-7\t44999\tOLD",
       kToday, Entry("FOO.ZIP", -7, 44999)},
      {"a later day", "FOO.ZIP 1 45100", kToday, Entry("FOO.ZIP", 1, 45100)},
      {"day before yesterday", "FOO.ZIP 1 44998", kToday, std::nullopt},
      {"negative day", "FOO.ZIP 1 -5", kToday, std::nullopt},
      {"day not a number", "FOO.ZIP 1 TODAY", kToday, std::nullopt},
      {"day above 65535 kept modulo 65536", "FOO.ZIP 1 110537", kToday,
       Entry("FOO.ZIP", 1, 45001)},
      {"on day 1 the window wraps to 65535", "FOO.ZIP 1 65535", 1,
       std::nullopt},
      {"on day 0 the last day is kept", "FOO.ZIP 1 65535", 0,
       Entry("FOO.ZIP", 1, 65535)},
      {"stamp not a number", "FOO.ZIP 12:30 45000", kToday,
       Entry("FOO.ZIP", 0, 45000)},
      {"lowest stamp", "FOO.ZIP -2147483648 45000", kToday,
       Entry("FOO.ZIP", kLowestStamp, 45000)},
      {"two words", "FOO.ZIP 45000", kToday, std::nullopt},
      {"a file without extension", "README 1 45000", kToday,
       Entry("README", 1, 45000)},
      {"13 characters cut to 12", "ABCDEFGHI.ZIP 1 45000", kToday,
       Entry("ABCDEFGHI.ZI", 1, 45000)},
      {"a first word of 42 characters", std::string(40, 'A') + ".Z 1 45000",
       kToday, Entry(std::string(12, 'A'), 1, 45000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseLedgerLine(c.line, c.today), c.entry);
  }
}

TEST(LedgerLineTest, WritesFixedColumns) {
  struct Case {
    HaveEntry entry;
    std::string line;
  };
  // The name fills columns 1 to 12, the stamp ends at column 24 and the day at column 34. The
  // second case has the longest name and the widest stamp, and one blank still parts them; without
  // it the reader would see two words and drop the line.
  const std::vector<Case> cases = {
      {Entry("FOO.ZIP", 12345, 45000), "FOO.ZIP            12345     45000"},
      {Entry("ABCDEFGH.ZIP", kLowestStamp, 65535),
       "ABCDEFGH.ZIP -2147483648     65535"},
      {Entry("A.B", 0, 0), "A.B                    0         0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(FormatLedgerLine(c.entry), c.line);
  }
}

class LedgerTest : public RunInScratchTest {
 protected:
  LedgerTest() {
    // Must be set before a test loads, as LoadHaveList takes the window of kept days from this
    // clock.
    run_.clock.today = kToday;
    // Starts the log empty, so that a test can compare the whole file with the lines it expects.
    scratch_.Write(kLogFile, "");
    log_.Open(kLogFile);
  }

  // Loads the ledger in a run of its own, so the result comes from the file alone and
  // `run_.have_list` stays as it was. The log is shared: entries dropped here are reported in the
  // same file as those of `run_`.
  std::vector<HaveEntry> Loaded() {
    RecordingConsole console;
    FakeClock timer;
    RunContext run(files_, console, log_, timer, RunClock{});
    run.clock.today = kToday;
    LoadHaveList(run.services, run.clock, run.have_list);
    return {run.have_list.begin(), run.have_list.end()};
  }

  // A function of its own returning void, as ASSERT_TRUE requires; if it fails it leaves this
  // function, not the test that called it.
  void Add(const HaveEntry& entry) { ASSERT_TRUE(run_.have_list.Add(entry)); }
};

TEST_F(LedgerTest, LoadShowsItselfAndKeepsCurrentLinesInOrder) {
  // The bare CR LF is a line without words, which is dropped without ending the load. B.ZIP before
  // A.ZIP shows that the order is that of the file, not of the names.
  scratch_.Write(kLedgerFile, LedgerLine("OLD.ZIP", 1, kToday - 2) +
                                  LedgerLine("B.ZIP", 2, kToday - 1) + "\r\n" +
                                  LedgerLine("A.ZIP", 3, kToday));
  LoadHaveList(run_.services, run_.clock, run_.have_list);
  EXPECT_EQ(console_.Lines(), std::vector<std::string>{"Read .Hav"});
  EXPECT_EQ(
      std::vector<HaveEntry>(run_.have_list.begin(), run_.have_list.end()),
      (std::vector<HaveEntry>{Entry("B.ZIP", 2, kToday - 1),
                              Entry("A.ZIP", 3, kToday)}));
}

// A ledger that someone edited on Linux still knows its second deliveries;
// the save writes CR LF lines again.
TEST_F(LedgerTest, EveryLineEndEndsALine) {
  // The empty third line must stay a line of its own under each kind of line end, neither ending
  // the reading nor joining its neighbours.
  const std::vector<std::string> lines = {"OLD.ZIP 1 44998", "B.ZIP 2 44999",
                                          "", "A.ZIP 3 45000"};
  for (const LineEnds& ends : EveryLineEnd()) {
    SCOPED_TRACE(ends.what);
    scratch_.Write(kLedgerFile, LinesEndingIn(lines, ends.ends));
    EXPECT_EQ(Loaded(), (std::vector<HaveEntry>{Entry("B.ZIP", 2, kToday - 1),
                                                Entry("A.ZIP", 3, kToday)}));
  }
  // Loads what the last pass of the loop left on disk; `run_.have_list` is still empty here,
  // because Loaded() fills a table of its own.
  LoadHaveList(run_.services, run_.clock, run_.have_list);
  SaveHaveList(run_.services, run_.have_list);
  EXPECT_EQ(scratch_.Read(kLedgerFile),
            "B.ZIP                  2     44999\r\n"
            "A.ZIP                  3     45000\r\n");
}

// A file without extension is recorded like any other, also in a ledger
// that an earlier version of the program wrote.
TEST_F(LedgerTest, SavedEntriesLoadBackNamesWithoutDotAmongThem) {
  Add(Entry("FOO.ZIP", 12345, kToday - 1));
  Add(Entry("README", 7, kToday));
  Add(Entry("BAR.ARC", kLowestStamp, kToday));
  SaveHaveList(run_.services, run_.have_list);
  EXPECT_EQ(scratch_.Read(kLedgerFile),
            "FOO.ZIP            12345     44999\r\n"
            "README                 7     45000\r\n"
            "BAR.ARC      -2147483648     45000\r\n");
  // The entries come back through the padded columns, the sign of the lowest stamp included.
  EXPECT_EQ(Loaded(),
            (std::vector<HaveEntry>{Entry("FOO.ZIP", 12345, kToday - 1),
                                    Entry("README", 7, kToday),
                                    Entry("BAR.ARC", kLowestStamp, kToday)}));
}

TEST_F(LedgerTest, LoadStopsAt1500EntriesAndTheSaveKeepsThemAndTheNewOnes) {
  // The stale line is judged by its day before the limit is looked at, so it neither takes one of
  // the 1500 places nor counts among the 100 reported. The 1600 lines share one name and differ
  // only in stamp; the load keeps them as separate entries.
  std::string ledger = LedgerLine("STALE.ZIP", 1, kToday - 2);
  for (int i = 0; i < 1600; ++i) ledger += LedgerLine("F.ZIP", i, kToday);
  scratch_.Write(kLedgerFile, ledger);
  LoadHaveList(run_.services, run_.clock, run_.have_list);
  ASSERT_EQ(run_.have_list.size(), 1500u);
  // Compared before Loaded() is called, since that load drops an entry too and would add its own
  // line to this log.
  EXPECT_EQ(scratch_.Read(kLogFile),
            " Dropped 100 ledger entries beyond the 1500 a run keeps\r\n");
  // The limit of 1500 binds only the load. The table itself holds more, so files received during
  // the run still find room.
  Add(Entry("NEW.ZIP", 9, kToday));
  SaveHaveList(run_.services, run_.have_list);

  // The file now has 1501 current entries, and the next load again keeps the first 1500. NEW.ZIP
  // stands last and is the one left out, so the last entry is still stamp 1499.
  const std::vector<HaveEntry> reloaded = Loaded();
  ASSERT_EQ(reloaded.size(), 1500u);
  EXPECT_EQ(reloaded.front(), Entry("F.ZIP", 0, kToday));
  EXPECT_EQ(reloaded.back(), Entry("F.ZIP", 1499, kToday));
  const std::string saved = scratch_.Read(kLedgerFile);
  // Each line is 34 columns and CR LF, 36 bytes.
  EXPECT_EQ(saved.size(), 1501u * 36);
  EXPECT_TRUE(saved.ends_with("NEW.ZIP                9     45000\r\n"));
}

TEST_F(LedgerTest, MissingLedgerIsCreatedEmptyAtTheLoad) {
  LoadHaveList(run_.services, run_.clock, run_.have_list);
  EXPECT_EQ(run_.have_list.size(), 0u);
  EXPECT_EQ(scratch_.Read(kLedgerFile), "");
  // An empty table gives no lines, so the save must leave a ledger of zero bytes.
  SaveHaveList(run_.services, run_.have_list);
  EXPECT_EQ(scratch_.Read(kLedgerFile), "");
}

// What an observer is told of a line: "3 kept A.ZIP 1 45000".
std::string Told(const LedgerLineRead& read) {
  // Stands when `drop` is empty, since an empty optional equals none of the reasons below.
  std::string verdict = "kept";
  if (read.drop == LedgerDrop::kTooFewWords) verdict = "not-parsed";
  if (read.drop == LedgerDrop::kPastItsDay) verdict = "past-its-day";
  if (read.drop == LedgerDrop::kBeyondLimit) verdict = "beyond-limit";
  return std::to_string(read.number) + " " + verdict + " " +
         std::string(read.text);
}

// The observer hears of every line, also of those behind the entries a run
// keeps; the reading, and the look for a ledger that is not there, change
// no file.
TEST_F(LedgerTest, ReaderTellsTheObserverHowItJudgedEachLine) {
  std::vector<std::string> lines = {"OLD.ZIP 1 44998", "", "A.ZIP 1 45000"};
  for (int i = 0; i < 1499; ++i) lines.push_back("F.ZIP 1 45000");
  lines.insert(lines.end(), {"LATE.ZIP 1 45000", "STALE.ZIP 1 44998", "TORN 5",
                             "LATER.ZIP 2 45001"});
  scratch_.Write(kLedgerFile, DosLines(lines));
  ChangeRefusingFileSystem refusing(files_);
  std::vector<std::string> seen;
  std::optional<TextFile> ledger = OpenLedger(refusing);
  ASSERT_TRUE(ledger);
  EXPECT_EQ(ReadLedgerLines(*ledger, kToday, run_.have_list,
                            [&seen](const LedgerLineRead& read) {
                              // The text is only lent for the call, so Told copies it into a
                              // string that can be kept.
                              seen.push_back(Told(read));
                            }),
            (LedgerCount{.lines = 1506,
                         .kept = 1500,
                         .past_its_day = 2,
                         .not_parsed = 2,
                         .beyond_limit = 2}));
  // ReadLedgerLines leaves the file open, so closing it falls to the caller.
  OrFail(ledger->Close());
  // Must hold before the ranges below are taken, which would reach outside a shorter vector.
  ASSERT_EQ(seen.size(), lines.size());
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 4),
            (std::vector<std::string>{"1 past-its-day OLD.ZIP 1 44998",
                                      "2 not-parsed ", "3 kept A.ZIP 1 45000",
                                      "4 kept F.ZIP 1 45000"}));
  EXPECT_EQ(std::vector<std::string>(seen.end() - 5, seen.end()),
            (std::vector<std::string>{
                "1502 kept F.ZIP 1 45000", "1503 beyond-limit LATE.ZIP 1 45000",
                "1504 past-its-day STALE.ZIP 1 44998", "1505 not-parsed TORN 5",
                "1506 beyond-limit LATER.ZIP 2 45001"}));
  EXPECT_EQ(run_.have_list.size(), 1500u);

  // Removed directly, not through `refusing`, so that the list of refused changes speaks only of
  // the code under test.
  std::filesystem::remove(scratch_.path() / kLedgerFile);
  EXPECT_FALSE(OpenLedger(refusing));
  EXPECT_FALSE(scratch_.Exists(kLedgerFile));
  EXPECT_EQ(refusing.refused(), std::vector<std::string>{});
}

// Only a ledger that is not there is created anew; one that fails to open
// stays as it is, with every second delivery it knows of.
TEST_F(LedgerTest, LedgerThatFailsToOpenStopsTheLoadAndStays) {
  const std::string old_ledger = LedgerLine("FOO.ZIP", 1, kToday);
  scratch_.Write(kLedgerFile, old_ledger);
  FaultyFileSystem failing(files_);
  // An error other than kErrorFileNotFound, the only one OpenLedger takes to mean that there is no
  // ledger.
  failing.FailNextOn(std::string(kLedgerFile), kErrorDiskRead);
  RecordingConsole console;
  FakeClock timer;
  RunLog log(failing);
  RunContext run(failing, console, log, timer, RunClock{.today = kToday});
  // Caught by hand, because the text of the report is checked as well as the throw.
  try {
    LoadHaveList(run.services, run.clock, run.have_list);
    ADD_FAILURE() << "a ledger that failed to open was loaded";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.ReportLine(),
              "Runtime error 100 at open for reading Kestrove.Hav.");
  }
  EXPECT_EQ(scratch_.Read(kLedgerFile), old_ledger);
}

TEST_F(LedgerTest, SaveReplacesALeftoverTemporaryFile) {
  // This is the name a save gives its own temporary file. The old text must not reach the ledger,
  // nor the file remain beside it.
  scratch_.Write("Kestrove.Hav.new", "left by a stopped run\r\n");
  Add(Entry("FOO.ZIP", 1, kToday));
  SaveHaveList(run_.services, run_.have_list);
  EXPECT_EQ(scratch_.Read(kLedgerFile),
            "FOO.ZIP                1     45000\r\n");
  EXPECT_FALSE(scratch_.Exists("Kestrove.Hav.new"));
}

TEST_F(LedgerTest, ReadOnlyLedgerLoadsButItsSaveFailsAndKeepsIt) {
  const std::string old_ledger = LedgerLine("FOO.ZIP", 1, kToday);
  scratch_.Write(kLedgerFile, old_ledger);
  std::filesystem::permissions(scratch_.path() / kLedgerFile,
                               std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  // Passes because the load only reads a ledger that is there; it writes one only when none is
  // found.
  LoadHaveList(run_.services, run_.clock, run_.have_list);
  EXPECT_EQ(run_.have_list.size(), 1u);
  Add(Entry("BAR.ZIP", 2, kToday));
  try {
    SaveHaveList(run_.services, run_.have_list);
    ADD_FAILURE() << "the save of a read-only ledger succeeded";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.ReportLine(),
              "Runtime error 005 at create Kestrove.Hav.");
  }
  EXPECT_EQ(scratch_.Read(kLedgerFile), old_ledger);
  // RefuseReadOnlyLedger throws before ReplaceWithLines begins, so no temporary file was ever
  // made.
  EXPECT_FALSE(scratch_.Exists("Kestrove.Hav.new"));
}

// The entries of a run that saves through `files`, which may fail or stop.
void SaveTwoEntriesThrough(FileSystem& files) {
  RecordingConsole console;
  FakeClock timer;
  RunLog log(files);
  // The default clock will do, as a save looks at no day. Nothing is loaded either: the table is
  // filled by hand, which keeps the operations of a load out of the count that the last test
  // makes.
  RunContext run(files, console, log, timer, RunClock{});
  ASSERT_TRUE(run.have_list.Add(Entry("NEW.ZIP", 1, kToday)));
  ASSERT_TRUE(run.have_list.Add(Entry("NEWER.ZIP", 2, kToday)));
  SaveHaveList(run.services, run.have_list);
}

// A file system on which someone renames a file of theirs onto the file
// that a Replace puts in place, just before it does, or just after.
class SubstitutingFileSystem : public FileSystemWrapper {
 public:
  enum class When { kBefore, kAfter };
  SubstitutingFileSystem(FileSystem& real, const ScratchDirectory& scratch,
                         When when)
      : FileSystemWrapper(real), scratch_(scratch), when_(when) {}

  Status Replace(std::string_view from, std::string_view to) override {
    if (when_ == When::kBefore) Substitute(from);
    // The real status is handed back in both cases, so it does not tell the save of the exchange;
    // the save has to notice by looking at the file itself.
    Status replaced = wrapped().Replace(from, to);
    if (when_ == When::kAfter) Substitute(to);
    return replaced;
  }

 private:
  void Substitute(std::string_view onto) {
    scratch_.Write("forged", "FORGED.ZIP             1     45000\r\n");
    // A rename puts a different file under the name. Writing over the existing file would change
    // its content but leave it the same file, which is not the case under test.
    std::filesystem::rename(scratch_.path() / "forged",
                            scratch_.path() / std::string(onto));
  }

  // Only referred to, so the scratch directory must outlive this object.
  const ScratchDirectory& scratch_;
  When when_;
};

// The ledger that a save leaves is the one it wrote, or none: never a file
// that someone renamed onto its temporary file.
TEST_F(LedgerTest, SaveNeverPutsAnotherFileInTheLedgersPlace) {
  for (const auto when : {SubstitutingFileSystem::When::kBefore,
                          SubstitutingFileSystem::When::kAfter}) {
    SCOPED_TRACE(static_cast<int>(when));
    scratch_.Write(kLedgerFile, "OLD.ZIP                1     45000\r\n");
    SubstitutingFileSystem substituting(files_, scratch_, when);
    EXPECT_THROW(SaveTwoEntriesThrough(substituting), RunFailure);
    // Exists is asked first, so that a ledger that is gone is never read.
    EXPECT_TRUE(!scratch_.Exists(kLedgerFile) ||
                scratch_.Read(kLedgerFile).find("FORGED") == std::string::npos);
  }
}

TEST_F(LedgerTest, SaveThatFailsOrStopsAnywhereLeavesOneWholeLedger) {
  const std::string old_ledger = "OLD.ZIP                1     45000\r\n";
  const std::string new_ledger =
      "NEW.ZIP                1     45000\r\n"
      "NEWER.ZIP              2     45000\r\n";
  // A run without faults gives the number of operations and their names. Operations count from 1
  // and the trace from 0, hence `n - 1` below.
  FaultyFileSystem counting(files_);
  SaveTwoEntriesThrough(counting);
  ASSERT_EQ(scratch_.Read(kLedgerFile), new_ledger);

  for (int n = 1; n <= counting.operations(); ++n) {
    SCOPED_TRACE(counting.trace()[n - 1]);
    // Put back before each attempt, since an earlier one may have left the new ledger.
    scratch_.Write(kLedgerFile, old_ledger);
    FaultyFileSystem failing(files_);
    failing.FailOperation(n, kErrorDiskWrite);
    // The ledger is saved by then, and the look that it is the file written
    // only refuses one that is not; the record of moves that stays is read
    // again by the next run. A listing that fails leaves only the temporary
    // files of killed runs, whose names the next save passes over.
    if (counting.trace()[n - 1].ends_with("Delete Kestrove.Hav.journal") ||
        counting.trace()[n - 1].ends_with("PlainFileIdentity Kestrove.Hav") ||
        counting.trace()[n - 1].ends_with("ListLeftOut ")) {
      EXPECT_NO_THROW(SaveTwoEntriesThrough(failing));
      EXPECT_EQ(scratch_.Read(kLedgerFile), new_ledger);
      // Skips the stops below, so these operations are tested with a failure only.
      continue;
    }
    EXPECT_THROW(SaveTwoEntriesThrough(failing), RunFailure);
    // An operation that fails is reported by a throw, and then the old ledger must stand; a throw
    // with the new one in place would be wrong here.
    EXPECT_EQ(scratch_.Read(kLedgerFile), old_ledger);

    for (bool mid_write : {false, true}) {
      scratch_.Write(kLedgerFile, old_ledger);
      FaultyFileSystem stopping(files_);
      if (mid_write) {
        stopping.StopMidWriteAt(n);
      } else {
        stopping.StopAt(n);
      }
      // The save runs in a child process, so the stop ends only that one. What it did to the disk
      // stays and can be examined here.
      EXPECT_EXIT(SaveTwoEntriesThrough(stopping),
                  ::testing::ExitedWithCode(FaultyFileSystem::kStoppedStatus),
                  "");
      const std::string ledger = scratch_.Read(kLedgerFile);
      // Unlike a failure, a stop reports nothing, and it may come before or after the replacement.
      // Either ledger is right, but not a mixture, a part or an empty file.
      EXPECT_TRUE(ledger == old_ledger || ledger == new_ledger) << ledger;
      // What a stop leaves of the temporary file the next save removes
      // (tested apart); gone here, every pass counts the same operations.
      std::filesystem::remove(scratch_.path() / "Kestrove.Hav.new");
    }
  }
}

}  // namespace
}  // namespace kestrove
