#include "platform/posix/posix_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>

#include "platform/posix/posix_file_system.h"
#include "platform/posix/testing/child_run.h"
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
      const RawFile source = files.OpenRawForUpdate("IN\\FOO.ZIP").value();
      const RawFile copy =
          files.CreateRawCopyOf("OUT\\FOO.ZIP", source).value();
      if (committed && !files.CommitCopy(copy).ok()) _exit(1);
      raise(SIGTERM);
      _exit(0);
    });
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(std::filesystem::is_empty(scratch.path() / "OUT"), !committed);
    EXPECT_EQ(scratch.Read("IN/FOO.ZIP"), "foo");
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
