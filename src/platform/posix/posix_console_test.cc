#include "platform/posix/posix_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/testing/child_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

using std::string_literals::operator""s;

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
  std::string many_lines;
  for (int i = 0; i < 20000; ++i) many_lines += std::to_string(i) + "\n";
  struct Case {
    const char* name;
    std::function<void(Console&)> script;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"clear and cursor are silent",
       [](Console& console) {
         Must(console.Clear());
         Must(console.MoveCursor(2, 2));
         Must(console.WriteLine("COLLECTING"));
         Must(console.Clear());
         Must(console.WriteLine(""));
       },
       "COLLECTING\n\n"},
      {"control bytes are shown as question marks",
       [](Console& console) {
         Must(console.WriteLine("A\x1b[2JB\tC\x7F\r\nD\0E\xE9"s));
       },
       "A?[2JB?C???D?E\xE9\n"},
      {"every line of a long run arrives",
       [](Console& console) {
         for (int i = 0; i < 20000; ++i) {
           Must(console.WriteLine(std::to_string(i)));
         }
       },
       many_lines},
  };
  for (const Case& c : cases) {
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
    Must(console.WriteLine("HELD BACK"));
    const Status cleared = console.Clear();
    if (!cleared.ok()) {
      dprintf(STDOUT_FILENO, "%d %s", cleared.error().code,
              cleared.error().place.c_str());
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
}

// A tmux server on its own socket, gone with the object.
class TmuxServer {
 public:
  explicit TmuxServer(const std::filesystem::path& socket)
      : tmux_("env -u TMUX tmux -f /dev/null -S '" + socket.string() + "' ") {}
  // kill-server fails when the server ended with its last session; either
  // way none is left, so only a command that could not be run is a fault.
  ~TmuxServer() {
    EXPECT_NE(std::system((tmux_ + "kill-server 2>/dev/null").c_str()), -1);
  }

  bool Start(const std::string& command) {
    return std::system((tmux_ + "new-session -d -x 80 -y 24 '" + command + "'")
                           .c_str()) == 0;
  }

  // The visible rows of the pane, trailing blanks removed.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    FILE* pane = popen((tmux_ + "capture-pane -p").c_str(), "r");
    if (pane == nullptr) return rows;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pane) != nullptr) {
      std::string row(buffer);
      row.erase(row.find_last_not_of(" \n") + 1);
      rows.push_back(row);
    }
    pclose(pane);
    return rows;
  }

 private:
  std::string tmux_;
};

TEST(PosixConsoleTest, WithTerminalDrawsAtRowAndColumn) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tmux is not installed";
  }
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
  std::vector<std::string> rows;
  for (int tries = 0; tries < 100; ++tries) {
    rows = tmux.Rows();
    if (rows.size() > 4 && rows[4] == "DONE") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_GE(rows.size(), 5u);
  const std::vector<std::string> top(rows.begin(), rows.begin() + 5);
  EXPECT_EQ(top, (std::vector<std::string>{"", " PROGRESS ?[2J", "",
                                           "    AT COLUMN 5", "DONE"}));
}

}  // namespace
}  // namespace kestrove
