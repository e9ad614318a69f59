/*
 * Checks the path from the text of a configuration line to the settings without any file, screen
 * or drive map. StoreLines joins the two steps, ParseConfigLine and StoreConfigLine, and most
 * table-driven tests send their lines through it into a new AuditSettings. ParseNewDay and
 * ParseMinAge are also called directly, because their number rules have the most edge cases. A
 * line that is passed over gives no failure, so such cases are told apart by the settings staying
 * at their defaults.
 */
#include "run/configuration.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/run_failure.h"

namespace kestrove {
namespace {

// A vector lets the checks compare the stored entries with an expected list by number, order and
// text at once.
std::vector<std::string> Entries(const FixedTable<std::string>& table) {
  return {table.begin(), table.end()};
}

// Parses and stores every line as a run does; the failure of the first line
// that stops the run, after which nothing more is stored.
std::optional<RunFailure> StoreLines(AuditSettings& settings,
                                     const std::vector<std::string>& lines) {
  // A line that parses to nothing is skipped and the loop goes on, while a failure returns at
  // once. What earlier lines stored stays in the settings, so a caller can go on with the same
  // settings in a second call.
  for (const std::string& text : lines) {
    const std::optional<ConfigLine> line = ParseConfigLine(text);
    if (!line) continue;
    if (std::optional<RunFailure> stop = StoreConfigLine(settings, *line)) {
      return stop;
    }
  }
  return std::nullopt;
}

TEST(ConfigurationTest, SettingLinesFillTheSettings) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::string files_dir;
    std::string toss_dir;
    std::string up_list;
    uint16_t new_day_minutes;
  };
  // The 180 is the default of new_day_minutes and stands wherever no NEWDAY line is given; 7:00
  // gives 7 * 60 = 420. "FILES=C:\IN\" holds no blank, so it is a single word and is passed over
  // for want of a value. In the comment case the first word is ";", which matches no keyword.
  const std::vector<Case> cases = {
      {"lower case", {"files c:\\in\\"}, "C:\\IN\\", "", "", 180},
      {"tabs and extra words",
       {"\tTOSS\tD:\\OUT\\\tOLD DIRECTORY"},
       "",
       "D:\\OUT\\",
       "",
       180},
      {"one word with equals sign", {"FILES=C:\\IN\\"}, "", "", "", 180},
      {"keyword alone", {"UPLIST"}, "", "", "", 180},
      {"unknown keyword",
       {"INBOX C:\\IN\\", "; FILES C:\\IN\\"},
       "",
       "",
       "",
       180},
      {"list path",
       {"UpList c:\\lists\\today.lst"},
       "",
       "",
       "C:\\LISTS\\TODAY.LST",
       180},
      {"last of each wins",
       {"FILES A:\\", "TOSS B:\\", "UPLIST A.LST", "NEWDAY 6:30", "FILES C:\\",
        "TOSS D:\\", "UPLIST B.LST", "NEWDAY 7:00"},
       "C:\\",
       "D:\\",
       "B.LST",
       420},
      {"directories cut to 40",
       {"FILES " + std::string(45, 'F'), "TOSS " + std::string(41, 'T')},
       std::string(40, 'F'),
       std::string(40, 'T'),
       "",
       180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AuditSettings settings;
    EXPECT_FALSE(StoreLines(settings, c.lines));
    EXPECT_EQ(settings.files_dir, c.files_dir);
    EXPECT_EQ(settings.toss_dir, c.toss_dir);
    EXPECT_EQ(settings.up_list, c.up_list);
    EXPECT_EQ(settings.new_day_minutes, c.new_day_minutes);
  }
}

// node_exporter reads only names that end in lower-case ".prom", so the
// metrics file's name is kept as typed, unlike every other value.
TEST(ConfigurationTest, MetricsFileKeepsTheCaseItWasTypedIn) {
  struct Case {
    std::vector<std::string> lines;
    std::string metrics_file;
  };
  // The keyword is matched in upper case, but the value is taken from the words of the untouched
  // line, so "Metrics" is recognized and "k.prom" keeps its case. The later METRICS line replaces
  // the earlier one, and OLD.PROM is dropped as a third word.
  const std::vector<Case> cases = {
      {{}, ""},
      {{"METRICS"}, ""},
      {{"metrics /var/lib/Node_Exporter/kestrove.prom"},
       "/var/lib/Node_Exporter/kestrove.prom"},
      {{"METRICS a.prom", "\tMetrics\tD:\\Prom\\k.prom OLD.PROM"},
       "D:\\Prom\\k.prom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metrics_file);
    AuditSettings settings;
    EXPECT_FALSE(StoreLines(settings, c.lines));
    EXPECT_EQ(settings.metrics_file, c.metrics_file);
  }
}

TEST(ConfigurationTest, ListLinesFillTheTablesInFileOrder) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::vector<std::string> path_list;
    std::vector<std::string> audit_list;
    std::vector<std::string> critical_list;
  };
  // Unlike the single settings, these keywords append, so repeated lines add up in the order they
  // come. Patterns are cut to 12 characters: "ABCDEFGHIJ.ZIP" has 14 and loses "IP",
  // "KLMNOPQRS.ARC" has 13 and loses "C". The critical pattern is cut before it is stored, so both
  // tables hold the same shortened text.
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
    AuditSettings settings;
    EXPECT_FALSE(StoreLines(settings, c.lines));
    EXPECT_EQ(Entries(settings.path_list), c.path_list);
    EXPECT_EQ(Entries(settings.audit_list), c.audit_list);
    EXPECT_EQ(Entries(settings.critical_list), c.critical_list);
  }
}

// The count must not be negative, since it is converted to the vector's unsigned size.
std::vector<std::string> Repeated(const std::string& line, int count) {
  return std::vector<std::string>(count, line);
}

// Taking the first list by value gives the function its own copy to append to.
std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Every line but the last is accepted; the last ends the run and leaves the
// tables at most full.
TEST(ConfigurationTest, LineThatCannotBeTakenEndsTheRun) {
  struct Case {
    std::vector<std::string> lines;
    std::string report;
  };
  // The mixed cases fill audit_list from two keywords. With 15 AUDIT lines, five CRITICAL lines
  // bring it to 20 and the sixth finds it full; the report names CRITICAL, the keyword of the
  // line, not the table. In the other order, 10 + 10 entries fit and the eleventh AUDIT line
  // fails.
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
    AuditSettings settings;
    // Needs at least one line in the case. With a single line, as for NEWDAY, the accepted part is
    // empty and trivially passes.
    const std::vector<std::string> accepted(c.lines.begin(), c.lines.end() - 1);
    EXPECT_FALSE(StoreLines(settings, accepted));
    // The same settings go on, so the last line meets the tables as the accepted lines left them.
    const std::optional<RunFailure> stop =
        StoreLines(settings, {c.lines.back()});
    if (stop) {
      EXPECT_EQ(stop->code(), kErrorTableFull);
      EXPECT_EQ(stop->ReportLine(), c.report);
    } else {
      ADD_FAILURE() << "the last line was accepted";
    }
    EXPECT_LE(settings.path_list.size(), 50u);
    EXPECT_LE(settings.audit_list.size(), 20u);
    EXPECT_LE(settings.critical_list.size(), 20u);
    // A refused NEWDAY is not assigned, so the default survives in those cases too.
    EXPECT_EQ(settings.new_day_minutes, 180);
  }
}

TEST(NewDayTest, GivesMinutesAfterMidnight) {
  struct Case {
    std::string value;
    std::optional<uint16_t> minutes;
  };
  // At most three characters after the colon count: "300" gives 360 + 300 = 660, while "30A" is no
  // number and adds 0 to the 360. "$FFF" is cut to "$FF", read as hexadecimal 255. Sums wrap at
  // 65536: 1092 * 60 + 16 is exactly 65536 and gives 0, and 65535 * 60 = 3932100 leaves 65476.
  // Without a colon, the number is taken as minutes.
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

// DRIVE X /host/dir or DRIVE X: /host/dir; any other shape says nothing.
TEST(ConfigurationTest, DriveLineNamesALetterAndAHostDirectory) {
  struct Case {
    std::string line;
    std::optional<ConfigLine> parsed;
  };
  // The letter is stored without its colon and the directory in upper case, so both accepted
  // spellings must give this same value.
  const ConfigLine q{ConfigKey::kDrive, "/SRV/HOST", 'Q'};
  const std::vector<Case> cases = {
      {"DRIVE Q /srv/host", q},
      {"drive q: /srv/host more", q},
      {"DRIVE Q", std::nullopt},
      {"DRIVE QR /srv/host", std::nullopt},
      {"DRIVE Q:\\ /srv/host", std::nullopt},
      {"DRIVE 1 /srv/host", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ParseConfigLine(c.line), c.parsed);
    AuditSettings settings;
    // Neither kind of line may stop a run: an ignored shape is skipped, and a valid DRIVE line has
    // nothing to store in the settings.
    EXPECT_FALSE(StoreLines(settings, {c.line}));
  }
}

TEST(ConfigurationTest, MinAgeIsANumberOfSeconds) {
  struct Case {
    std::vector<std::string> lines;
    int32_t seconds;
  };
  const std::vector<Case> cases = {
      {{}, 0},
      {{"MINAGE 300"}, 300},
      {{"minage 90 seconds"}, 90},
      {{"MINAGE 60", "MINAGE 120"}, 120},
      {{"MINAGE 0"}, 0},
      {{"MINAGE 0090"}, 90},
      {{"MINAGE 2147483647"}, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines));
    AuditSettings settings;
    EXPECT_FALSE(StoreLines(settings, c.lines));
    EXPECT_EQ(settings.min_age_seconds, c.seconds);
  }
}

// Read as 0, such a value would move files still being written: the run
// stops instead, as for a NEWDAY out of range.
TEST(ConfigurationTest, MinAgeThatIsNoWholeNumberOfSecondsStopsTheRun) {
  // The two long numbers consist of digits only and are caught later than the rest: the conversion
  // gives 0 for them although they contain other digits than 0. Signs, units, points and "$" fail
  // the digit check before any conversion, so "$10" is never read as hexadecimal. The values are
  // in upper case because the report repeats the upper-cased word.
  const std::vector<std::string> values = {
      "60S",  "1H", "10.5",      "2147483648", "99999999999999999999",
      "-1",   "+5", "$FFFFFFFF", "$10",        "SOON",
      "1,000"};
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    EXPECT_EQ(ParseMinAge(value), std::nullopt);
    AuditSettings settings;
    // Any value but the default 0 works here; it makes a refused MINAGE that was stored as 0
    // visible in the last check.
    settings.min_age_seconds = 7;
    const std::optional<RunFailure> stop =
        StoreLines(settings, {"MINAGE " + value});
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->ReportLine(),
              "Runtime error 240 at MINAGE " + value +
                  ", not a whole number of seconds 0..2147483647.");
    EXPECT_EQ(settings.min_age_seconds, 7);
  }
}

}  // namespace
}  // namespace kestrove
