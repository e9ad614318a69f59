// A spool directory so deep that the paths below it pass MAX_PATH (260
// characters), as a long path to a share's folder makes them: the run and
// the check reach every file through paths beyond it, on both paths, and
// show them as an operator writes them. Wine takes such paths in any
// form; the program hands Windows each one in the \\?\ form that Windows
// itself needs. The current directory stays below MAX_PATH, as Windows
// (and Wine) start a program in no deeper one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

constexpr char kNow[] = "2026-12-22 10:00:00";

TEST(LongPaths, PathsBeyondMaxPathReachEveryFile) {
  for (const auto& [files_start, toss_start] :
       std::vector<std::pair<std::string, std::string>>{{"INBOX", "INSTORE"},
                                                        {"IN", "OUT"}}) {
    // Directory names as long as a configuration's value lets them be.
    const std::string files = files_start + std::string(30, 'X');
    const std::string toss = toss_start + std::string(30, 'X');
    SCOPED_TRACE(files + " to " + toss);
    ScratchDirectory scratch;
    std::filesystem::path spool = scratch.path();
    while (WindowsPathOf((spool / "S").string()).size() < 240) spool /= "S";
    std::filesystem::create_directories(spool / files);
    std::filesystem::create_directories(spool / toss);
    ASSERT_GT(WindowsPathOf((spool / toss / "FOO.ZIP").string()).size(), 260u);
    const std::string deep =
        std::filesystem::relative(spool, scratch.path()).string() + "/";
    scratch.Write(deep + "Kestrove.Cfg",
                  DosLines({"FILES " + files + "\\", "TOSS " + toss + "\\",
                            "UPLIST EXPECTED.LST", "AUDIT *.ZIP"}));
    WriteDelivery(scratch, deep + "EXPECTED.LST", DosLines({"FOO.ZIP"}),
                  "2026-12-22 07:00:00");
    WriteDelivery(scratch, deep + files + "/FOO.ZIP", "foo",
                  "2026-12-22 08:00:00");
    RunOptions check;
    check.arguments = {"--check"};

    const ProgramRun foretold = RunProgram(spool, kNow, check);
    const ProgramRun run = RunProgram(spool, kNow);

    EXPECT_NE(
        foretold.output.find("setting: FILES value=" + files + "\\ host=" +
                             WindowsPathOf((spool / files).string()) + "\n"),
        std::string::npos)
        << foretold.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(scratch.Read(deep + toss + "/FOO.ZIP"), "foo");
    EXPECT_FALSE(scratch.Exists(deep + files + "/FOO.ZIP"));
    EXPECT_EQ(SplitDosLines(scratch.Read(deep + "Kestrove.Hav")).size(), 1u);
  }
}

}  // namespace
}  // namespace kestrove
