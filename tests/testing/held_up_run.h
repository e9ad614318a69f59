#ifndef KESTROVE_TESTS_TESTING_HELD_UP_RUN_H_
#define KESTROVE_TESTS_TESTING_HELD_UP_RUN_H_

#include <string>

#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {

// A run of kestrove.exe under Wine held up in the middle, with the run
// lock of its directory taken: its standard error is a full pipe that
// nobody reads, so its first console line keeps it waiting. The
// construction returns once the run has opened its log, which it does
// with the lock held and the break handler in place.
// The process of kestrove.exe under Wine whose command line holds
// `marker` (a word it is given and ignores), or 0 when there is none.
int WindowsProgramWithWord(const std::string& marker);

class HeldUpRun {
 public:
  // `options` as for StartProgram; its arguments and console are the
  // held-up run's own.
  HeldUpRun(const ScratchDirectory& dir, RunOptions options);
  HeldUpRun(const HeldUpRun&) = delete;
  HeldUpRun& operator=(const HeldUpRun&) = delete;

  // Interrupts the run as Ctrl-C would (Wine hands SIGINT to the program
  // as CTRL_C_EVENT) and waits until every process of it is gone.
  ProgramRun Interrupt();

 private:
  StartedProgram started_;
  int pid_ = 0;  // the process of kestrove.exe, 0 when none was found
};

}  // namespace kestrove

#endif  // KESTROVE_TESTS_TESTING_HELD_UP_RUN_H_
