// Files that are not done yet, met by the built program: one that a writer
// process keeps appending to while the run copies it, and one that changed
// fewer than MINAGE seconds ago. Neither is delivered until it is done, and
// then it is, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

constexpr char kRunTime[] = "2026-12-22 10:00:00";

bool LogHolds(const ScratchDirectory& dir, const std::string& line) {
  const std::vector<std::string> lines =
      SplitDosLines(dir.Read("Kestrove.Log"));
  return std::ranges::find(lines, line) != lines.end();
}

// A process that keeps GROW.ZIP open and appends a line to it every few
// milliseconds until it is stopped. Only the shell holds it open, not the
// sleep it starts, so that the file is closed once the shell is gone.
class Writer {
 public:
  // Returns once the writer has appended its first line.
  explicit Writer(const fs::path& file) {
    const uintmax_t size = fs::file_size(file);
    pid_ = fork();
    if (pid_ == 0) {
      const std::string script = "exec 3>>'" + file.string() +
                                 "'; while :; do echo more >&3; "
                                 "sleep 0.005 3>&-; done";
      execlp("sh", "sh", "-c", script.c_str(), nullptr);
      _exit(127);
    }
    while (fs::file_size(file) == size) usleep(1000);
  }
  ~Writer() { Stop(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

TEST(SettlingTest, AFileStillBeingWrittenWaitsForTheRunAfterItsWriter) {
  ScratchDirectory dir;
  dir.Write("Kestrove.Cfg", DosLines({"FILES IN\\", "TOSS OUT\\"}));
  dir.Write("IN/GROW.ZIP", std::string(100000, 'g'));
  dir.MakeDirectory("OUT");
  Writer writer(dir.path() / "IN/GROW.ZIP");

  RunProgram(dir.path(), kRunTime);
  EXPECT_TRUE(
      LogHolds(dir, " Still being written, left in place IN\\GROW.ZIP"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "OUT"));
  EXPECT_TRUE(dir.Exists("IN/GROW.ZIP"));

  writer.Stop();
  const std::string done = dir.Read("IN/GROW.ZIP");
  RunProgram(dir.path(), kRunTime);
  EXPECT_TRUE(LogHolds(dir, " Moved         IN\\GROW.ZIP to OUT\\GROW.ZIP"));
  EXPECT_EQ(dir.Read("OUT/GROW.ZIP"), done);
  EXPECT_FALSE(dir.Exists("IN/GROW.ZIP"));
}

// A touch sets the modification time back, but not the change time, which
// is what the settle time goes by; a clock behind the file lets it pass.
TEST(SettlingTest, MinAgeHoldsBackAFileUntilItHasSettled) {
  struct Case {
    const char* what;
    int clock_from_now;
    bool moved;
  };
  const std::vector<Case> cases = {
      // A minute rather than none, so that the case never hangs on the
      // second in which the file changed.
      {"changed a minute ago", 60, false},
      {"changed half an hour ago", 1800, false},
      {"changed two hours ago", 7200, true},
      {"changed after the clock's time", -7200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rename path and the copy path.
    for (const std::string toss : {"INSTORE", "OUT"}) {
      SCOPED_TRACE(toss);
      ScratchDirectory dir;
      dir.Write("Kestrove.Cfg",
                DosLines({"FILES IN\\", "TOSS " + toss + "\\", "MINAGE 3600"}));
      dir.Write("IN/NEW.ZIP", "new");
      SetFileTime(dir.path() / "IN/NEW.ZIP", "2020-01-01 00:00:00");
      dir.MakeDirectory(toss);

      RunProgram(dir.path(), FromNow(c.clock_from_now));
      EXPECT_EQ(dir.Exists("IN/NEW.ZIP"), !c.moved);
      EXPECT_EQ(
          LogHolds(dir, " Younger than MINAGE, left in place IN\\NEW.ZIP"),
          !c.moved);
    }
  }
}

// Read as 0, "60S" would let every file through, the one being written
// too: the run stops before it moves anything, as for any value out of
// range.
TEST(SettlingTest, MinAgeThatIsNoWholeNumberOfSecondsStopsTheRun) {
  for (const std::string value : {"60S", "1H", "10.5", "2147483648"}) {
    SCOPED_TRACE(value);
    ScratchDirectory dir;
    dir.Write("Kestrove.Cfg",
              DosLines({"FILES IN\\", "TOSS OUT\\", "MINAGE " + value}));
    dir.Write("IN/NEW.ZIP", "new");
    dir.MakeDirectory("OUT");

    const ProgramRun run = RunProgram(dir.path(), FromNow(0));

    const std::string stop = "Runtime error 240 at MINAGE " + value +
                             ", not a whole number of seconds 0..2147483647.";
    EXPECT_EQ(run.status, 240);
    EXPECT_EQ(run.output, stop + "\n");
    EXPECT_EQ(dir.Read("IN/NEW.ZIP"), "new");
    EXPECT_FALSE(dir.Exists("OUT/NEW.ZIP"));
    EXPECT_EQ(SplitDosLines(dir.Read("Kestrove.Log")).back(), " " + stop);
  }
}

}  // namespace
}  // namespace kestrove