// Raw files: the blocks, lengths and stamps of a copy.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/posix/posix_file_system.h"
#include "support/listed_names.h"
#include "testing/local_time.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

class PosixRawFilesTest : public ::testing::Test {
 protected:
  RawFile OpenSource(std::string_view path) {
    Result<RawFile> source = files_.Open(path, {OpenPurpose::kUpdating});
    EXPECT_TRUE(source.ok());
    return source.ok() ? source.value() : RawFile{};
  }

  // Whole seconds are enough, as SetStamp writes zero nanoseconds. The zeroed struct makes a
  // failed stat return 0 rather than garbage.
  time_t ModifiedTime(std::string_view relative) {
    struct stat status {};
    EXPECT_EQ(stat((scratch_.path() / relative).c_str(), &status), 0);
    return status.st_mtim.tv_sec;
  }

  // Members are built in order and destroyed in reverse, so the directory is there before the file
  // system and outlives it.
  ScratchDirectory scratch_;
  PosixFileSystem files_;
};

TEST_F(PosixRawFilesTest, CopiesInFullBlocks) {
  const std::string content(120000, 'c');
  scratch_.Write("in/foo.zip", content);
  scratch_.MakeDirectory("out");
  const RawFile source = OpenSource("IN\\FOO.ZIP");
  EXPECT_EQ(files_.Length(source).value(), 120000);
  Result<RawFile> copy = files_.CreateNew("OUT\\FOO.ZIP", {});
  ASSERT_TRUE(copy.ok());
  std::vector<char> buffer(50000);
  std::vector<size_t> counts;
  size_t count;
  do {
    count = files_.ReadBlock(source, buffer).value();
    counts.push_back(count);
    EXPECT_EQ(files_.WriteBlock(copy.value(), {buffer.data(), count}).value(),
              count);
  } while (count == buffer.size());
  EXPECT_EQ(counts, (std::vector<size_t>{50000, 50000, 20000}));
  EXPECT_TRUE(files_.Flush(copy.value()).ok());
  EXPECT_TRUE(files_.CloseRaw(copy.value()).ok());
  EXPECT_TRUE(files_.CloseRaw(source).ok());
  EXPECT_EQ(scratch_.Read("out/FOO.ZIP"), content);
}

// As many new files as a batch of copies holds can be armed at once, one
// more is refused with error 4 before anything is made, and they are
// flushed together; a handle that is not open fails with error 6.
TEST_F(PosixRawFilesTest, FlushesCopiesTogetherAndArmsAsManyAsABatchHolds) {
  scratch_.MakeDirectory("out");
  std::vector<RawFile> copies;
  for (int i = 0; i < kArmedFilesAtOnce; ++i) {
    const std::string path = "OUT\\F" + std::to_string(i) + ".ZIP";
    Result<RawFile> copy = files_.CreateNew(path, {std::nullopt, true});
    ASSERT_TRUE(copy.ok()) << path;
    ASSERT_EQ(files_.WriteBlock(copy.value(), std::string_view("x")).value(),
              1u);
    copies.push_back(copy.value());
  }
  const Result<RawFile> one_more =
      files_.CreateNew("OUT\\MORE.ZIP", {std::nullopt, true});
  ASSERT_FALSE(one_more.ok());
  EXPECT_EQ(one_more.error().code, kErrorTooManyOpenFiles);
  EXPECT_FALSE(scratch_.Exists("out/MORE.ZIP"));
  EXPECT_TRUE(files_.FlushTogether(copies).ok());
  copies.push_back(RawFile{});
  const Status unopened = files_.FlushTogether(copies);
  ASSERT_FALSE(unopened.ok());
  EXPECT_EQ(unopened.error().code, kErrorInvalidHandle);
  copies.pop_back();
  for (const RawFile copy : copies) EXPECT_TRUE(files_.CloseRaw(copy).ok());
}

// A copy gets the permission bits of its source, and the umask's say:
// never more than the source allows.
TEST_F(PosixRawFilesTest, ANewFileTakesTheModeOfItsSource) {
  scratch_.Write("in/foo.zip", "x");
  std::filesystem::permissions(
      scratch_.path() / "in/foo.zip",
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
      std::filesystem::perm_options::replace);
  scratch_.MakeDirectory("out");
  const RawFile source = OpenSource("IN\\FOO.ZIP");
  Result<RawFile> copy = files_.CreateNew("OUT\\BAR.ZIP", {source, false});
  ASSERT_TRUE(copy.ok());
  EXPECT_TRUE(files_.CloseRaw(copy.value()).ok());
  struct stat status {};
  ASSERT_EQ(stat((scratch_.path() / "out/BAR.ZIP").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_TRUE(files_.CloseRaw(source).ok());
}

TEST_F(PosixRawFilesTest, RefusesWhatWouldLoseAFile) {
  scratch_.Write("in/foo.zip", "source");
  scratch_.Write("in/locked.zip", "locked");
  scratch_.Write("out/locked.zip", "kept");
  scratch_.Write("out/Earlier.zip", "earlier delivery");
  scratch_.Write("elsewhere/target.zip", "outside");
  scratch_.MakeDirectory("out/dir.zip");
  std::filesystem::create_symlink(scratch_.path() / "elsewhere/target.zip",
                                  scratch_.path() / "out/planted.zip");
  mkfifo((scratch_.path() / "in/fifo.zip").c_str(), 0644);
  for (const char* locked : {"in/locked.zip", "out/locked.zip"}) {
    MakeReadOnly(scratch_.path() / locked);
  }
  std::filesystem::create_symlink("foo.zip", scratch_.path() / "in/link.zip");
  const RawFile source = OpenSource("IN\\FOO.ZIP");
  struct Case {
    std::string what;
    Result<RawFile> result;
    int code;
    std::string place;
  };
  // The read-only files are refused although the tests run as root.
  std::vector<Case> cases;
  cases.push_back({"read-only source",
                   files_.Open("IN\\LOCKED.ZIP", {OpenPurpose::kUpdating}), 5,
                   "open for reading and writing IN\\LOCKED.ZIP"});
  cases.push_back({"linked source",
                   files_.Open("IN\\LINK.ZIP", {OpenPurpose::kUpdating}), 5,
                   "open for reading and writing IN\\LINK.ZIP"});
  cases.push_back({"FIFO source",
                   files_.Open("IN\\FIFO.ZIP", {OpenPurpose::kUpdating}), 5,
                   "open for reading and writing IN\\FIFO.ZIP"});
  cases.push_back({"directory source",
                   files_.Open("OUT\\DIR.ZIP", {OpenPurpose::kUpdating}), 5,
                   "open for reading and writing OUT\\DIR.ZIP"});
  cases.push_back({"missing source",
                   files_.Open("IN\\NONE.ZIP", {OpenPurpose::kUpdating}), 2,
                   "open for reading and writing IN\\NONE.ZIP"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.result.ok());
    EXPECT_EQ(c.result.error().code, c.code);
    EXPECT_EQ(c.result.error().place, c.place);
  }
  EXPECT_EQ(scratch_.Read("in/foo.zip"), "source");
  EXPECT_EQ(scratch_.Read("out/locked.zip"), "kept");
  EXPECT_EQ(scratch_.Read("out/Earlier.zip"), "earlier delivery");
  EXPECT_EQ(scratch_.Read("elsewhere/target.zip"), "outside");
  EXPECT_TRUE(files_.CloseRaw(source).ok());
}

// The first look at a source begins a watch: a process that opens the file
// afterwards waits until the next look sees it, and from then on the file
// counts as open elsewhere, its signs read from the file again.
TEST_F(PosixRawFilesTest, SeesAnOpenOfTheSourceSinceTheFirstLook) {
  scratch_.Write("in/foo.zip", "source");
  const RawFile source = OpenSource("IN\\FOO.ZIP");
  const WriteSigns first = files_.WriteSignsOf(source).value();
  // False needs a lease to have been granted. Where the scratch directory's file system has no
  // leases the value is empty, and this fails.
  EXPECT_EQ(first.open_elsewhere, false);
  EXPECT_EQ(first.length, 6);
  // The lease is unbroken, so these signs are the ones stored at the first look, without another
  // fstat.
  const WriteSigns again = files_.WriteSignsOf(source).value();
  EXPECT_EQ(again.open_elsewhere, false);
  EXPECT_EQ(again.changed, first.changed);

  const pid_t writer = fork();
  if (writer == 0) {
    // The open itself waits for the lease. The temporary stream is flushed and closed at the end
    // of the statement, before _exit, which skips the destructors and exit handlers inherited from
    // the parent.
    std::ofstream(scratch_.path() / "in/foo.zip", std::ios::app) << " more";
    _exit(0);
  }
  std::optional<bool> seen = false;
  // Each look may be the one that lets the writer go on, so the test must keep looking rather than
  // wait for the child first. The bound of 10000 looks, a millisecond or more apart, ends the loop
  // if the open is never seen.
  for (int look = 0; look < 10000 && seen == false; ++look) {
    usleep(1000);
    seen = files_.WriteSignsOf(source).value().open_elsewhere;
  }
  EXPECT_EQ(seen, true);
  int status = 0;
  // Only once the child has ended are its bytes sure to be in the file: 6 of "source" and 5 of "
  // more" make the 11 expected below.
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  const WriteSigns after = files_.WriteSignsOf(source).value();
  EXPECT_EQ(after.open_elsewhere, true);
  EXPECT_EQ(after.length, 11);
  EXPECT_TRUE(files_.CloseRaw(source).ok());
}

// Writes two blocks of 4000 bytes under a file-size limit of 1000 bytes,
// tells their counts on standard error and ends the process.
void WriteBeyondTheSizeLimit(FileSystem& files, RawFile source) {
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit = {1000, 1000};
  setrlimit(RLIMIT_FSIZE, &limit);
  const RawFile copy = files.CreateNew("BIG.ZIP", {source, false}).value();
  const std::vector<char> bytes(4000, 'b');
  const Result<size_t> first = files.WriteBlock(copy, bytes);
  const Result<size_t> second = files.WriteBlock(copy, bytes);
  std::fprintf(stderr, "wrote %zu then %zu", first.ok() ? first.value() : 9999,
               second.ok() ? second.value() : 9999);
  std::exit(0);
}

TEST_F(PosixRawFilesTest, AFullFileTakesAShortWrite) {
  scratch_.Write("in/foo.zip", "x");
  const RawFile source = OpenSource("IN\\FOO.ZIP");
  // The limit is set in a child process, where it cannot reach other tests.
  EXPECT_EXIT(WriteBeyondTheSizeLimit(files_, source),
              ::testing::ExitedWithCode(0), "wrote 1000 then 0");
  EXPECT_TRUE(files_.CloseRaw(source).ok());
}

// Maps 4096 bytes of the file, which holds "head", stores "mark" behind the
// head, and dies by SIGKILL; or, under a file-size limit of 1000 bytes,
// tells on standard error how the map failed.
[[noreturn]] void StoreThroughAMapThenDie(FileSystem& files, bool limited) {
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit = {1000, 1000};
  if (limited) setrlimit(RLIMIT_FSIZE, &limit);
  const RawFile file = files.Open("RECORD", {OpenPurpose::kUpdating}).value();
  const Result<std::span<char>> mapped = files.MapForWriting(file, 4096);
  if (!mapped.ok()) {
    std::fprintf(stderr, "%s", mapped.error().place.c_str());
    std::exit(0);
  }
  const std::string mark = "mark";
  std::copy(mark.begin(), mark.end(), mapped.value().begin() + 4);
  raise(SIGKILL);
  std::exit(1);
}

// What is stored into the map is in the file at once and outlives a
// killed process; the room is taken before the first store, so a file that
// cannot grow fails at the map, never at a store.
TEST_F(PosixRawFilesTest, StoresIntoAMapOutliveAKilledProcess) {
  scratch_.Write("RECORD", "head");
  EXPECT_EXIT(StoreThroughAMapThenDie(files_, false),
              ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(scratch_.Read("RECORD"), "headmark" + std::string(4088, '\0'));

  scratch_.Write("RECORD", "head");
  EXPECT_EXIT(StoreThroughAMapThenDie(files_, true),
              ::testing::ExitedWithCode(0), "^map RECORD$");
  EXPECT_EQ(scratch_.Read("RECORD"), "head");
}

TEST_F(PosixRawFilesTest, SetsTheStampThatTheWordsName) {
  scratch_.Write("FOO.ZIP", "x");
  const RawFile file = files_.Open("foo.zip", {OpenPurpose::kLooking}).value();
  const uint16_t date_word = (43 << 9) | (6 << 5) | 15;    // 2023-06-15
  const uint16_t time_word = (13 << 11) | (45 << 5) | 10;  // 13:45:20
  ASSERT_TRUE(files_.SetStamp(file, date_word, time_word).ok());
  const time_t moment = LocalTimeOf({2023, 6, 15, 13, 45, 20});
  EXPECT_EQ(ModifiedTime("FOO.ZIP"), moment);
  EXPECT_EQ(files_.ListFiles("FOO.ZIP", ListingDetail::kWithStamps).at(0).stamp,
            (date_word << 16) | time_word);
  // Words that name no real moment leave the stamp as it was.
  for (const auto& [date, time] : std::vector<std::pair<uint16_t, uint16_t>>{
           {(43 << 9) | (0 << 5) | 15, time_word},
           {date_word, (25 << 11)},
           {(43 << 9) | (2 << 5) | 30, time_word}}) {
    SCOPED_TRACE(std::to_string(date) + " " + std::to_string(time));
    EXPECT_TRUE(files_.SetStamp(file, date, time).ok());
    EXPECT_EQ(ModifiedTime("FOO.ZIP"), moment);
  }
  EXPECT_TRUE(files_.CloseRaw(file).ok());
}

TEST_F(PosixRawFilesTest, HandlesOnlyOpenFiles) {
  scratch_.Write("FOO.ZIP", "x");
  const RawFile file = files_.Open("FOO.ZIP", {OpenPurpose::kLooking}).value();
  ASSERT_TRUE(files_.CloseRaw(file).ok());
  std::vector<char> buffer(10);
  EXPECT_EQ(files_.ReadBlock(file, buffer).error().code, 6);
  EXPECT_EQ(files_.CloseRaw(file).error().code, 6);
  EXPECT_EQ(files_.Open("NONE.ZIP", {OpenPurpose::kLooking}).error().code, 2);
}

}  // namespace
}  // namespace kestrove
