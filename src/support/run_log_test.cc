#include "support/run_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/testing/faulty_file_system.h"
#include "platform/testing/system_file_system.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

constexpr char kLog[] = "Kestrove.Log";

// Runs `step`, which may stop on a RunFailure as a run would.
void UntilStopped(const std::function<void()>& step) {
  try {
    step();
  } catch (const RunFailure&) {
  }
}

// What a stop leaves in the log depends on the log alone: it is recorded
// when the log is open and took every line, and never behind a failed write,
// even when the next write would succeed.
TEST(RunLogTest, RecordsAStopOnlyInALogThatTookEveryLine) {
  struct Case {
    const char* what;
    std::function<void(RunLog&, FaultyFileSystem&)> run;
    std::string log;
  };
  const std::string earlier = "earlier\r\n";
  const std::vector<Case> cases = {
      {"never opened", [](RunLog&, FaultyFileSystem&) {}, earlier},
      {"open failed",
       [](RunLog& log, FaultyFileSystem& files) {
         files.FailNextOn(kLog, 5);
         log.Open(kLog);
       },
       earlier},
      {"open, the failure elsewhere",
       [](RunLog& log, FaultyFileSystem&) {
         log.Open(kLog);
         log.Append(" A");
       },
       earlier +
           " A\r\n Runtime error 005 at rename IN\\A.ZIP to OUT\\A.ZIP.\r\n"},
      {"a write failed",
       [](RunLog& log, FaultyFileSystem& files) {
         log.Open(kLog);
         log.Append(" A");
         files.FailNextOn(kLog, 101);
         log.Append(" B");
       },
       earlier + " A\r\n"},
      {"closed",
       [](RunLog& log, FaultyFileSystem&) {
         log.Open(kLog);
         log.Close();
       },
       earlier},
      {"close failed",
       [](RunLog& log, FaultyFileSystem& files) {
         log.Open(kLog);
         files.FailNextOn(kLog, 101);
         log.Close();
       },
       earlier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    scratch.Write(kLog, earlier);
    SystemFileSystem real;
    FaultyFileSystem files(real);
    {
      RunLog log(files);
      UntilStopped([&] { c.run(log, files); });
      log.RecordStop(RunFailure(5, "rename IN\\A.ZIP to OUT\\A.ZIP"));
    }
    EXPECT_EQ(scratch.Read(kLog), c.log);
  }
}

// A name from a list or a configuration may hold any byte; none of the
// control bytes may reach the log, where they would break its lines or
// drive the terminal of whoever reads it.
TEST(RunLogTest, ShowsControlBytesAsQuestionMarks) {
  ScratchDirectory scratch;
  scratch.Write(kLog, "");
  SystemFileSystem files;
  {
    RunLog log(files);
    log.Open(kLog);
    log.Append(std::string(" \x1B[2JA\x07\r\nB\x7F\x1F \x80\xFF~", 16));
    log.RecordStop(RunFailure(2, "open for reading LIST\x1B.LST"));
  }
  EXPECT_EQ(scratch.Read(kLog),
            " ?[2JA???B?? \x80\xFF~\r\n"
            " Runtime error 002 at open for reading LIST?.LST.\r\n");
}

}  // namespace
}  // namespace kestrove
