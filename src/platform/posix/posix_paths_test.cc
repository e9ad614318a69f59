// How paths as the program spells them reach host files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos/ascii_case.h"
#include "platform/posix/posix_file_system.h"
#include "support/dos_text_file.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

// The first line of `path`, or the DOS error number of opening it.
std::string FirstLine(FileSystem& files, std::string_view path) {
  // An opening that fails comes back as text such as "error 5", so one string column of a case
  // table can expect either a file's line or a refusal. No test file may therefore hold a line of
  // that form.
  Result<TextFile> file = OpenTextForReading(files, path, Links::kFollowed);
  if (!file.ok()) return "error " + std::to_string(file.error().code);
  Result<std::string> line = file.value().ReadLine(80);
  // The line is already held in its own string, so closing the file first does not touch it, and a
  // failed close marks the test without hiding what was read.
  EXPECT_TRUE(file.value().Close().ok());
  // A failed read has no number in its text, so it can't pass for an opening that was expected to
  // fail.
  return line.ok() ? line.value() : "read error";
}

// Works on its own copy and changes separators only: "/tmp/Ab" becomes "\tmp\Ab", with the case
// left alone.
std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Gives each test a fresh directory and a file system that remembers nothing yet. Paths such as
// IN\A.TXT have no root, so the tests rely on the scratch directory being the working directory
// while they run.
class PosixPathsTest : public ::testing::Test {
 protected:
  // The canonical form has its symbolic links resolved, so it can be compared as text with the
  // host paths and the current directory that the file system tells.
  PosixPathsTest() : root_(std::filesystem::canonical(scratch_.path())) {}

  // The scratch directory as the configuration would spell it: upper case.
  std::string UpperRoot() const { return UpperAsciiName(root_.string()); }

  // Must stay declared before root_, whose initializer asks it for its path: members are built in
  // the order of their declaration.
  ScratchDirectory scratch_;
  std::filesystem::path root_;
  PosixFileSystem files_;
};

// A file name spelled exactly as on disk wins over its look-alikes; otherwise a single spelling
// that differs only by case is taken, and several are refused. All rows read one tree and change
// nothing in it, so their order does not matter.
TEST_F(PosixPathsTest, LooksUpEveryComponentIgnoringCase) {
  scratch_.Write("var/spool/in/foo.zip", "lower tree");
  // This pair needs a host file system that tells case apart; elsewhere the second write would
  // land in the first file.
  scratch_.Write("both/FOO.ZIP", "upper");
  scratch_.Write("both/foo.zip", "lower");
  // Neither of these two is all upper case, so MIXED\FOO.ZIP has two candidates and no exact
  // match, unlike BOTH\FOO.ZIP.
  scratch_.Write("mixed/foo.zip", "lower");
  scratch_.Write("mixed/Foo.zip", "mixed");
  scratch_.Write("Kestrove.Cfg", "as spelled");
  scratch_.Write("long/a-rather-long-file-name.text", "long name");
  // Bytes that differ from a letter's by the case bit alone are no letters.
  scratch_.Write("signs/@[\xE1.txt", "signs");
  struct Case {
    std::string path;
    std::string line;
  };
  // The numbers tell where a look-up stopped: 2 when only the last name is missing, 3 when a
  // directory on the way is missing or is a plain file, 5 when the spelling is ambiguous, 15 when
  // the drive is not mapped. C: needs no mapping and then begins at the host's root.
  const std::vector<Case> cases = {
      {"VAR\\SPOOL\\IN\\FOO.ZIP", "lower tree"},
      {"var/Spool\\IN//foo.ZIP", "lower tree"},
      {UpperRoot() + "/VAR/SPOOL/IN/FOO.ZIP", "lower tree"},
      {"C:" + Backslashed(UpperRoot()) + "\\VAR\\SPOOL\\IN\\FOO.ZIP",
       "lower tree"},
      {"VAR\\SPOOL\\..\\SPOOL\\.\\IN\\FOO.ZIP", "lower tree"},
      {"BOTH\\FOO.ZIP", "upper"},
      {"BOTH\\foo.zip", "lower"},
      // Spelled as neither, and no spelling is chosen: either may be the
      // one another user put there.
      {"BOTH\\Foo.Zip", "error 5"},
      {"MIXED\\FOO.ZIP", "error 5"},
      {"MIXED\\foo.zip", "lower"},
      {"KESTROVE.CFG", "as spelled"},
      {"Kestrove.Cfg", "as spelled"},
      {"LONG\\A-RATHER-LONG-FILE-NAME.TEXT", "long name"},
      {"SIGNS\\@[\xE1.TXT", "signs"},
      {"SIGNS\\`[\xE1.TXT", "error 2"},
      {"SIGNS\\@{\xE1.TXT", "error 2"},
      {"SIGNS\\@[\xC1.TXT", "error 2"},
      {"MISSING.TXT", "error 2"},
      {"VAR\\NOPE\\FOO.ZIP", "error 3"},
      {"KESTROVE.CFG\\FOO.ZIP", "error 3"},
      {"E:\\FOO.ZIP", "error 15"},
      {"1:FOO.ZIP", "error 15"},
  };
  for (const Case& c : cases) {
    // All rows share one expectation, so a failure could not be told to its row without the path
    // in the trace.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FirstLine(files_, c.path), c.line);
  }
}

// A directory on the way of a path that has a look-alike beside it, equal
// ignoring case, is refused whichever spelling the path uses: an uploader
// who makes Done beside done must neither receive what goes to done nor
// hide his own behind an exact spelling.
TEST(PosixPathLookAlikes, RefuseADirectoryWithTwoSpellingsOnDisk) {
  struct Case {
    std::string what;
    std::vector<std::string> files;  // each holds its own path as its line
    std::string drive;               // D's directory below the root, or ""
    std::string path;
    std::string line;  // or "error N"
  };
  // One ambiguous component is enough: with spool/in and spool/In, the walk passes the single
  // spool and is refused at IN, though DONE and F.TXT exist below both. The refusal also outweighs
  // a missing name, so DONE\NEW.TXT gives 5 and not 2. Look-alikes are whole names: in.txt beside
  // in, or Backup.old beside backup, does not count.
  const std::vector<Case> cases = {
      {"first component",
       {"spool/in/f.txt", "Spool/in/f.txt"},
       "",
       "SPOOL\\IN\\F.TXT",
       "error 5"},
      {"middle component",
       {"spool/in/done/f.txt", "spool/In/done/f.txt"},
       "",
       "SPOOL\\IN\\DONE\\F.TXT",
       "error 5"},
      {"last directory",
       {"spool/in/done/f.txt", "spool/in/Done/f.txt"},
       "",
       "SPOOL\\IN\\DONE\\F.TXT",
       "error 5"},
      {"a name not there yet, in a directory with a look-alike",
       {"done/f.txt", "Done/f.txt"},
       "",
       "DONE\\NEW.TXT",
       "error 5"},
      {"exact spelling with a look-alike beside it",
       {"done/f.txt", "Done/f.txt"},
       "",
       "done\\f.txt",
       "error 5"},
      {"exact spelling of the look-alike",
       {"done/f.txt", "Done/f.txt"},
       "",
       "Done\\f.txt",
       "error 5"},
      {"a plain file beside the directory",
       {"done/f.txt", "DONE"},
       "",
       "DONE\\F.TXT",
       "error 5"},
      {"one spelling, not as spelled",
       {"Spool/IN/done/f.txt"},
       "",
       "SPOOL\\IN\\DONE\\F.TXT",
       "Spool/IN/done/f.txt"},
      {"one spelling, as spelled",
       {"spool/in/f.txt", "spool/in.txt"},
       "",
       "spool\\in\\f.txt",
       "spool/in/f.txt"},
      {"dots are no look-alikes",
       {"spool/in/f.txt"},
       "",
       "SPOOL\\.\\IN\\..\\IN\\F.TXT",
       "spool/in/f.txt"},
      {"below a mapped drive's root",
       {"backup/in/f.txt", "backup/IN/f.txt"},
       "BACKUP",
       "D:\\IN\\F.TXT",
       "error 5"},
      {"in the path a drive is mapped to",
       {"srv/backup/f.txt", "srv/Backup/f.txt"},
       "SRV/BACKUP",
       "D:\\F.TXT",
       "error 5"},
      {"one spelling below a mapped drive",
       {"srv/backup/in/f.txt", "srv/Backup.old/in/f.txt"},
       "SRV/BACKUP",
       "D:\\IN\\F.TXT",
       "srv/backup/in/f.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ": " + c.path);
    // A new directory for each row keeps one row's look-alikes out of the next. The file system is
    // made after it, so it starts in this directory with neither a mapping nor a remembered
    // look-up from the row before.
    const ScratchDirectory scratch;
    // With its own path as content, a file shows which of several spellings was reached.
    for (const std::string& file : c.files) scratch.Write(file, file);
    PosixFileSystem files;
    if (!c.drive.empty()) {
      // The mapped path is upper-cased as well, so its own components go through the look-up:
      // SRV/BACKUP has to find srv/backup, and is refused when srv/Backup stands beside it.
      files.MapDrive(
          'D',
          UpperAsciiName(std::filesystem::canonical(scratch.path()).string()) +
              "/" + c.drive);
    }
    EXPECT_EQ(FirstLine(files, c.path), c.line);
  }
}

// Nothing is delivered into either spelling, and the file stays.
TEST(PosixPathLookAlikes, RenameIntoADirectoryWithTwoSpellingsMovesNothing) {
  const ScratchDirectory scratch;
  scratch.Write("in/a.txt", "a");
  scratch.MakeDirectory("done");
  scratch.MakeDirectory("Done");
  PosixFileSystem files;
  // The source has a single spelling on disk, so only the target's directory can be the reason for
  // the refusal.
  const Status moved = files.Rename("IN\\A.TXT", "DONE\\A.TXT");
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().code, kErrorAccessDenied);
  // The place quotes both paths as the caller spelled them, not as host paths.
  EXPECT_EQ(moved.error().place, "rename IN\\A.TXT to DONE\\A.TXT");
  EXPECT_TRUE(scratch.Exists("in/a.txt"));
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path() / "done"));
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path() / "Done"));
  EXPECT_EQ(files.HostPath("DONE\\").error().code, kErrorAccessDenied);
}

TEST_F(PosixPathsTest, MappedDrivesReachTheirHostDirectories) {
  scratch_.Write("backup/in/x.txt", "on D");
  scratch_.Write("c/x.txt", "on C");
  // The drive letter may be given in either case, and the directory may end in a separator or, as
  // on the next line, contain a backslash.
  files_.MapDrive('d', UpperRoot() + "/BACKUP/");
  files_.MapDrive('C', UpperRoot() + "\\C");
  struct Case {
    std::string path;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"D:\\IN\\X.TXT", "on D"}, {"D:IN\\X.TXT", "on D"},
      {"d:\\in\\x.txt", "on D"}, {"D:/IN/X.TXT", "on D"},
      {"C:\\X.TXT", "on C"},     {"C:X.TXT", "on C"},
      {"E:\\X.TXT", "error 15"}, {"D:\\NOPE\\X.TXT", "error 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FirstLine(files_, c.path), c.line);
  }
  // Has to come after the table, where E: is still expected to be unmapped.
  files_.MapDrive('E', "BACKUP");  // relative to the current directory
  EXPECT_EQ(FirstLine(files_, "E:\\IN\\X.TXT"), "on D");
}

TEST_F(PosixPathsTest, TellsTheHostPathOfAPathForShowingIt) {
  scratch_.Write("inbound/foo.zip", "x");
  scratch_.Write("backup/x.txt", "x");
  files_.MapDrive('D', UpperRoot() + "/BACKUP");
  const std::string root = root_.string();
  struct Case {
    std::string path;
    std::string host;  // or "error N"
  };
  // Parts that exist come back as spelled on disk, and a last name not there yet stays as given:
  // INBOUND\NEW.ZIP becomes inbound/NEW.ZIP. A missing directory is an error, and a separator at
  // the end is dropped.
  const std::vector<Case> cases = {
      {"", root},
      {"INBOUND\\", root + "/inbound"},
      {"INBOUND/FOO.ZIP", root + "/inbound/foo.zip"},
      {"INBOUND\\NEW.ZIP", root + "/inbound/NEW.ZIP"},
      {"INBOUND", root + "/inbound"},
      {"D:", root + "/backup"},
      {"D:\\X.TXT", root + "/backup/x.txt"},
      {"C:\\", "/"},
      {"NOPE\\", "error 3"},
      {"NOPE\\FOO.ZIP", "error 3"},
      {"E:\\IN\\", "error 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Result<std::string> host = files_.HostPath(c.path);
    EXPECT_EQ(
        host.ok() ? host.value() : "error " + std::to_string(host.error().code),
        c.host);
  }
}

TEST_F(PosixPathsTest, SeesFilesThatOthersAddAfterALookUp) {
  scratch_.Write("in/a.txt", "a");
  scratch_.Write("in/OLD.TXT", "old");
  // This look-up comes first so that anything remembered of the directory is out of date once
  // b.txt is written behind the file system's back.
  EXPECT_EQ(FirstLine(files_, "IN\\A.TXT"), "a");
  scratch_.Write("in/b.txt", "b");
  EXPECT_EQ(FirstLine(files_, "IN\\B.TXT"), "b");
  // A change of its own does not hide one that someone else made before.
  scratch_.Write("in/d.txt", "d");
  // The order matters: d.txt arrives before the deletion, so a memory of the directory that merely
  // struck out OLD.TXT and then counted as current would miss it.
  ASSERT_TRUE(files_.Delete("IN\\OLD.TXT", Durability::kAtOnce).ok());
  EXPECT_EQ(FirstLine(files_, "IN\\D.TXT"), "d");
  std::filesystem::remove_all(root_ / "in");
  scratch_.Write("In/c.txt", "c");
  EXPECT_EQ(FirstLine(files_, "IN\\C.TXT"), "c");
}

// The directory of a prefix is remembered from its first look-up: a drive
// mapped anew, a directory that was missing and one made again under
// another spelling are still found where they are now.
TEST_F(PosixPathsTest, FindsThePrefixesOfEarlierLookUpsWhereTheyAreNow) {
  scratch_.Write("first/in/x.txt", "first");
  scratch_.Write("second/in/x.txt", "second");
  files_.MapDrive('D', UpperRoot() + "/FIRST");
  EXPECT_EQ(FirstLine(files_, "D:\\IN\\X.TXT"), "first");
  files_.MapDrive('D', UpperRoot() + "/SECOND");
  EXPECT_EQ(FirstLine(files_, "D:\\IN\\X.TXT"), "second");

  // The failure must not be remembered either, or the directory made next would stay unfound.
  EXPECT_EQ(FirstLine(files_, "LATER\\X.TXT"), "error 3");
  scratch_.Write("later/x.txt", "made later");
  EXPECT_EQ(FirstLine(files_, "LATER\\X.TXT"), "made later");

  scratch_.Write("out/a.txt", "a");
  ASSERT_TRUE(files_.PlainFileIdentity("OUT\\A.TXT").ok());
  std::filesystem::remove_all(root_ / "out");
  scratch_.Write("Out/b.txt", "b");
  ASSERT_TRUE(files_.Rename("OUT\\B.TXT", "OUT\\C.TXT").ok());
  // Read by its exact host path: the directory keeps its spelling on disk, while the new name is
  // created as the caller spelled it.
  EXPECT_EQ(scratch_.Read("Out/C.TXT"), "b");
  EXPECT_TRUE(files_.PlainFileIdentity("OUT\\C.TXT").ok());
}

TEST_F(PosixPathsTest, FindsFilesItCreatedAndRenamedItself) {
  scratch_.MakeDirectory("in");
  scratch_.MakeDirectory("out");
  scratch_.Write("in/old.txt", "x");
  for (int i = 0; i < 50; ++i) {
    const std::string name = 'F' + std::to_string(i) + ".TXT";
    Result<TextFile> file = CreateText(files_, "IN\\" + name);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file.value().WriteLine(name).ok());
    ASSERT_TRUE(file.value().Close().ok());
    ASSERT_TRUE(files_.Rename("in\\" + name, "OUT\\" + name).ok());
    EXPECT_EQ(FirstLine(files_, "out/" + name), name);
    // Error 2 and not 3: the name has left, but its directory is still found.
    EXPECT_EQ(FirstLine(files_, "IN\\" + name), "error 2");
  }
  EXPECT_TRUE(scratch_.Exists("out/F49.TXT"));
  EXPECT_EQ(FirstLine(files_, "IN\\OLD.TXT"), "x");
}

TEST_F(PosixPathsTest, TellsTheCurrentDirectoryWithADriveLetter) {
  scratch_.MakeDirectory("sub/deeper");
  const std::string root = root_.string();
  EXPECT_EQ(files_.CurrentDirectory().value(), "C:" + Backslashed(root));
  files_.MapDrive('D', UpperRoot());
  // Once a mapped drive covers the working directory, its letter replaces C: and the host path up
  // to the mapping is left out.
  EXPECT_EQ(files_.CurrentDirectory().value(), "D:\\");
  // The working directory is read once: after a change of it, a new file
  // system tells the new one.
  ASSERT_EQ(chdir("sub/deeper"), 0);
  PosixFileSystem deeper;
  deeper.MapDrive('D', UpperRoot());
  EXPECT_EQ(deeper.CurrentDirectory().value(), "D:\\sub\\deeper");
  deeper.MapDrive('E', UpperRoot() + "/SUB");
  // Both drives contain the directory now; the deeper mapping wins, which gives E:\deeper rather
  // than D:\sub\deeper.
  EXPECT_EQ(deeper.CurrentDirectory().value(), "E:\\deeper");
  ASSERT_EQ(chdir("/"), 0);
  PosixFileSystem at_root;
  at_root.MapDrive('D', UpperRoot());
  at_root.MapDrive('E', UpperRoot() + "/SUB");
  // The host's root lies above both mappings, so neither letter fits and C: remains.
  EXPECT_EQ(at_root.CurrentDirectory().value(), "C:\\");
}

TEST_F(PosixPathsTest, TellsWhetherTwoPrefixesNameOneDirectory) {
  scratch_.MakeDirectory("in");
  scratch_.MakeDirectory("out");
  // The target is relative to the link's own directory, so it means in beside the link.
  std::filesystem::create_directory_symlink("in", root_ / "link");
  files_.MapDrive('D', UpperRoot());
  struct Case {
    std::string first;
    std::string second;
    bool same;
  };
  const std::vector<Case> cases = {
      {"IN\\", "in/", true},
      {"IN\\", ".\\IN\\", true},
      {"IN\\", "D:\\IN\\", true},
      {"IN\\", "D:IN\\", true},
      {"IN\\", UpperRoot() + "/IN/", true},
      {"IN\\", "LINK\\", true},
      {"IN\\", "OUT\\IN\\..\\..\\IN\\", false},  // OUT\IN does not exist
      {"IN\\", "OUT\\..\\IN\\", true},
      {"", ".\\", true},
      {"", "IN", true},  // IN + a name lies in the current directory
      {"IN\\", "OUT\\", false},
      {"NOPE\\", "NOPE\\", false},
      {"E:\\", "E:\\", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " and " + c.second);
    EXPECT_EQ(files_.SameDirectory(c.first, c.second), c.same);
  }
}

TEST_F(PosixPathsTest, FreeBytesOfTheNearestExistingDirectory) {
  scratch_.MakeDirectory("out");
  files_.MapDrive('D', UpperRoot());
  // The amount depends on the machine and changes while the test runs, so it is only expected to
  // be above zero.
  EXPECT_GT(files_.FreeBytes("OUT\\").value(), 0);
  EXPECT_GT(files_.FreeBytes("OUT\\NOT\\YET\\THERE\\").value(), 0);
  EXPECT_GT(files_.FreeBytes("D:\\OUT\\FOO.ZIP").value(), 0);
  EXPECT_GT(files_.FreeBytes("C:\\").value(), 0);
  // An unmapped drive has no existing directory above it to fall back on, so it is an error,
  // unlike a missing directory.
  EXPECT_EQ(files_.FreeBytes("E:\\OUT\\").error().code, kErrorInvalidDrive);
  EXPECT_EQ(files_.FreeBytes("E:").error().code, kErrorInvalidDrive);
  // A directory asked about before that has gone since.
  std::filesystem::remove(root_ / "out");
  // The answer now has to come from the scratch directory, the nearest one left.
  EXPECT_GT(files_.FreeBytes("OUT\\").value(), 0);
}

}  // namespace
}  // namespace kestrove
