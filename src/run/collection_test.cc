#include "run/collection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dos/ascii_case.h"
#include "platform/posix/testing/child_run.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/system_file_system.h"
#include "run/program_files.h"
#include "run/run_context.h"
#include "support/dos_text_file.h"
#include "support/run_failure.h"
#include "testing/dos_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

constexpr DayNumber kToday = 46000;
constexpr std::string_view kDeliveryTime = "2026-12-21 09:41:07";
constexpr std::string_view kRoot = "<root>";

// `prefix` with "<root>" replaced by `root` as a host path, upper case as the
// configuration hands every value over.
std::string Spell(std::string_view prefix, const fs::path& root) {
  std::string spelled(prefix);
  const size_t at = spelled.find(kRoot);
  if (at != std::string::npos) {
    spelled.replace(at, kRoot.size(), UpperAsciiName(root.string()));
  }
  return spelled;
}

// Creates the run log in the current directory through `files` and opens it
// for appending in `log`.
void OpenLog(FileSystem& files, RunLog& log) {
  OrFail(OrFail(CreateText(files, kLogFile)).Close());
  log.Open(kLogFile);
}

std::vector<std::string> LogLinesIn(const ScratchDirectory& scratch) {
  return SplitDosLines(scratch.Read(kLogFile));
}

// One collection as the run makes it: a scratch directory that is the
// current directory, the real file system, the log open for appending.
template <typename Files = SystemFileSystem>
class Collection {
 public:
  Collection()
      : run_(files_, console_, log_, timer_, RunClock{.today = kToday}) {
    OpenLog(files_, log_);
  }

  // Collects between the prefixes, "<root>" spelled out (see Spell).
  void Run(std::string_view files_dir, std::string_view toss_dir) {
    run_.settings.files_dir = Spell(files_dir, scratch_.path());
    run_.settings.toss_dir = Spell(toss_dir, scratch_.path());
    CollectInbound(run_.services, run_.clock, run_.settings, run_.have_list,
                   run_.copy_batch, run_.counts.collection);
  }

  // Puts a file where a delivery would leave it, with a time in the past.
  void Deliver(std::string_view relative, std::string_view bytes,
               std::string_view time = kDeliveryTime) const {
    WriteDelivery(scratch_, relative, bytes, time);
  }
  PackedStamp StampOf(std::string_view path) {
    const std::vector<ListedFile> listed =
        files_.ListFiles(path, ListingDetail::kWithStamps);
    if (listed.size() != 1) ADD_FAILURE() << "no file " << path;
    return listed.empty() ? 0 : listed[0].stamp;
  }
  void Remember(std::string name, PackedStamp stamp, DayNumber day) {
    ASSERT_TRUE(run_.have_list.Add({std::move(name), stamp, day}));
  }
  // Fills all but one place in the ledger with names no test delivers.
  void FillLedgerButOne() {
    for (size_t i = 1; i < HaveList::kCapacity; ++i) {
      Remember('F' + std::to_string(i), 0, kToday);
    }
  }

  std::vector<std::string> LogLines() const { return LogLinesIn(scratch_); }
  const CollectionCounts& counts() const { return run_.counts.collection; }
  std::vector<HaveEntry> Ledger() const {
    return {run_.have_list.begin(), run_.have_list.end()};
  }

  // MINAGE, and the clock's time as an offset from the time the status of
  // `relative` last changed. Not from the real time: the kernel may stamp a
  // change from a finer clock than time() reads, a second ahead of it.
  void HoldBack(int32_t seconds, std::string_view relative,
                int64_t clock_offset) {
    struct stat status;
    ASSERT_EQ(stat((scratch_.path() / relative).c_str(), &status), 0);
    run_.settings.min_age_seconds = seconds;
    run_.clock.epoch_seconds = status.st_ctim.tv_sec + clock_offset;
  }
  void ExpectList(std::string up_list) {
    run_.settings.up_list = std::move(up_list);
  }
  Files& files() { return files_; }
  void BatchCopies(const CopyBatchBounds& bounds) { run_.copy_batch = bounds; }

  const std::string& files_dir() const { return run_.settings.files_dir; }
  const std::string& toss_dir() const { return run_.settings.toss_dir; }
  const ScratchDirectory& scratch() const { return scratch_; }
  const RecordingConsole& console() const { return console_; }

 private:
  ScratchDirectory scratch_;
  Files files_;
  RecordingConsole console_;
  FakeClock timer_;
  RunLog log_{files_};
  RunContext run_;
};

// The counts of a collection that left one file in place for `reason`, and
// did nothing else.
CollectionCounts LeftOne(LeftInPlace reason) {
  CollectionCounts counts;
  counts.Leave(reason);
  return counts;
}

std::string MovedLine(std::string_view source, std::string_view dest) {
  return " Moved         " + std::string(source) + " to " + std::string(dest);
}

TEST(CollectInboundTest, EmptyOrMissingInboundShowsOnlyTheMask) {
  for (bool exists : {true, false}) {
    SCOPED_TRACE(exists);
    Collection<> collection;
    if (exists) collection.scratch().MakeDirectory("IN");
    collection.scratch().MakeDirectory("OUT");

    collection.Run("IN\\", "OUT\\");
    EXPECT_EQ(collection.console().events,
              std::vector<std::string>{"Log files in IN\\*.*"});
    EXPECT_TRUE(collection.LogLines().empty());
    EXPECT_TRUE(collection.Ledger().empty());
  }
}

TEST(CollectInboundTest, LeavesEverythingButPlainShortNamedFilesAlone) {
  Collection<> collection;
  const ScratchDirectory& scratch = collection.scratch();
  scratch.MakeDirectory("OUT");
  scratch.MakeDirectory("IN/SUB.DIR");
  scratch.Write("IN/.HIDDEN", "hidden");
  scratch.Write("IN/LONGNAME.TEXT", "long");
  scratch.Write("IN/TWO.DOTS.TXT", "dots");
  scratch.Write("TARGET.TXT", "target");
  fs::create_symlink("../TARGET.TXT", scratch.path() / "IN/LINK.TXT");
  ASSERT_EQ(std::system("mkfifo IN/PIPE"), 0);

  collection.Run("IN\\", "OUT\\");
  EXPECT_TRUE(collection.LogLines().empty());
  EXPECT_TRUE(fs::is_empty(scratch.path() / "OUT"));
  for (const char* left : {"IN/SUB.DIR", "IN/.HIDDEN", "IN/LONGNAME.TEXT",
                           "IN/TWO.DOTS.TXT", "IN/LINK.TXT", "IN/PIPE"}) {
    EXPECT_TRUE(scratch.Exists(left)) << left;
  }
  EXPECT_EQ(scratch.Read("TARGET.TXT"), "target");
}

// Rename or copy, each new file arrives whole with its own time stamp, is
// logged and recorded as received today.
TEST(CollectInboundTest, MovesNewFilesByRenameOrCopy) {
  struct Case {
    const char* what;
    std::string files_dir;
    std::string toss_dir;
    CollectionCounts counts;
  };
  const std::vector<Case> cases = {
      {"host paths rename", "<root>/IN/", "<root>/OUT/", {.renamed = 2}},
      {"drive C renames", "C:<root>\\IN\\", "C:<root>\\OUT\\", {.renamed = 2}},
      {"relative prefixes copy",
       "IN\\",
       "OUT\\",
       {.copied = 2, .bytes_copied = 5 + 123456}},
  };
  for (const Case& c : cases) {
    Collection<> collection;
    SCOPED_TRACE(c.what);
    const std::string big(123456, 'b');
    collection.Deliver("IN/A.TXT", "alpha", "2026-12-20 08:00:03");
    collection.Deliver("IN/BIG", big, "2025-01-02 03:04:05");
    collection.scratch().MakeDirectory("OUT");
    const PackedStamp a_stamp = collection.StampOf("IN\\A.TXT");
    const PackedStamp big_stamp = collection.StampOf("IN\\BIG");

    collection.Run(c.files_dir, c.toss_dir);
    EXPECT_FALSE(collection.scratch().Exists("IN/A.TXT"));
    EXPECT_FALSE(collection.scratch().Exists("IN/BIG"));
    EXPECT_EQ(collection.scratch().Read("OUT/A.TXT"), "alpha");
    EXPECT_EQ(collection.scratch().Read("OUT/BIG"), big);
    EXPECT_EQ(collection.StampOf("OUT\\A.TXT"), a_stamp);
    EXPECT_EQ(collection.StampOf("OUT\\BIG"), big_stamp);
    const std::string a_from = collection.files_dir() + "A.TXT";
    const std::string a_to = collection.toss_dir() + "A.TXT";
    const std::string big_from = collection.files_dir() + "BIG";
    const std::string big_to = collection.toss_dir() + "BIG";
    EXPECT_EQ(collection.LogLines(),
              (std::vector<std::string>{MovedLine(a_from, a_to),
                                        MovedLine(big_from, big_to)}));
    EXPECT_EQ(collection.console().events,
              (std::vector<std::string>{
                  "Log files in " + collection.files_dir() + "*.*", "<at 2,2>",
                  " Move " + a_from + " to " + a_to, "<at 2,2>",
                  " Move " + big_from + " to " + big_to}));
    EXPECT_EQ(collection.Ledger(),
              (std::vector<HaveEntry>{{"A.TXT", a_stamp, kToday},
                                      {"BIG", big_stamp, kToday}}));
    EXPECT_EQ(collection.counts(), c.counts);
  }
}

// Only name and stamp together make a second delivery.
TEST(CollectInboundTest, DeletesWhatTheLedgerKnowsByNameAndStamp) {
  struct Case {
    const char* what;
    PackedStamp stamp_offset;
    bool read_only;
    bool moved;
    CollectionCounts counts;
  };
  const std::vector<Case> cases = {
      {"duplicate", 0, false, false, {.second_deliveries_deleted = 1}},
      {"duplicate that cannot be deleted", 0, true, false,
       LeftOne(LeftInPlace::kSecondDeliveryStays)},
      {"known name with another stamp",
       1,
       false,
       true,
       {.copied = 1, .bytes_copied = 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Collection<> collection;
    collection.Deliver("IN/F.TXT", "again");
    collection.scratch().MakeDirectory("OUT");
    if (c.read_only) MakeReadOnly(collection.scratch().path() / "IN/F.TXT");
    const PackedStamp stamp = collection.StampOf("IN\\F.TXT");
    collection.Remember("F.TXT", stamp + c.stamp_offset, kToday - 1);

    collection.Run("IN\\", "OUT\\");
    EXPECT_EQ(collection.scratch().Exists("OUT/F.TXT"), c.moved);
    EXPECT_EQ(collection.scratch().Exists("IN/F.TXT"), c.read_only);
    if (c.moved) {
      EXPECT_EQ(collection.LogLines(),
                std::vector<std::string>{MovedLine("IN\\F.TXT", "OUT\\F.TXT")});
      EXPECT_EQ(collection.Ledger().back(),
                (HaveEntry{"F.TXT", stamp, kToday}));
    } else {
      std::vector<std::string> logged = {" Deleted Dup   IN\\F.TXT"};
      if (c.read_only)
        logged.push_back(" Not deleted, left in place IN\\F.TXT");
      EXPECT_EQ(collection.LogLines(), logged);
      EXPECT_EQ(collection.console().Lines().size(), 1u) << "no Move line";
      EXPECT_EQ(collection.Ledger().size(), 1u);
    }
    EXPECT_EQ(collection.counts(), c.counts);
  }
}

// Neither way replaces an earlier delivery: a rename stops the run with the
// file still inbound, a copy logs that it could not create its file and
// leaves the source for a later run.
TEST(CollectInboundTest, NameAlreadyInTossIsNeverReplaced) {
  struct Case {
    const char* what;
    const char* files_dir;
    const char* toss_dir;
    std::optional<int> failure;
    const char* toss_content;
    CollectionCounts counts;
  };
  const std::vector<Case> cases = {
      {"rename onto a file",
       "<root>/IN/",
       "<root>/OUT/",
       kErrorAccessDenied,
       "old",
       {}},
      {"rename into a missing directory",
       "<root>/IN/",
       "<root>/NONE/",
       kErrorPathNotFound,
       "old",
       {}},
      {"copy onto a file", "IN\\", "OUT\\", std::nullopt, "old",
       LeftOne(LeftInPlace::kNameInToss)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Collection<> collection;
    collection.Deliver("IN/F.TXT", "new");
    collection.scratch().Write("OUT/F.TXT", "old");

    std::optional<int> failure;
    try {
      collection.Run(c.files_dir, c.toss_dir);
    } catch (const RunFailure& stop) {
      failure = stop.code();
    }
    EXPECT_EQ(failure, c.failure);
    EXPECT_TRUE(collection.scratch().Exists("IN/F.TXT"));
    EXPECT_EQ(collection.scratch().Read("OUT/F.TXT"), c.toss_content);
    EXPECT_TRUE(collection.Ledger().empty());
    EXPECT_EQ(collection.counts(), c.counts);
  }
}

// A copy that fails has logged why; the file stays inbound with no ledger
// entry, so the next run tries it again instead of deleting it as its own
// duplicate, and the log never claims it moved.
TEST(CollectInboundTest, FailedCopyLeavesTheFileForTheNextRun) {
  struct Case {
    const char* what;
    const char* toss;
    bool read_only_source;
    bool read_only_dest;
    const char* log;
    LeftInPlace reason;
  };
  const std::vector<Case> cases = {
      {"read-only source", "OUT\\", true, false,
       " Copy Routine could not find IN\\F.TXT", LeftInPlace::kSourceRefused},
      {"letter that names no drive", "Q:\\OUT\\", false, false,
       " Not enough Space On Disk, Only -1", LeftInPlace::kNoRoom},
      {"read-only file in the way", "OUT\\", false, true,
       " Copy Routine could not Creat OUT\\F.TXT", LeftInPlace::kNameInToss},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Collection<> collection;
    const fs::path root = collection.scratch().path();
    collection.Deliver("IN/F.TXT", "new", "2026-12-21 09:41:07");
    collection.Deliver("OUT/F.TXT", "old", "2020-06-01 12:00:00");
    const PackedStamp old_stamp = collection.StampOf("OUT\\F.TXT");
    if (c.read_only_source) MakeReadOnly(root / "IN/F.TXT");
    if (c.read_only_dest) MakeReadOnly(root / "OUT/F.TXT");

    collection.Run("IN\\", c.toss);
    EXPECT_EQ(collection.LogLines(), std::vector<std::string>{c.log});
    EXPECT_EQ(collection.scratch().Read("IN/F.TXT"), "new");
    EXPECT_TRUE(collection.Ledger().empty());
    EXPECT_EQ(collection.counts(), LeftOne(c.reason));
    if (c.read_only_dest) {
      EXPECT_EQ(collection.scratch().Read("OUT/F.TXT"), "old");
      EXPECT_EQ(collection.StampOf("OUT\\F.TXT"), old_stamp);
    }
  }
}

// The real file system, on which another process holds HELD.TXT as Windows
// tells it once its tries are over: its rename, and its open as a copy's
// source, fail with a sharing violation.
class HeldFileDisk : public SystemFileSystem {
 public:
  Status Rename(std::string_view from, std::string_view to) override {
    if (IsHeld(from)) return IoError{kErrorSharingViolation, "rename"};
    return SystemFileSystem::Rename(from, to);
  }
  Result<RawFile> Open(std::string_view path,
                       const OpenOptions& options) override {
    if (options.purpose == OpenPurpose::kUpdating && IsHeld(path)) {
      return IoError{kErrorSharingViolation, "open"};
    }
    return SystemFileSystem::Open(path, options);
  }

 private:
  static bool IsHeld(std::string_view path) {
    return path.ends_with("HELD.TXT");
  }
};

// A file that another process holds is still being written, on both paths:
// it stays for a later run, and the run goes on. On the copy path the copy
// of FREE.TXT waits for its batch, and is logged after HELD.TXT.
TEST(CollectInboundTest, AFileAnotherProcessHoldsWaitsForALaterRun) {
  for (const std::string toss_dir : {"INTO", "OUT"}) {
    SCOPED_TRACE(toss_dir);
    const std::string toss = toss_dir + "\\";
    Collection<HeldFileDisk> collection;
    collection.Deliver("IN/FREE.TXT", "free");
    collection.Deliver("IN/HELD.TXT", "held");
    collection.scratch().MakeDirectory(toss_dir);

    collection.Run("IN\\", toss);
    std::vector<std::string> logged = {
        MovedLine("IN\\FREE.TXT", toss + "FREE.TXT"),
        " Still being written, left in place IN\\HELD.TXT"};
    if (toss_dir == "OUT") std::ranges::reverse(logged);
    EXPECT_EQ(collection.LogLines(), logged);
    EXPECT_EQ(collection.scratch().Read("IN/HELD.TXT"), "held");
    EXPECT_FALSE(collection.scratch().Exists(toss_dir + "/HELD.TXT"));
    ASSERT_EQ(collection.Ledger().size(), 1u);
    EXPECT_EQ(collection.Ledger()[0].name, "FREE.TXT");
    EXPECT_EQ(collection.counts().left_in_place,
              LeftOne(LeftInPlace::kStillBeingWritten).left_in_place);
  }
}

// The real file system on a disk on which each piece of a copy takes 600
// milliseconds of `timer`, and whose `failing_piece`th piece, if any, fails
// with a read error.
class SlowDisk : public SystemFileSystem {
 public:
  explicit SlowDisk(FakeClock& timer) : timer_(timer) {}
  Result<CopiedBytes> CopyPiece(RawFile source, RawFile dest,
                                std::span<char> buffer, size_t most) override {
    timer_.monotonic_milliseconds += 600;
    if (++pieces_ == failing_piece) {
      return IoError{kErrorDiskRead, "read IN\\BIG.DAT"};
    }
    return SystemFileSystem::CopyPiece(source, dest, buffer, most);
  }

  int failing_piece = 0;

 private:
  FakeClock& timer_;
  int pieces_ = 0;
};

// A copy of three pieces (1 MiB, 1 MiB and the rest) reaches a second after
// its second piece: the count shows from then on the row below the move,
// never in the log, and is gone when the copy is, however it ended.
TEST(CollectInboundTest, SlowCopyShowsHowFarItGotUntilItEnds) {
  constexpr int64_t kSize = (int64_t{2} << 20) + 1000;
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    ScratchDirectory scratch;
    const std::string bytes(static_cast<size_t>(kSize), 'b');
    scratch.Write("IN/BIG.DAT", bytes);
    scratch.MakeDirectory("OUT");
    FakeClock timer;
    SlowDisk files(timer);
    files.failing_piece = fails ? 3 : 0;
    RecordingConsole console;
    RunLog log(files);
    RunContext run(files, console, log, timer, RunClock{.today = kToday});
    OpenLog(files, log);
    run.settings.files_dir = "IN\\";
    run.settings.toss_dir = "OUT\\";

    if (fails) {
      EXPECT_THROW(
          CollectInbound(run.services, run.clock, run.settings, run.have_list,
                         run.copy_batch, run.counts.collection),
          RunFailure);
    } else {
      CollectInbound(run.services, run.clock, run.settings, run.have_list,
                     run.copy_batch, run.counts.collection);
    }
    EXPECT_EQ(console.events,
              (std::vector<std::string>{
                  "Log files in IN\\*.*", "<at 2,2>",
                  " Move IN\\BIG.DAT to OUT\\BIG.DAT",
                  "<transient  Copied 2097152 of 2098152 bytes, 99%>",
                  "<transient cleared>"}));
    EXPECT_EQ(LogLinesIn(scratch), fails ? std::vector<std::string>{}
                                         : std::vector<std::string>{MovedLine(
                                               "IN\\BIG.DAT", "OUT\\BIG.DAT")});
    EXPECT_EQ(scratch.Read(fails ? "IN/BIG.DAT" : "OUT/BIG.DAT"), bytes);
  }
}

TEST(CollectInboundTest, PassesOverTheProgramsOwnFiles) {
  struct Case {
    const char* what;
    std::string files_dir;
    std::string toss_dir;
  };
  const std::vector<Case> cases = {
      {"empty prefix", "", "OUT\\"},
      {"current directory spelled out", "<root>/", "<root>/OUT/"},
  };
  for (const Case& c : cases) {
    Collection<> collection;
    SCOPED_TRACE(c.what);
    const std::vector<const char*> own = {"Kestrove.Cfg", "Kestrove.Hav",
                                          "Kestrove.Mis", "Kestrove.Cri"};
    for (const char* name : own) collection.Deliver(name, name);
    collection.Deliver("F.TXT", "new");
    collection.scratch().MakeDirectory("OUT");

    collection.Run(c.files_dir, c.toss_dir);
    for (const char* name : own) {
      EXPECT_EQ(collection.scratch().Read(name), name);
    }
    EXPECT_EQ(collection.LogLines(), std::vector<std::string>{MovedLine(
                                         collection.files_dir() + "F.TXT",
                                         collection.toss_dir() + "F.TXT")});
    EXPECT_EQ(collection.scratch().Read("OUT/F.TXT"), "new");
  }
}

// The expected list must stay where the audit looks for it; and no inbound
// file may take the name of one of the program's files, which the program
// would then read or report from.
TEST(CollectInboundTest, NeitherMovesTheListNorLandsOnTheProgramsNames) {
  Collection<> collection;
  collection.Deliver("EXPECTED.LST", "FOO.ZIP\r\n");
  collection.Deliver("IN/KESTROVE.MIS", "a fake report");
  collection.Deliver("IN/kestrove.cfg", "a fake configuration");
  collection.Deliver("IN/F.TXT", "new");
  collection.ExpectList("EXPECTED.LST");

  collection.Run("", "<root>/IN/");
  collection.Run("IN\\", "");
  EXPECT_EQ(collection.scratch().Read("EXPECTED.LST"), "FOO.ZIP\r\n");
  EXPECT_FALSE(collection.scratch().Exists("IN/EXPECTED.LST"));
  EXPECT_FALSE(collection.scratch().Exists("Kestrove.Mis"));
  EXPECT_EQ(collection.scratch().Read("IN/KESTROVE.MIS"), "a fake report");
  EXPECT_EQ(collection.scratch().Read("IN/kestrove.cfg"),
            "a fake configuration");
  EXPECT_EQ(collection.scratch().Read("F.TXT"), "new");
  // The copy of F.TXT is committed after the last file is decided.
  EXPECT_EQ(
      collection.LogLines(),
      (std::vector<std::string>{
          " Named like a file of the program, left in place IN\\KESTROVE.CFG",
          " Named like a file of the program, left in place "
          "IN\\KESTROVE.MIS",
          MovedLine("IN\\F.TXT", "F.TXT")}));
}

// MINAGE holds back a file changed fewer seconds ago; a change time ahead
// of the clock counts as settled.
TEST(CollectInboundTest, HoldsBackAFileYoungerThanTheSettleTime) {
  struct Case {
    const char* what;
    int32_t min_age;
    int64_t clock_offset;  // from the file's change time
    bool moved;
  };
  const std::vector<Case> cases = {
      {"no settle time", 0, 0, true},
      {"changed just now", 600, 0, false},
      {"changed less than MINAGE ago", 600, 500, false},
      {"changed MINAGE ago", 600, 700, true},
      {"changed after the clock's time", 600, -3600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Collection<> collection;
    // Set back by a touch, which cannot set back the change time.
    collection.Deliver("IN/F.TXT", "new", "2020-01-01 00:00:00");
    collection.scratch().MakeDirectory("OUT");
    collection.HoldBack(c.min_age, "IN/F.TXT", c.clock_offset);

    collection.Run("IN\\", "OUT\\");
    EXPECT_EQ(collection.scratch().Exists("IN/F.TXT"), !c.moved);
    EXPECT_EQ(collection.LogLines(),
              std::vector<std::string>{
                  c.moved ? MovedLine("IN\\F.TXT", "OUT\\F.TXT")
                          : " Younger than MINAGE, left in place IN\\F.TXT"});
    const CollectionCounts moved{.copied = 1, .bytes_copied = 3};
    EXPECT_EQ(collection.counts(),
              c.moved ? moved : LeftOne(LeftInPlace::kYoungerThanMinAge));
  }
}

// The real file system, on which something else takes the place of the
// listed file just before it is renamed.
class SwappedBeforeRename : public SystemFileSystem {
 public:
  Status Rename(std::string_view from, std::string_view to) override {
    if (swap) std::exchange(swap, nullptr)();
    return SystemFileSystem::Rename(from, to);
  }
  std::function<void()> swap;
};

TEST(CollectInboundTest, PutsBackWhatTookTheListedFilesPlace) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& file)> replace;
  };
  const std::vector<Case> cases = {
      {"a link to a file outside",
       [](const fs::path& file) { fs::create_symlink("/etc/hostname", file); }},
      {"a FIFO", [](const fs::path& file) { mkfifo(file.c_str(), 0644); }},
      {"a directory", [](const fs::path& file) { fs::create_directory(file); }},
      {"another file",
       [](const fs::path& file) { std::ofstream(file) << "other"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Collection<SwappedBeforeRename> collection;
    collection.Deliver("IN/F.TXT", "new");
    collection.scratch().MakeDirectory("OUT");
    const fs::path file = collection.scratch().path() / "IN/F.TXT";
    // The listed file is kept aside, so that its inode is not free to be
    // used again.
    collection.files().swap = [&] {
      fs::rename(file, collection.scratch().path() / "ASIDE");
      c.replace(file);
    };

    collection.Run("<root>/IN/", "<root>/OUT/");
    EXPECT_TRUE(fs::is_empty(collection.scratch().path() / "OUT"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(file)));
    EXPECT_EQ(collection.LogLines(),
              std::vector<std::string>{" Changed since listed, put back " +
                                       collection.files_dir() + "F.TXT"});
    EXPECT_TRUE(collection.Ledger().empty());
    EXPECT_EQ(collection.counts(), LeftOne(LeftInPlace::kChangedSinceListed));
  }
}

TEST(CollectInboundTest, SkipsADestinationThatIsTheInboundDirectory) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"IN\\", "IN\\"},
      // Different first characters would copy each file onto itself.
      {"IN\\", "C:<root>\\IN\\"},
      {"IN\\", "./IN/"},
      {"", ""},
  };
  for (const auto& [files_dir, toss_dir] : cases) {
    Collection<> collection;
    SCOPED_TRACE(files_dir + " and " + toss_dir);
    collection.Deliver("IN/F.TXT", "only copy");
    collection.Deliver("F.TXT", "only copy");

    collection.Run(files_dir, toss_dir);
    EXPECT_EQ(
        collection.LogLines(),
        std::vector<std::string>{
            " Collection skipped, FILES and TOSS are the same directory"});
    EXPECT_EQ(collection.scratch().Read("IN/F.TXT"), "only copy");
    EXPECT_EQ(collection.scratch().Read("F.TXT"), "only copy");
    EXPECT_EQ(collection.console().events,
              std::vector<std::string>{"Log files in " +
                                       collection.files_dir() + "*.*"});
  }
}

// Host paths that share their first character may still lie on two file
// systems; such a file is copied instead.
TEST(CollectInboundTest, RenameAcrossFileSystemsTakesTheCopyPath) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  Collection<> collection;
  // A directory on tmpfs, removed however the test ends.
  const std::unique_ptr<const fs::path, void (*)(const fs::path*)> other_disk(
      new fs::path(fs::path("/dev/shm") /
                   collection.scratch().path().filename()),
      [](const fs::path* path) {
        fs::remove_all(*path);
        delete path;
      });
  fs::create_directories(*other_disk / "OUT");
  collection.Deliver("IN/F.TXT", "across");
  const PackedStamp stamp = collection.StampOf("IN\\F.TXT");

  collection.Run("<root>/IN/", UpperAsciiName(other_disk->string()) + "/OUT/");
  const std::string from = collection.files_dir() + "F.TXT";
  const std::string to = collection.toss_dir() + "F.TXT";
  std::ifstream copy(*other_disk / "OUT/F.TXT");
  std::string content;
  std::getline(copy, content);
  EXPECT_EQ(content, "across");
  EXPECT_EQ(collection.StampOf(to), stamp);
  EXPECT_FALSE(collection.scratch().Exists("IN/F.TXT"));
  EXPECT_EQ(collection.LogLines(),
            std::vector<std::string>{MovedLine(from, to)});
  EXPECT_EQ(collection.Ledger(),
            (std::vector<HaveEntry>{{"F.TXT", stamp, kToday}}));
}

// With no room left in the ledger a moved file could not be recorded, so it
// is not moved; duplicates are still recognised.
TEST(CollectInboundTest, FullLedgerLeavesNewFilesInPlace) {
  Collection<> collection;
  collection.Deliver("IN/DUP.TXT", "dup");
  collection.Deliver("IN/NEW.TXT", "new");
  collection.scratch().MakeDirectory("OUT");
  collection.FillLedgerButOne();
  collection.Remember("DUP.TXT", collection.StampOf("IN\\DUP.TXT"), kToday);

  collection.Run("IN\\", "OUT\\");
  EXPECT_EQ(
      collection.LogLines(),
      (std::vector<std::string>{" Deleted Dup   IN\\DUP.TXT",
                                " Ledger full, left in place IN\\NEW.TXT"}));
  EXPECT_FALSE(collection.scratch().Exists("IN/DUP.TXT"));
  EXPECT_EQ(collection.scratch().Read("IN/NEW.TXT"), "new");
  EXPECT_TRUE(fs::is_empty(collection.scratch().path() / "OUT"));
  CollectionCounts counts = LeftOne(LeftInPlace::kLedgerFull);
  counts.second_deliveries_deleted = 1;
  EXPECT_EQ(collection.counts(), counts);
}

// The copies that wait for their batch take their entries once committed,
// so a ledger with room for one more takes the first copy's before the
// second file is judged, which then finds it full.
TEST(CollectInboundTest, LedgerRoomCountsTheCopiesThatWait) {
  Collection<> collection;
  collection.Deliver("IN/A.TXT", "a");
  collection.Deliver("IN/B.TXT", "b");
  collection.scratch().MakeDirectory("OUT");
  collection.FillLedgerButOne();

  collection.Run("IN\\", "OUT\\");
  EXPECT_EQ(
      collection.LogLines(),
      (std::vector<std::string>{MovedLine("IN\\A.TXT", "OUT\\A.TXT"),
                                " Ledger full, left in place IN\\B.TXT"}));
  EXPECT_EQ(collection.scratch().Read("OUT/A.TXT"), "a");
  EXPECT_EQ(collection.scratch().Read("IN/B.TXT"), "b");
  EXPECT_FALSE(collection.scratch().Exists("OUT/B.TXT"));
  EXPECT_TRUE(collection.Ledger().back() ==
              (HaveEntry{"A.TXT", collection.StampOf("OUT\\A.TXT"), kToday}));
}

// A copy waits for its batch, which is committed once it holds as many
// files or bytes as its bounds allow, and after the last file: the " Moved "
// lines of its files come then, after the lines of the files decided
// meanwhile. Whatever the bounds, every file arrives and is recorded.
TEST(CollectInboundTest, CommitsCopiesInBatchesWithinTheirBounds) {
  const std::string a = MovedLine("IN\\A.ZIP", "OUT\\A.ZIP");
  const std::string c = MovedLine("IN\\C.ZIP", "OUT\\C.ZIP");
  const std::string e = MovedLine("IN\\E.ZIP", "OUT\\E.ZIP");
  const std::string dup_b = " Deleted Dup   IN\\B.ZIP";
  const std::string dup_d = " Deleted Dup   IN\\D.ZIP";
  struct Case {
    const char* what;
    CopyBatchBounds bounds;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"one batch for all", {}, {dup_b, dup_d, a, c, e}},
      {"two files a batch", {2, int64_t{8} << 20}, {dup_b, a, c, dup_d, e}},
      {"each file's bytes fill a batch", {64, 1}, {a, dup_b, c, dup_d, e}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    Collection<> collection;
    collection.scratch().MakeDirectory("OUT");
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP"}) {
      collection.Deliver("IN/" + std::string(name), name);
    }
    for (const char* dup : {"B.ZIP", "D.ZIP"}) {
      collection.Remember(dup, collection.StampOf("IN\\" + std::string(dup)),
                          kToday - 1);
    }
    collection.BatchCopies(cs.bounds);

    collection.Run("IN\\", "OUT\\");
    EXPECT_EQ(collection.LogLines(), cs.log);
    EXPECT_TRUE(fs::is_empty(collection.scratch().path() / "IN"));
    for (const char* name : {"A.ZIP", "C.ZIP", "E.ZIP"}) {
      EXPECT_EQ(collection.scratch().Read("OUT/" + std::string(name)), name);
    }
    EXPECT_EQ(
        collection.counts(),
        (CollectionCounts{
            .copied = 3, .bytes_copied = 15, .second_deliveries_deleted = 2}));
    EXPECT_EQ(collection.Ledger().size(), 5u);
  }
}

enum class Fault { kFail, kFailAcrossDevices, kStop, kStopMidWrite };

// Runs `run` with its operation `n` failing, or ending the process in a
// child, as `fault` says; `faulty` counts from the collection's first
// operation on. True when operation `n` was reached. `saved` tells whether
// the run ended normally in this process, so that the driver would have
// saved its ledger.
bool CollectWithFault(Fault fault, int n, FaultyFileSystem& faulty,
                      RunContext& run, bool& saved) {
  n += faulty.operations();
  saved = false;
  if (fault == Fault::kFail || fault == Fault::kFailAcrossDevices) {
    faulty.FailOperation(
        n, fault == Fault::kFail ? kErrorAccessDenied : kErrorNotSameDevice);
    try {
      CollectInbound(run.services, run.clock, run.settings, run.have_list,
                     run.copy_batch, run.counts.collection);
      saved = true;
    } catch (const RunFailure&) {
    }
    return faulty.operations() >= n;
  }
  if (fault == Fault::kStop) faulty.StopAt(n);
  if (fault == Fault::kStopMidWrite) faulty.StopMidWriteAt(n);
  const ChildRun child = RunInChild([&run] {
    try {
      CollectInbound(run.services, run.clock, run.settings, run.have_list,
                     run.copy_batch, run.counts.collection);
    } catch (const RunFailure&) {
    }
  });
  return child.exit_status == FaultyFileSystem::kStoppedStatus;
}

// Every operation of a collection fails in turn, or the process ends there;
// then the next run goes through without a fault. No file may be lost or
// cut on the way, and the log may never claim a move that did not happen.
TEST(CollectInboundFaultTest, NoFaultLosesOrCutsAFile) {
  const std::map<std::string, std::string> deliveries = {
      {"A.TXT", "alpha"}, {"BIG.DAT", std::string(120000, 'b')}, {"C", "c"}};
  const std::vector<std::pair<const char*, const char*>> ways = {
      {"<root>/IN/", "<root>/OUT/"}, {"IN\\", "OUT\\"}};
  for (const auto& [files_spelling, toss_spelling] : ways) {
    for (Fault fault : {Fault::kFail, Fault::kFailAcrossDevices, Fault::kStop,
                        Fault::kStopMidWrite}) {
      bool reached = true;
      for (int n = 1; reached; ++n) {
        SCOPED_TRACE(std::string(toss_spelling) + " fault " +
                     std::to_string(static_cast<int>(fault)) + " at " +
                     std::to_string(n));
        ScratchDirectory scratch;
        for (const auto& [name, bytes] : deliveries) {
          scratch.Write("IN/" + name, bytes);
        }
        scratch.MakeDirectory("OUT");
        // The first run's files go with it, open handles and all, as they
        // go with a process that stops, before anything is looked at: a
        // source still open would look to the next run like a file still
        // being written, and its watch would keep every open of it waiting.
        auto real = std::make_unique<SystemFileSystem>();
        auto faulty = std::make_unique<FaultyFileSystem>(*real);
        RecordingConsole console;
        FakeClock timer;
        auto first_log = std::make_unique<RunLog>(*faulty);
        RunContext first(*faulty, console, *first_log, timer,
                         RunClock{.today = kToday});
        first.settings.files_dir = Spell(files_spelling, scratch.path());
        first.settings.toss_dir = Spell(toss_spelling, scratch.path());
        OpenLog(*faulty, *first_log);
        bool saved = false;
        reached = CollectWithFault(fault, n, *faulty, first, saved);
        faulty->ClearFaults();
        first_log.reset();
        faulty.reset();
        real.reset();

        const std::vector<std::string> log = LogLinesIn(scratch);
        for (const auto& [name, bytes] : deliveries) {
          SCOPED_TRACE(name);
          const bool whole_inbound = scratch.Exists("IN/" + name) &&
                                     scratch.Read("IN/" + name) == bytes;
          const bool whole_outbound = scratch.Exists("OUT/" + name) &&
                                      scratch.Read("OUT/" + name) == bytes;
          EXPECT_TRUE(whole_inbound || whole_outbound);
          const std::string moved = MovedLine(first.settings.files_dir + name,
                                              first.settings.toss_dir + name);
          if (std::find(log.begin(), log.end(), moved) != log.end()) {
            EXPECT_TRUE(whole_outbound) << "logged as moved";
          }
        }

        SystemFileSystem files;
        RunLog next_log(files);
        next_log.Open(kLogFile);
        RunContext next(files, console, next_log, timer, first.clock);
        next.settings = first.settings;
        if (saved) next.have_list = first.have_list;
        CollectInbound(next.services, next.clock, next.settings, next.have_list,
                       next.copy_batch, next.counts.collection);
        for (const auto& [name, bytes] : deliveries) {
          SCOPED_TRACE(name);
          EXPECT_FALSE(scratch.Exists("IN/" + name));
          EXPECT_EQ(scratch.Read("OUT/" + name), bytes);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestrove
