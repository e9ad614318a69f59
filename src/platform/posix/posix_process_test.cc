#include "platform/posix/posix_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/posix/posix_file_system.h"
#include "platform/posix/testing/child_run.h"
#include "support/temporary_copy.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

TEST(PosixProcessTest, BreakSignalsEndWith255AndNoReport) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    const ChildRun run = RunInChild([signal_number] {
      PosixProcess process;
      process.InstallBreakHandler();
      raise(signal_number);
      _exit(0);
    });
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error, "");
  }
}

// A break that comes while it is held back ends the process once the last
// of the nested holds ends, after what was done under them: a move and its
// mark are one step for a break.
TEST(PosixProcessTest, BreakHeldBackEndsTheProcessWhenTheLastHoldEnds) {
  ScratchDirectory scratch;
  const ChildRun run = RunInChild([] {
    PosixProcess process;
    process.InstallBreakHandler();
    PosixFileSystem files;
    files.BeginBreakHold();
    files.BeginBreakHold();
    raise(SIGTERM);
    files.EndBreakHold();
    std::filesystem::create_directory("UNDER-BOTH-HOLDS");
    files.EndBreakHold();
    std::filesystem::create_directory("AFTER-THE-HOLDS");
    _exit(0);
  });
  EXPECT_EQ(run.exit_status, 255);
  EXPECT_TRUE(scratch.Exists("UNDER-BOTH-HOLDS"));
  EXPECT_FALSE(scratch.Exists("AFTER-THE-HOLDS"));
}

// A break in the middle of a copy takes the copy with it; one after the
// copy got its name leaves it.
TEST(PosixProcessTest, BreakRemovesTheCopyBeingMade) {
  for (const bool committed : {false, true}) {
    SCOPED_TRACE(committed);
    ScratchDirectory scratch;
    scratch.Write("IN/FOO.ZIP", "foo");
    scratch.MakeDirectory("OUT");
    const ChildRun run = RunInChild([committed] {
      PosixProcess process;
      process.InstallBreakHandler();
      PosixFileSystem files;
      const RawFile source =
          files.Open("IN\\FOO.ZIP", {OpenPurpose::kUpdating}).value();
      const TemporaryCopy copy =
          StartCopy(files, "OUT\\FOO.ZIP", source).value();
      if (committed && !CommitCopy(files, copy).ok()) _exit(1);
      raise(SIGTERM);
      _exit(0);
    });
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(std::filesystem::is_empty(scratch.path() / "OUT"), !committed);
    EXPECT_EQ(scratch.Read("IN/FOO.ZIP"), "foo");
  }
}

// A new file armed at its creation goes with a break, or with the end of the
// file system that made it, until it is put in place; what took its place
// then stays, and so does a file made without arming.
TEST(PosixProcessTest, BreakRemovesANewFileUntilItIsInPlace) {
  enum class Then { kBreak, kReplaceThenBreak, kEndFileSystem, kUnarmed };
  for (const Then then : {Then::kBreak, Then::kReplaceThenBreak,
                          Then::kEndFileSystem, Then::kUnarmed}) {
    SCOPED_TRACE(static_cast<int>(then));
    ScratchDirectory scratch;
    scratch.Write("Kestrove.Hav", "old");
    const ChildRun run = RunInChild([then] {
      PosixProcess process;
      process.InstallBreakHandler();
      {
        PosixFileSystem files;
        NewFileOptions options;
        options.removed_on_break = then != Then::kUnarmed;
        const RawFile file =
            files.CreateNew("Kestrove.Hav.new", options).value();
        if (!files.WriteBlock(file, std::string("new")).ok() ||
            !files.CloseRaw(file).ok()) {
          _exit(1);
        }
        if (then == Then::kReplaceThenBreak &&
            !files.Replace("Kestrove.Hav.new", "Kestrove.Hav").ok()) {
          _exit(1);
        }
        if (then != Then::kEndFileSystem) raise(SIGTERM);
      }
      _exit(0);
    });
    EXPECT_EQ(run.exit_status, then == Then::kEndFileSystem ? 0 : 255);
    EXPECT_EQ(scratch.Read("Kestrove.Hav"),
              then == Then::kReplaceThenBreak ? "new" : "old");
    EXPECT_EQ(scratch.Exists("Kestrove.Hav.new"), then == Then::kUnarmed);
  }
}

// A closed pipe and the file-size limit come back to the run as failed or
// short writes; neither ends the process.
TEST(PosixProcessTest, ClosedPipeAndFileSizeLimitAreNoBreak) {
  for (int signal_number : {SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(signal_number);
    const ChildRun run = RunInChild([signal_number] {
      PosixProcess process;
      process.InstallBreakHandler();
      raise(signal_number);
      _exit(7);
    });
    EXPECT_EQ(run.exit_status, 7);
  }
}

// The child closes some of its standard streams and reports through its exit
// status which of the three are not as they should be afterwards (bit N for
// descriptor N): a closed one must be the null device, opened for reading
// (0) or writing (1, 2); an open one must be the file it was.
TEST(PosixProcessTest, ClosedStandardStreamsLeadToTheNullDevice) {
  const std::vector<std::set<int>> closings = {{0}, {1}, {2}, {0, 1, 2}};
  for (const std::set<int>& closed : closings) {
    SCOPED_TRACE(closed.size() == 3 ? 3 : *closed.begin());
    const ChildRun run = RunInChild([&closed] {
      struct stat null_device;
      struct stat before[3];
      stat("/dev/null", &null_device);
      for (int fd = 0; fd < 3; ++fd) fstat(fd, &before[fd]);
      for (int fd : closed) close(fd);
      PosixProcess process;
      process.FillClosedStandardStreams();
      int wrong = 0;
      for (int fd = 0; fd < 3; ++fd) {
        struct stat now;
        const int mode = fcntl(fd, F_GETFL) & O_ACCMODE;
        const struct stat& wanted =
            closed.contains(fd) ? null_device : before[fd];
        const bool right_mode =
            !closed.contains(fd) || mode == (fd == 0 ? O_RDONLY : O_WRONLY);
        if (fstat(fd, &now) != 0 || now.st_ino != wanted.st_ino ||
            now.st_dev != wanted.st_dev || !right_mode) {
          wrong |= 1 << fd;
        }
      }
      _exit(wrong);
    });
    EXPECT_EQ(run.exit_status, 0);
  }
}

TEST(PosixProcessTest, ReportLineGoesToStandardOutputAtOnce) {
  const ChildRun run = RunInChild([] {
    PosixProcess process;
    process.WriteReportLine(
        "Runtime error 002 at open for reading Kestrove.Cfg.");
    // Ends without the flushing of a normal exit.
    _exit(2);
  });
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.standard_output,
            "Runtime error 002 at open for reading Kestrove.Cfg.\n");
  EXPECT_EQ(run.standard_error, "");
}

}  // namespace
}  // namespace kestrove
