// A configuration or expected list saved by an editor that puts a UTF-8
// byte-order mark first (Notepad did by default). Left in front of the
// first word, the mark made the first keyword unknown and the first name
// unmatched: a lost FILES line collected the current directory, and a
// missing critical file was reported as nothing at all.
#include <gtest/gtest.h>

#include <string>

#include "testing/dos_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

constexpr char kRunTime[] = "2026-12-22 10:00:00";
constexpr char kMark[] = "\xEF\xBB\xBF";

void Prepare(const ScratchDirectory& dir) {
  dir.Write("Kestrove.Cfg",
            kMark + DosLines({"FILES IN\\", "TOSS OUT\\", "UPLIST EXPECTED.LST",
                              "CRITICAL PAYROLL.ZIP"}));
  dir.Write("EXPECTED.LST", kMark + DosLines({"PAYROLL.ZIP", "FOO.ZIP"}));
  SetFileTime(dir.path() / "EXPECTED.LST", "2026-12-22 07:00:00");
  dir.Write("IN/FOO.ZIP", "foo");
  dir.Write("NOTES.TXT", "the operator's own");
  dir.MakeDirectory("OUT");
}

TEST(ByteOrderMark, ARunReadsTheFilesAsTheyWereWritten) {
  ScratchDirectory dir;
  Prepare(dir);

  const ProgramRun run = RunProgram(dir.path(), kRunTime);

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(dir.Read("OUT/FOO.ZIP"), "foo");
  EXPECT_EQ(dir.Read("NOTES.TXT"), "the operator's own");
  EXPECT_FALSE(dir.Exists("OUT/NOTES.TXT"));
  EXPECT_EQ(dir.Read("Kestrove.Cri"), DosLines({"PAYROLL.ZIP"}));
}

TEST(ByteOrderMark, TheCheckTellsOfBoth) {
  ScratchDirectory dir;
  Prepare(dir);
  RunOptions options;
  options.arguments = {"--check"};

  const ProgramRun run = RunProgram(dir.path(), kRunTime, options);

  EXPECT_EQ(run.status, 1);
  for (const std::string file : {"Kestrove.Cfg", "UPLIST EXPECTED.LST"}) {
    EXPECT_NE(run.output.find("\nproblem: " + file +
                              ": begins with a UTF-8 byte-order mark (EF BB "
                              "BF), which a run passes over\n"),
              std::string::npos)
        << run.output;
  }
  EXPECT_NE(run.output.find("\nname: critical PAYROLL.ZIP\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(dir.Read("NOTES.TXT"), "the operator's own");
}

}  // namespace
}  // namespace kestrove
