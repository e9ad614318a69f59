/*
 * Runs CopyProgress against a clock that is set by hand and compares everything the console
 * recorded with the expected events, so a redraw too many fails as surely as one too few. Each
 * case has its own clock, console and CopyProgress, whose end brings the closing clear event.
 */
#include "run/copy_progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing/fake_clock.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/system_file_system.h"
#include "run/run_context.h"

namespace kestrove {
namespace {

// A moment of a copy: milliseconds since it began, and the bytes copied by
// then.
struct Update {
  int64_t at;
  int64_t copied;
};

TEST(CopyProgressTest, ShowsAfterASecondAtMostFourTimesASecondThenClears) {
  struct Case {
    const char* what;
    int64_t size;
    std::vector<Update> updates;
    std::vector<std::string> events;
  };
  // In the second case the draw at 1000 holds back 1100 and 1249, which come 100 and 249 ms after
  // it, while 1250 is exactly 250 ms later and is drawn. The wait runs from the last draw, not on
  // a fixed grid: 1600 is drawn and 1700 is not.
  const std::vector<Case> cases = {
      {"a copy within a second shows nothing",
       100,
       {{0, 10}, {500, 50}, {999, 90}},
       {}},
      {"from a second on, at most each quarter of a second",
       1000,
       {{400, 100},
        {1000, 200},
        {1100, 300},
        {1249, 400},
        {1250, 500},
        {1600, 600},
        {1700, 700}},
       {"<transient  Copied 200 of 1000 bytes, 20%>",
        "<transient  Copied 500 of 1000 bytes, 50%>",
        "<transient  Copied 600 of 1000 bytes, 60%>", "<transient cleared>"}},
      {"counts past 32 bits",
       int64_t{6} << 30,
       {{1500, int64_t{5} << 30}},
       {"<transient  Copied 5368709120 of 6442450944 bytes, 83%>",
        "<transient cleared>"}},
      {"a source that grew during the copy",
       10,
       {{2000, 15}},
       {"<transient  Copied 15 of 10 bytes, 100%>", "<transient cleared>"}},
      {"an empty source that grew",
       0,
       {{2000, 4}},
       {"<transient  Copied 4 of 0 bytes, 100%>", "<transient cleared>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SystemFileSystem files;
    RecordingConsole console;
    // The clock's readings count from an arbitrary moment.
    constexpr int64_t kStart = 123456;
    FakeClock timer;
    // Set before CopyProgress is built, because its constructor takes this reading as the start of
    // the copy.
    timer.monotonic_milliseconds = kStart;
    RunLog log(files);
    RunContext run(files, console, log, timer, RunClock{});
    {
      CopyProgress progress(run.services);
      for (const Update& update : c.updates) {
        timer.monotonic_milliseconds = kStart + update.at;
        progress.Update(update.copied, c.size);
      }
    }
    EXPECT_EQ(console.events, c.events);
  }
}

}  // namespace
}  // namespace kestrove
