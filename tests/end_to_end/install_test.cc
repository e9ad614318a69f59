// cmake --install puts the program, its man page and the examples in their
// usual places, and the installed program runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

TEST(Install, PutsProgramManPageAndExamplesInPlace) {
  ScratchDirectory prefix;
  const std::string command = "cmake --install '" KESTROVE_BUILD_DIR
                              "' --prefix '" +
                              prefix.path().string() + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);

  for (const char* installed :
       {"bin/kestrove", "share/man/man1/kestrove.1",
        "share/doc/kestrove/examples/demo/Kestrove.Cfg",
        "share/doc/kestrove/examples/operator/kestrove-run",
        "share/doc/kestrove/examples/operator/kestrove.service"}) {
    EXPECT_TRUE(prefix.Exists(installed)) << installed;
  }

  ScratchDirectory run_dir;
  const std::string installed_program =
      (prefix.path() / "bin/kestrove").string();
  const std::string run = "cd '" + run_dir.path().string() + "' && '" +
                          installed_program + "' 2>/dev/null";
  EXPECT_EQ(WEXITSTATUS(std::system(run.c_str())), 3);
  EXPECT_EQ(run_dir.Read("Kestrove.Log"), " Kestrove.Cfg not found\r\n");
}

}  // namespace
}  // namespace kestrove
