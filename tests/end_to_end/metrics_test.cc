// The metrics file of the built program: the gauges of the last run, for a
// run that ends, one that a failure stops and one that recovers what the
// stopped one moved; what Prometheus' own tools make of the file; and what
// a failure to write it, or a link in its place, leaves of the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/program_run.h"
#include "testing/prometheus_tools.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

constexpr char kRunTime[] = "2026-12-22 10:00:00";
constexpr int64_t kRunEpoch = 1797933600;  // kRunTime in seconds since 1970
constexpr char kDelivered[] = "2026-12-22 08:00:00";
// The DOS stamp of kDelivered, and the day numbers of 2026-12-22 and of a
// day long past.
constexpr char kStampOfDelivered[] = "1570127872";
constexpr char kToday[] = "46377";
constexpr char kLongAgo[] = "46300";

constexpr char kMetrics[] = "PROM/kestrove.prom";

// Every gauge that a run with nothing to tell gives as 0, by name and
// labels, so that a case names only what it changes.
std::map<std::string, std::string> Zeros() {
  std::map<std::string, std::string> zeros;
  for (const char* name :
       {"exit_status", "stopped", "list_current", "missing_names",
        "missing_critical_names", "copied_bytes", "second_deliveries_deleted",
        "ledger_entries_kept", "recovered_moves"}) {
    zeros["kestrove_last_run_" + std::string(name)] = "0";
  }
  for (const char* way : {"renamed", "copied"}) {
    zeros["kestrove_last_run_files_moved{way=\"" + std::string(way) + "\"}"] =
        "0";
  }
  for (const char* reason :
       {"still-being-written", "younger-than-minage", "name-in-toss",
        "changed-since-listed", "no-room", "source-refused", "ledger-full",
        "program-file-name", "copy-fails", "same-file-in-toss",
        "second-delivery-stays"}) {
    zeros["kestrove_last_run_files_left_in_place{reason=\"" +
          std::string(reason) + "\"}"] = "0";
  }
  for (const char* reason : {"past-their-day", "not-parsed", "beyond-limit"}) {
    zeros["kestrove_last_run_ledger_lines_dropped{reason=\"" +
          std::string(reason) + "\"}"] = "0";
  }
  return zeros;
}

// `zeros` with the values of `changed`.
std::map<std::string, std::string> With(
    const std::map<std::string, std::string>& changed) {
  std::map<std::string, std::string> samples = Zeros();
  for (const auto& [name, value] : changed) samples[name] = value;
  return samples;
}

// A spool whose runs copy from IN\ to OUT\, with a ledger of three lines
// (one current entry, one of a day long past, one torn) and today's list,
// of which A.ZIP is delivered, PAY.ZIP is critical and missing and
// NOTE.ZIP missing.
class MetricsTest : public ::testing::Test {
 protected:
  MetricsTest() {
    dir_.MakeDirectory("PROM");
    dir_.MakeDirectory("OUT");
    Configure("IN\\", "OUT\\", "PROM\\kestrove.prom");
    WriteDelivery(dir_, "EXPECTED.LST",
                  DosLines({"A.ZIP", "PAY.ZIP", "NOTE.ZIP"}),
                  "2026-12-22 07:00:00");
    dir_.Write(
        "Kestrove.Hav",
        DosLines({std::string("D.ZIP ") + kStampOfDelivered + " " + kToday,
                  std::string("OLD.ZIP 1 ") + kLongAgo, "TORN 5"}));
  }

  void Configure(std::string_view files, std::string_view toss,
                 std::string_view metrics) {
    dir_.Write(
        "Kestrove.Cfg",
        DosLines({"FILES " + std::string(files), "TOSS " + std::string(toss),
                  "UPLIST EXPECTED.LST", "AUDIT *.ZIP", "CRITICAL P*.ZIP",
                  "METRICS " + std::string(metrics)}));
  }
  void Deliver(std::string_view path, std::string_view bytes) {
    WriteDelivery(dir_, path, bytes, kDelivered);
  }

  // A run that copies A.ZIP and B.ZIP, deletes D.ZIP as a second delivery
  // and leaves C.ZIP, whose name OUT\ holds already: status 1.
  ProgramRun NormalRun() {
    Deliver("IN/A.ZIP", "alpha");
    Deliver("IN/B.ZIP", "bravo!");
    Deliver("IN/C.ZIP", "charlie");
    dir_.Write("OUT/C.ZIP", "older");
    Deliver("IN/D.ZIP", "delta");
    return RunProgram(dir_.path(), kRunTime);
  }
  // After NormalRun: a run on the rename path that renames E.ZIP and
  // stops at F.ZIP, whose name INSTORE\ holds already: status 5.
  ProgramRun StoppedRun(std::string_view metrics = "PROM\\kestrove.prom") {
    Configure("INBOX\\", "INSTORE\\", metrics);
    Deliver("INBOX/E.ZIP", "echo");
    Deliver("INBOX/F.ZIP", "foxtrot");
    dir_.Write("INSTORE/F.ZIP", "older");
    return RunProgram(dir_.path(), kRunTime);
  }

  std::string MetricsText() const { return dir_.Read(kMetrics); }

  // The samples of the metrics file, their times apart, which are checked
  // here.
  std::map<std::string, std::string> Gauges() {
    std::map<std::string, std::string> samples = Samples(MetricsText());
    const std::string end = samples["kestrove_last_run_end_time_seconds"];
    const std::string took = samples["kestrove_last_run_duration_seconds"];
    EXPECT_GE(std::atoll(end.c_str()), kRunEpoch);
    EXPECT_GE(std::atof(took.c_str()), 0.0) << took;
    EXPECT_EQ(took.find('.'), took.size() - 4) << "three decimals: " << took;
    samples.erase("kestrove_last_run_end_time_seconds");
    samples.erase("kestrove_last_run_duration_seconds");
    return samples;
  }

  // Only the metrics file stands in PROM: no temporary file of it.
  void ExpectOnlyTheMetricsFile() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(dir_.path() / "PROM")) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"kestrove.prom"});
  }

  ScratchDirectory dir_;
};

TEST_F(MetricsTest, GaugesTellWhatTheLastRunDidHoweverItEnded) {
  ProgramRun run = NormalRun();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Gauges(),
            With({{"kestrove_last_run_exit_status", "1"},
                  {"kestrove_last_run_list_current", "1"},
                  {"kestrove_last_run_missing_names", "2"},
                  {"kestrove_last_run_missing_critical_names", "1"},
                  {"kestrove_last_run_files_moved{way=\"copied\"}", "2"},
                  {"kestrove_last_run_copied_bytes", "11"},
                  {"kestrove_last_run_second_deliveries_deleted", "1"},
                  {"kestrove_last_run_files_left_in_place{reason=\"name-in-"
                   "toss\"}",
                   "1"},
                  {"kestrove_last_run_ledger_entries_kept", "1"},
                  {"kestrove_last_run_ledger_lines_dropped{reason=\"past-"
                   "their-day\"}",
                   "1"},
                  {"kestrove_last_run_ledger_lines_dropped{reason=\"not-"
                   "parsed\"}",
                   "1"}}));
  ExpectOnlyTheMetricsFile();

  run = StoppedRun();
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.output,
            "Runtime error 005 at rename INBOX\\F.ZIP to INSTORE\\F.ZIP.\n");
  // The ledger the first run saved: A.ZIP, B.ZIP and D.ZIP.
  EXPECT_EQ(Gauges(),
            With({{"kestrove_last_run_exit_status", "5"},
                  {"kestrove_last_run_stopped", "1"},
                  {"kestrove_last_run_files_moved{way=\"renamed\"}", "1"},
                  {"kestrove_last_run_ledger_entries_kept", "3"}}));
  ExpectOnlyTheMetricsFile();

  // The next run records E.ZIP from the stopped run's record of moves.
  fs::remove(dir_.path() / "INSTORE/F.ZIP");
  run = RunProgram(dir_.path(), kRunTime);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Gauges(),
            With({{"kestrove_last_run_exit_status", "1"},
                  {"kestrove_last_run_list_current", "1"},
                  {"kestrove_last_run_missing_names", "2"},
                  {"kestrove_last_run_missing_critical_names", "1"},
                  {"kestrove_last_run_files_moved{way=\"renamed\"}", "1"},
                  {"kestrove_last_run_ledger_entries_kept", "3"},
                  {"kestrove_last_run_recovered_moves", "1"}}));
}

TEST_F(MetricsTest, PromtoolAcceptsTheFilesOfANormalAndAStoppedRun) {
  if (!CommandInstalled("promtool")) {
    GTEST_SKIP() << "promtool is not installed (Debian's prometheus)";
  }
  const auto expect_accepted = [this](const char* what) {
    const CommandRun checked =
        RunPromtool("check metrics", dir_.path() / kMetrics);
    EXPECT_EQ(checked.status, 0) << what << ": " << checked.output;
    EXPECT_EQ(checked.output, "") << what;
  };
  EXPECT_EQ(NormalRun().status, 1);
  expect_accepted("a normal run");
  EXPECT_EQ(StoppedRun().status, 5);
  expect_accepted("a stopped run");
}

// A real collector serves what the last run wrote, and sees the next run's
// file in its place: never a part of one (node_textfile_scrape_error).
TEST_F(MetricsTest, NodeExporterServesTheLastRunsGauges) {
  if (!CommandInstalled("prometheus-node-exporter")) {
    GTEST_SKIP() << "prometheus-node-exporter is not installed";
  }
  EXPECT_EQ(NormalRun().status, 1);
  const NodeExporter exporter(dir_.path() / "PROM", dir_.path() / "ne.log");
  ASSERT_FALSE(HasFailure());
  std::map<std::string, std::string> served = Samples(exporter.Scrape());
  EXPECT_EQ(served["node_textfile_scrape_error"], "0");
  // The exporter writes the numbers its own way: 1.7979336e+09.
  for (const auto& [name, value] : Samples(MetricsText())) {
    EXPECT_TRUE(served.contains(name)) << name;
    EXPECT_NEAR(std::atof(served[name].c_str()), std::atof(value.c_str()),
                std::atof(value.c_str()) * 1e-6)
        << name;
  }

  EXPECT_EQ(StoppedRun().status, 5);
  served = Samples(exporter.Scrape());
  EXPECT_EQ(served["node_textfile_scrape_error"], "0");
  EXPECT_EQ(served["kestrove_last_run_exit_status"], "5");
  EXPECT_EQ(served["kestrove_last_run_stopped"], "1");
}

// The metrics only inform: a file that cannot be written leaves the run's
// status, report line and log as they were, with a line of its own.
TEST_F(MetricsTest, MetricsThatCannotBeWrittenChangeNothingElse) {
  Configure("IN\\", "OUT\\", "NOPE\\kestrove.prom");
  ProgramRun run = NormalRun();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "");
  std::vector<std::string> log = SplitDosLines(dir_.Read("Kestrove.Log"));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], " 1 Critical File(s), ExitCode=1");
  EXPECT_EQ(log.back(),
            " Metrics not written, Runtime error 003 at create "
            "NOPE\\kestrove.prom.new.");

  run = StoppedRun("NOPE\\kestrove.prom");
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.output,
            "Runtime error 005 at rename INBOX\\F.ZIP to INSTORE\\F.ZIP.\n");
  log = SplitDosLines(dir_.Read("Kestrove.Log"));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2],
            " Metrics not written, Runtime error 003 at create "
            "NOPE\\kestrove.prom.new.");
  EXPECT_EQ(log.back(),
            " Runtime error 005 at rename INBOX\\F.ZIP to INSTORE\\F.ZIP.");
}

// Whoever may write in the metrics directory may plant links there: the
// run writes through none of them. A link in the metrics file's place is
// replaced, one under a temporary name passed over.
TEST_F(MetricsTest, ALinkInTheMetricsDirectoryIsNeverWrittenThrough) {
  dir_.Write("ELSEWHERE", "not the program's");
  fs::create_symlink("../ELSEWHERE", dir_.path() / kMetrics);
  fs::create_symlink("../ELSEWHERE", dir_.path() / "PROM/kestrove.prom.new");
  EXPECT_EQ(NormalRun().status, 1);
  EXPECT_EQ(dir_.Read("ELSEWHERE"), "not the program's");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_.path() / kMetrics)));
  EXPECT_EQ(Samples(MetricsText())["kestrove_last_run_exit_status"], "1");
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "PROM/kestrove.prom.new"));
  EXPECT_FALSE(fs::exists(dir_.path() / "PROM/kestrove.prom.new2"));
}

}  // namespace
}  // namespace kestrove
