// KESTRUN.BAT, the batch file of the Windows download, tells what each
// outcome of a run means, writes it to the event log and ends with a
// status of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/held_up_run.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

// The batch file as the ZIP holds it, in CR LF, beside a copy of the
// program, where it looks for it.
void InstallBatchFile(const ScratchDirectory& dir) {
  std::ifstream in(KESTROVE_SOURCE_DIR "/examples/windows/KESTRUN.BAT",
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string lines;
  for (const char c : text.str()) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  dir.Write("KESTRUN.BAT", lines);
  std::filesystem::copy_file(KESTROVE_BINARY, dir.path() / "kestrove.exe");
}

// A run of the batch file with command_recorder.exe of the Windows build
// as eventcreate.exe on its path, which Wine lacks: the run, and the lines
// eventcreate was run with, "@" for the run's directory.
struct RecordedRun {
  ProgramRun run;
  std::string events;
};

RecordedRun RunRecordingEvents(const ScratchDirectory& dir) {
  std::filesystem::create_directory(dir.path() / "BIN");
  std::filesystem::copy_file(KESTROVE_COMMAND_RECORDER,
                             dir.path() / "BIN/eventcreate.exe");
  const std::string here = WindowsPathOf(dir.path().string());
  RunOptions options;
  options.wrap = {"cmd", "/c", "KESTRUN.BAT", "."};
  options.environment = {"WINEPATH=" + here + "\\BIN",
                         "KESTROVE_RECORDED_COMMANDS=" + here + "\\EVENTS"};
  RecordedRun recorded{RunProgram(dir.path(), "2026-12-22 10:00:00", options),
                       dir.Exists("EVENTS") ? dir.Read("EVENTS") : ""};
  std::string& events = recorded.events;
  for (size_t at; (at = events.find(here)) != std::string::npos;) {
    events.replace(at, here.size(), "@");
  }
  // cmd.exe hands on the blanks before a redirection.
  for (size_t at; (at = events.find(" \n")) != std::string::npos;) {
    events.erase(at, 1);
  }
  return recorded;
}

TEST(ExampleBatchFile, SaysWhatTheStatusMeans) {
  struct Case {
    const char* what;
    std::function<void(const ScratchDirectory&)> set_up;
    int status;
    std::string says;
  };
  const auto configure = [](const ScratchDirectory& dir) {
    dir.Write("Kestrove.Cfg",
              DosLines({"FILES IN\\", "TOSS OUT\\", "UPLIST EXPECTED.LST",
                        "AUDIT *.ZIP", "CRITICAL *.ZIP"}));
    dir.MakeDirectory("IN");
    dir.MakeDirectory("OUT");
  };
  const std::vector<Case> cases = {
      {"audited",
       [&](const ScratchDirectory& dir) {
         configure(dir);
         WriteDelivery(dir, "EXPECTED.LST", DosLines({"FOO.ZIP"}),
                       "2026-12-22 07:00:00");
         WriteDelivery(dir, "IN/FOO.ZIP", "foo", "2026-12-22 08:00:00");
       },
       0, "kestrove: the list was audited, no critical file is missing\n"},
      {"critical names missing",
       [&](const ScratchDirectory& dir) {
         configure(dir);
         WriteDelivery(dir, "EXPECTED.LST", DosLines({"FOO.ZIP", "BAR.ZIP"}),
                       "2026-12-22 07:00:00");
       },
       1, "kestrove: 2 critical files missing:\nFOO.ZIP\nBAR.ZIP\n"},
      {"one critical name missing",
       [&](const ScratchDirectory& dir) {
         configure(dir);
         WriteDelivery(dir, "EXPECTED.LST", DosLines({"BAR.ZIP"}),
                       "2026-12-22 07:00:00");
       },
       1, "kestrove: 1 critical file missing:\nBAR.ZIP\n"},
      {"not current",
       [&](const ScratchDirectory& dir) {
         configure(dir);
         WriteDelivery(dir, "EXPECTED.LST", DosLines({"FOO.ZIP"}),
                       "2026-12-19 07:00:00");
       },
       2, "kestrove: today's list was not current\n"},
      {"no configuration", [](const ScratchDirectory&) {}, 3,
       "kestrove: no Kestrove.Cfg in "},
      {"a failed run",
       [&](const ScratchDirectory& dir) {
         dir.Write("Kestrove.Cfg",
                   DosLines({"FILES INBOX\\", "TOSS INSTORE\\",
                             "UPLIST EXPECTED.LST", "AUDIT *.ZIP"}));
         WriteDelivery(dir, "INBOX/FOO.ZIP", "new", "2026-12-22 08:00:00");
         WriteDelivery(dir, "INSTORE/FOO.ZIP", "old", "2026-12-20 08:00:00");
       },
       4,
       "kestrove: the run failed: Runtime error 005 at rename "
       "INBOX\\FOO.ZIP to INSTORE\\FOO.ZIP.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    c.set_up(dir);
    InstallBatchFile(dir);
    RunOptions options;
    // The program's own path, which the runs hand on, comes after the
    // directory and is not looked at.
    options.wrap = {"cmd", "/c", "KESTRUN.BAT", "."};
    const ProgramRun run =
        RunProgram(dir.path(), "2026-12-22 10:00:00", options);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output.substr(0, c.says.size()), c.says)
        << run.output << run.console;
  }
}

// A run that finds another holding its directory has a status of its own
// (nothing was done, and nothing failed), and is told as a warning.
TEST(ExampleBatchFile, ADirectoryHeldByAnotherRunHasAStatusOfItsOwn) {
  ScratchDirectory dir;
  dir.Write("Kestrove.Cfg", DosLines({"FILES IN\\", "TOSS OUT\\"}));
  InstallBatchFile(dir);
  HeldUpRun holder(dir, {});

  const RecordedRun recorded = RunRecordingEvents(dir);

  EXPECT_EQ(recorded.run.status, 7);
  EXPECT_EQ(recorded.run.output, "kestrove: another kestrove run still held " +
                                     WindowsPathOf(dir.path().string()) +
                                     ": this run did nothing\n");
  EXPECT_EQ(recorded.events,
            "eventcreate /T WARNING /ID 7 /L APPLICATION /SO kestrove /D "
            "\"kestrove: another kestrove run still held @: this run did "
            "nothing\"\n");
  EXPECT_EQ(holder.Interrupt().status, 255);
}

// Every outcome but an audit goes to the Application event log, under the
// batch file's own status; SaysWhatTheStatusMeans shows that without
// eventcreate the outcomes are told all the same.
TEST(ExampleBatchFile, WritesEveryOutcomeButAnAuditToTheEventLog) {
  struct Case {
    const char* what;
    std::function<void(const ScratchDirectory&)> set_up;
    std::string events;
  };
  const auto configure = [](const ScratchDirectory& dir) {
    dir.Write("Kestrove.Cfg", DosLines({"FILES INBOX\\", "TOSS INSTORE\\",
                                        "UPLIST EXPECTED.LST", "AUDIT *.ZIP",
                                        "CRITICAL *.ZIP"}));
    dir.MakeDirectory("INSTORE");
  };
  const std::vector<Case> cases = {
      {"audited",
       [&](const ScratchDirectory& dir) {
         configure(dir);
         WriteDelivery(dir, "EXPECTED.LST", DosLines({"FOO.ZIP"}),
                       "2026-12-22 07:00:00");
         WriteDelivery(dir, "INBOX/FOO.ZIP", "foo", "2026-12-22 08:00:00");
       },
       ""},
      {"critical names missing",
       [&](const ScratchDirectory& dir) {
         configure(dir);
         WriteDelivery(dir, "EXPECTED.LST", DosLines({"FOO.ZIP", "BAR.ZIP"}),
                       "2026-12-22 07:00:00");
       },
       "eventcreate /T ERROR /ID 1 /L APPLICATION /SO kestrove /D "
       "\"kestrove: 2 critical files missing in @: FOO.ZIP BAR.ZIP\"\n"},
      {"no configuration", [](const ScratchDirectory&) {},
       "eventcreate /T ERROR /ID 3 /L APPLICATION /SO kestrove /D "
       "\"kestrove: no Kestrove.Cfg in @\"\n"},
      {"a failed run",
       [&](const ScratchDirectory& dir) {
         configure(dir);
         WriteDelivery(dir, "INBOX/FOO.ZIP", "new", "2026-12-22 08:00:00");
         WriteDelivery(dir, "INSTORE/FOO.ZIP", "old", "2026-12-20 08:00:00");
       },
       "eventcreate /T ERROR /ID 4 /L APPLICATION /SO kestrove /D "
       "\"kestrove: the run failed in @: Runtime error 005 at rename "
       "INBOX\\FOO.ZIP to INSTORE\\FOO.ZIP.\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    c.set_up(dir);
    InstallBatchFile(dir);
    EXPECT_EQ(RunRecordingEvents(dir).events, c.events);
  }
}

// Runs started in the same second, as the Task Scheduler starts its tasks,
// each tell their own outcome: %RANDOM% gives every one of them the same
// numbers.
TEST(ExampleBatchFile, RunsSideBySideEachTellTheirOwnOutcome) {
  // An array, which ends its scratch directories last made first made, as
  // each one goes back to the working directory of its making.
  ScratchDirectory dirs[6];
  std::vector<StartedProgram> started;
  for (std::size_t i = 0; i < std::size(dirs); ++i) {
    if (i % 2 == 0) {
      dirs[i].Write("Kestrove.Cfg",
                    DosLines({"FILES IN\\", "TOSS OUT\\", "UPLIST EXPECTED.LST",
                              "AUDIT *.ZIP"}));
      dirs[i].MakeDirectory("IN");
      dirs[i].MakeDirectory("OUT");
      WriteDelivery(dirs[i], "EXPECTED.LST", DosLines({"FOO.ZIP"}),
                    "2026-12-22 07:00:00");
    }
    InstallBatchFile(dirs[i]);
    RunOptions options;
    options.wrap = {"cmd", "/c", "KESTRUN.BAT", "."};
    started.push_back(
        StartProgram(dirs[i].path(), "2026-12-22 10:00:00", options));
  }
  for (std::size_t i = 0; i < std::size(dirs); ++i) {
    const ProgramRun run = started[i].Wait();
    // Every other one has no configuration.
    EXPECT_EQ(run.status, i % 2 == 0 ? 0 : 3) << run.output;
  }
}

}  // namespace
}  // namespace kestrove
