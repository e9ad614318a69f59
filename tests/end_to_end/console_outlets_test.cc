// The console only informs: a console that cannot be written to changes
// nothing that a run does, and a run started without standard streams keeps
// console lines out of its own files.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

constexpr char kRunTime[] = "2026-12-22 10:00:00";
constexpr char kDeliveryTime[] = "2026-12-22 08:00:00";

// Enough new files for the console lines of the collection to outgrow what
// a console without a terminal holds back, so that writes fail both before
// and in the middle of the collection.
constexpr int kDeliveredFiles = 200;

// A run that moves every delivered file and ends with one critical name
// missing: status 1, both reports, a ledger and a log.
void PrepareRun(const ScratchDirectory& dir) {
  dir.Write("Kestrove.Cfg",
            "FILES IN\\\r\nTOSS INSTORE\\\r\nUPLIST EXPECTED.LST\r\n"
            "AUDIT *.ZIP\r\nCRITICAL PAY*.ZIP\r\n");
  dir.MakeDirectory("INSTORE");
  std::vector<std::string> expected = {"PAYROLL.ZIP"};
  for (int i = 0; i < kDeliveredFiles; ++i) {
    const std::string name = 'F' + std::to_string(i) + ".ZIP";
    dir.Write("IN/" + name, name);
    SetFileTime(dir.path() / "IN" / name, kDeliveryTime);
    expected.push_back(name);
  }
  dir.Write("EXPECTED.LST", DosLines(expected));
  SetFileTime(dir.path() / "EXPECTED.LST", kDeliveryTime);
}

TEST(ConsoleOutlets, ConsoleThatCannotBeWrittenChangesNothing) {
  ScratchDirectory reference_dir;
  PrepareRun(reference_dir);
  const ProgramRun reference = RunProgram(reference_dir.path(), kRunTime);
  ASSERT_EQ(reference.status, 1);
  ASSERT_GT(reference.console.size(), 4096u);
  const std::map<std::string, std::string> reference_files =
      Snapshot(reference_dir);

  for (ConsoleOutlet outlet :
       {ConsoleOutlet::kFullDevice, ConsoleOutlet::kClosedPipe}) {
    SCOPED_TRACE(static_cast<int>(outlet));
    ScratchDirectory dir;
    PrepareRun(dir);
    RunOptions options;
    options.console_outlet = outlet;

    const ProgramRun run = RunProgram(dir.path(), kRunTime, options);
    EXPECT_EQ(run.status, reference.status);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(Snapshot(dir), reference_files);
  }
}

// Without the program's own care, the first files it opens would take the
// free descriptors 0, 1 and 2, and the console lines, which go to standard
// error without a terminal, would land in whichever file holds 2.
TEST(ConsoleOutlets, RunStartedWithoutStandardStreamsWritesOnlyItsOwnLines) {
  ScratchDirectory dir;
  // No expected list, so that the outcome does not depend on the real date.
  dir.Write("Kestrove.Cfg", "FILES IN\\\r\nTOSS INSTORE\\\r\n");
  dir.Write("IN/FOO.ZIP", "payload");
  dir.MakeDirectory("INSTORE");
  RunOptions options;
  options.standard_streams_closed = true;

  const ProgramRun run = RunProgram(dir.path(), kRunTime, options);
  EXPECT_EQ(run.status, 231);
  std::vector<std::string> log = SplitDosLines(dir.Read("Kestrove.Log"));
  ASSERT_GE(log.size(), 2u);
  // The header holds the real date and time.
  EXPECT_TRUE(log[1].starts_with("          Log for ")) << log[1];
  log[1] = "<date line>";
  EXPECT_EQ(
      log,
      (std::vector<std::string>{
          " ", "<date line>", std::string(10, ' ') + std::string(68, '-'),
          " Moved         IN\\FOO.ZIP to INSTORE\\FOO.ZIP", "  was dated 0/0/0",
          " Todays  was not available and couldn`t be Audited ",
          " ExitCode=999"}));
  std::map<std::string, std::string> files = Snapshot(dir);
  EXPECT_EQ(files.erase("Kestrove.Log"), 1u);
  EXPECT_EQ(files.erase("Kestrove.Hav"), 1u);
  EXPECT_EQ(files, (std::map<std::string, std::string>{
                       {"Kestrove.Cfg", "FILES IN\\\r\nTOSS INSTORE\\\r\n"},
                       {"INSTORE/FOO.ZIP", "payload"}}));
}

}  // namespace
}  // namespace kestrove
