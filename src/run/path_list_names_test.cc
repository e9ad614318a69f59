#include "run/path_list_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/system_file_system.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

using Names = std::vector<std::string>;

// Each directory is listed the first time it is asked for, in whatever
// order its entries are asked for, and never again: what arrives later, or
// a directory that appears later, is not seen.
TEST(PathListNamesTest, ListsEachDirectoryOnce) {
  ScratchDirectory scratch;
  scratch.Write("P1/B.ZIP", "");
  scratch.Write("P1/A.ZIP", "");
  scratch.Write("P2/C.ZIP", "");
  SystemFileSystem files;
  PathListNames names;

  EXPECT_EQ(names.In(files, 1, "P2/"), Names{"C.ZIP"});
  EXPECT_EQ(names.In(files, 0, "P1/"), (Names{"A.ZIP", "B.ZIP"}));
  EXPECT_TRUE(names.In(files, 2, "P3/").empty());

  scratch.Write("P1/0.ZIP", "");
  scratch.Write("P3/D.ZIP", "");
  EXPECT_EQ(names.In(files, 0, "P1/"), (Names{"A.ZIP", "B.ZIP"}));
  EXPECT_TRUE(names.In(files, 2, "P3/").empty());
}

}  // namespace
}  // namespace kestrove
