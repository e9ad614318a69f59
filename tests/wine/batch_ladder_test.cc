// The exit status of kestrove.exe as a DOS batch file sees it: cmd.exe's
// IF ERRORLEVEL n is true for a status of n or above, and cmd.exe sees the
// whole 32-bit exit code of a process, so the program must give only the
// low eight bits of its status.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/held_up_run.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

constexpr char kNow[] = "2026-12-22 10:00:00";

// An old batch file's ladder, from the top down, each rung saying which
// branch it took. The program is %1, the rest of its words follow.
const std::vector<std::string> kLadder = {
    "@ECHO OFF",
    "%1 %2",
    "IF ERRORLEVEL 256 GOTO ABOVE",
    "IF ERRORLEVEL 255 GOTO L255",
    "IF ERRORLEVEL 231 GOTO L231",
    "IF ERRORLEVEL 230 GOTO L230",
    "IF ERRORLEVEL 5 GOTO L5",
    "IF ERRORLEVEL 3 GOTO L3",
    "IF ERRORLEVEL 1 GOTO L1",
    "ECHO branch 0",
    "GOTO END",
    ":ABOVE",
    "ECHO branch above 255",
    "GOTO END",
    ":L255",
    "ECHO branch 255",
    "GOTO END",
    ":L231",
    "ECHO branch 231",
    "GOTO END",
    ":L230",
    "ECHO branch 230",
    "GOTO END",
    ":L5",
    "ECHO branch 5",
    "GOTO END",
    ":L3",
    "ECHO branch 3",
    "GOTO END",
    ":L1",
    "ECHO branch 1",
    ":END",
};

void Configure(const ScratchDirectory& dir, const std::string& audit,
               const std::string& critical) {
  dir.Write("Kestrove.Cfg",
            DosLines({"FILES IN\\", "TOSS OUT\\", "UPLIST EXPECTED.LST",
                      "AUDIT " + audit, "CRITICAL " + critical}));
  dir.MakeDirectory("IN");
  dir.MakeDirectory("OUT");
}

void PublishList(const ScratchDirectory& dir,
                 const std::vector<std::string>& names, const char* time) {
  WriteDelivery(dir, "EXPECTED.LST", DosLines(names), time);
}

// Interrupts the run as Ctrl-C would, once it is under way.
ProgramRun RunInterrupted(const ScratchDirectory& dir,
                          const RunOptions& options) {
  HeldUpRun run(dir, options);
  return run.Interrupt();
}

struct Case {
  const char* what;
  std::function<void(const ScratchDirectory&)> set_up;
  const char* branch;
  bool interrupted = false;
};

TEST(BatchLadder, EachStatusTakesItsBranch) {
  const std::vector<Case> cases = {
      {"audited, nothing missing",
       [](const ScratchDirectory& dir) {
         Configure(dir, "*.ZIP", "*.ZIP");
         PublishList(dir, {"FOO.ZIP"}, "2026-12-22 07:00:00");
         WriteDelivery(dir, "IN/FOO.ZIP", "foo", "2026-12-22 08:00:00");
       },
       "branch 0"},
      {"one critical name missing",
       [](const ScratchDirectory& dir) {
         Configure(dir, "*.ZIP", "*.ZIP");
         PublishList(dir, {"FOO.ZIP"}, "2026-12-22 07:00:00");
       },
       "branch 1"},
      {"no configuration", [](const ScratchDirectory&) {}, "branch 3"},
      {"a run stopped by error 005",
       [](const ScratchDirectory& dir) {
         // The prefixes begin alike, so the file is renamed, and the old
         // delivery in TOSS stops the rename.
         dir.Write("Kestrove.Cfg",
                   DosLines({"FILES INBOX\\", "TOSS INSTORE\\",
                             "UPLIST EXPECTED.LST", "AUDIT *.ZIP"}));
         WriteDelivery(dir, "INBOX/FOO.ZIP", "new", "2026-12-22 08:00:00");
         WriteDelivery(dir, "INSTORE/FOO.ZIP", "old", "2026-12-20 08:00:00");
       },
       "branch 5"},
      {"the list not current (999)",
       [](const ScratchDirectory& dir) {
         Configure(dir, "*.ZIP", "*.ZIP");
         PublishList(dir, {"FOO.ZIP"}, "2026-12-19 07:00:00");
       },
       "branch 231"},
      {"300 critical names missing",
       [](const ScratchDirectory& dir) {
         Configure(dir, "*.ZIP", "*.ZIP");
         std::vector<std::string> names;
         for (int i = 1; i <= 300; ++i) {
           names.push_back("N" + std::to_string(i) + ".ZIP");
         }
         PublishList(dir, names, "2026-12-22 07:00:00");
       },
       "branch 230"},
      {"interrupted by Ctrl-C",
       [](const ScratchDirectory& dir) { Configure(dir, "*.ZIP", "*.ZIP"); },
       "branch 255", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    c.set_up(dir);
    dir.Write("LADDER.BAT", DosLines(kLadder));
    RunOptions options;
    options.wrap = {"cmd", "/c", "LADDER.BAT"};
    const ProgramRun run = c.interrupted
                               ? RunInterrupted(dir, options)
                               : RunProgram(dir.path(), kNow, options);
    // What the branch echoed is the last line; a failed run's report line
    // stands before it.
    const std::string expected = std::string(c.branch) + "\n";
    ASSERT_GE(run.output.size(), expected.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - expected.size()), expected)
        << run.output;
  }
}

}  // namespace
}  // namespace kestrove
