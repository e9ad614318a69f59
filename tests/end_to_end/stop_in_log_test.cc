// A run that stops on a failure says why in its log as well as on standard
// output, once the log is open and as long as the log takes what is
// written to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/program_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

constexpr char kRunTime[] = "2026-12-22 10:00:00";

// A directory that an unprivileged run can work in, with a configuration
// whose expected list is current.
void SetUpRun(const ScratchDirectory& dir) {
  dir.Write("Kestrove.Cfg",
            DosLines({"FILES IN\\", "TOSS OUT\\", "UPLIST EXPECTED.LST",
                      "CRITICAL *.ZIP"}));
  dir.MakeDirectory("IN");
  dir.MakeDirectory("OUT");
  dir.Write("EXPECTED.LST", DosLines({"FOO.ZIP"}));
  SetFileTime(dir.path() / "EXPECTED.LST", "2026-12-22 07:00:00");
  for (const char* path : {".", "IN", "OUT"}) {
    fs::permissions(dir.path() / path, fs::perms::all);
  }
}

// The log tells the system's own words beside the number, where the system
// gives any.
#ifdef KESTROVE_EMULATOR
constexpr char kDeniedWords[] = "";
#else
constexpr char kDeniedWords[] = " (Permission denied)";
#endif

TEST(StopInTheLog, FailureAfterTheLogOpenedIsLoggedToo) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs an unprivileged user";
  ScratchDirectory dir;
  SetUpRun(dir);
  fs::permissions(dir.path() / "EXPECTED.LST", fs::perms::none);
  RunOptions unprivileged;
  unprivileged.as_nobody = true;

  const ProgramRun run = RunProgram(dir.path(), kRunTime, unprivileged);

  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.output,
            "Runtime error 005 at open for reading EXPECTED.LST.\n");
  EXPECT_EQ(dir.Read("Kestrove.Log"),
            LogHeader() + DosLines({" Compare EXPECTED.LST with Files Received "
                                    "and Audit/Critical names",
                                    " Runtime error 005 at open for reading "
                                    "EXPECTED.LST." +
                                        std::string(kDeniedWords)}));
}

// The header crosses the file-size limit: the log ends in the part of a
// line that fitted, with nothing behind it, and standard output still
// tells the failure.
TEST(StopInTheLog, LogThatCannotBeWrittenGetsNoLineButOutputDoes) {
  ScratchDirectory dir;
  SetUpRun(dir);
  const std::string earlier = std::string(948, 'x') + "\r\n";
  dir.Write("Kestrove.Log", earlier);
  RunOptions limited;
  limited.file_size_limit = 1000;

  const ProgramRun run = RunProgram(dir.path(), kRunTime, limited);

  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.output, "Runtime error 101 at write Kestrove.Log.\n");
  EXPECT_EQ(dir.Read("Kestrove.Log"), earlier + LogHeader().substr(0, 50));
}

}  // namespace
}  // namespace kestrove
