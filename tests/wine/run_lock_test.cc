// One run at a time in a directory, between two processes under Wine: a
// run started while another holds the directory touches nothing and says
// so, with a status of its own. Wine cannot show two accounts, whose runs
// the lock's security lets find each other too.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/dos_lines.h"
#include "testing/held_up_run.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

constexpr char kNow[] = "2026-12-22 10:00:00";

TEST(WindowsRunLock, ARunWhileAnotherHoldsTheDirectoryTouchesNothing) {
  ScratchDirectory dir;
  dir.Write("Kestrove.Cfg", DosLines({"FILES IN\\", "TOSS INSTORE\\"}));
  dir.MakeDirectory("INSTORE");
  WriteDelivery(dir, "IN/FOO.ZIP", "foo", "2026-12-22 08:00:00");
  HeldUpRun holder(dir, {});

  const ProgramRun run = RunProgram(dir.path(), kNow);

  EXPECT_EQ(run.status, 250);
  EXPECT_EQ(run.output,
            "Another kestrove run holds this directory; this run did "
            "nothing.\n");
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(dir.Read("IN/FOO.ZIP"), "foo");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "INSTORE"));
  EXPECT_EQ(holder.Interrupt().status, 255);
  // The log holds the header of the held-up run alone.
  const std::string log = dir.Read("Kestrove.Log");
  EXPECT_EQ(log.find("Log for"), log.rfind("Log for")) << log;
}

}  // namespace
}  // namespace kestrove
