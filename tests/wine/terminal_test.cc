// kestrove.exe on a real terminal under Wine, read back through tmux: its
// console is standard error, which Wine makes a console on a terminal, and
// the screen ends as the Linux program's does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace kestrove
