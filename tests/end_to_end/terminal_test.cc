// The built program on a real terminal, read back through tmux while it
// runs: its lines show as they are written, and a slow copy shows how far it
// got, on the terminal only, until it is done.
//
// strace makes the copy slow: every copy_file_range call, one per 1 MiB
// piece, is held for a quarter of a second, so that a 24 MiB copy takes six
// seconds or more however fast the disk, and a loaded machine only makes it
// longer. The program runs on the real clock, as the screen shows no date,
// and so that no libfaketime memory is left behind when a failing test ends
// the tmux server with the program still in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/scratch_directory.h"
#include "testing/tmux_server.h"

namespace kestrove {
namespace {

constexpr size_t kBigSize = 24 << 20;

// strace, and the right to trace a child, which some containers withhold.
bool StraceWorks() {
  return std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0;
}

// The bytes and the percent of a row " Copied N of 25165824 bytes, P%".
struct Count {
  long long bytes;
  long long percent;
};
std::optional<Count> ProgressOf(const std::string& row) {
  Count count;
  int end = -1;
  if (!row.starts_with(" Copied ") ||
      std::sscanf(row.c_str(), " Copied %lld of 25165824 bytes, %lld%%%n",
                  &count.bytes, &count.percent, &end) != 2 ||
      end != static_cast<int>(row.size())) {
    return std::nullopt;
  }
  return count;
}

std::string Screen(const std::vector<std::string>& rows) {
  std::string screen;
  for (const std::string& row : rows) screen += row + "\n";
  return screen;
}

// Without an expected list the run writes its not-current lines right
// below the move, where the count stood: a count that was not cleared
// would still show around or before them.
TEST(Terminal, SlowCopyShowsHowFarItGotUntilItIsDone) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  ScratchDirectory dir;
  dir.Write("Kestrove.Cfg", "FILES IN\\\r\nTOSS OUT\\\r\n");
  const std::string big(kBigSize, 'B');
  dir.Write("IN/BIG.DAT", big);
  dir.MakeDirectory("OUT");
  TmuxServer tmux(dir.path() / "tmux.socket");
  // Standard output and error lead away from the pane: whatever shows there
  // went through the terminal itself. LeakSanitizer cannot run under a
  // tracer, so a sanitizer build checks for leaks elsewhere.
  ASSERT_TRUE(tmux.Start(
      "cd \"" + dir.path().string() +
      "\" && ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null"
      " -e trace=copy_file_range"
      " -e inject=copy_file_range:delay_exit=250000 \"" KESTROVE_BINARY
      "\" >/dev/null 2>&1; echo RUN ENDED; exec sleep 600"));

  std::vector<std::string> rows =
      tmux.WaitForRows([](const std::vector<std::string>& rows) {
        return rows.size() > 2 && ProgressOf(rows[2]);
      });
  ASSERT_GT(rows.size(), 2u);
  EXPECT_EQ(rows[0], "Log files in IN\\*.*");
  EXPECT_EQ(rows[1], "  Move IN\\BIG.DAT to OUT\\BIG.DAT");
  const std::optional<Count> count = ProgressOf(rows[2]);
  ASSERT_TRUE(count) << Screen(rows);
  EXPECT_GT(count->bytes, 0);
  EXPECT_LT(count->bytes, static_cast<long long>(kBigSize));
  EXPECT_EQ(count->percent, count->bytes * 100 / kBigSize);

  rows = tmux.WaitForRows([](const std::vector<std::string>& rows) {
    return rows.size() > 5 && rows[5] == "RUN ENDED";
  });
  ASSERT_GE(rows.size(), 7u) << Screen(rows);
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 7),
            (std::vector<std::string>{
                "Log files in IN\\*.*", "  Move IN\\BIG.DAT to OUT\\BIG.DAT",
                " was dated 0/0/0",
                " Todays  was not available and couldn`t be Audited",
                " ExitCode=999", "RUN ENDED", ""}))
      << Screen(rows);
  EXPECT_TRUE(dir.Read("OUT/BIG.DAT") == big);
  const std::vector<std::string> log = SplitDosLines(dir.Read("Kestrove.Log"));
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       " Moved         IN\\BIG.DAT to OUT\\BIG.DAT"),
            1);
  for (const std::string& line : log) {
    EXPECT_EQ(line.find("Copied"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace kestrove
