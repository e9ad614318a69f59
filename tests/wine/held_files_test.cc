// Files that another Windows program holds open, as an uploader still
// writing, an antivirus scanner or an indexer does, held in each sharing
// mode by file_holder.exe under Wine. An inbound file so held waits in
// place for a later run, which the check foretells, on both paths; a file
// of the program's own so held is waited for a little, and then stops the
// run with error 32, a sharing violation, losing nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"
#include "testing/windows_file_holder.h"

namespace kestrove {
namespace {

constexpr char kNow[] = "2026-12-22 10:00:00";
constexpr char kDelivered[] = "2026-12-22 08:00:00";

void Configure(const ScratchDirectory& dir, const std::string& files,
               const std::string& toss) {
  dir.Write("Kestrove.Cfg",
            DosLines({"FILES " + files + "\\", "TOSS " + toss + "\\",
                      "UPLIST EXPECTED.LST", "AUDIT *.ZIP"}));
  dir.MakeDirectory(toss);
  WriteDelivery(dir, "EXPECTED.LST", DosLines({"FOO.ZIP"}), kDelivered);
  WriteDelivery(dir, files + "/FOO.ZIP", "foo", kDelivered);
}

// Whether the LF lines of `text` hold `line`.
bool Holds(const std::string& text, const std::string& line) {
  return text.find(line + "\n") != std::string::npos;
}

bool LogHolds(const ScratchDirectory& dir, const std::string& line) {
  const std::vector<std::string> lines =
      SplitDosLines(dir.Read("Kestrove.Log"));
  return std::ranges::find(lines, line) != lines.end();
}

TEST(HeldFiles, AnInboundFileHeldElsewhereWaitsForALaterRun) {
  enum class Fate { kLeft, kMoved, kCopiedSourceStays };
  struct Case {
    const char* mode;
    const char* files;
    const char* toss;
    Fate fate;
  };
  const std::vector<Case> cases = {
      {"read-sharing-all", "INBOX", "INSTORE", Fate::kMoved},
      {"read-sharing-no-delete", "INBOX", "INSTORE", Fate::kLeft},
      {"write-sharing-all", "INBOX", "INSTORE", Fate::kLeft},
      {"write-sharing-read", "INBOX", "INSTORE", Fate::kLeft},
      {"exclusive", "INBOX", "INSTORE", Fate::kLeft},
      {"read-sharing-all", "IN", "OUT", Fate::kMoved},
      // A copy may read beside a reader; its source stays while the reader
      // keeps deletes out, and goes as a second delivery next run.
      {"read-sharing-no-delete", "IN", "OUT", Fate::kCopiedSourceStays},
      {"write-sharing-all", "IN", "OUT", Fate::kLeft},
      {"write-sharing-read", "IN", "OUT", Fate::kLeft},
      {"exclusive", "IN", "OUT", Fate::kLeft},
  };
  for (const Case& c : cases) {
    const std::string files = c.files;
    const std::string toss = c.toss;
    SCOPED_TRACE(std::string(c.mode) + " " + files + " to " + toss);
    ScratchDirectory dir;
    Configure(dir, files, toss);
    const std::string source = files + "\\FOO.ZIP";
    const std::string dest = toss + "\\FOO.ZIP";
    const std::string route = files == "IN" ? "copy" : "rename";
    const std::string moved = " Moved         " + source + " to " + dest;
    const std::string left = " Still being written, left in place " + source;
    WindowsFileHolder holder(c.mode, {dir.path() / files / "FOO.ZIP"});

    RunOptions check;
    check.arguments = {"--check"};
    const std::string foretold = RunProgram(dir.path(), kNow, check).output;
    const ProgramRun run = RunProgram(dir.path(), kNow);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    if (c.fate == Fate::kLeft) {
      EXPECT_TRUE(Holds(foretold, "file: leave still-being-written " + source +
                                      " to " + dest))
          << foretold;
      EXPECT_TRUE(LogHolds(dir, left));
      EXPECT_FALSE(LogHolds(dir, moved));
      EXPECT_FALSE(dir.Exists(toss + "/FOO.ZIP"));
    } else {
      EXPECT_TRUE(
          Holds(foretold, "file: move " + route + " " + source + " to " + dest))
          << foretold;
      EXPECT_TRUE(LogHolds(dir, moved));
      EXPECT_EQ(dir.Read(toss + "/FOO.ZIP"), "foo");
    }
    holder.LetGo();
    EXPECT_EQ(dir.Exists(files + "/FOO.ZIP"), c.fate != Fate::kMoved);

    // Once let go of, the file is moved, or its copy's source deleted.
    RunProgram(dir.path(), kNow);
    EXPECT_FALSE(dir.Exists(files + "/FOO.ZIP"));
    EXPECT_EQ(dir.Read(toss + "/FOO.ZIP"), "foo");
  }
}

TEST(HeldFiles, AFileOfTheProgramHeldElsewhereStopsTheRunWithError32) {
  struct Case {
    const char* file;
    const char* mode;
    const char* report;
  };
  const std::vector<Case> cases = {
      {"Kestrove.Log", "exclusive", "open for appending Kestrove.Log"},
      {"Kestrove.Hav", "exclusive", "open for reading Kestrove.Hav"},
      // Read beside the holder, but not put in the held one's place.
      {"Kestrove.Hav", "write-sharing-read",
       "replace Kestrove.Hav with Kestrove.Hav.new"},
      {"Kestrove.Hav.journal", "exclusive",
       "open for reading Kestrove.Hav.journal"},
      {"Kestrove.Mis", "exclusive", "delete Kestrove.Mis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.mode);
    ScratchDirectory dir;
    Configure(dir, "IN", "OUT");
    dir.Write("Kestrove.Log", " \r\n");
    if (!dir.Exists(c.file)) dir.Write(c.file, "");
    WindowsFileHolder holder(c.mode, {dir.path() / c.file});

    const ProgramRun run = RunProgram(dir.path(), kNow);

    EXPECT_EQ(run.status, 32);
    EXPECT_EQ(run.output,
              "Runtime error 032 at " + std::string(c.report) + ".\n");
    EXPECT_TRUE(dir.Exists("IN/FOO.ZIP") != dir.Exists("OUT/FOO.ZIP"));
    holder.LetGo();
    EXPECT_EQ(RunProgram(dir.path(), kNow).output, "");
    EXPECT_EQ(dir.Read("OUT/FOO.ZIP"), "foo");
  }
}

}  // namespace
}  // namespace kestrove
