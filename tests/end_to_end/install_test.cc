// cmake --install puts the program, the wrapper, their man pages, the
// documentation and the operator kit in their usual places, and the
// installed wrapper runs the installed program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

// The path below `root` of the one file whose path ends with `tail`, or ""
// when there is none. Where the units and /etc files go depends on how the
// build was configured (a package build puts them in /lib and /etc).
std::string InstalledAt(const fs::path& root, const std::string& tail) {
  std::string found;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().lexically_relative(root).string();
    if (('/' + path).ends_with('/' + tail)) found = path;
  }
  return found;
}

TEST(Install, PutsEveryFileInPlaceAndTheInstalledWrapperRunsTheProgram) {
  ScratchDirectory root;
  // DESTDIR keeps the paths a package build configures as absolute (/etc)
  // inside the scratch directory too.
  const std::string command = "DESTDIR='" + root.path().string() +
                              "' cmake --install '" KESTROVE_BUILD_DIR
                              "' --prefix /p >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);

  for (const char* installed :
       {"p/bin/kestrove", "p/bin/kestrove-run", "p/share/man/man1/kestrove.1",
        "p/share/man/man1/kestrove-run.1", "p/share/doc/kestrove/README.md",
        "p/share/doc/kestrove/examples/demo/Kestrove.Cfg",
        "systemd/system/kestrove.service", "systemd/system/kestrove.timer",
        "sysusers.d/kestrove.conf", "tmpfiles.d/kestrove.conf",
        "logrotate.d/kestrove", "cron.d/kestrove"}) {
    const std::string path = InstalledAt(root.path(), installed);
    ASSERT_NE(path, "") << installed;
    const std::string bytes = root.Read(path);
    for (const char* placeholder : {"@CMAKE_", "@KESTROVE_"}) {
      EXPECT_EQ(bytes.find(placeholder), std::string::npos) << path;
    }
  }
  const std::string unit =
      root.Read(InstalledAt(root.path(), "systemd/system/kestrove.service"));
  EXPECT_NE(unit.find("/bin/kestrove-run /var/spool/kestrove\n"),
            std::string::npos)
      << unit;

  ScratchDirectory run_dir;
  const std::string run = '\'' + (root.path() / "p/bin/kestrove-run").string() +
                          "' '" + run_dir.path().string() + "' 2>/dev/null";
  EXPECT_EQ(WEXITSTATUS(std::system(run.c_str())), 3);
  EXPECT_EQ(run_dir.Read("Kestrove.Log"), " Kestrove.Cfg not found\r\n");
}

}  // namespace
}  // namespace kestrove
