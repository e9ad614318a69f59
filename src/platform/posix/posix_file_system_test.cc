// Renaming, replacing, deleting and the attributes of entries.
#include "platform/posix/posix_file_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/testing/child_run.h"
#include "support/listed_names.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

// A new fixture object is built for each test, so no names, held directories or locks carry over
// from one test to the next.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  // Must stay declared before files_: the tests ask for relative paths, and the file system reads
  // the working directory only once, so the scratch directory has to be in place first. Members
  // are destroyed in reverse, so files_ closes its descriptors before the directory goes.
  ScratchDirectory scratch_;
  PosixFileSystem files_;
};

TEST_F(PosixFileSystemTest, RenameNeverReplacesAFile) {
  struct Case {
    std::string what;
    std::string from;
    std::string to;
    // The failures are DOS error numbers: 2 for a missing file, 3 for a missing directory, 5 for
    // access denied, 15 for an invalid drive.
    int code;  // 0 for success
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // The spellings in `present` matter as the host tells case apart. IN\FOO.ZIP renamed to
  // OUT\FOO.ZIP differs from its source only by case, so it arrives as out/foo.zip, while
  // OUT\BAR.ZIP is a new name and is kept as asked. OUT\OLD.ZIP is taken by out/old.zip although
  // no entry has exactly that spelling, which the kernel's own refusal would not notice.
  const std::vector<Case> cases = {
      {"moves, keeping the name's spelling",
       "IN\\FOO.ZIP",
       "OUT\\FOO.ZIP",
       0,
       {"out/foo.zip"},
       {"in/foo.zip", "out/FOO.ZIP"}},
      {"a read-only file",
       "IN\\LOCKED.ZIP",
       "OUT\\LOCKED.ZIP",
       0,
       {"out/LOCKED.ZIP"},
       {"in/LOCKED.ZIP"}},
      {"to a new name",
       "IN\\FOO.ZIP",
       "OUT\\BAR.ZIP",
       0,
       {"out/BAR.ZIP"},
       {"in/foo.zip"}},
      {"target exists",
       "IN\\FOO.ZIP",
       "OUT\\OLD.ZIP",
       5,
       {"in/foo.zip", "out/old.zip"},
       {}},
      {"onto itself", "IN\\FOO.ZIP", "in\\FOO.zip", 5, {"in/foo.zip"}, {}},
      {"source missing", "IN\\NONE.ZIP", "OUT\\NONE.ZIP", 2, {}, {}},
      {"target directory missing",
       "IN\\FOO.ZIP",
       "NOPE\\FOO.ZIP",
       3,
       {"in/foo.zip"},
       {}},
      {"source directory missing", "NOPE\\FOO.ZIP", "OUT\\FOO.ZIP", 3, {}, {}},
      {"drive that names none",
       "IN\\FOO.ZIP",
       "D:\\FOO.ZIP",
       15,
       {"in/foo.zip"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A successful case moves its source away, so each case starts from new files, and from a file
    // system that has not yet read any directory.
    ScratchDirectory scratch;
    scratch.Write("in/foo.zip", "foo");
    scratch.Write("in/LOCKED.ZIP", "locked");
    scratch.Write("out/old.zip", "old");
    MakeReadOnly(scratch.path() / "in/LOCKED.ZIP");
    PosixFileSystem files;
    const Status renamed = files.Rename(c.from, c.to);
    if (c.code == 0) {
      EXPECT_TRUE(renamed.ok());
    } else {
      ASSERT_FALSE(renamed.ok());
      EXPECT_EQ(renamed.error().code, c.code);
      // The place quotes both paths as the program spelled them, not the host names they were
      // resolved to.
      EXPECT_EQ(renamed.error().place, "rename " + c.from + " to " + c.to);
    }
    for (const std::string& name : c.present)
      EXPECT_TRUE(scratch.Exists(name)) << name;
    for (const std::string& name : c.absent)
      EXPECT_FALSE(scratch.Exists(name)) << name;
    // Checked by content after every case, since a replaced old.zip would still exist under its
    // name.
    EXPECT_EQ(scratch.Read("out/old.zip"), "old");
  }
}

// Renames many in a row do not look at the destination directory again
// before each: what someone else puts there meanwhile must still never be
// replaced, and a name the program renamed into it itself is found there.
TEST_F(PosixFileSystemTest, RenamesInARowReplaceNothingThatOthersAddMeanwhile) {
  for (const char* name : {"a.zip", "b.zip", "c.zip", "d.zip", "E.ZIP"}) {
    scratch_.Write(std::string("in/") + name, name);
  }
  scratch_.MakeDirectory("out");
  // This first rename makes the file system learn the names in `out`. The three files written next
  // go in behind its back, so the names it keeps no longer match the directory.
  ASSERT_TRUE(files_.Rename("IN\\A.ZIP", "OUT\\A.ZIP").ok());
  scratch_.Write("out/B.ZIP", "theirs, spelled as asked");
  // IN\C.ZIP would keep its source's spelling and land on out/c.zip, so this is the exact name the
  // kernel has to refuse, although the program asked for C.ZIP.
  scratch_.Write("out/c.zip", "theirs, spelled as the source");
  // Neither D.ZIP nor d.zip is spelled like this, so the kernel sees no clash. The rename may
  // therefore succeed or fail, and its status is ignored; what counts is that this file keeps its
  // content.
  scratch_.Write("out/D.zip", "theirs, spelled otherwise");

  const Status exact = files_.Rename("IN\\B.ZIP", "OUT\\B.ZIP");
  ASSERT_FALSE(exact.ok());
  EXPECT_EQ(exact.error().code, 5);
  EXPECT_FALSE(files_.Rename("IN\\C.ZIP", "OUT\\C.ZIP").ok());
  (void)files_.Rename("IN\\D.ZIP", "OUT\\D.ZIP");
  ASSERT_TRUE(files_.Rename("IN\\E.ZIP", "OUT\\E.ZIP").ok());

  EXPECT_EQ(scratch_.Read("in/b.zip"), "b.zip");
  EXPECT_EQ(scratch_.Read("out/B.ZIP"), "theirs, spelled as asked");
  EXPECT_EQ(scratch_.Read("in/c.zip"), "c.zip");
  EXPECT_EQ(scratch_.Read("out/c.zip"), "theirs, spelled as the source");
  EXPECT_EQ(scratch_.Read("out/D.zip"), "theirs, spelled otherwise");
  EXPECT_TRUE(scratch_.Exists("out/a.zip"));
  // Asks for A.ZIP while the entry is a.zip, so the kept names must have recorded the spelling the
  // file really took.
  EXPECT_TRUE(files_.PlainFileIdentity("OUT\\A.ZIP").ok());
  EXPECT_TRUE(files_.PlainFileIdentity("OUT\\E.ZIP").ok());
  // The source directory's kept names must drop an entry that was renamed away, or E.ZIP would
  // still seem to be there.
  EXPECT_EQ(files_.PlainFileIdentity("IN\\E.ZIP").error().code, 2);
}

// Renames go through the directories held since the first: one that is
// moved away takes the next file along, as if that rename had come just
// before the move; one removed and made again is reached by its path.
TEST_F(PosixFileSystemTest, RenamesFollowADestinationMovedOrMadeAgain) {
  for (const char* name : {"a.zip", "b.zip", "c.zip"}) {
    scratch_.Write(std::string("in/") + name, name);
  }
  scratch_.MakeDirectory("out");
  ASSERT_TRUE(files_.Rename("IN\\A.ZIP", "OUT\\A.ZIP").ok());
  // A descriptor follows the directory itself and not its path, so the one held since the first
  // rename now leads to `old`, and b.zip lands there even though a new `out` exists.
  std::filesystem::rename(scratch_.path() / "out", scratch_.path() / "old");
  scratch_.MakeDirectory("out");
  ASSERT_TRUE(files_.Rename("IN\\B.ZIP", "OUT\\B.ZIP").ok());
  EXPECT_EQ(scratch_.Read("old/b.zip"), "b.zip");
  // The new `out` is empty on disk, yet the file is found, because the look-up goes through the
  // same held directory as the rename did.
  EXPECT_TRUE(files_.PlainFileIdentity("OUT\\B.ZIP").ok());

  // Removes the directory that is still held as well as the one at its path. Nothing can be
  // created in a removed directory, so the next rename succeeds only if it turns to the new `out`.
  std::filesystem::remove_all(scratch_.path() / "old");
  std::filesystem::remove_all(scratch_.path() / "out");
  scratch_.MakeDirectory("out");
  ASSERT_TRUE(files_.Rename("IN\\C.ZIP", "OUT\\C.ZIP").ok());
  EXPECT_EQ(scratch_.Read("out/c.zip"), "c.zip");
  EXPECT_TRUE(files_.PlainFileIdentity("OUT\\C.ZIP").ok());
}

// A look at an entry goes through its directory held open since the first
// change there: one moved away still answers for the file the program put
// in it, as if the look had come just before the move; one removed and made
// anew holds nothing, and the look goes by path to the new one.
TEST_F(PosixFileSystemTest, LooksFollowAHeldDirectoryMovedOrMadeAgain) {
  struct Case {
    std::string what;
    bool removed;
    std::string looked_at;  // the file whose identity the look tells
  };
  const std::vector<Case> cases = {
      {"moved away", false, "OLD\\A.ZIP"},
      {"removed and made anew", true, "OUT\\A.ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    PosixFileSystem files;
    scratch.Write("in/a.zip", "ours");
    scratch.MakeDirectory("out");
    ASSERT_TRUE(files.Rename("IN\\A.ZIP", "OUT\\A.ZIP").ok());
    if (c.removed) {
      std::filesystem::remove_all(scratch.path() / "out");
    } else {
      std::filesystem::rename(scratch.path() / "out", scratch.path() / "old");
    }
    scratch.Write("out/a.zip", "theirs");
    Result<FileIdentity> seen = files.PlainFileIdentity("OUT\\A.ZIP");
    PosixFileSystem fresh;
    Result<FileIdentity> expected = fresh.PlainFileIdentity(c.looked_at);
    ASSERT_TRUE(seen.ok());
    ASSERT_TRUE(expected.ok());
    EXPECT_TRUE(seen.value().SameFileAs(expected.value()));
  }
}

TEST_F(PosixFileSystemTest, RenameAcrossFileSystemsIsError17) {
  // An array and not a string literal, because mkdtemp writes the generated name over the X's.
  char pattern[] = "/dev/shm/kestrove-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) GTEST_SKIP() << "no /dev/shm";
  const std::filesystem::path other = pattern;
  struct stat here;
  struct stat there;
  stat(scratch_.path().c_str(), &here);
  stat(other.c_str(), &there);
  // With both directories on one device the kernel would simply do the rename and error 17 could
  // not arise, so the test is skipped, after removing the directory it made.
  if (here.st_dev == there.st_dev) {
    std::filesystem::remove_all(other);
    GTEST_SKIP() << "/dev/shm is on the same file system";
  }
  scratch_.Write("foo.zip", "foo");
  const Status renamed = files_.Rename("FOO.ZIP", other.string() + "/FOO.ZIP");
  // A file at the target changes nothing: the caller copies instead, and may
  // find there what an earlier copy, cut short, left.
  std::ofstream(other / "FOO.ZIP") << "older";
  const Status onto_file =
      files_.Rename("FOO.ZIP", other.string() + "/FOO.ZIP");
  // Comes before the assertions, since a failing ASSERT leaves the function at once and would
  // leave the directory behind.
  std::filesystem::remove_all(other);
  ASSERT_FALSE(renamed.ok());
  EXPECT_EQ(renamed.error().code, 17);
  ASSERT_FALSE(onto_file.ok());
  // Still 17, the DOS number for a different device, and not the 5 that a taken name gives within
  // one file system.
  EXPECT_EQ(onto_file.error().code, 17);
  EXPECT_TRUE(scratch_.Exists("foo.zip"));
}

// What SameFileSystem tells is what a rename between the two finds.
TEST_F(PosixFileSystemTest, SameFileSystemTellsWhetherARenameCanCross) {
  char pattern[] = "/dev/shm/kestrove-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) GTEST_SKIP() << "no /dev/shm";
  const std::string other = std::string(pattern) + "/";
  scratch_.MakeDirectory("IN");
  scratch_.MakeDirectory("OUT");
  scratch_.Write("IN/foo.zip", "foo");
  const Result<bool> beside = files_.SameFileSystem("IN\\", "OUT\\");
  const Result<bool> across = files_.SameFileSystem("IN\\", other);
  const Status renamed = files_.Rename("IN\\FOO.ZIP", other + "FOO.ZIP");
  const Result<bool> missing = files_.SameFileSystem("IN\\", "NOPE\\");
  std::filesystem::remove_all(pattern);
  EXPECT_TRUE(beside.value());
  ASSERT_TRUE(across.ok());
  EXPECT_EQ(across.value(),
            renamed.ok() || renamed.error().code != kErrorNotSameDevice);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, kErrorPathNotFound);
}

TEST_F(PosixFileSystemTest, ReplacePutsOneFileInAnothersPlace) {
  scratch_.Write("kestrove.hav", "old");
  scratch_.Write("Kestrove.$$$", "new");
  // Both names are looked up ignoring case. The new content takes over the existing spelling
  // kestrove.hav, so no second file appears as Kestrove.Hav.
  ASSERT_TRUE(files_.Replace("KESTROVE.$$$", "Kestrove.Hav").ok());
  EXPECT_EQ(scratch_.Read("kestrove.hav"), "new");
  EXPECT_FALSE(scratch_.Exists("Kestrove.$$$"));
  EXPECT_FALSE(scratch_.Exists("Kestrove.Hav"));

  scratch_.Write("Kestrove.$$$", "newer");
  // With nothing to replace, the source simply takes the name as asked.
  ASSERT_TRUE(files_.Replace("Kestrove.$$$", "Kestrove.New").ok());
  EXPECT_EQ(scratch_.Read("Kestrove.New"), "newer");

  scratch_.Write("Kestrove.$$$", "refused");
  // The host's rename looks at the directory's permissions and not at the target's, so the refusal
  // has to come from the file system's own check.
  MakeReadOnly(scratch_.path() / "kestrove.hav");
  const Status refused = files_.Replace("Kestrove.$$$", "Kestrove.Hav");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, 5);
  EXPECT_EQ(refused.error().place, "replace Kestrove.Hav with Kestrove.$$$");
  EXPECT_EQ(scratch_.Read("kestrove.hav"), "new");
  EXPECT_EQ(scratch_.Read("Kestrove.$$$"), "refused");

  // The target exists here, so the 2 can only speak of the missing source.
  EXPECT_EQ(files_.Replace("NONE.$$$", "Kestrove.New").error().code, 2);
}

TEST_F(PosixFileSystemTest, DeleteRefusesReadOnlyFilesAndDirectories) {
  scratch_.Write("in/foo.zip", "foo");
  scratch_.Write("in/locked.zip", "locked");
  MakeReadOnly(scratch_.path() / "in/locked.zip");
  scratch_.MakeDirectory("in/sub");
  // The link's target is relative to the link's own directory, so it names in/locked.zip.
  std::filesystem::create_symlink("locked.zip",
                                  scratch_.path() / "in/link.zip");
  struct Case {
    std::string path;
    int code;  // 0 for success
  };
  // The cases share one directory and run in order: the first deletes foo.zip, and the second then
  // has to find it gone and report 2.
  const std::vector<Case> cases = {
      {"IN\\FOO.ZIP", 0},    {"IN\\FOO.ZIP", 2},
      {"IN\\LOCKED.ZIP", 5},  // even for root
      {"IN\\SUB", 5},        {"NOPE\\FOO.ZIP", 3},
      {"IN\\LINK.ZIP", 0},  // the link goes, not its read-only target
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Status deleted = files_.Delete(c.path, Durability::kAtOnce);
    if (c.code == 0) {
      EXPECT_TRUE(deleted.ok());
    } else {
      ASSERT_FALSE(deleted.ok());
      EXPECT_EQ(deleted.error().code, c.code);
      EXPECT_EQ(deleted.error().place, "delete " + c.path);
    }
  }
  EXPECT_FALSE(scratch_.Exists("in/foo.zip"));
  EXPECT_FALSE(scratch_.Exists("in/link.zip"));
  // Read after the link to it was deleted, which shows that neither that nor the refused deletion
  // touched the file.
  EXPECT_EQ(scratch_.Read("in/locked.zip"), "locked");
}

// Only the file as it was judged goes: another file under its name, or the
// same file changed since, stays, and so does nothing else beside it.
TEST_F(PosixFileSystemTest, DeleteIfSameDeletesOnlyTheFileJudged) {
  struct Case {
    std::string what;
    std::function<void(const std::filesystem::path&)> change;
    Result<bool> expected;
    std::string left;  // what stays under the name, "" for nothing
  };
  const auto write = [](const char* bytes) {
    return [bytes](const std::filesystem::path& file) {
      std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    };
  };
  const auto renamed_in = [](const std::filesystem::path& file) {
    std::ofstream(file.string() + ".part") << "new";
    std::filesystem::rename(file.string() + ".part", file);
  };
  const std::vector<Case> cases = {
      {"unchanged", [](const std::filesystem::path&) {}, true, ""},
      {"a new version renamed in", renamed_in, false, "new"},
      {"written since", write("more bytes"), false, "more bytes"},
      {"a link in its place",
       [](const std::filesystem::path& file) {
         std::filesystem::remove(file);
         std::filesystem::create_symlink("/etc/hostname", file);
       },
       false, "link"},
      {"gone",
       [](const std::filesystem::path& file) { std::filesystem::remove(file); },
       IoError{kErrorFileNotFound, "delete IN\\FOO.ZIP"}, ""},
      {"read-only",
       [](const std::filesystem::path& file) { MakeReadOnly(file); },
       IoError{kErrorAccessDenied, "delete IN\\FOO.ZIP"}, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_.Write("in/FOO.ZIP", "old");
    const FileIdentity judged = files_.PlainFileIdentity("IN\\FOO.ZIP").value();
    const std::filesystem::path file = scratch_.path() / "in/FOO.ZIP";
    c.change(file);
    const Result<bool> deleted =
        files_.DeleteIfSame("IN\\FOO.ZIP", judged, Durability::kAtOnce);

    ASSERT_EQ(deleted.ok(), c.expected.ok());
    if (deleted.ok()) {
      EXPECT_EQ(deleted.value(), c.expected.value());
    } else {
      EXPECT_EQ(deleted.error().code, c.expected.error().code);
      EXPECT_EQ(deleted.error().place, c.expected.error().place);
    }
    if (c.left.empty()) {
      EXPECT_FALSE(
          std::filesystem::exists(std::filesystem::symlink_status(file)));
    } else if (c.left == "link") {
      EXPECT_TRUE(std::filesystem::is_symlink(file));
    } else {
      EXPECT_EQ(scratch_.Read("in/FOO.ZIP"), c.left);
    }
    // Nothing set aside stays beside it.
    EXPECT_EQ(files_.ListLeftOut("IN\\").size(), c.left == "link" ? 1u : 0u);
    // The next case begins with a file of its own.
    std::filesystem::remove(file);
  }
}

// What a process ended in the middle of a deletion left set aside goes back
// under its name, unless the name is taken again, whichever process it was:
// in a container every run may have the same number.
TEST_F(PosixFileSystemTest, PutsBackWhatAStoppedDeletionSetAside) {
  const std::string ours = std::to_string(getpid());
  scratch_.Write("in/.FOO.ZIP.1-0.kestrove-gone", "foo");
  scratch_.Write("in/.BAR.ZIP.1-1.kestrove-gone", "bar set aside");
  scratch_.Write("in/BAR.ZIP", "bar since");
  scratch_.Write("in/.OWN.ZIP." + ours + "-0.kestrove-gone", "own");
  scratch_.Write("in/.ODD.kestrove-gone", "no name of that kind");
  ASSERT_TRUE(files_.RestoreSetAsideFiles("IN\\").ok());
  EXPECT_EQ(scratch_.Read("in/FOO.ZIP"), "foo");
  EXPECT_EQ(scratch_.Read("in/BAR.ZIP"), "bar since");
  EXPECT_EQ(scratch_.Read("in/.BAR.ZIP.1-1.kestrove-gone"), "bar set aside");
  EXPECT_EQ(scratch_.Read("in/OWN.ZIP"), "own");
  EXPECT_TRUE(scratch_.Exists("in/.ODD.kestrove-gone"));
  EXPECT_FALSE(scratch_.Exists("in/.FOO.ZIP.1-0.kestrove-gone"));
  EXPECT_TRUE(files_.RestoreSetAsideFiles("NOPE\\").ok());
}

TEST_F(PosixFileSystemTest, TellsTheAttributesOfAnEntry) {
  scratch_.Write("plain.txt", "x");
  scratch_.Write(".hidden", "x");
  scratch_.Write("locked.txt", "x");
  MakeReadOnly(scratch_.path() / "locked.txt");
  scratch_.MakeDirectory("sub");
  mkfifo((scratch_.path() / "fifo").c_str(), 0644);
  std::filesystem::create_symlink("locked.txt", scratch_.path() / "link.txt");
  // The entry itself exists, but attributes are those of a link's target, so a link to nothing
  // reports 2 just like a missing name.
  std::filesystem::create_symlink("none.txt", scratch_.path() / "dangling");
  struct Case {
    std::string path;
    int code;  // 0 for success
    FileAttributes attributes;
  };
  const std::vector<Case> cases = {
      {"PLAIN.TXT", 0, {}},
      {".HIDDEN", 0, {.hidden = true}},
      {"LOCKED.TXT", 0, {.read_only = true}},
      {"SUB", 0, {.directory = true}},
      {"SUB\\", 0, {.directory = true}},
      {"FIFO", 0, {.system = true}},
      {"LINK.TXT", 0, {.read_only = true}},
      {"NONE.TXT", 2, {}},
      {"DANGLING", 2, {}},
      {"NOPE\\PLAIN.TXT", 3, {}},
      {"Q:\\PLAIN.TXT", 15, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Result<FileAttributes> attributes = files_.Attributes(c.path);
    if (c.code != 0) {
      ASSERT_FALSE(attributes.ok());
      EXPECT_EQ(attributes.error().code, c.code);
      continue;
    }
    ASSERT_TRUE(attributes.ok());
    // All four flags are compared in each case, so one that is set without cause fails the test as
    // well as one that is missing.
    EXPECT_EQ(attributes.value().directory, c.attributes.directory);
    EXPECT_EQ(attributes.value().hidden, c.attributes.hidden);
    EXPECT_EQ(attributes.value().system, c.attributes.system);
    EXPECT_EQ(attributes.value().read_only, c.attributes.read_only);
  }
}

// False means that another holder has the lock. A call that fails also returns false, but is
// recorded as a test failure first, so the two cannot be confused.
bool Locks(FileSystem& files) {
  const Result<bool> locked = files.LockCurrentDirectory();
  EXPECT_TRUE(locked.ok());
  return locked.ok() && locked.value();
}

// The lock is held against every other holder, in this process or another,
// survives the listing of the directory (which closes a descriptor of it)
// and goes with its holder, even one that dies without letting go.
TEST_F(PosixFileSystemTest, RunLockHasOneHolderUntilItLetsGoOrEnds) {
  scratch_.Write("FOO.ZIP", "");
  ASSERT_TRUE(Locks(files_));
  EXPECT_TRUE(Locks(files_)) << "a holder asking again";
  EXPECT_EQ(ListedNames(files_, "*.*"), std::vector<std::string>{"FOO.ZIP"})
      << "the lock shows in a listing";
  // A second object in the same process must be refused, so the lock cannot be one that belongs to
  // the process as a whole, such as a POSIX record lock, which would also be lost when a listing
  // closes its descriptor.
  PosixFileSystem other;
  EXPECT_FALSE(Locks(other));
  // The child answers through its exit status: 0 only if the call worked and found the lock taken,
  // so an error does not pass for a refusal.
  const ChildRun child = RunInChild([] {
    PosixFileSystem files;
    const Result<bool> locked = files.LockCurrentDirectory();
    _exit(locked.ok() && !locked.value() ? 0 : 1);
  });
  EXPECT_EQ(child.exit_status, 0) << "another process took the lock";

  files_.UnlockCurrentDirectory();
  EXPECT_TRUE(Locks(other));
  // Frees the lock for the next child, which has to really hold it when it ends.
  other.UnlockCurrentDirectory();

  const ChildRun dying = RunInChild([] {
    PosixFileSystem files;
    const Result<bool> locked = files.LockCurrentDirectory();
    // Ends without a destructor, as a killed run does.
    _exit(locked.ok() && locked.value() ? 0 : 1);
  });
  // Confirms that the child did get the lock; otherwise the check below would prove nothing about
  // holders that die.
  EXPECT_EQ(dying.exit_status, 0);
  EXPECT_TRUE(Locks(files_)) << "a dead holder kept the lock";
}

}  // namespace
}  // namespace kestrove

namespace kestrove {
namespace {

// What others who may write in the program's directory put under one of its
// names, with `elsewhere/target`, a file outside, as what a link points to.
enum class Planted { kLink, kDanglingLink, kFifo, kDirectory };

void Plant(const ScratchDirectory& scratch, const std::string& name,
           Planted planted) {
  const std::filesystem::path path = scratch.path() / name;
  switch (planted) {
    case Planted::kLink:
      std::filesystem::create_symlink(scratch.path() / "elsewhere/target",
                                      path);
      break;
    case Planted::kDanglingLink:
      std::filesystem::create_symlink(scratch.path() / "elsewhere/none", path);
      break;
    case Planted::kFifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
      break;
    case Planted::kDirectory:
      std::filesystem::create_directory(path);
      break;
  }
}

const std::vector<std::pair<std::string, Planted>> kPlantings = {
    {"link", Planted::kLink},
    {"dangling link", Planted::kDanglingLink},
    {"FIFO without a reader", Planted::kFifo},
    {"directory", Planted::kDirectory}};

// Nothing planted is followed, written, cut or waited on: a FIFO would hold
// an open for writing or reading up for ever. The text files of the
// program open through these calls.
TEST_F(PosixFileSystemTest, OwnFileOpensRefuseWhatIsNoPlainFile) {
  using Open = std::function<Result<RawFile>(FileSystem&)>;
  const std::vector<std::pair<std::string, Open>> opens = {
      {"create ", [](FileSystem& f) { return f.CreateOrTruncate("Own.Txt"); }},
      {"open for appending ",
       [](FileSystem& f) {
         return f.Open("Own.Txt", {OpenPurpose::kAppending});
       }},
      {"open for reading ",
       [](FileSystem& f) {
         return f.Open("Own.Txt", {OpenPurpose::kReading, Links::kRefused});
       }},
  };
  for (const auto& [what, planted] : kPlantings) {
    for (const auto& [operation, open] : opens) {
      SCOPED_TRACE(operation + what);
      ScratchDirectory scratch;
      scratch.Write("elsewhere/target", "root's own\x1A");
      Plant(scratch, "own.txt", planted);
      PosixFileSystem files;
      const Result<RawFile> opened = open(files);
      ASSERT_FALSE(opened.ok());
      EXPECT_EQ(opened.error().code, 5);
      EXPECT_EQ(opened.error().place, operation + "Own.Txt");
      EXPECT_EQ(scratch.Read("elsewhere/target"), "root's own\x1A");
      EXPECT_FALSE(scratch.Exists("elsewhere/none"));
    }
  }
}

// The operator's own files, such as the list of expected files, may be
// links.
TEST_F(PosixFileSystemTest, ReadingFollowsALinkOnlyWhenAsked) {
  scratch_.Write("elsewhere/target", "list");
  Plant(scratch_, "list.txt", Planted::kLink);
  const Result<RawFile> followed =
      files_.Open("LIST.TXT", {OpenPurpose::kReading, Links::kFollowed});
  ASSERT_TRUE(followed.ok());
  EXPECT_TRUE(files_.CloseRaw(followed.value()).ok());
  EXPECT_EQ(files_.Open("LIST.TXT", {OpenPurpose::kReading, Links::kRefused})
                .error()
                .code,
            5);
}

TEST_F(PosixFileSystemTest, CreateNewTakesOnlyAFreeName) {
  std::vector<std::pair<std::string, Planted>> plantings = kPlantings;
  for (const auto& [what, planted] : plantings) {
    SCOPED_TRACE(what);
    ScratchDirectory scratch;
    scratch.Write("elsewhere/target", "root's own");
    Plant(scratch, "Kestrove.Hav.new", planted);
    PosixFileSystem files;
    const Result<RawFile> created = files.CreateNew("Kestrove.Hav.new", {});
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().code, kErrorFileExists);
    EXPECT_EQ(created.error().place, "create Kestrove.Hav.new");
    EXPECT_EQ(scratch.Read("elsewhere/target"), "root's own");
    EXPECT_FALSE(scratch.Exists("elsewhere/none"));
  }
  // A plain file under another spelling takes the name as well.
  scratch_.Write("KESTROVE.HAV.NEW", "other");
  EXPECT_EQ(files_.CreateNew("Kestrove.Hav.new", {}).error().code,
            kErrorFileExists);
  EXPECT_EQ(scratch_.Read("KESTROVE.HAV.NEW"), "other");
  EXPECT_EQ(files_.CreateNew("NOPE\\X.NEW", {}).error().code, 3);

  const Result<RawFile> created = files_.CreateNew("Kestrove.Hav.new2", {});
  ASSERT_TRUE(created.ok());
  ASSERT_TRUE(files_.WriteBlock(created.value(), std::string("new")).ok());
  EXPECT_TRUE(files_.CloseRaw(created.value()).ok());
  EXPECT_EQ(scratch_.Read("Kestrove.Hav.new2"), "new");
}

// The umask still applies, as it does to a copy made by cp.
TEST_F(PosixFileSystemTest, CreateNewTakesThePermissionBitsOfAnOpenFile) {
  scratch_.Write("source.zip", "source");
  std::filesystem::permissions(scratch_.path() / "source.zip",
                               std::filesystem::perms(0751));
  const mode_t umask_before = umask(022);
  const RawFile source =
      files_.Open("SOURCE.ZIP", {OpenPurpose::kUpdating}).value();
  NewFileOptions options;
  options.permissions_of = source;
  const Result<RawFile> copy = files_.CreateNew("COPY.ZIP", options);
  const Result<RawFile> plain = files_.CreateNew("PLAIN.ZIP", {});
  umask(umask_before);
  ASSERT_TRUE(copy.ok());
  ASSERT_TRUE(plain.ok());
  struct stat status;
  ASSERT_EQ(stat((scratch_.path() / "COPY.ZIP").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0751u & ~022u);
  ASSERT_EQ(stat((scratch_.path() / "PLAIN.ZIP").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  EXPECT_EQ(
      files_.CreateNew("X.ZIP", {.permissions_of = RawFile{99}}).error().code,
      6);
}

}  // namespace
}  // namespace kestrove
