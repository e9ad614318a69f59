#include "run/run_metrics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/fake_clock.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/system_file_system.h"
#include "run/program_files.h"
#include "run/run_driver.h"
#include "support/run_failure.h"
#include "support/run_log.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

// The line of the gauge `name` in `text`.
std::string SampleLine(const std::string& text, std::string_view name) {
  const size_t at = text.find("\n" + std::string(name) + " ");
  if (at == std::string::npos) return "";
  return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

// The duration in seconds with three decimals; the end is the start, read
// once, plus the whole seconds the run took.
TEST(MetricsTextTest, TellsTheDurationAndTheEndFromTheStartAndTheTimer) {
  struct Case {
    int64_t milliseconds;
    std::string duration;
    std::string end;
  };
  const std::vector<Case> cases = {
      {0, "0.000", "1797933600"},
      {7, "0.007", "1797933600"},
      {2050, "2.050", "1797933602"},
      {61234, "61.234", "1797933661"},
  };
  SystemFileSystem files;
  RecordingConsole console;
  FakeClock timer;
  RunLog log(files);
  RunContext context(files, console, log, timer,
                     RunClock{.epoch_seconds = 1797933600});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.milliseconds);
    const std::string text = MetricsText(context, {}, c.milliseconds);
    EXPECT_EQ(SampleLine(text, "kestrove_last_run_duration_seconds"),
              "kestrove_last_run_duration_seconds " + c.duration);
    EXPECT_EQ(SampleLine(text, "kestrove_last_run_end_time_seconds"),
              "kestrove_last_run_end_time_seconds " + c.end);
  }
}

// What one run left: how it ended, its log, and the files of the metrics
// directory with their bytes.
struct RunLeft {
  std::string ended;  // "status N" or the report line of its failure
  std::string log;
  std::map<std::string, std::string> metrics_directory;
};

constexpr std::string_view kNotWritten = " Metrics not written, ";

// A run with `config` in a fresh scratch directory, through the real file
// system with its operation `failing` failing, if any; the clock stands
// still, so that two runs write the same metrics. Fills `trace` with the
// run's operations.
RunLeft RunWith(const std::string& config, std::optional<int> failing,
                std::vector<std::string>& trace) {
  const ScratchDirectory scratch;
  scratch.Write(kConfigFile, config);
  scratch.Write("IN/A.ZIP", "alpha");
  scratch.MakeDirectory("OUT");
  scratch.MakeDirectory("PROM");
  SystemFileSystem real;
  FaultyFileSystem files(real);
  if (failing) files.FailOperation(*failing, kErrorAccessDenied);
  FakeClock clock;
  clock.reading.year = 2026;
  clock.reading.month = 12;
  clock.reading.day = 22;
  clock.reading.hour = 10;
  RecordingConsole console;
  RunLeft left;
  {
    RunLog log(files);
    try {
      left.ended =
          "status " + std::to_string(RunKestrove(files, clock, console, log));
    } catch (const RunFailure& failure) {
      left.ended = failure.ReportLine();
    }
  }
  trace = files.trace();
  left.log = scratch.Read(kLogFile);
  for (const fs::directory_entry& entry :
       fs::directory_iterator(scratch.path() / "PROM")) {
    const std::string name = entry.path().filename().string();
    left.metrics_directory[name] = scratch.Read("PROM/" + name);
  }
  return left;
}

// However the writing of the metrics fails, at any of its operations, the
// run ends as it would have and its log is the same, with one line more
// when no metrics were written; the metrics directory then holds no part
// of them, and otherwise the whole metrics file alone.
TEST(WriteRunMetricsTest, NoFailureOfTheMetricsChangesTheRunOrLeavesAPart) {
  const std::vector<std::string> configs = {
      // Not current (999), copied.
      "FILES IN\\\r\nTOSS OUT\\\r\nMETRICS PROM/k.prom\r\n",
      // Stopped at the rename into a TOSS that is not there.
      "FILES IN\\\r\nTOSS INTO\\\r\nMETRICS PROM/k.prom\r\n",
  };
  for (const std::string& config : configs) {
    SCOPED_TRACE(config);
    std::vector<std::string> trace;
    const RunLeft reference = RunWith(config, std::nullopt, trace);
    ASSERT_EQ(reference.metrics_directory.size(), 1u);
    std::vector<int> metrics_operations;
    for (size_t i = 0; i < trace.size(); ++i) {
      if (trace[i].find("PROM/") != std::string::npos) {
        metrics_operations.push_back(static_cast<int>(i) + 1);
      }
    }
    ASSERT_FALSE(metrics_operations.empty());
    for (int n : metrics_operations) {
      SCOPED_TRACE(trace[static_cast<size_t>(n) - 1]);
      std::vector<std::string> failed_trace;
      const RunLeft left = RunWith(config, n, failed_trace);
      EXPECT_EQ(left.ended, reference.ended);
      if (left.metrics_directory == reference.metrics_directory) {
        EXPECT_EQ(left.log, reference.log);
        continue;
      }
      EXPECT_TRUE(left.metrics_directory.empty());
      const size_t line = left.log.rfind(kNotWritten);
      ASSERT_NE(line, std::string::npos) << left.log;
      EXPECT_EQ(left.log.substr(0, line) +
                    left.log.substr(left.log.find("\r\n", line) + 2),
                reference.log);
    }
  }
}

}  // namespace
}  // namespace kestrove
