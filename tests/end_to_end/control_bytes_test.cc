// Names and values that carry control bytes reach the program's own files
// with each such byte shown as '?', as on the console: no line of the log
// or of a report is broken, and no terminal that shows one is driven.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/program_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

constexpr char kRunTime[] = "2026-12-22 10:00:00";

void Configure(const ScratchDirectory& dir, const std::string& up_list) {
  dir.Write("Kestrove.Cfg",
            DosLines({"FILES IN\\", "TOSS OUT\\", "UPLIST " + up_list,
                      "AUDIT *.TXT", "CRITICAL *.ZIP"}));
  dir.MakeDirectory("IN");
  dir.MakeDirectory("OUT");
}

// BEL would ring and ESC [2J clear the screen of whoever reads the log or a
// report with cat or tail; a tab would shift the columns of the log.
TEST(ControlBytes, ListedNamesAreShownWithQuestionMarks) {
  ScratchDirectory dir;
  Configure(dir, "EXPECTED.LST");
  dir.Write("EXPECTED.LST", DosLines({"bel\x07.zip", "ESC\x1B[2J.ZIP",
                                      "DEL\x7F.TXT", "TAB\tX.ZIP"}));
  SetFileTime(dir.path() / "EXPECTED.LST", "2026-12-22 07:00:00");

  const ProgramRun run = RunProgram(dir.path(), kRunTime);

  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(dir.Read("Kestrove.Log"),
            LogHeader() + DosLines({" Compare EXPECTED.LST with Files Received "
                                    "and Audit/Critical names",
                                    " Critical Missing File      BEL?.ZIP",
                                    " Critical Missing File      ESC?[2J.ZIP",
                                    " Audit Item Missing         DEL?.TXT",
                                    " Critical Missing File      TAB?X.ZIP",
                                    " 4 File(s) Missing",
                                    " 3 Critical File(s), ExitCode=3"}));
  EXPECT_EQ(dir.Read("Kestrove.Mis"),
            DosLines({"BEL?.ZIP", "ESC?[2J.ZIP", "DEL?.TXT", "TAB?X.ZIP"}));
  EXPECT_EQ(dir.Read("Kestrove.Cri"),
            DosLines({"BEL?.ZIP", "ESC?[2J.ZIP", "TAB?X.ZIP"}));
}

// The check shows what it read as the run would write it.
TEST(ControlBytes, TheCheckShowsThemWithQuestionMarksToo) {
  ScratchDirectory dir;
  Configure(dir, "EXPECTED.LST");
  dir.Write("EXPECTED.LST", DosLines({"ESC\x1B[2J.ZIP", "BEL\x07.TXT"}));
  SetFileTime(dir.path() / "EXPECTED.LST", "2026-12-22 07:00:00");
  RunOptions options;
  options.arguments = {"--check"};

  const ProgramRun run = RunProgram(dir.path(), kRunTime, options);

  EXPECT_NE(run.output.find("\nname: critical ESC?[2J.ZIP\n"
                            "name: missing BEL?.TXT\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find_first_of("\x07\x1B"), std::string::npos);
}

// DEL does not part the words of a configuration line, so a value can
// carry it into the log.
TEST(ControlBytes, ConfiguredValuesAreShownWithQuestionMarks) {
  ScratchDirectory dir;
  Configure(dir, "LIST\x7F.LST");

  const ProgramRun run = RunProgram(dir.path(), kRunTime);

  EXPECT_EQ(run.status, 231);
  const std::string not_audited =
      " Todays LIST?.LST was not available and couldn`t be Audited ";
  EXPECT_EQ(dir.Read("Kestrove.Log"),
            LogHeader() + DosLines({" LIST?.LST was dated 0/0/0", not_audited,
                                    " ExitCode=999"}));
  EXPECT_EQ(run.console,
            "IN\\\nRead .Hav\nLog files in IN\\*.*\n"
            "LIST?.LST was dated 0/0/0\n" +
                not_audited + "\n ExitCode=999\n");
}

}  // namespace
}  // namespace kestrove
