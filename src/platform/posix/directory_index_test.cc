// The names the index keeps of host directories: what a look-up answers,
// what keeps the names up to date, and when they are read again.
#include "platform/posix/directory_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/error_numbers.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

// What a look-up answered: the name found, "none", or "error N".
std::string Answer(const Result<std::optional<std::string>>& found) {
  if (!found.ok()) return "error " + std::to_string(found.error().code);
  return found.value().value_or("none");
}

// The time of last change of `path`.
timespec ChangedAt(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mtim;
}

// Sets the time of last change of `path` to `changed`, as a clock that has
// not moved since would leave it.
void SetChangedAt(const std::filesystem::path& path, timespec changed) {
  const timespec times[2] = {changed, changed};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Now, moved by `seconds`, with nanoseconds that no whole-second clock
// would give.
timespec NowPlus(time_t seconds) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  now.tv_sec += seconds;
  if (now.tv_nsec == 0) now.tv_nsec = 1;
  return now;
}

class DirectoryIndexTest : public ::testing::Test {
 protected:
  DirectoryIndexTest()
      : path_(std::filesystem::canonical(scratch_.path()).string()),
        directory_(path_) {}

  // Adds `name` to the directory as another process would, and puts the
  // directory's time back to `changed`.
  void AddBehindItsBack(const std::string& name, timespec changed) {
    scratch_.Write(name, "theirs");
    SetChangedAt(path_, changed);
  }

  ScratchDirectory scratch_;
  const std::string path_;
  const HostDirectory directory_;
  DirectoryIndex index_;
};

TEST_F(DirectoryIndexTest, FindsTheEntryANameMeans) {
  scratch_.Write("lower.txt", "");
  scratch_.Write("Mixed.Txt", "");
  scratch_.Write("twice.txt", "");
  scratch_.Write("TWICE.TXT", "");
  scratch_.Write("\xE1.txt", "");
  struct Case {
    std::string name;
    std::string find;  // Find
    std::string only;  // FindOnlySpelling
  };
  const std::vector<Case> cases = {
      {"lower.txt", "lower.txt", "lower.txt"},
      {"LOWER.TXT", "lower.txt", "lower.txt"},
      {"mixed.txt", "Mixed.Txt", "Mixed.Txt"},
      // Spelled as one of two: Find takes it, a step on the way does not.
      {"twice.txt", "twice.txt", "error 5"},
      {"TWICE.TXT", "TWICE.TXT", "error 5"},
      {"Twice.txt", "error 5", "error 5"},
      // Only ASCII letters have a case.
      {"\xC1.TXT", "none", "none"},
      {"\xE1.TXT", "\xE1.txt", "\xE1.txt"},
      {"missing.txt", "none", "none"},
      {".", ".", "."},
      {"..", "..", ".."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Answer(index_.Find(directory_, c.name)), c.find);
    EXPECT_EQ(Answer(index_.FindOnlySpelling(directory_, c.name)), c.only);
    EXPECT_EQ(Answer(index_.FindKnown(directory_, c.name)), c.find);
  }
}

TEST_F(DirectoryIndexTest, AGoneDirectoryIsNoPath) {
  scratch_.MakeDirectory("sub");
  const std::string sub_path = path_ + "/sub";
  const HostDirectory sub(sub_path);
  scratch_.Write("file", "");
  const std::string file_path = path_ + "/file";
  const HostDirectory file(file_path);
  ASSERT_EQ(Answer(index_.FindOnlySpelling(sub, "x")), "none");
  EXPECT_TRUE(index_.Keeps(sub));
  std::filesystem::remove(sub_path);
  EXPECT_EQ(Answer(index_.Find(sub, "X")), "error 3");
  EXPECT_FALSE(index_.Keeps(sub));
  EXPECT_EQ(Answer(index_.FindOnlySpelling(file, "x")), "error 3");
  EXPECT_EQ(Answer(index_.Find(file, "x")), "error 3");
}

TEST_F(DirectoryIndexTest, TheProgramsOwnChangesKeepTheNamesUpToDate) {
  scratch_.Write("old.txt", "");
  scratch_.MakeDirectory("other");
  const std::string other_path = path_ + "/other";
  const HostDirectory other(other_path);
  ASSERT_EQ(Answer(index_.FindOnlySpelling(directory_, "x")), "none");
  ASSERT_EQ(Answer(index_.FindOnlySpelling(other, "x")), "none");

  // Each change is made on disk first, as the program makes it, and then
  // noted; FindKnown answers from the kept names alone.
  scratch_.Write("new.txt", "");
  index_.NoteAdded(directory_, "new.txt", DirectoryIndex::Timing::kNow);
  std::filesystem::rename(path_ + "/old.txt", other_path + "/Moved.txt");
  index_.NoteMoved(directory_, "old.txt", other, "Moved.txt",
                   DirectoryIndex::Timing::kNever);
  scratch_.Write("gone.txt", "");
  index_.NoteAdded(directory_, "gone.txt", DirectoryIndex::Timing::kNever);
  std::filesystem::remove(path_ + "/gone.txt");
  index_.NoteRemoved(directory_, "gone.txt");

  struct Case {
    std::string name;
    bool in_other;
    std::string found;
  };
  const std::vector<Case> cases = {
      {"NEW.TXT", false, "new.txt"},
      {"OLD.TXT", false, "none"},
      {"GONE.TXT", false, "none"},
      {"MOVED.TXT", true, "Moved.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostDirectory where = c.in_other ? other : directory_;
    EXPECT_EQ(Answer(index_.FindKnown(where, c.name)), c.found);
    EXPECT_EQ(Answer(index_.Find(where, c.name)), c.found);
  }
}

// A change of someone else's shows by a time of last change that moved,
// by another directory in the place of the one read, or, however the time
// reads, by a time that lay within the last tick when the names were read.
TEST_F(DirectoryIndexTest, SeesAnotherProcesssChangeByTheDirectorysStatus) {
  struct Case {
    std::string what;
    // The directory's time when its names are read, and after the change.
    std::optional<timespec> read_at;
    std::optional<timespec> changed_at;
    bool seen;
  };
  const timespec long_ago{946'684'800, 500};  // 2000-01-01
  const timespec later{946'684'801, 500};
  const std::vector<Case> cases = {
      {"time moved", long_ago, later, true},
      // The change a clock that did not tick since the reading leaves
      // behind: the time reads as it did. A time ahead of the clock lies
      // within its last tick however long the test takes.
      {"time as it was, ahead of the clock", NowPlus(600), std::nullopt, true},
      // Trusted: a time long past is not given to a change made now.
      {"time put back to long ago", long_ago, std::nullopt, false},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DirectoryIndex index;
    SetChangedAt(path_, *c.read_at);
    ASSERT_EQ(Answer(index.Find(directory_, "absent")), "none");
    ASSERT_TRUE(index.Keeps(directory_));
    const std::string name = "theirs" + std::to_string(++round);
    AddBehindItsBack(name, c.changed_at.value_or(*c.read_at));
    EXPECT_EQ(Answer(index.Find(directory_, name)), c.seen ? name : "none");
    // Read again or not, the names a look-up that asks gave stay.
    EXPECT_EQ(Answer(index.Find(directory_, name)), c.seen ? name : "none");
  }
}

TEST_F(DirectoryIndexTest, ADirectoryMadeAnewIsReadAgain) {
  scratch_.MakeDirectory("sub");
  const std::string sub_path = path_ + "/sub";
  const HostDirectory sub(sub_path);
  const timespec long_ago{946'684'800, 500};
  SetChangedAt(sub_path, long_ago);
  ASSERT_EQ(Answer(index_.FindOnlySpelling(sub, "file")), "none");
  // Made anew while the first is still there, so that it cannot reuse its
  // inode, and stamped alike.
  std::filesystem::rename(sub_path, path_ + "/aside");
  scratch_.Write("sub/file", "");
  SetChangedAt(sub_path, long_ago);
  EXPECT_EQ(Answer(index_.Find(sub, "FILE")), "file");
}

// The program's own change keeps the time it took afterwards; a directory
// read within a tick stays to be read again, however many of its own
// changes follow.
TEST_F(DirectoryIndexTest, AnOwnChangeKeepsADirectoryReadWithinATickInDoubt) {
  const timespec ahead = NowPlus(600);
  SetChangedAt(path_, ahead);
  ASSERT_EQ(Answer(index_.Find(directory_, "absent")), "none");
  scratch_.Write("ours", "");
  index_.NoteAdded(directory_, "ours", DirectoryIndex::Timing::kNow);
  AddBehindItsBack("theirs", ChangedAt(path_));
  EXPECT_EQ(Answer(index_.Find(directory_, "THEIRS")), "theirs");
  EXPECT_EQ(Answer(index_.Find(directory_, "OURS")), "ours");
}

}  // namespace
}  // namespace kestrove
