// The built program on a real terminal, read back through tmux while it
// runs: its lines show as they are written, and a slow copy shows how far it
// got, on the terminal only, until it is done.
//
// The program runs on the real clock, as the screen shows no date, and so
// that no libfaketime memory is left behind when a failing test ends the
// tmux server with the program still in it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/scratch_directory.h"
#include "testing/tmux_server.h"

namespace kestrove {
namespace {

constexpr size_t kBlock = 64 << 10;

// Takes the bytes that the program copies into a FIFO, on a thread of its
// own, playing a slow device: until released it reads one block each 20
// milliseconds, so that the copy takes well over the second after which it
// shows its progress, whatever the load, and it leaves the last `held_back`
// bytes unread, so that the copy cannot end before the test has seen what
// it waits for. Once released it reads the rest at once.
class SlowDevice {
 public:
  SlowDevice(const std::filesystem::path& fifo, size_t size, size_t held_back)
      : size_(size), held_back_(held_back) {
    mkfifo(fifo.c_str(), 0644);
    // Opened for writing too, so that the open does not wait for the
    // program and no read sees an end of file before every byte is in.
    fd_ = open(fifo.c_str(), O_RDWR);
    reader_ = std::thread([this] { Read(); });
  }
  ~SlowDevice() {
    Stop();
    close(fd_);
  }

  void Release() { released_ = true; }
  // Waits, a minute at most, until every byte is in, and gives them.
  std::string Received() {
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done_ && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Stop();
    return received_;
  }

 private:
  void Stop() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
  }
  void Read() {
    std::vector<char> block(kBlock);
    while (!stop_ && received_.size() < size_) {
      const bool slow = !released_;
      if (slow && received_.size() + held_back_ >= size_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      pollfd ready = {fd_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      const ssize_t count =
          read(fd_, block.data(), std::min(kBlock, size_ - received_.size()));
      if (count > 0) received_.append(block.data(), static_cast<size_t>(count));
      if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    done_ = received_.size() == size_;
  }

  const size_t size_;
  const size_t held_back_;
  int fd_ = -1;
  std::string received_;
  std::atomic<bool> released_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread reader_;
};

// The bytes and the percent of a row " Copied N of 16777216 bytes, P%".
struct Count {
  long long bytes;
  long long percent;
};
std::optional<Count> ProgressOf(const std::string& row) {
  Count count;
  int end = -1;
  if (!row.starts_with(" Copied ") ||
      std::sscanf(row.c_str(), " Copied %lld of 16777216 bytes, %lld%%%n",
                  &count.bytes, &count.percent, &end) != 2 ||
      end != static_cast<int>(row.size())) {
    return std::nullopt;
  }
  return count;
}

bool AnyRowHas(const std::vector<std::string>& rows, const std::string& text) {
  return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
    return row.find(text) != std::string::npos;
  });
}

std::string Screen(const std::vector<std::string>& rows) {
  std::string screen;
  for (const std::string& row : rows) screen += row + "\n";
  return screen;
}

// BIG.DAT goes to a slow device and takes seconds; NEXT.DAT, copied after
// it, waits for the test, which so sees the screen after the big copy and
// before the run clears it for the audit.
TEST(Terminal, SlowCopyShowsHowFarItGotUntilItIsDone) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  constexpr size_t kBigSize = 16 << 20;
  constexpr size_t kNextSize = 1 << 20;
  ScratchDirectory dir;
  dir.Write("Kestrove.Cfg", "FILES IN\\\r\nTOSS OUT\\\r\n");
  const std::string big(kBigSize, 'B');
  const std::string next(kNextSize, 'N');
  dir.Write("IN/BIG.DAT", big);
  dir.Write("IN/NEXT.DAT", next);
  dir.MakeDirectory("OUT");
  SlowDevice big_device(dir.path() / "OUT/BIG.DAT", kBigSize, 1 << 20);
  SlowDevice next_device(dir.path() / "OUT/NEXT.DAT", kNextSize, kNextSize);
  TmuxServer tmux(dir.path() / "tmux.socket");
  // Standard output and error lead away from the pane: whatever shows there
  // went through the terminal itself.
  ASSERT_TRUE(tmux.Start("cd \"" + dir.path().string() + "\" && \"" +
                         KESTROVE_BINARY +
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
  EXPECT_EQ(count->percent, count->bytes * 100 / kBigSize);
  big_device.Release();

  rows = tmux.WaitForRows([](const std::vector<std::string>& rows) {
    return rows.size() > 1 && rows[1] == "  Move IN\\NEXT.DAT to OUT\\NEXT.DAT";
  });
  ASSERT_GT(rows.size(), 2u);
  EXPECT_EQ(rows[1], "  Move IN\\NEXT.DAT to OUT\\NEXT.DAT") << Screen(rows);
  EXPECT_EQ(rows[2], "") << "the count outlived its copy";
  next_device.Release();

  rows = tmux.WaitForRows([](const std::vector<std::string>& rows) {
    return AnyRowHas(rows, "RUN ENDED");
  });
  EXPECT_TRUE(AnyRowHas(rows, "RUN ENDED")) << Screen(rows);
  EXPECT_FALSE(AnyRowHas(rows, "Copied")) << Screen(rows);
  EXPECT_TRUE(big_device.Received() == big);
  EXPECT_TRUE(next_device.Received() == next);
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
