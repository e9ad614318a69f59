#ifndef KESTROVE_TESTS_TESTING_RUN_IN_SCRATCH_H_
#define KESTROVE_TESTS_TESTING_RUN_IN_SCRATCH_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/fake_clock.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/system_file_system.h"
#include "run/program_files.h"
#include "run/run_context.h"
#include "support/run_log.h"
#include "testing/dos_lines.h"
#include "testing/scratch_directory.h"

namespace kestrove {

// The setting of a test of one phase: a run context over the real file
// system in a scratch directory, with the test's own console and clock.
class RunInScratchTest : public ::testing::Test {
 protected:
  ScratchDirectory scratch_;
  SystemFileSystem files_;
  RecordingConsole console_;
  FakeClock timer_;
  RunLog log_{files_};
  RunContext run_{files_, console_, log_, timer_, RunClock{}};
};

// The same for a test that builds its own setting from it, with the run's
// log open as the program opens it.
struct RunInScratch {
  explicit RunInScratch(RunClock clock = {})
      : run(files, console, log, timer, clock) {
    scratch.Write(kLogFile, "");
    log.Open(kLogFile);
  }
  std::vector<std::string> Log() const {
    return SplitDosLines(scratch.Read(kLogFile));
  }

  ScratchDirectory scratch;
  SystemFileSystem files;
  RecordingConsole console;
  FakeClock timer;
  RunLog log{files};
  RunContext run;
};

}  // namespace kestrove

#endif  // KESTROVE_TESTS_TESTING_RUN_IN_SCRATCH_H_
