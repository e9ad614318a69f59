// kestrove.exe on a real terminal under Wine, read back through tmux: its
// console is standard error, which Wine makes a console on a terminal, and
// the screen ends as the Linux program's does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/held_up_run.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"
#include "testing/tmux_server.h"

namespace kestrove {
namespace {

std::string Screen(const std::vector<std::string>& rows) {
  std::string screen;
  for (const std::string& row : rows) screen += row + "\n";
  return screen;
}

// The screen is cleared before the collection, and the move line stands at
// column 2 of row 2. The run is on the real clock, as the screen shows no
// date.
TEST(WindowsTerminal, ClearsTheScreenAndPlacesTheLinesAsOnLinux) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  ScratchDirectory dir;
  dir.Write("Kestrove.Cfg", "FILES IN\\\r\nTOSS OUT\\\r\n");
  dir.Write("IN/FOO.ZIP", "foo");
  dir.MakeDirectory("OUT");
  TmuxServer tmux(dir.path() / "tmux.socket");
  // Standard output leads away from the pane; standard error is the
  // console.
  ASSERT_TRUE(tmux.Start("cd \"" + dir.path().string() + "\" && clear && \"" +
                         KESTROVE_EMULATOR + "\" \"" +
                         WindowsPathOf(KESTROVE_BINARY) +
                         "\" >/dev/null; echo RUN ENDED; exec sleep 600"));
  const std::vector<std::string> rows =
      tmux.WaitForRows([](const std::vector<std::string>& rows) {
        return rows.size() > 5 && rows[5] == "RUN ENDED";
      });
  ASSERT_GE(rows.size(), 6u) << Screen(rows);
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 6),
            (std::vector<std::string>{
                "Log files in IN\\*.*", "  Move IN\\FOO.ZIP to OUT\\FOO.ZIP",
                " was dated 0/0/0",
                " Todays  was not available and couldn`t be Audited",
                " ExitCode=999", "RUN ENDED"}))
      << Screen(rows);
  EXPECT_EQ(dir.Read("OUT/FOO.ZIP"), "foo");
}

// The command that runs `program` (a Windows path and its words) in the
// pane under Wine, whose console writes to the terminal in UTF-8.
std::string UnderWine(const ScratchDirectory& dir, const std::string& program) {
  return "cd \"" + dir.path().string() + "\" && clear && LC_ALL=C.UTF-8 \"" +
         KESTROVE_EMULATOR + "\" " + program;
}

// A name of the ANSI code page shows on the console as that letter, not as
// the one its byte is in the console's OEM code page (╔ for É in 437).
TEST(WindowsTerminal, NamesShowInTheConsolesOwnCodePage) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  ScratchDirectory dir;
  // \xC9 is É in Windows-1252, the ANSI code page under Wine.
  dir.Write("Kestrove.Cfg", "FILES \xC9T\xC9\\\r\nTOSS OUT\\\r\n");
  dir.Write("\xC3\x89T\xC3\x89/FOO.ZIP", "foo");
  dir.MakeDirectory("OUT");
  TmuxServer tmux(dir.path() / "tmux.socket");
  ASSERT_TRUE(tmux.Start(UnderWine(dir, "\"" + WindowsPathOf(KESTROVE_BINARY) +
                                            "\" >/dev/null; echo RUN ENDED; "
                                            "exec sleep 600")));
  const std::vector<std::string> rows =
      tmux.WaitForRows([](const std::vector<std::string>& rows) {
        return rows.size() > 5 && rows[5] == "RUN ENDED";
      });
  ASSERT_GE(rows.size(), 2u) << Screen(rows);
  EXPECT_EQ(rows[0], "Log files in \xC3\x89T\xC3\x89\\*.*") << Screen(rows);
  EXPECT_EQ(rows[1], "  Move \xC3\x89T\xC3\x89\\FOO.ZIP to OUT\\FOO.ZIP")
      << Screen(rows);
}

// A FIFO whose reader never reads, full from the start: the first write to
// it waits until the object goes.
class StalledFifo {
 public:
  explicit StalledFifo(const std::filesystem::path& path) {
    mkfifo(path.c_str(), 0600);
    fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(fd_, block.data(), block.size()) > 0) {
    }
  }
  ~StalledFifo() { close(fd_); }
  StalledFifo(const StalledFifo&) = delete;
  StalledFifo& operator=(const StalledFifo&) = delete;

 private:
  int fd_ = -1;
};

// Whether the process `pid` waits to write into a pipe.
bool WaitsToWrite(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
  std::string waits;
  in >> waits;
  return waits.find("pipe_write") != std::string::npos;
}

// The console's mode is the one the run found, whether the run ends, stops
// on a failure, or is broken off by Ctrl-C while it writes its report line
// into a pipe nobody reads: console_mode.exe of the Windows build notes the
// mode before and after the run it starts in the same console.
TEST(WindowsTerminal, TheConsoleIsLeftAsItWasFoundHoweverTheRunEnds) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* what;
    bool stops;
    bool broken;
    int status;
  };
  const std::vector<Case> cases = {
      {"a run that ends", false, false, 999 & 0xFF},
      {"a run that stops", true, false, 5},
      {"a run broken off", true, true, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    dir.Write("Kestrove.Cfg", "FILES INBOX\\\r\nTOSS INSTORE\\\r\n");
    dir.Write("INBOX/FOO.ZIP", "new");
    dir.MakeDirectory("INSTORE");
    // The rename that finds the name taken stops the run.
    if (c.stops) dir.Write("INSTORE/FOO.ZIP", "old");
    StalledFifo report(dir.path() / "REPORT.FIFO");
    const std::string marker = dir.path().filename().string();
    TmuxServer tmux(dir.path() / "tmux.socket");
    ASSERT_TRUE(tmux.Start(UnderWine(
        dir, "\"" + WindowsPathOf(KESTROVE_CONSOLE_MODE) + "\" MODES.TXT \"" +
                 WindowsPathOf(KESTROVE_BINARY) + "\" " + marker + " >" +
                 (c.broken ? "REPORT.FIFO" : "/dev/null") +
                 "; echo RUN ENDED $?; exec sleep 600")));
    if (c.broken) {
      int pid = 0;
      for (int tries = 0; tries < 3000 && (pid == 0 || !WaitsToWrite(pid));
           ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pid = WindowsProgramWithWord(marker);
      }
      ASSERT_TRUE(pid != 0 && WaitsToWrite(pid)) << "the run did not wait";
      ASSERT_TRUE(tmux.SendKeys("C-c"));
    }
    const std::vector<std::string> rows =
        tmux.WaitForRows([](const std::vector<std::string>& rows) {
          return std::ranges::any_of(rows, [](const std::string& row) {
            return row.find("RUN ENDED") != std::string::npos;
          });
        });
    const std::string ended = "RUN ENDED " + std::to_string(c.status);
    EXPECT_TRUE(std::ranges::any_of(rows, [&](const std::string& row) {
      return row.ends_with(ended);
    })) << Screen(rows);
    const std::string modes = dir.Read("MODES.TXT");
    const size_t line_end = modes.find('\n');
    ASSERT_NE(line_end, std::string::npos) << modes;
    EXPECT_NE(modes.substr(0, line_end), "none");
    EXPECT_EQ(modes,
              modes.substr(0, line_end + 1) + modes.substr(0, line_end + 1));
  }
}

}  // namespace
}  // namespace kestrove
