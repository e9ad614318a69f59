// How paths as the program spells them reach host directories and entries,
// and what the directories remembered for their prefixes answer after
// another process changed the tree.
#include "platform/posix/host_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error_numbers.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

class HostPathsTest : public ::testing::Test {
 protected:
  HostPathsTest() : root_(std::filesystem::canonical(scratch_.path())) {}

  // `host_path` below the scratch directory, or "/" for the directory
  // itself; "other" for anything outside it.
  std::string Relative(const std::string& host_path) const {
    if (host_path == root_.string()) return "/";
    const std::string prefix = root_.string() + "/";
    if (!host_path.starts_with(prefix)) return "other " + host_path;
    return host_path.substr(prefix.size());
  }

  // What Locate answers for `path`: "directory|name|exists" below the
  // scratch directory, or "error N".
  std::string Located(std::string_view path) {
    Result<HostEntry> entry = paths_.Locate(path);
    if (!entry.ok()) return "error " + std::to_string(entry.error().code);
    return Relative(entry.value().directory.path()) + "|" + entry.value().name +
           "|" + (entry.value().exists ? "yes" : "no");
  }

  std::string Prefix(std::string_view prefix) {
    Result<HostDirectory> directory = paths_.LocatePrefix(prefix);
    if (!directory.ok()) {
      return "error " + std::to_string(directory.error().code);
    }
    return Relative(directory.value().path());
  }

  ScratchDirectory scratch_;
  const std::filesystem::path root_;
  HostPaths paths_;
};

TEST_F(HostPathsTest, LocatesEntriesThroughDrivesAndDirectories) {
  scratch_.Write("in/foo.txt", "");
  scratch_.Write("in/sub/deep.txt", "");
  scratch_.Write("drive/file.txt", "");
  scratch_.MakeDirectory("twin");
  scratch_.MakeDirectory("TWIN");
  scratch_.Write("plain", "");
  std::filesystem::create_directory_symlink(root_ / "in", root_ / "link");
  paths_.MapDrive('d', (root_ / "drive").string());
  paths_.MapDrive('E', "in");  // from the working directory
  const std::string root = root_.string();
  struct Case {
    std::string path;
    std::string located;
  };
  const std::vector<Case> cases = {
      {"IN\\FOO.TXT", "in|foo.txt|yes"},
      {"in/Foo.Txt", "in|foo.txt|yes"},
      {"IN\\NEW.TXT", "in|NEW.TXT|no"},
      {"IN\\", "in||yes"},
      {"IN\\SUB\\DEEP.TXT", "in/sub|deep.txt|yes"},
      {"IN\\SUB\\..\\.\\FOO.TXT", "in|foo.txt|yes"},
      // A link on the way leads to the directory it names, by its own path.
      {"LINK\\FOO.TXT", "in|foo.txt|yes"},
      {root + "/IN/FOO.TXT", "in|foo.txt|yes"},
      {"C:" + root + "\\IN\\FOO.TXT", "in|foo.txt|yes"},
      {"D:\\FILE.TXT", "drive|file.txt|yes"},
      {"E:\\SUB\\DEEP.TXT", "in/sub|deep.txt|yes"},
      {"Q:\\FILE.TXT", "error 15"},
      {"MISSING\\FILE.TXT", "error 3"},
      {"PLAIN\\FILE.TXT", "error 3"},
      // Either twin may be the one another user put there, even the one
      // spelled as asked.
      {"TWIN\\FILE.TXT", "error 5"},
      {"twin\\FILE.TXT", "error 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Located(c.path), c.located);
  }
}

// One HostDirectory stands for a directory however its prefix is spelled,
// so that what is kept of it is found by its address.
TEST_F(HostPathsTest, EverySpellingOfADirectoryIsOneHostDirectory) {
  scratch_.MakeDirectory("in");
  std::filesystem::create_directory_symlink(root_ / "in", root_ / "link");
  paths_.MapDrive('D', root_.string());
  const std::vector<std::string> spellings = {"IN\\",
                                              "in/",
                                              "LINK\\",
                                              "D:\\IN\\",
                                              "D:\\LINK\\..\\IN\\",
                                              root_.string() + "/in/"};
  Result<HostDirectory> first = paths_.LocatePrefix(spellings.front());
  ASSERT_TRUE(first.ok());
  for (const std::string& spelling : spellings) {
    SCOPED_TRACE(spelling);
    Result<HostDirectory> directory = paths_.LocatePrefix(spelling);
    ASSERT_TRUE(directory.ok());
    EXPECT_TRUE(directory.value() == first.value());
    EXPECT_EQ(&directory.value().path(), &first.value().path());
  }
}

// The prefix map answers from memory until a look-up in the directory finds
// it gone; then the prefix is walked again.
TEST_F(HostPathsTest, ADirectoryFoundGoneIsLookedForAgain) {
  scratch_.Write("in/a.txt", "");
  ASSERT_EQ(Located("IN\\A.TXT"), "in|a.txt|yes");
  std::filesystem::rename(root_ / "in", root_ / "moved");
  scratch_.Write("In/b.txt", "");
  // Still the path walked before, which nothing has looked in since.
  EXPECT_EQ(Prefix("IN\\"), "in");
  EXPECT_EQ(Located("IN\\B.TXT"), "In|b.txt|yes");
  EXPECT_EQ(Prefix("IN\\"), "In");
}

TEST_F(HostPathsTest, MappingADriveAnewForgetsItsPrefixes) {
  scratch_.MakeDirectory("first");
  scratch_.MakeDirectory("second");
  paths_.MapDrive('D', (root_ / "first").string());
  ASSERT_EQ(Prefix("D:\\"), "first");
  paths_.MapDrive('D', (root_ / "second").string());
  EXPECT_EQ(Prefix("D:\\"), "second");
  EXPECT_EQ(Located("D:\\X"), "second|X|no");
}

TEST_F(HostPathsTest, TheNearestExistingDirectoryFromMemoryOrLookedForNow) {
  scratch_.MakeDirectory("in/sub");
  ASSERT_EQ(Prefix("IN\\SUB\\"), "in/sub");
  std::filesystem::remove(root_ / "in/sub");
  struct Case {
    std::string path;
    HostPaths::Memory memory;
    std::string nearest;
  };
  const std::vector<Case> cases = {
      // Walked before, and not looked at again.
      {"IN\\SUB", HostPaths::Memory::kRemembered, "in/sub"},
      {"IN\\SUB", HostPaths::Memory::kLookedForNow, "in"},
      {"IN\\SUB\\MORE\\FILE", HostPaths::Memory::kRemembered, "in"},
      {"MISSING\\SUB", HostPaths::Memory::kRemembered, "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Result<std::string> nearest =
        paths_.NearestExistingDirectory(c.path, c.memory);
    ASSERT_TRUE(nearest.ok());
    EXPECT_EQ(Relative(nearest.value()), c.nearest);
  }
}

TEST_F(HostPathsTest, TheCurrentDirectoryIsToldFromTheDeepestDriveHoldingIt) {
  const std::string root = root_.string();
  std::string from_c = "C:" + root;
  for (char& c : from_c) {
    if (c == '/') c = '\\';
  }
  struct Case {
    std::vector<std::pair<char, std::string>> drives;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{}, from_c},
      {{{'D', root}}, "D:\\"},
      {{{'D', "/"}, {'E', root}}, "E:\\"},
      {{{'D', (root_ / "elsewhere").string()}}, from_c},
  };
  scratch_.MakeDirectory("elsewhere");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HostPaths paths;
    for (const auto& [letter, host_directory] : c.drives) {
      paths.MapDrive(letter, host_directory);
    }
    Result<std::string> text = paths.CurrentDirectoryText();
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value(), c.text);
  }
}

}  // namespace
}  // namespace kestrove
