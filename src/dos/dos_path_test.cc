#include "dos/dos_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrove {
namespace {

// The prefix is what the directories of many paths are remembered by: every
// path that begins with it must be taken apart alike, whatever its name.
TEST(DosPathTest, PathsOfOnePrefixSplitAlike) {
  struct Case {
    std::string path;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"IN\\FOO.ZIP", "IN\\"},
      {"IN/SUB//FOO.ZIP", "IN/SUB//"},
      {"FOO.ZIP", ""},
      {"", ""},
      {"\\FOO.ZIP", "\\"},
      {"/VAR/IN/", "/VAR/IN/"},
      {"D:FOO.ZIP", "D:"},
      {"D:", "D:"},
      {"D:\\FOO.ZIP", "D:\\"},
      {"d:in\\FOO.ZIP", "d:in\\"},
      {"/:FOO.ZIP", "/:"},  // a drive named '/', not the host root
      {"X", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string_view prefix = DirectoryPrefix(c.path);
    EXPECT_EQ(prefix, c.prefix);
    const DosPath whole = SplitDosPath(c.path);
    const DosPath of_prefix = SplitDosPath(prefix);
    EXPECT_EQ(whole.start, of_prefix.start);
    EXPECT_EQ(whole.drive, of_prefix.drive);
    EXPECT_EQ(whole.directories, of_prefix.directories);
    EXPECT_EQ(of_prefix.name, "");
    EXPECT_EQ(std::string(prefix) + whole.name, c.path);
  }
}

}  // namespace
}  // namespace kestrove
