#include "run/run_driver.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/fake_clock.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/system_file_system.h"
#include "run/program_files.h"
#include "support/run_failure.h"
#include "support/run_log.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

// A report of an earlier run that stays would stand beside this run's
// outcome as if this run had written it, so the run ends before anything
// else happens.
TEST(RunDriverTest, OldReportThatCannotBeDeletedEndsTheRun) {
  for (std::string_view report : {kMissingReport, kCriticalReport}) {
    SCOPED_TRACE(report);
    ScratchDirectory scratch;
    scratch.Write(kMissingReport, "OLD.ZIP\r\n");
    scratch.Write(kCriticalReport, "OLD.ZIP\r\n");
    SystemFileSystem real;
    FaultyFileSystem files(real);
    files.FailNextOn(std::string(report), kErrorAccessDenied);
    FakeClock clock;
    RecordingConsole console;
    RunLog log(files);
    try {
      RunKestrove(files, clock, console, log);
      ADD_FAILURE() << "the run went on";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.ReportLine(),
                "Runtime error 005 at delete " + std::string(report) + ".");
    }
    EXPECT_EQ(scratch.Read(report), "OLD.ZIP\r\n");
    EXPECT_FALSE(scratch.Exists(kLogFile));
  }
}

}  // namespace
}  // namespace kestrove
