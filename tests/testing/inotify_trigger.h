#ifndef KESTROVE_TESTS_TESTING_INOTIFY_TRIGGER_H_
#define KESTROVE_TESTS_TESTING_INOTIFY_TRIGGER_H_

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "testing/program_run.h"

namespace kestrove {

// The one event a trigger waits for: an inotify event of `events` (IN_CREATE,
// IN_MOVED_TO, IN_MODIFY, ...) in `directory` whose name `matches` accepts;
// an event of the directory itself, such as the IN_CLOSE_NOWRITE that ends a
// reading of it, has the name "".
// `matches` runs in the watcher and may look at the files themselves, such
// as a log that must hold a line by then.
struct TriggerWatch {
  std::filesystem::path directory;
  uint32_t events;
  std::function<bool(std::string_view name)> matches;
};

// The creation (IN_CREATE) of a temporary copy that a run makes in `toss`,
// the first step of its copy into TOSS.
TriggerWatch TemporaryCopyIn(const std::filesystem::path& toss);

// What the action of a fired trigger is handed: the name of the event, and
// the means to hold the run still while it acts.
class TriggerMoment {
 public:
  TriggerMoment(std::string name, int control, pid_t run_group)
      : name_(std::move(name)), control_(control), run_group_(run_group) {}

  const std::string& name() const { return name_; }
  // Stops every process of the run (SIGSTOP to its process group) and
  // returns once each of them is stopped, so that the action comes before
  // the run's next step.
  void StopRun();
  // Lets a run stopped by StopRun go on.
  void ContinueRun();
  // Ends every process of the run at once (SIGKILL), as a power cut would.
  void KillRun();
  // Sends the run's program the break of a batch job's stop (BreakProgram),
  // which it takes as soon as it goes on.
  void BreakRun();
  // Sends `signal` to every process of the run, as a service's stop or a
  // Ctrl-C does, which each takes as soon as it goes on.
  void SignalRun(int signal);
  // Sends `signal` to the process that leads the run alone: the command
  // that started the program, such as a wrapper.
  void SignalLeader(int signal);

 private:
  pid_t RunGroup();

  std::string name_;
  int control_;      // where the run's process group comes from
  pid_t run_group_;  // -1 until known
};

// A watcher process, forked and armed (its watch in place) before the run
// starts, that waits for one event and then performs one action at once.
// The action runs in the watcher, so it is never delayed by the test. What
// the action returns comes back from Finish, so that a test can learn what
// it did (which name it replaced, say).
class InotifyTrigger {
 public:
  using Action = std::function<std::string(TriggerMoment&)>;

  // Returns once the watch is in place.
  InotifyTrigger(TriggerWatch watch, Action action);
  ~InotifyTrigger();
  InotifyTrigger(const InotifyTrigger&) = delete;
  InotifyTrigger& operator=(const InotifyTrigger&) = delete;

  // `options` with the run kept to the one processor on which the watcher
  // has real-time priority: the event then hands the processor to the
  // watcher before the run takes its next step.
  RunOptions OnItsProcessor(RunOptions options) const;
  // Tells the watcher the process group of the run (the pid that
  // StartProgram gave), which TriggerMoment::StopRun stops.
  void Aim(pid_t run_group);
  // Ends the watch once the run is over and waits for the watcher to be
  // gone: what the action returned, or nullopt when the event never came.
  // An event that came before Finish is acted on first.
  std::optional<std::string> Finish();

 private:
  int cpu_;  // the processor of the watcher and the run
  pid_t pid_ = -1;
  int control_ = -1;  // to the watcher: the run's group, then end of file
  int report_ = -1;   // from the watcher: what the action returned
  std::optional<std::string> finished_;
};

}  // namespace kestrove

#endif  // KESTROVE_TESTS_TESTING_INOTIFY_TRIGGER_H_
