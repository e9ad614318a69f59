// An uploader who may write beside a directory of the configuration makes a
// look-alike of it, a name that differs only by case: Done beside done. A
// run then stops before it touches any of its directories, delivers into
// neither, and --check tells the problem; it never picks one of the two.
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

constexpr char kNow[] = "2026-12-22 10:00:00";
constexpr char kDelivered[] = "2026-12-22 08:00:00";

// The operator's directories, spelled on disk in lower case, which the
// configuration, upper-cased, finds ignoring case; DROP and DONE begin
// alike, so files are renamed from one to the other. Anyone may write in
// the run's directory, in drop and in lists, as on a shared upload host.
void SetUpOperatorsTree(const ScratchDirectory& dir) {
  dir.Write("Kestrove.Cfg", DosLines({"FILES DROP\\", "TOSS DONE\\",
                                      "UPLIST LISTS\\EXPECTED.LST",
                                      "PATHLST ARCHIVE\\", "CRITICAL *.ZIP"}));
  WriteDelivery(dir, "drop/foo.zip", "foo", kDelivered);
  dir.MakeDirectory("done");
  dir.MakeDirectory("archive");
  WriteDelivery(dir, "lists/expected.lst", DosLines({"FOO.ZIP"}), kDelivered);
  for (const char* shared : {".", "drop", "lists"}) {
    fs::permissions(dir.path() / shared, fs::perms::all);
  }
}

// Runs `script` in the run's directory as the unprivileged user.
void AsUploader(const ScratchDirectory& dir, const std::string& script) {
  RunOptions uploader;
  uploader.as_nobody = true;
  uploader.wrap = {"sh", "-c", script, "sh"};
  ASSERT_EQ(RunProgram(dir.path(), kNow, uploader).status, 0) << script;
}

TEST(LookAlikes, AnUploadersLookAlikeStopsTheRunBeforeItDeliversAnything) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs an unprivileged user";
  struct Case {
    std::string uploader;  // what the uploader does
    std::string place;     // where the run stops, or "" for a whole run
  };
  const std::vector<Case> cases = {
      {"mkdir Done", "find TOSS DONE\\: two spellings on disk"},
      // Spelled as the configuration spells it.
      {"mkdir DONE", "find TOSS DONE\\: two spellings on disk"},
      {"mkdir Drop", "find FILES DROP\\: two spellings on disk"},
      {"mkdir Lists", "find UPLIST LISTS\\EXPECTED.LST: two spellings on disk"},
      {"echo FOO.ZIP > lists/Expected.lst",
       "find UPLIST LISTS\\EXPECTED.LST: two spellings on disk"},
      {"mkdir Archive", "find PATHLST ARCHIVE\\: two spellings on disk"},
      // No look-alike: the run moves the file as always.
      {"mkdir Done.old lists/Expected", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uploader);
    const ScratchDirectory dir;
    SetUpOperatorsTree(dir);
    AsUploader(dir, c.uploader);
    RunOptions checking;
    checking.arguments = {"--check"};

    const ProgramRun check = RunProgram(dir.path(), kNow, checking);
    const ProgramRun run = RunProgram(dir.path(), kNow);

    if (c.place.empty()) {
      EXPECT_EQ(check.status, 0) << check.output;
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(dir.Read("done/foo.zip"), "foo");
      continue;
    }
    const std::string report = "Runtime error 005 at " + c.place + ".";
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(
        check.output.find("\nproblem: " + report + " A run stops here.\n"),
        std::string::npos)
        << check.output;
    EXPECT_TRUE(check.output.ends_with("\nstatus: 5 stops " + report + "\n"))
        << check.output;

    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.output, report + "\n");
    EXPECT_EQ(dir.Read("Kestrove.Log"), LogHeader() + DosLines({" " + report}));
    EXPECT_EQ(dir.Read("drop/foo.zip"), "foo");
    EXPECT_FALSE(dir.Exists("Kestrove.Hav"));
    for (const char* toss : {"DONE", "Done", "done"}) {
      EXPECT_TRUE(!dir.Exists(toss) || fs::is_empty(dir.path() / toss)) << toss;
    }
  }
}

// Of two spellings of an inbound name, neither the one the listing shows,
// the run reaches neither: the look-up of the name refuses to choose.
TEST(LookAlikes, AnInboundNameWithTwoSpellingsStopsTheRenameAsCheckSays) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs an unprivileged user";
  const ScratchDirectory dir;
  SetUpOperatorsTree(dir);
  AsUploader(dir, "echo planted > drop/Foo.zip");
  RunOptions checking;
  checking.arguments = {"--check"};

  const ProgramRun check = RunProgram(dir.path(), kNow, checking);
  const ProgramRun run = RunProgram(dir.path(), kNow);

  const std::string report =
      "Runtime error 005 at rename DROP\\FOO.ZIP to DONE\\FOO.ZIP.";
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.output.find("\nfile: leave other-spelling DROP\\foo.zip\n"
                              "file: stop two-spellings DROP\\FOO.ZIP\n"),
            std::string::npos)
      << check.output;
  EXPECT_TRUE(check.output.ends_with(
      "\nstatus: 5 stops DROP\\FOO.ZIP: " + report + "\n"))
      << check.output;
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.output, report + "\n");
  EXPECT_EQ(dir.Read("drop/foo.zip"), "foo");
  EXPECT_EQ(dir.Read("drop/Foo.zip"), "planted\n");
  EXPECT_TRUE(fs::is_empty(dir.path() / "done"));
}

}  // namespace
}  // namespace kestrove
