// Directory listings: plain files with upper-case 8.3 names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/posix_file_system.h"
#include "support/listed_names.h"
#include "testing/local_time.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

using Names = std::vector<std::string>;

// Paths in these tests are relative: the scratch directory is the working directory, so IN\*.*
// reaches its host directory "in".
class PosixListingTest : public ::testing::Test {
 protected:
  PosixListingTest() {
    // The names are picked by rule: toolongname has 11 characters where 8 fit, html is an
    // extension of four, two.dots.z has a second dot, and sub.zip becomes a directory through the
    // file written in it. Pairs such as Case.dat and CASE.DAT need a host file system that tells
    // case apart.
    for (const char* name :
         {"in/foo.zip", "in/BAR.TXT", "in/readme", "in/.hidden", "in/.ZIP",
          "in/toolongname.txt", "in/a b.txt", "in/x.html", "in/two.dots.z",
          "in/#$%&'()-.@^_", "in/{}~`!.a", "in/caf\xC3\xA9.txt",
          "in/sub.zip/inner.txt", "in/Case.dat", "in/CASE.DAT", "in/lower.dat",
          "in/Lower.dat"}) {
      scratch_.Write(name, "x");
    }
    const std::filesystem::path in = scratch_.path() / "in";
    mkfifo((in / "fifo.zip").c_str(), 0644);
    std::filesystem::create_symlink("foo.zip", in / "link.zip");
    std::filesystem::create_directory_symlink("sub.zip", in / "dirlink");
    SetModified(in / "foo.zip", LocalTimeOf({2024, 3, 5, 10, 20, 31}));
    SetModified(in / "CASE.DAT", LocalTimeOf({2020, 1, 2, 3, 4, 6}));
    // Different years for the two spellings let the stamp tell which of them was listed.
    SetModified(in / "Case.dat", LocalTimeOf({2021, 1, 2, 3, 4, 6}));
  }

  ScratchDirectory scratch_;
  PosixFileSystem files_;
};

TEST_F(PosixListingTest, ListsPlainFilesWithUpperCaseDosNamesInOrder) {
  // Byte order of the upper-case names: '#' (0x23) comes before the letters, '{' (0x7B) after
  // them.
  const Names all = {"#$%&'()-.@^_", "BAR.TXT", "CASE.DAT", "FOO.ZIP",
                     "LOWER.DAT",    "README",  "{}~`!.A"};
  EXPECT_EQ(ListedNames(files_, "IN\\*.*"), all);
  std::vector<ListedFile> listed =
      files_.ListFiles("in/*.*", ListingDetail::kWithStamps);
  Names names;
  for (const ListedFile& file : listed) names.push_back(file.name);
  EXPECT_EQ(names, all);
}

// What a listing passes over, and why, so that a check can tell it.
TEST_F(PosixListingTest, TellsWhatAListingLeavesOutAndWhy) {
  using enum LeftOutKind;
  // Entries keep their host spelling and its byte order, so .ZIP precedes .hidden. Lower.dat sorts
  // before lower.dat and is the one listed, which leaves lower.dat here.
  const std::vector<LeftOutEntry> expected = {
      {".ZIP", kHidden},
      {".hidden", kHidden},
      {"Case.dat", kOtherSpelling},
      {"a b.txt", kNotDosName},
      {"caf\xC3\xA9.txt", kNotDosName},
      {"dirlink", kLink},
      {"fifo.zip", kSystem},
      {"link.zip", kLink},
      {"lower.dat", kOtherSpelling},
      {"sub.zip", kDirectory},
      {"toolongname.txt", kNotDosName},
      {"two.dots.z", kNotDosName},
      {"x.html", kNotDosName},
  };
  EXPECT_EQ(files_.ListLeftOut("IN\\"), expected);
  EXPECT_EQ(files_.ListLeftOut("NOPE\\"), std::vector<LeftOutEntry>{});
}

TEST_F(PosixListingTest, MatchesMasksTheWayADirectorySearchDoes) {
  struct Case {
    std::string mask;
    Names names;
  };
  // A mask without a dot wants names without an extension, hence README alone for `*`. A `?` at
  // the end of the name part may stand for nothing, so FOO?.ZIP matches FOO.ZIP. A missing
  // directory, a file used as one and an unmapped drive give an empty list.
  const std::vector<Case> cases = {
      {"IN\\*", {"README"}},
      {"IN\\*.ZIP", {"FOO.ZIP"}},
      {"IN\\*.zip", {"FOO.ZIP"}},
      {"IN\\F?O.*", {"FOO.ZIP"}},
      {"IN\\FOO?.ZIP", {"FOO.ZIP"}},
      {"IN\\?A*.*", {"BAR.TXT", "CASE.DAT"}},
      {"IN\\*.Z", {}},
      {"IN\\*.DAT", {"CASE.DAT", "LOWER.DAT"}},
      {"NOPE\\*.*", {}},
      {"IN\\BAR.TXT\\*.*", {}},
      {"E:\\*.*", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(ListedNames(files_, c.mask), c.names);
  }
}

TEST_F(PosixListingTest, AnExactMaskNamesOneFileAndFollowsALink) {
  struct Case {
    std::string mask;
    Names names;
  };
  // LINK.ZIP is found because its target is a plain file, though a wildcard listing passes it
  // over; DIRLINK leads to a directory and gives nothing. A long or hidden name stays out even
  // when spelled in full.
  const std::vector<Case> cases = {
      {"IN\\FOO.ZIP", {"FOO.ZIP"}},
      {"in\\foo.zip", {"FOO.ZIP"}},
      {"IN\\LINK.ZIP", {"LINK.ZIP"}},
      {"IN\\SUB.ZIP", {}},
      {"IN\\FIFO.ZIP", {}},
      {"IN\\DIRLINK", {}},
      {"IN\\MISSING.ZIP", {}},
      {"IN\\TOOLONGNAME.TXT", {}},
      {"IN\\.HIDDEN", {}},
      {"IN\\", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(ListedNames(files_, c.mask), c.names);
  }
}

using Stamped = std::vector<std::pair<std::string, PackedStamp>>;

Stamped StampsOf(const std::vector<ListedFile>& listed) {
  Stamped stamps;
  for (const ListedFile& file : listed)
    stamps.emplace_back(file.name, file.stamp);
  return stamps;
}

TEST_F(PosixListingTest, GivesEachFileItsStamp) {
  // The date fills the upper 16 bits, (44 << 9) | (3 << 5) | 5 = 22629 with years counted from
  // 1980, and the time the lower, (10 << 11) | (20 << 5) | 15 = 21135, where 15 is 31 seconds
  // halved and rounded down. 22629 * 65536 + 21135 = 1483035279.
  const PackedStamp foo = 1483035279;  // 2024-03-05 10:20:30
  EXPECT_EQ(StampsOf(files_.ListFiles("IN\\*.ZIP", ListingDetail::kWithStamps)),
            (Stamped{{"FOO.ZIP", foo}}));
  EXPECT_EQ(
      StampsOf(files_.ListFiles("IN\\FOO.ZIP", ListingDetail::kWithStamps)),
      (Stamped{{"FOO.ZIP", foo}}));
  // A link listed by its exact name shows the stamp of its target.
  EXPECT_EQ(
      StampsOf(files_.ListFiles("IN\\LINK.ZIP", ListingDetail::kWithStamps)),
      (Stamped{{"LINK.ZIP", foo}}));
  // Of two spellings, the one the upper-case name reaches is listed.
  EXPECT_EQ(
      StampsOf(files_.ListFiles("IN\\CASE.*", ListingDetail::kWithStamps)),
      (Stamped{{"CASE.DAT", 1344411779}}));  // 2020-01-02 03:04:06
  // Files one after the other in a listing, of one second and of others.
  const std::filesystem::path in = scratch_.path() / "in";
  // In listing order the stamps now run 2020, 2024, 2024, 2020: a change, a repeat and a change
  // back, which would expose a stamp carried over from the wrong file.
  SetModified(in / "Lower.dat", LocalTimeOf({2024, 3, 5, 10, 20, 31}));
  SetModified(in / "readme", LocalTimeOf({2020, 1, 2, 3, 4, 6}));
  Stamped in_a_row;
  for (const auto& [name, stamp] :
       StampsOf(files_.ListFiles("IN\\*.*", ListingDetail::kWithStamps))) {
    // These three keep the time at which the test wrote them, which no constant can match.
    if (name != "BAR.TXT" && !name.starts_with('#') && !name.starts_with('{')) {
      in_a_row.emplace_back(name, stamp);
    }
  }
  EXPECT_EQ(in_a_row, (Stamped{{"CASE.DAT", 1344411779},
                               {"FOO.ZIP", foo},
                               {"LOWER.DAT", foo},
                               {"README", 1344411779}}));
}

// The later of the two times, so that a file touched back into the past
// still shows when it really changed; and which file it is, by inode.
TEST_F(PosixListingTest, GivesEachFileItsLastChangeAndIdentity) {
  const std::filesystem::path in = scratch_.path() / "in";
  const time_t future = LocalTimeOf({2100, 1, 1, 0, 0, 0});
  // Setting the time also updates the file's status change, but 2100 is later still, so here the
  // modification time must win.
  SetModified(in / "BAR.TXT", future);
  struct stat foo;
  struct stat bar;
  ASSERT_EQ(stat((in / "foo.zip").c_str(), &foo), 0);
  ASSERT_EQ(stat((in / "BAR.TXT").c_str(), &bar), 0);
  for (const ListedFile& file :
       files_.ListFiles("IN\\*.*", ListingDetail::kWithStamps)) {
    if (file.name == "FOO.ZIP") {
      // The fixture dated foo.zip 2024, so its status change, made during the run, is the later
      // time.
      EXPECT_EQ(file.changed, foo.st_ctim.tv_sec);
      EXPECT_EQ(file.identity.inode, foo.st_ino);
    } else if (file.name == "BAR.TXT") {
      EXPECT_EQ(file.changed, future);
      EXPECT_EQ(file.identity.inode, bar.st_ino);
    }
  }
  EXPECT_EQ(files_.PlainFileIdentity("IN\\FOO.ZIP").value().inode, foo.st_ino);
  // Unlike a listing by exact name, this does not follow a link: it is refused with DOS error 5,
  // access denied, as a FIFO and a directory are.
  EXPECT_EQ(files_.PlainFileIdentity("IN\\LINK.ZIP").error().code, 5);
  EXPECT_EQ(files_.PlainFileIdentity("IN\\FIFO.ZIP").error().code, 5);
  EXPECT_EQ(files_.PlainFileIdentity("IN\\SUB.ZIP").error().code, 5);
}

TEST_F(PosixListingTest, ListsTheCurrentDirectoryForAnEmptyPrefix) {
  ASSERT_EQ(chdir("in"), 0);
  EXPECT_EQ(ListedNames(files_, "*.TXT"), (Names{"BAR.TXT"}));
  EXPECT_EQ(ListedNames(files_, "BAR.TXT"), (Names{"BAR.TXT"}));
}

}  // namespace
}  // namespace kestrove
