/*
 * Checks the presence and deletion helpers against real files in a scratch directory, with a
 * subdirectory standing in for a name that exists but is no file.
 */
#include "support/file_presence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/system_file_system.h"
#include "support/run_failure.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

// A file, a subdirectory and nothing else, in a fresh current directory.
class FilePresenceTest : public testing::Test {
 protected:
  FilePresenceTest() {
    scratch_.Write("FOO.ZIP", "data");
    scratch_.MakeDirectory("SUBDIR");
  }

  // Members are built in this order and destroyed in reverse, so the directory exists before
  // files_ and outlasts it.
  ScratchDirectory scratch_;
  SystemFileSystem files_;
};

TEST_F(FilePresenceTest, FileExistsHereFindsOnlyFiles) {
  struct Case {
    std::string name;
    bool exists;
  };
  // The empty name also fails the second look-up: the full path then names the current directory
  // itself.
  const std::vector<Case> cases = {
      {"FOO.ZIP", true},
      {"SUBDIR", false},
      {"MISSING.ZIP", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    EXPECT_EQ(FileExistsHere(files_, c.name), c.exists);
  }
}

TEST_F(FilePresenceTest, DeleteFileQuietReportsOnlyWhetherItDeleted) {
  EXPECT_FALSE(DeleteFileQuiet(files_, "MISSING.ZIP"));
  EXPECT_FALSE(DeleteFileQuiet(files_, "SUBDIR"));
  EXPECT_TRUE(scratch_.Exists("SUBDIR"));

  EXPECT_TRUE(DeleteFileQuiet(files_, "FOO.ZIP"));
  EXPECT_FALSE(scratch_.Exists("FOO.ZIP"));
  // The name is gone now, so a repeat gives false like a missing file.
  EXPECT_FALSE(DeleteFileQuiet(files_, "FOO.ZIP"));
}

// A file that is not there is no failure; one that stays is.
TEST_F(FilePresenceTest, DeleteIfPresentFailsOnlyForAFileThatStays) {
  DeleteIfPresent(files_, "MISSING.ZIP");
  DeleteIfPresent(files_, "FOO.ZIP");
  EXPECT_FALSE(scratch_.Exists("FOO.ZIP"));
  try {
    DeleteIfPresent(files_, "SUBDIR");
    // Without this, a call that returned quietly and left the directory in place would pass.
    ADD_FAILURE() << "a directory was deleted";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.ReportLine(), "Runtime error 005 at delete SUBDIR.");
  }
  EXPECT_TRUE(scratch_.Exists("SUBDIR"));
}

}  // namespace
}  // namespace kestrove
