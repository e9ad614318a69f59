/*
 * Checks how configuration text, given as single lines or as a whole file, ends up in a run's
 * settings, on its screen and in its drive map. Some tests hand lines straight to ApplyConfigLine;
 * others write the file into the scratch directory, open it and let LoadConfig or ReadConfigLines
 * read it. Settings pile up within a run, so the loops over cases either build a new RunContext or
 * reset the shared one before each case.
 */
#include "run/config_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/fake_clock.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/system_file_system.h"
#include "run/program_files.h"
#include "support/dos_text_file.h"
#include "support/run_failure.h"
#include "testing/dos_lines.h"
#include "testing/run_in_scratch.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

// Copied into a vector, the entries compare with an expected list in one step, number and order
// included.
std::vector<std::string> Entries(const FixedTable<std::string>& table) {
  return {table.begin(), table.end()};
}

// What an observer is told of a line: "3 applied FILES IN\\", "4 stops
// MINAGE 1H: Runtime error 240 at ...".
std::string Told(const ConfigLineRead& read) {
  std::string told = std::to_string(read.number);
  switch (read.verdict) {
    case ConfigVerdict::kApplied:
      told += " applied ";
      break;
    case ConfigVerdict::kIgnored:
      told += " ignored ";
      break;
    case ConfigVerdict::kStops:
      told += " stops ";
      break;
  }
  told += read.text;
  if (read.stop) told += ": " + read.stop->ReportLine();
  return told;
}

class ConfigFileTest : public RunInScratchTest {
 protected:
  // Opens the file itself instead of through OpenConfig, so no skipping of a byte-order mark is
  // asked for here. LoadConfig takes the TextFile by value and closes it. The lines are applied on
  // top of whatever run_.settings already holds, so a caller that wants a clean start must reset
  // it first.
  void LoadConfigFile(const std::string& bytes) {
    scratch_.Write(kConfigFile, bytes);
    LoadConfig(
        run_.services,
        OrFail(OpenTextForReading(files_, kConfigFile, Links::kFollowed)),
        run_.settings);
  }
};

TEST_F(ConfigFileTest, EveryFilesValueIsShownAsStored) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::vector<std::string> screen;
  };
  // The screen gets the parsed value, not the typed one: "c:\in\" appears in upper case, and 45
  // letters appear as the 40 that are stored. TOSS, UPLIST and NEWDAY lines are stored without
  // showing anything.
  const std::vector<Case> cases = {
      {"lower case", {"files c:\\in\\"}, {"C:\\IN\\"}},
      {"no FILES value",
       {"\tTOSS\tD:\\OUT\\", "FILES=C:\\IN\\", "FILES", "INBOX C:\\IN\\",
        "; FILES C:\\IN\\"},
       {}},
      {"every FILES shown",
       {"FILES A:\\", "TOSS B:\\", "UPLIST A.LST", "NEWDAY 6:30", "FILES C:\\",
        "TOSS D:\\", "UPLIST B.LST", "NEWDAY 7:00"},
       {"A:\\", "C:\\"}},
      {"directories cut to 40",
       {"FILES " + std::string(45, 'F'), "TOSS " + std::string(41, 'T')},
       {std::string(40, 'F')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingConsole console;
    RunContext run(files_, console, log_, timer_, RunClock{});
    for (const std::string& line : c.lines)
      ApplyConfigLine(run.services, run.settings, line);
    EXPECT_EQ(console.Lines(), c.screen);
  }
}

TEST_F(ConfigFileTest, FileIsReadByDosTextRules) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string files_dir;
    std::string toss_dir;
  };
  // In the column 80 case, 75 blanks put FILES in columns 76 to 80, so the cut leaves a keyword
  // without a value and the line is ignored. TOSS on the next line must still be read, which shows
  // that the rest of the long line was skipped and not taken for a line of its own. In the Ctrl-Z
  // case the hex escape ends before the T, which is no hexadecimal digit.
  const std::vector<Case> cases = {
      {"empty file", "", "", ""},
      {"last line without CR LF", "FILES A:\\\r\nTOSS B:\\", "A:\\", "B:\\"},
      {"value after column 80",
       std::string(75, ' ') + "FILES C:\\IN\\\r\nTOSS B:\\\r\n", "", "B:\\"},
      {"LF alone ends a line", "FILES A:\\\nTOSS B:\\\n", "A:\\", "B:\\"},
      {"nothing after Ctrl-Z", "FILES A:\\\r\n\x1aTOSS B:\\\r\n", "A:\\", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share run_, so without this reset the "B:\" of one case would still be there in a
    // later one that expects an empty directory.
    run_.settings = AuditSettings{};
    LoadConfigFile(c.bytes);
    EXPECT_EQ(run_.settings.files_dir, c.files_dir);
    EXPECT_EQ(run_.settings.toss_dir, c.toss_dir);
  }
}

// A configuration saved on Linux (LF), on DOS (CR LF), on an old Mac (CR) or
// edited on both reads the same; the long line is cut at 80 whatever ends
// it, and the rest of it skipped up to its end only.
TEST_F(ConfigFileTest, EveryLineEndEndsALine) {
  // After 70 blanks, UPLIST fills columns 71 to 76 and its value starts in column 78, so the cut
  // at 80 keeps just "X.L".
  const std::vector<std::string> lines = {"files in\\",
                                          std::string(70, ' ') + "UPLIST X.LST",
                                          "TOSS OUT\\", "AUDIT *.ZIP"};
  for (const LineEnds& ends : EveryLineEnd()) {
    SCOPED_TRACE(ends.what);
    scratch_.Write(kConfigFile, LinesEndingIn(lines, ends.ends));
    // AUDIT appends to its table, so a run kept from one line end to the next would gather a
    // second "*.ZIP".
    RunContext run(files_, console_, log_, timer_, RunClock{});
    LoadConfig(
        run.services,
        OrFail(OpenTextForReading(files_, kConfigFile, Links::kFollowed)),
        run.settings);
    EXPECT_EQ(run.settings.files_dir, "IN\\");
    EXPECT_EQ(run.settings.up_list, "X.L");
    EXPECT_EQ(run.settings.toss_dir, "OUT\\");
    EXPECT_EQ(Entries(run.settings.audit_list),
              std::vector<std::string>{"*.ZIP"});
  }
}

// An observer is told of every line with its judgement. One that reads
// past stops has the lines behind a stop applied, which a run never reaches.
TEST_F(ConfigFileTest, ReaderTellsTheObserverHowItJudgedEachLine) {
  // This line has 12 + 70 + 4 = 86 characters. An observer with the default length sees 80 of
  // them, one that asks for 4096 sees MORE as well, and the same X.LST is stored either way.
  const std::string long_line = "UPLIST X.LST" + std::string(70, ' ') + "MORE";
  scratch_.Write(kConfigFile, DosLines({"FILES IN\\", "; a comment", long_line,
                                        "MINAGE 1H", "TOSS OUT\\"}));
  const std::string stop =
      "4 stops MINAGE 1H: Runtime error 240 at MINAGE 1H, not a whole number "
      "of seconds 0..2147483647.";
  struct Case {
    std::string name;
    size_t line_length;
    bool reads_past_stops;
    std::vector<std::string> seen;  // number, verdict and the line as read
    std::string toss_dir;
  };
  const std::vector<Case> cases = {
      {"as a run",
       kConfigLineLength,
       false,
       {"1 applied FILES IN\\", "2 ignored ; a comment",
        "3 applied " + long_line.substr(0, 80), stop},
       ""},
      {"whole lines past stops",
       4096,
       true,
       {"1 applied FILES IN\\", "2 ignored ; a comment",
        "3 applied " + long_line, stop, "5 applied TOSS OUT\\"},
       "OUT\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunContext run(files_, console_, log_, timer_, RunClock{});
    std::vector<std::string> seen;
    // The views and pointers in a ConfigLineRead end with the call, so the callback keeps the
    // string that Told builds, never the struct itself.
    const ConfigObserver observer{
        .line_read =
            [&seen](const ConfigLineRead& read) { seen.push_back(Told(read)); },
        .line_length = c.line_length,
        .reads_past_stops = c.reads_past_stops,
    };
    // Declared outside the try block because ReadConfigLines leaves the file open even when it
    // throws; the Close after the checks needs it on both paths.
    TextFile config = OpenConfig(files_);
    try {
      ReadConfigLines(run.services, config, run.settings, observer);
      EXPECT_TRUE(c.reads_past_stops) << "no stop at MINAGE 1H";
    } catch (const RunFailure& failure) {
      EXPECT_FALSE(c.reads_past_stops) << failure.ReportLine();
    }
    // The observer is told of a line before its failure is thrown, so the MINAGE line is in the
    // list even when the reading ends there.
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(run.settings.up_list, "X.LST");
    EXPECT_EQ(run.settings.toss_dir, c.toss_dir);
    OrFail(config.Close());
  }
}

TEST_F(ConfigFileTest, DriveLineMapsALetterToAHostDirectory) {
  scratch_.Write("host/inbound/foo.zip", "x");
  const std::string host = (scratch_.path() / "host").string();
  struct Case {
    std::string line;
    bool mapped;
  };
  const std::vector<Case> cases = {
      {"DRIVE Q " + host, true},
      {"drive q: " + host, true},
      {"DRIVE Q", false},
      {"DRIVE QR " + host, false},
      {"DRIVE Q:\\ " + host, false},
      {"DRIVE 1 " + host, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The mapping lives in the file system, so each case needs its own: a Q mapped by the first
    // case would make the refused shapes seem to work.
    SystemFileSystem files;
    RecordingConsole console;
    FakeClock timer;
    RunLog log(files);
    RunContext run(files, console, log, timer, RunClock{});
    // ApplyConfigLine does not cut its text at 80 characters, as reading from a file does, so a
    // long scratch path still arrives whole. A blank in that path would end the host directory
    // early, as words are split there.
    ApplyConfigLine(run.services, run.settings, c.line);
    const Result<FileAttributes> found =
        files.Attributes("Q:\\INBOUND\\FOO.ZIP");
    // ASSERT leaves the test on a mismatch, so error() below is reached only when the lookup
    // really failed.
    ASSERT_EQ(found.ok(), c.mapped);
    if (!c.mapped) {
      EXPECT_EQ(found.error().code, kErrorInvalidDrive);
    }
  }
}

}  // namespace
}  // namespace kestrove
