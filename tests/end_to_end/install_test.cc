// cmake --install puts the program, the wrapper, their man pages, the
// documentation and the operator kit in their usual places, and the
// installed wrapper runs the installed program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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

// Installs the build below `root`, the prefix /p. DESTDIR keeps the paths
// a package build configures as absolute (/etc) inside `root` too.
void InstallInto(const ScratchDirectory& root) {
  const std::string command = "DESTDIR='" + root.path().string() +
                              "' cmake --install '" KESTROVE_BUILD_DIR
                              "' --prefix /p >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST(Install, PutsEveryFileInPlaceAndTheInstalledWrapperRunsTheProgram) {
  ScratchDirectory root;
  ASSERT_NO_FATAL_FAILURE(InstallInto(root));

  for (const char* installed :
       {"p/bin/kestrove", "p/bin/kestrove-run", "p/share/man/man1/kestrove.1",
        "p/share/man/man1/kestrove-run.1", "p/share/doc/kestrove/README.md",
        "p/share/doc/kestrove/examples/demo/Kestrove.Cfg",
        "p/share/doc/kestrove/examples/prometheus/kestrove.rules.yml",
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

// The words of the first line of `text` that begins with `start`, `start`
// left out.
std::vector<std::string> WordsOfLine(const std::string& text,
                                     const std::string& start) {
  std::istringstream lines(text);
  std::vector<std::string> words;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(start)) continue;
    std::istringstream in(line.substr(start.size()));
    for (std::string word; in >> word;) words.push_back(word);
    break;
  }
  return words;
}

// The command of the cron line installed below `root`, its # taken off, with
// the wrapper and the spool directory, which it names as the service's
// ExecStart= does, replaced by `wrapper` and `spool`.
std::string CronCommand(const ScratchDirectory& root,
                        const std::string& wrapper, const fs::path& spool) {
  const std::vector<std::string> service = WordsOfLine(
      root.Read(InstalledAt(root.path(), "systemd/system/kestrove.service")),
      "ExecStart=");
  const std::vector<std::string> line = WordsOfLine(
      root.Read(InstalledAt(root.path(), "cron.d/kestrove")), "#*/15 ");
  // The other four fields of the time, then the user.
  if (service.size() != 2 || line.size() < 6 || line[4] != "kestrove") {
    ADD_FAILURE() << "no cron line of the user kestrove running the service's "
                     "command";
    return "false";
  }
  std::string command;
  for (size_t i = 5; i < line.size(); ++i) {
    if (!command.empty()) command += ' ';
    command += line[i] == service[0]   ? wrapper
               : line[i] == service[1] ? spool.string()
                                       : line[i];
  }
  return command;
}

// Runs `command` as cron would: by sh, from a umask of 022, with cron's
// short PATH behind a stub logger. Returns what it printed, which cron
// would mail.
std::string RunAsCron(const ScratchDirectory& root,
                      const std::string& command) {
  root.Write("stub/logger", "#!/bin/sh\n");
  fs::permissions(root.path() / "stub/logger", fs::perms::owner_all);
  const std::string cron = "cd '" + root.path().string() +
                           "' && umask 022 && PATH='" +
                           (root.path() / "stub").string() +
                           "':/usr/bin:/bin sh -c '" + command + "' >mail 2>&1";
  EXPECT_TRUE(WIFEXITED(std::system(cron.c_str()))) << cron;
  return root.Read("mail");
}

// The cron line, its # taken off, writes the reports and the log as the
// service does, 0640, whatever umask cron has; once the package is removed,
// which leaves the cron file behind, it runs nothing and prints nothing.
TEST(Install, TheCronLineRunsAsTheServiceDoesAndNothingOnceRemoved) {
  ScratchDirectory root;
  ASSERT_NO_FATAL_FAILURE(InstallInto(root));
  ScratchDirectory spool;
  spool.Write("Kestrove.Cfg",
              "UPLIST EXPECTED.LST\r\nAUDIT *.TXT\r\nCRITICAL *.ZIP\r\n");
  spool.Write("EXPECTED.LST", "PAYROLL.ZIP\r\nNOTICE.TXT\r\n");
  const std::string wrapper =
      (root.path() / InstalledAt(root.path(), "p/bin/kestrove-run")).string();
  EXPECT_EQ(RunAsCron(root, CronCommand(root, wrapper, spool.path())),
            "kestrove-run: 1 critical file missing in " +
                spool.path().string() + ": PAYROLL.ZIP\n");
  for (const char* written :
       {"Kestrove.Log", "Kestrove.Hav", "Kestrove.Mis", "Kestrove.Cri"}) {
    EXPECT_EQ(
        static_cast<int>(fs::status(spool.path() / written).permissions()),
        0640)
        << written;
  }

  ScratchDirectory untouched;
  const std::string removed = (root.path() / "removed/kestrove-run").string();
  EXPECT_EQ(RunAsCron(root, CronCommand(root, removed, untouched.path())), "");
  EXPECT_TRUE(fs::is_empty(untouched.path()));
}

}  // namespace
}  // namespace kestrove
