#include "platform/posix/posix_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/testing/child_run.h"
#include "platform/testing/plain_console_cases.h"
#include "testing/scratch_directory.h"
#include "testing/tmux_server.h"

namespace kestrove {
namespace {

// Ends the child with a status the test reports when a console call fails.
void Must(const Status& status) {
  if (!status.ok()) _exit(status.error().code);
}

// Runs `script` on a console of a child that has no controlling terminal,
// as under cron or systemd.
ChildRun RunWithoutTerminal(const std::function<void(Console&)>& script) {
  return RunInChild([&script] {
    setsid();
    PosixConsole console;
    script(console);
  });
}

TEST(PosixConsoleTest, WithoutTerminalWritesPlainLinesToStandardError) {
  for (const PlainConsoleCase& c : PlainConsoleCases("\n", Must)) {
    SCOPED_TRACE(c.name);
    const ChildRun run = RunWithoutTerminal(c.script);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, c.expected);
    EXPECT_EQ(run.standard_output, "");
  }
}

TEST(PosixConsoleTest, WriteFailureComesBack) {
  const ChildRun run = RunWithoutTerminal([](Console& console) {
    dup2(open("/dev/full", O_WRONLY), STDERR_FILENO);
    // Lines are held back until a block of them goes out.
    Status written = Ok();
    for (int i = 0; i < 100000 && written.ok(); ++i) {
      written = console.WriteLine("HELD BACK");
    }
    if (!written.ok()) {
      dprintf(STDOUT_FILENO, "%d %s", written.error().code,
              written.error().place.c_str());
    }
  });
  EXPECT_EQ(run.standard_output, "101 write console");
}

// Draws on the terminal that the test below reads back through tmux.
TEST(PosixConsoleTest, DISABLED_DrawForTerminalTest) {
  PosixConsole console;
  ASSERT_TRUE(console.WriteLine("GONE AFTER THE CLEAR").ok());
  ASSERT_TRUE(console.Clear().ok());
  ASSERT_TRUE(console.MoveCursor(2, 2).ok());
  ASSERT_TRUE(console.WriteLine("PROGRESS \x1b[2J").ok());
  ASSERT_TRUE(console.MoveCursor(5, 4).ok());
  ASSERT_TRUE(console.WriteLine("AT COLUMN 5").ok());
  ASSERT_TRUE(console.WriteLine("DONE").ok());
  ASSERT_TRUE(console.ShowTransient("A LONGER TRANSIENT TEXT").ok());
  ASSERT_TRUE(console.ShowTransient("SHORTER \a").ok());
  ASSERT_TRUE(console.MoveCursor(1, 7).ok());
  ASSERT_TRUE(console.ShowTransient("CLEARED AGAIN").ok());
  ASSERT_TRUE(console.ClearTransient().ok());
  ASSERT_TRUE(console.WriteLine("END").ok());
}

TEST(PosixConsoleTest, WithTerminalDrawsAtRowAndColumn) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  ScratchDirectory scratch;
  TmuxServer tmux(scratch.path() / "tmux.socket");
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  // Standard output and error lead away from the pane: whatever shows there
  // went through the terminal itself.
  ASSERT_TRUE(
      tmux.Start("\"" + self +
                 "\" --gtest_also_run_disabled_tests"
                 " --gtest_filter=PosixConsoleTest.DISABLED_DrawForTerminalTest"
                 " >/dev/null 2>&1; exec sleep 60"));
  const std::vector<std::string> rows =
      tmux.WaitForRows([](const std::vector<std::string>& rows) {
        return rows.size() > 6 && rows[6] == "END";
      });
  ASSERT_GE(rows.size(), 8u);
  const std::vector<std::string> top(rows.begin(), rows.begin() + 8);
  EXPECT_EQ(top, (std::vector<std::string>{"", " PROGRESS ?[2J", "",
                                           "    AT COLUMN 5", "DONE",
                                           "SHORTER ?", "END", ""}));
}

}  // namespace
}  // namespace kestrove
