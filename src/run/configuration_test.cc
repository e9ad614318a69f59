#include "run/configuration.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/posix/posix_file_system.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/recording_console.h"
#include "run/program_files.h"
#include "support/run_failure.h"
#include "testing/dos_lines.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

std::vector<std::string> Entries(const FixedTable<std::string>& table) {
  return {table.begin(), table.end()};
}

class ConfigurationTest : public ::testing::Test {
 protected:
  void LoadConfigFile(const std::string& bytes) {
    scratch_.Write(kConfigFile, bytes);
    LoadConfig(run_, OrFail(files_.OpenTextForReading(kConfigFile)));
  }

  ScratchDirectory scratch_;
  PosixFileSystem files_;
  RecordingConsole console_;
  FakeClock timer_;
  RunLog log_{files_};
  RunContext run_{files_, console_, log_, timer_, RunClock{}};
};

TEST_F(ConfigurationTest, SettingLinesFillTheSettings) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::string files_dir;
    std::string toss_dir;
    std::string up_list;
    uint16_t new_day_minutes;
    std::vector<std::string> screen;
  };
  const std::vector<Case> cases = {
      {"lower case", {"files c:\\in\\"}, "C:\\IN\\", "", "", 180, {"C:\\IN\\"}},
      {"tabs and extra words",
       {"\tTOSS\tD:\\OUT\\\tOLD DIRECTORY"},
       "",
       "D:\\OUT\\",
       "",
       180,
       {}},
      {"one word with equals sign", {"FILES=C:\\IN\\"}, "", "", "", 180, {}},
      {"keyword alone", {"UPLIST"}, "", "", "", 180, {}},
      {"unknown keyword",
       {"INBOX C:\\IN\\", "; FILES C:\\IN\\"},
       "",
       "",
       "",
       180,
       {}},
      {"list path",
       {"UpList c:\\lists\\today.lst"},
       "",
       "",
       "C:\\LISTS\\TODAY.LST",
       180,
       {}},
      {"last of each wins, every FILES shown",
       {"FILES A:\\", "TOSS B:\\", "UPLIST A.LST", "NEWDAY 6:30", "FILES C:\\",
        "TOSS D:\\", "UPLIST B.LST", "NEWDAY 7:00"},
       "C:\\",
       "D:\\",
       "B.LST",
       420,
       {"A:\\", "C:\\"}},
      {"directories cut to 40",
       {"FILES " + std::string(45, 'F'), "TOSS " + std::string(41, 'T')},
       std::string(40, 'F'),
       std::string(40, 'T'),
       "",
       180,
       {std::string(40, 'F')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingConsole console;
    FakeClock timer;
    RunContext run(files_, console, log_, timer, RunClock{});
    for (const std::string& line : c.lines) ApplyConfigLine(run, line);
    EXPECT_EQ(run.settings.files_dir, c.files_dir);
    EXPECT_EQ(run.settings.toss_dir, c.toss_dir);
    EXPECT_EQ(run.settings.up_list, c.up_list);
    EXPECT_EQ(run.settings.new_day_minutes, c.new_day_minutes);
    EXPECT_EQ(console.Lines(), c.screen);
  }
}

TEST_F(ConfigurationTest, ListLinesFillTheTablesInFileOrder) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::vector<std::string> path_list;
    std::vector<std::string> audit_list;
    std::vector<std::string> critical_list;
  };
  const std::vector<Case> cases = {
      {"further words ignored", {"AUDIT *.ZIP OLD NAMES"}, {}, {"*.ZIP"}, {}},
      {"critical is audited too",
       {"CRITICAL foo*.*", "AUDIT *.ZIP"},
       {},
       {"FOO*.*", "*.ZIP"},
       {"FOO*.*"}},
      {"paths in order",
       {"PATHLST c:\\arc\\", "PATHLST D:\\MORE\\"},
       {"C:\\ARC\\", "D:\\MORE\\"},
       {},
       {}},
      {"values cut to their limits",
       {"PATHLST " + std::string(40, 'P'), "AUDIT ABCDEFGHIJ.ZIP",
        "CRITICAL KLMNOPQRS.ARC"},
       {std::string(35, 'P')},
       {"ABCDEFGHIJ.Z", "KLMNOPQRS.AR"},
       {"KLMNOPQRS.AR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingConsole console;
    FakeClock timer;
    RunContext run(files_, console, log_, timer, RunClock{});
    for (const std::string& line : c.lines) ApplyConfigLine(run, line);
    EXPECT_EQ(Entries(run.path_list), c.path_list);
    EXPECT_EQ(Entries(run.audit_list), c.audit_list);
    EXPECT_EQ(Entries(run.critical_list), c.critical_list);
  }
}

std::vector<std::string> Repeated(const std::string& line, int count) {
  return std::vector<std::string>(count, line);
}

std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Every line but the last is accepted; the last ends the run and leaves the
// tables at most full.
TEST_F(ConfigurationTest, LineThatCannotBeTakenEndsTheRun) {
  struct Case {
    std::vector<std::string> lines;
    std::string report;
  };
  const std::vector<Case> cases = {
      {Repeated("PATHLST C:\\ARC\\", 51),
       "Runtime error 240 at PATHLST, more than 50 entries."},
      {Repeated("AUDIT *.ZIP", 21),
       "Runtime error 240 at AUDIT, more than 20 entries."},
      {Repeated("CRITICAL *.ZIP", 21),
       "Runtime error 240 at CRITICAL, more than 20 entries."},
      {Joined(Repeated("AUDIT *.ZIP", 15), Repeated("CRITICAL *.ARC", 6)),
       "Runtime error 240 at CRITICAL, more than 20 entries."},
      {Joined(Repeated("CRITICAL *.ARC", 10), Repeated("AUDIT *.ZIP", 11)),
       "Runtime error 240 at AUDIT, more than 20 entries."},
      {{"NEWDAY 70000:0"},
       "Runtime error 240 at NEWDAY 70000:0, hours or minutes outside "
       "0..65535."},
      {{"NEWDAY -1:00"},
       "Runtime error 240 at NEWDAY -1:00, hours or minutes outside "
       "0..65535."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    RecordingConsole console;
    FakeClock timer;
    RunContext run(files_, console, log_, timer, RunClock{});
    for (size_t i = 0; i + 1 < c.lines.size(); ++i) {
      ApplyConfigLine(run, c.lines[i]);
    }
    try {
      ApplyConfigLine(run, c.lines.back());
      ADD_FAILURE() << "the last line was accepted";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.code(), kErrorTableFull);
      EXPECT_EQ(failure.ReportLine(), c.report);
    }
    EXPECT_LE(run.path_list.size(), 50u);
    EXPECT_LE(run.audit_list.size(), 20u);
    EXPECT_LE(run.critical_list.size(), 20u);
    EXPECT_EQ(run.settings.new_day_minutes, 180);
  }
}

TEST(NewDayTest, GivesMinutesAfterMidnight) {
  struct Case {
    std::string value;
    std::optional<uint16_t> minutes;
  };
  const std::vector<Case> cases = {
      {"6:30", 390},
      {"0:45", 45},
      {"5", 5},
      {"X:Y", 0},
      {":20", 20},
      {"6:300", 660},
      {"6:30AM", 360},
      {"1092:15", 65535},
      {"1092:16", 0},
      {"65535:0", 65476},
      {"0:$FFF", 255},
      // The colon lies beyond the 40 characters that are parsed.
      {std::string(40, '0') + ":5", 0},
      {"70000:0", std::nullopt},
      {"65536:0", std::nullopt},
      {"-1:00", std::nullopt},
      {"0:-5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ParseNewDay(c.value), c.minutes);
  }
}

TEST_F(ConfigurationTest, FileIsReadByDosTextRules) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string files_dir;
    std::string toss_dir;
  };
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
    run_.settings = AuditSettings{};
    LoadConfigFile(c.bytes);
    EXPECT_EQ(run_.settings.files_dir, c.files_dir);
    EXPECT_EQ(run_.settings.toss_dir, c.toss_dir);
  }
}

// A configuration saved on Linux (LF), on DOS (CR LF), on an old Mac (CR) or
// edited on both reads the same; the long line is cut at 80 whatever ends
// it, and the rest of it skipped up to its end only.
TEST_F(ConfigurationTest, EveryLineEndEndsALine) {
  const std::vector<std::string> lines = {"files in\\",
                                          std::string(70, ' ') + "UPLIST X.LST",
                                          "TOSS OUT\\", "AUDIT *.ZIP"};
  for (const LineEnds& ends : EveryLineEnd()) {
    SCOPED_TRACE(ends.what);
    scratch_.Write(kConfigFile, LinesEndingIn(lines, ends.ends));
    RunContext run(files_, console_, log_, timer_, RunClock{});
    LoadConfig(run, OrFail(files_.OpenTextForReading(kConfigFile)));
    EXPECT_EQ(run.settings.files_dir, "IN\\");
    EXPECT_EQ(run.settings.up_list, "X.L");
    EXPECT_EQ(run.settings.toss_dir, "OUT\\");
    EXPECT_EQ(Entries(run.audit_list), std::vector<std::string>{"*.ZIP"});
  }
}

TEST_F(ConfigurationTest, DriveLineMapsALetterToAHostDirectory) {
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
    PosixFileSystem files;
    RecordingConsole console;
    FakeClock timer;
    RunLog log(files);
    RunContext run(files, console, log, timer, RunClock{});
    ApplyConfigLine(run, c.line);
    const Result<FileAttributes> found =
        files.Attributes("Q:\\INBOUND\\FOO.ZIP");
    ASSERT_EQ(found.ok(), c.mapped);
    if (!c.mapped) {
      EXPECT_EQ(found.error().code, kErrorInvalidDrive);
    }
  }
}

TEST_F(ConfigurationTest, MinAgeIsANumberOfSeconds) {
  struct Case {
    std::vector<std::string> lines;
    int32_t seconds;
  };
  const std::vector<Case> cases = {
      {{}, 0},
      {{"MINAGE 300"}, 300},
      {{"minage 90 seconds"}, 90},
      {{"MINAGE soon"}, 0},
      {{"MINAGE 60", "MINAGE 120"}, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines));
    RecordingConsole console;
    RunContext run(files_, console, log_, timer_, RunClock{});
    for (const std::string& line : c.lines) ApplyConfigLine(run, line);
    EXPECT_EQ(run.settings.min_age_seconds, c.seconds);
  }
}

}  // namespace
}  // namespace kestrove
