#include "support/file_copy.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/block_copy.h"
#include "platform/testing/system_file_system.h"
#include "support/copy_batch.h"
#include "support/dos_text_file.h"
#include "support/run_failure.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

// The files this process has open; the directories that the file system
// holds open for the length of a run do not count.
ptrdiff_t OpenFileCount() {
  ptrdiff_t count = 0;
  for (const fs::directory_entry& fd :
       fs::directory_iterator("/proc/self/fd")) {
    std::error_code gone;
    if (!fs::is_directory(fd.path(), gone)) ++count;
  }
  return count;
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}

constexpr std::string_view kLogName = "COPY.LOG";

// A scratch directory with a file system and an open log, as a run has them.
template <typename Files = SystemFileSystem>
struct CopySetup {
  CopySetup() {
    OrFail(OrFail(CreateText(files, kLogName)).Close());
    log.Open(kLogName);
  }

  // Copies `source` as a listing sees it now, under the stamp of `parts`.
  bool Copy(std::string_view source, std::string_view dest,
            const DateTimeParts& parts = {2024, 3, 15, 13, 45, 58}) {
    return CopyAs(Listed(source), source, dest, parts);
  }
  // Whether the file arrived, made and committed alone, its outcome kept in
  // `outcome`. A copy that is made whole waits for its commit, and the
  // commit tells of its arrival once when it says it arrived, never else.
  bool CopyAs(ListedFile judged, std::string_view source, std::string_view dest,
              const DateTimeParts& parts) {
    progress.clear();
    judged.stamp = PackStamp(parts);
    MadeCopy made = MakeCopy(files, log, source, dest, judged,
                             [this](int64_t copied, int64_t size) {
                               progress.push_back({copied, size});
                             });
    outcome = made.outcome;
    if (made.whole) {
      CopyBatch batch(files, {});
      batch.Add(std::move(*made.whole));
      int arrivals = 0;
      const std::vector<CommittedCopy> ends =
          batch.Commit(log, [&](const ListedFile& file) {
            EXPECT_EQ(&file, &judged);
            ++arrivals;
          });
      outcome = ends.at(0).outcome;
      EXPECT_EQ(arrivals, Arrived(outcome) ? 1 : 0);
    }
    return Arrived(outcome);
  }
  // The source as a listing sees it now; a name that lists nothing is
  // judged as no file at all.
  ListedFile Listed(std::string_view source) {
    const std::vector<ListedFile> listed =
        files.ListFiles(source, ListingDetail::kWithStamps);
    return listed.empty() ? ListedFile{} : listed.front();
  }
  // Puts `bytes` in IN/SRC.DAT, the source of most tests, and makes OUT.
  void WriteSource(std::string_view bytes) const {
    scratch.Write("IN/SRC.DAT", bytes);
    scratch.MakeDirectory("OUT");
  }
  std::string Log() const { return scratch.Read(kLogName); }
  std::map<std::string, std::string> FilesBesideLog() const {
    std::map<std::string, std::string> all = Snapshot(scratch);
    all.erase(std::string(kLogName));
    return all;
  }

  ScratchDirectory scratch;
  Files files;
  RunLog log{files};
  // What the last copy told of its progress: bytes copied, source size.
  std::vector<std::pair<int64_t, int64_t>> progress;
  CopyOutcome outcome = CopyOutcome::kCopied;  // of the last copy
};

// The real file system, made to copy through the program block by block, as
// it does where the kernel cannot copy between two files.
class CopyThroughProgram : public SystemFileSystem {
 public:
  Result<CopiedBytes> CopyPiece(RawFile source, RawFile dest,
                                std::span<char> buffer, size_t most) override {
    return CopyThroughBuffer(*this, source, dest, buffer, most);
  }
};

// Each test runs over both ways the bytes can go.
template <typename Files>
class CopyPathTest : public ::testing::Test {};
using CopyPaths = ::testing::Types<SystemFileSystem, CopyThroughProgram>;
TYPED_TEST_SUITE(CopyPathTest, CopyPaths);

TYPED_TEST(CopyPathTest, CopiesEveryByte) {
  CopySetup<TypeParam> setup;
  // Around and on the block size: a file of whole blocks ends on an empty
  // read, which must still count as a complete copy. The largest takes the
  // kernel more than one call.
  for (size_t size : {0, 1, 49999, 50000, 50001, 100000, 123457, 9000001}) {
    SCOPED_TRACE(size);
    const std::string bytes = Pattern(size);
    setup.WriteSource(bytes);
    fs::remove(setup.scratch.path() / "OUT/SRC.DAT");

    EXPECT_TRUE(setup.Copy("IN\\SRC.DAT", "OUT\\SRC.DAT"));
    EXPECT_EQ(setup.scratch.Read("OUT/SRC.DAT"), bytes);
    EXPECT_EQ(setup.scratch.Read("IN/SRC.DAT"), bytes);
  }
  EXPECT_EQ(setup.Log(), "");
}

// A copy proceeds in pieces of 1 MiB and tells of each whole one, which may
// be followed by more; the piece that ends the file is not told of.
TYPED_TEST(CopyPathTest, TellsOfEachWholePiece) {
  constexpr int64_t kPiece = int64_t{1} << 20;
  struct Case {
    int64_t size;
    std::vector<std::pair<int64_t, int64_t>> progress;
  };
  const std::vector<Case> cases = {
      {0, {}},
      {kPiece - 1, {}},
      {kPiece, {{kPiece, kPiece}}},
      {2 * kPiece + 3,
       {{kPiece, 2 * kPiece + 3}, {2 * kPiece, 2 * kPiece + 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    CopySetup<TypeParam> setup;
    const std::string bytes = Pattern(static_cast<size_t>(c.size));
    setup.WriteSource(bytes);

    EXPECT_TRUE(setup.Copy("IN\\SRC.DAT", "OUT\\SRC.DAT"));
    EXPECT_EQ(setup.progress, c.progress);
    EXPECT_TRUE(setup.scratch.Read("OUT/SRC.DAT") == bytes);
  }
}

TEST(MakeCopyTest, RefusalLogsItsLineAndLeavesEveryFileAsItWas) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& root)> prepare;
    const char* source;
    const char* dest;
    const char* log;
    CopyOutcome outcome;
  };
  const auto nothing = [](const fs::path&) {};
  const std::vector<Case> cases = {
      {"missing source", nothing, "IN\\NONE.DAT", "OUT\\NONE.DAT",
       " Copy Routine could not find IN\\NONE.DAT",
       CopyOutcome::kSourceNotOpened},
      {"read-only source",
       [](const fs::path& root) { MakeReadOnly(root / "IN/SRC.DAT"); },
       "IN\\SRC.DAT", "OUT\\SRC.DAT",
       " Copy Routine could not find IN\\SRC.DAT",
       CopyOutcome::kSourceNotOpened},
      {"source is a link",
       [](const fs::path& root) {
         fs::create_symlink("SRC.DAT", root / "IN/LN.DAT");
       },
       "IN\\LN.DAT", "OUT\\LN.DAT", " Copy Routine could not find IN\\LN.DAT",
       CopyOutcome::kSourceNotOpened},
      {"letter that names no drive", nothing, "IN\\SRC.DAT", "Q:\\OUT\\SRC.DAT",
       " Not enough Space On Disk, Only -1", CopyOutcome::kNoRoom},
      {"character below the letters", nothing, "IN\\SRC.DAT", "1:\\SRC.DAT",
       " Not enough Space On Disk, Only -1", CopyOutcome::kNoRoom},
      {"character past Z", nothing, "IN\\SRC.DAT", "[:\\SRC.DAT",
       " Not enough Space On Disk, Only -1", CopyOutcome::kNoRoom},
      {"read-only dest",
       [](const fs::path& root) {
         std::ofstream(root / "OUT/SRC.DAT") << "old";
         MakeReadOnly(root / "OUT/SRC.DAT");
       },
       "IN\\SRC.DAT", "OUT\\SRC.DAT",
       " Copy Routine could not Creat OUT\\SRC.DAT", CopyOutcome::kNameInToss},
      {"missing dest directory", nothing, "IN\\SRC.DAT", "NONE\\SRC.DAT",
       " Copy Routine could not Creat NONE\\SRC.DAT", CopyOutcome::kNotCreated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CopySetup<> setup;
    setup.WriteSource("source bytes");
    c.prepare(setup.scratch.path());
    const std::map<std::string, std::string> before = setup.FilesBesideLog();
    const ptrdiff_t descriptors = OpenFileCount();

    EXPECT_FALSE(setup.Copy(c.source, c.dest));
    EXPECT_EQ(setup.outcome, c.outcome);
    EXPECT_EQ(setup.Log(), std::string(c.log) + "\r\n");
    EXPECT_EQ(setup.FilesBesideLog(), before);
    EXPECT_EQ(OpenFileCount(), descriptors) << "a file was left open";
  }
}

// The real file system on a disk with a chosen amount of free space.
class SizedDisk : public SystemFileSystem {
 public:
  Result<int64_t> FreeBytes(std::string_view) override { return free_bytes; }
  int64_t free_bytes = 0;
};

TEST(MakeCopyTest, RefusesOnlyAFileLargerThanTheFreeSpace) {
  constexpr int64_t k4GiB = int64_t{1} << 32;
  struct Case {
    int64_t free;
    int64_t size;
    std::string log;
  };
  const std::vector<Case> cases = {
      {999, 1000, " Not enough Space On Disk, Only 999\r\n"},
      {1000, 1000, ""},
      // Counts past 32 bits must neither refuse a file nor let one pass.
      {k4GiB + 10, 1000, ""},
      {k4GiB + 500, k4GiB + 1000,
       " Not enough Space On Disk, Only 4294967796\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free);
    CopySetup<SizedDisk> setup;
    setup.files.free_bytes = c.free;
    setup.scratch.Write("IN/SRC.DAT", "");
    fs::resize_file(setup.scratch.path() / "IN/SRC.DAT",
                    static_cast<uintmax_t>(c.size));
    setup.scratch.MakeDirectory("OUT");

    const bool copied = setup.Copy("IN\\SRC.DAT", "OUT\\SRC.DAT");
    EXPECT_EQ(copied, c.log.empty());
    EXPECT_EQ(setup.scratch.Exists("OUT/SRC.DAT"), copied);
    EXPECT_EQ(setup.Log(), c.log);
  }
}

// A file-size limit stops a copy as a full disk would: the block that
// crosses it is written only in part, or not at all when the limit falls on
// a block boundary. The limit is set in a child process, which reports by
// its status whether the copy claimed success.
TYPED_TEST(CopyPathTest, ShortWriteDeletesThePartialCopy) {
  for (int limit : {120000, 100000}) {
    SCOPED_TRACE(limit);
    CopySetup<TypeParam> setup;
    const std::string bytes = Pattern(300000);
    setup.WriteSource(bytes);
    const std::string limit_this_process =
        "prlimit --pid $PPID --fsize=" + std::to_string(limit);

    EXPECT_EXIT(
        {
          std::signal(SIGXFSZ, SIG_IGN);
          if (std::system(limit_this_process.c_str()) != 0) std::exit(2);
          const bool copied = setup.Copy("IN\\SRC.DAT", "OUT\\SRC.DAT");
          std::exit(copied                                    ? 1
                    : setup.outcome == CopyOutcome::kCutShort ? 0
                                                              : 3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(setup.scratch.Exists("OUT/SRC.DAT"));
    EXPECT_EQ(setup.scratch.Read("IN/SRC.DAT"), bytes);
    EXPECT_EQ(setup.Log(), " Copy Routine could not write OUT\\SRC.DAT\r\n");
  }
}

TEST(MakeCopyTest, GivesTheCopyTheStampToTheEvenSecond) {
  struct Case {
    DateTimeParts parts;
    PackedStamp listed;
  };
  const std::vector<Case> cases = {
      {{2024, 3, 15, 13, 45, 58}, 1483697597},  // 0x586F6DBD
      {{2024, 3, 15, 13, 45, 59}, 1483697597},
      {{1980, 1, 1, 0, 0, 0}, 2162688},  // 0x00210000
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed);
    CopySetup<> setup;
    setup.WriteSource("bytes");
    ASSERT_TRUE(setup.Copy("IN\\SRC.DAT", "OUT\\SRC.DAT", c.parts));
    const std::vector<ListedFile> listed =
        setup.files.ListFiles("OUT\\SRC.DAT", ListingDetail::kWithStamps);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].stamp, c.listed);
  }
}

// The real file system, where no lease can be had unless `leases`, and a
// writer that appends to the source while the copy runs.
class AppendedWhileCopied : public SystemFileSystem {
 public:
  Result<CopiedBytes> CopyPiece(RawFile source, RawFile dest,
                                std::span<char> buffer, size_t most) override {
    std::ofstream("IN/SRC.DAT", std::ios::app) << appended;
    return SystemFileSystem::CopyPiece(source, dest, buffer, most);
  }
  // Without a lease, which the writer's open would break, only the length
  // tells.
  Result<WriteSigns> WriteSignsOf(RawFile file) override {
    if (leases) return SystemFileSystem::WriteSignsOf(file);
    Result<int64_t> length = Length(file);
    if (!length.ok()) return length.error();
    return WriteSigns{length.value(), 0, std::nullopt};
  }
  std::string appended;
  bool leases = true;
};

// Only the file that was listed is copied: another one that took its name
// since, or the same one written since, would be delivered and recorded
// under a stamp that is not its own. It stays for a later run to judge.
TEST(MakeCopyTest, CopiesOnlyTheFileThatWasListed) {
  const std::vector<std::pair<const char*, std::function<void(CopySetup<>&)>>>
      changes = {
          {"another file renamed in",
           [](CopySetup<>& setup) {
             setup.scratch.Write("IN/OTHER.DAT", "other bytes");
             fs::rename(setup.scratch.path() / "IN/OTHER.DAT",
                        setup.scratch.path() / "IN/SRC.DAT");
           }},
          {"written since",
           [](CopySetup<>& setup) {
             std::ofstream(setup.scratch.path() / "IN/SRC.DAT", std::ios::app)
                 << " and more";
           }},
      };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    CopySetup<> setup;
    setup.WriteSource("source bytes");
    const ListedFile judged = setup.Listed("IN\\SRC.DAT");
    change(setup);
    const std::string now = setup.scratch.Read("IN/SRC.DAT");

    EXPECT_FALSE(setup.CopyAs(judged, "IN\\SRC.DAT", "OUT\\SRC.DAT",
                              {2024, 3, 15, 13, 45, 58}));
    EXPECT_EQ(setup.outcome, CopyOutcome::kChangedSinceListed);
    EXPECT_EQ(setup.Log(),
              " Changed since listed, left in place IN\\SRC.DAT\r\n");
    EXPECT_TRUE(fs::is_empty(setup.scratch.path() / "OUT"));
    EXPECT_EQ(setup.scratch.Read("IN/SRC.DAT"), now);
  }
}

// A source still being written is not delivered: neither while another
// process has it open, nor when it grew while it was copied.
TEST(MakeCopyTest, LeavesASourceThatIsStillBeingWritten) {
  struct Case {
    const char* what;
    std::string appended;
    bool held_open;
  };
  const std::vector<Case> cases = {
      {"open in another process", "", true},
      {"grew during the copy, where no lease tells", " and more", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CopySetup<AppendedWhileCopied> setup;
    setup.files.appended = c.appended;
    setup.files.leases = c.held_open;
    setup.WriteSource("source bytes");
    std::ofstream writer;
    if (c.held_open) writer.open("IN/SRC.DAT", std::ios::app);

    EXPECT_FALSE(setup.Copy("IN\\SRC.DAT", "OUT\\SRC.DAT"));
    EXPECT_EQ(setup.outcome, CopyOutcome::kStillBeingWritten);
    EXPECT_EQ(setup.Log(),
              " Still being written, left in place IN\\SRC.DAT\r\n");
    EXPECT_TRUE(fs::is_empty(setup.scratch.path() / "OUT"));
    EXPECT_EQ(setup.scratch.Read("IN/SRC.DAT"), "source bytes" + c.appended);
  }
}

// The real file system, whose source is opened by another process once the
// first piece of the copy has gone.
class OpenedAfterFirstPiece : public SystemFileSystem {
 public:
  Result<CopiedBytes> CopyPiece(RawFile source, RawFile dest,
                                std::span<char> buffer, size_t most) override {
    ++pieces;
    return SystemFileSystem::CopyPiece(source, dest, buffer, most);
  }
  Result<WriteSigns> WriteSignsOf(RawFile file) override {
    Result<WriteSigns> signs = SystemFileSystem::WriteSignsOf(file);
    if (signs.ok() && pieces > 0) signs.value().open_elsewhere = true;
    return signs;
  }
  int pieces = 0;
};

// A copy stops at the first piece after another process opened its source:
// the rest would be copied in vain, and the opener may wait for the copy.
TEST(MakeCopyTest, StopsAtThePieceAfterTheSourceWasOpenedElsewhere) {
  CopySetup<OpenedAfterFirstPiece> setup;
  const std::string bytes = Pattern(size_t{3} << 20);
  setup.WriteSource(bytes);

  EXPECT_FALSE(setup.Copy("IN\\SRC.DAT", "OUT\\SRC.DAT"));
  EXPECT_EQ(setup.files.pieces, 1);
  EXPECT_EQ(setup.Log(), " Still being written, left in place IN\\SRC.DAT\r\n");
  EXPECT_TRUE(fs::is_empty(setup.scratch.path() / "OUT"));
  EXPECT_TRUE(setup.scratch.Read("IN/SRC.DAT") == bytes);
}

// A stop after the copy got its name and before the source went leaves the
// same bytes with the same stamp in TOSS: the next run lets the source go
// instead of leaving it for ever. Anything else there stays untouched.
TEST(MakeCopyTest, TakesTheSameFileAlreadyThereAsCopied) {
  struct Case {
    const char* what;
    std::string there;
    DateTimeParts parts;
    bool copied;
  };
  const DateTimeParts stamp = {2024, 3, 15, 13, 45, 58};
  const std::vector<Case> cases = {
      {"the same file", "source bytes", stamp, true},
      {"other bytes", "source bytez", stamp, false},
      {"another stamp", "source bytes", {2024, 3, 15, 13, 46, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CopySetup<> setup;
    setup.WriteSource("source bytes");
    ASSERT_TRUE(setup.Copy("IN\\SRC.DAT", "OUT\\SRC.DAT", c.parts));
    const fs::path there = setup.scratch.path() / "OUT/SRC.DAT";
    const fs::file_time_type time = fs::last_write_time(there);
    setup.scratch.Write("OUT/SRC.DAT", c.there);
    fs::last_write_time(there, time);

    EXPECT_EQ(setup.Copy("IN\\SRC.DAT", "OUT\\SRC.DAT", stamp), c.copied);
    EXPECT_EQ(setup.outcome,
              c.copied ? CopyOutcome::kCopiedBefore : CopyOutcome::kNameInToss);
    EXPECT_EQ(setup.Log(),
              c.copied ? "" : " Copy Routine could not Creat OUT\\SRC.DAT\r\n");
    EXPECT_EQ(setup.scratch.Read("OUT/SRC.DAT"), c.there);
  }
}

// A link in TOSS to the source itself is the source delivered: reading it
// to compare must not wait for the program's own watch on the source.
TEST(MakeCopyTest, TakesALinkToTheSourceItselfAsCopied) {
  CopySetup<> setup;
  const DateTimeParts stamp = {2024, 3, 15, 13, 45, 58};
  setup.WriteSource("source bytes");
  ASSERT_TRUE(setup.Copy("IN\\SRC.DAT", "OUT\\SRC.DAT", stamp));
  fs::remove(setup.scratch.path() / "IN/SRC.DAT");
  fs::create_hard_link(setup.scratch.path() / "OUT/SRC.DAT",
                       setup.scratch.path() / "IN/SRC.DAT");

  EXPECT_TRUE(setup.Copy("IN\\SRC.DAT", "OUT\\SRC.DAT", stamp));
  EXPECT_EQ(setup.Log(), "");
  EXPECT_EQ(setup.scratch.Read("OUT/SRC.DAT"), "source bytes");
}

}  // namespace
}  // namespace kestrove
