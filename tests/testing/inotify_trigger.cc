#include "testing/inotify_trigger.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrove {
namespace {

constexpr char kArmed = 'a';
constexpr char kNotArmed = 'n';

// The watcher's exit statuses.
constexpr int kFired = 0;
constexpr int kNeverCame = 1;

// Writes all of `bytes`, as a pipe may take them in parts.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

std::string ReadToEnd(int fd) {
  std::string bytes;
  char block[4096];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) {
    bytes.append(block, static_cast<size_t>(got));
  }
  return bytes;
}

// Closes every descriptor the watcher inherited except `kept`: a pipe end of
// another trigger held open here would keep that trigger from ever seeing
// the end of its control pipe.
void CloseAllBut(std::initializer_list<int> kept) {
  std::vector<int> open;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(fds)) {
      const int fd = std::atoi(entry->d_name);
      if (fd > 2 && fd != dirfd(fds)) open.push_back(fd);
    }
    closedir(fds);
  }
  for (const int fd : open) {
    if (std::ranges::find(kept, fd) == kept.end()) close(fd);
  }
}

// Whether every process of `group` has stopped (or is gone).
bool AllStopped(pid_t group) {
  return std::ranges::all_of(
      ProcessesOfGroup(group), [](const RunProcess& process) {
        return std::string_view("TtZX").find(process.state) !=
               std::string_view::npos;
      });
}

struct WatcherEnds {
  int ready;    // writes kArmed or kNotArmed once
  int control;  // reads the run's group, then end of file
  int report;   // writes what the action returned
};

// Acts on the first event that matches among those waiting in `inotify`.
// Returns whether one did.
bool ActOnEvents(int inotify, const TriggerWatch& watch,
                 const InotifyTrigger::Action& action, const WatcherEnds& ends,
                 pid_t run_group) {
  constexpr size_t kEventsAtOnce = 64;
  alignas(inotify_event) char
      buffer[kEventsAtOnce * (sizeof(inotify_event) + NAME_MAX + 1)];
  const ssize_t got = read(inotify, buffer, sizeof buffer);
  if (got <= 0) return false;
  for (ssize_t at = 0; at < got;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    if ((event->mask & watch.events) == 0) continue;
    // An event of the watched directory itself has no name.
    const std::string name = event->len == 0 ? "" : event->name;
    if (!watch.matches(name)) continue;
    TriggerMoment moment(name, ends.control, run_group);
    const std::string report = action(moment);
    // A run left stopped would never end.
    moment.ContinueRun();
    WriteAll(ends.report, report);
    return true;
  }
  return false;
}

// Real-time priority on the run's one processor: the event that wakes the
// watcher then takes the processor from the run at once, before the run's
// next system call, and the action comes first. Where the system refuses
// it, the watcher merely comes later.
void TakePrecedenceOn(int cpu) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  (void)sched_setaffinity(0, sizeof one, &one);
  const sched_param priority = {.sched_priority = 1};
  (void)sched_setscheduler(0, SCHED_FIFO, &priority);
}

// Lets the run have the processor again, which it needs to stop.
void GiveUpPrecedence() {
  const sched_param priority = {.sched_priority = 0};
  (void)sched_setscheduler(0, SCHED_OTHER, &priority);
}

// A processor the test may use, one of them picked by the test's process id,
// so that tests running side by side spread over the processors.
int PickCpu() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  }
  return cpus.empty() ? 0 : cpus[static_cast<size_t>(getpid()) % cpus.size()];
}

[[noreturn]] void Watch(const TriggerWatch& watch,
                        const InotifyTrigger::Action& action,
                        const WatcherEnds& ends, int cpu) {
  CloseAllBut({ends.ready, ends.control, ends.report});
  TakePrecedenceOn(cpu);
  const int inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotify < 0 ||
      inotify_add_watch(inotify, watch.directory.c_str(), watch.events) < 0) {
    WriteAll(ends.ready, std::string(1, kNotArmed));
    _exit(2);
  }
  WriteAll(ends.ready, std::string(1, kArmed));
  close(ends.ready);
  pid_t run_group = -1;
  bool ending = false;
  while (true) {
    pollfd waits[2] = {{inotify, POLLIN, 0}, {ends.control, POLLIN, 0}};
    if (poll(waits, ending ? 1 : 2, ending ? 0 : -1) < 0) continue;
    // Events are read before the end of the watch is, so that one that
    // came just before it is still acted on.
    const bool events_waiting = (waits[0].revents & POLLIN) != 0;
    if (events_waiting &&
        ActOnEvents(inotify, watch, action, ends, run_group)) {
      _exit(kFired);
    }
    if (ending) {
      if (!events_waiting) _exit(kNeverCame);
      continue;
    }
    if ((waits[1].revents & (POLLIN | POLLHUP)) != 0) {
      pid_t group;
      const ssize_t got = read(ends.control, &group, sizeof group);
      if (got == sizeof group) {
        run_group = group;
      } else if (got == 0) {
        ending = true;
      }
    }
  }
}

}  // namespace

TriggerWatch TemporaryCopyIn(const std::filesystem::path& toss) {
  return {toss, IN_CREATE, [](std::string_view name) {
            return name.starts_with(".") && name.ends_with(".kestrove-copy");
          }};
}

pid_t TriggerMoment::RunGroup() {
  if (run_group_ > 0) return run_group_;
  // Aim comes right after the run starts; the event may come sooner.
  pid_t group = -1;
  if (read(control_, &group, sizeof group) == sizeof group) run_group_ = group;
  return run_group_;
}

void TriggerMoment::StopRun() {
  const pid_t group = RunGroup();
  const bool sent = group > 0 && kill(-group, SIGSTOP) == 0;
  GiveUpPrecedence();
  if (!sent) return;
  // SIGSTOP takes hold when each process is next scheduled; the bound only
  // keeps a watcher from spinning for ever on a process that never stops.
  for (int look = 0; look < 1000000 && !AllStopped(group); ++look) {
    sched_yield();
  }
}

void TriggerMoment::KillRun() { SignalRun(SIGKILL); }

void TriggerMoment::BreakRun() {
  const pid_t group = RunGroup();
  if (group > 0) BreakProgram(group);
}

void TriggerMoment::SignalRun(int signal) {
  const pid_t group = RunGroup();
  if (group > 0) kill(-group, signal);
}

// The run leads its process group (StartProgram's setsid).
void TriggerMoment::SignalLeader(int signal) {
  const pid_t group = RunGroup();
  if (group > 0) kill(group, signal);
}

void TriggerMoment::ContinueRun() {
  if (run_group_ > 0) kill(-run_group_, SIGCONT);
}

InotifyTrigger::InotifyTrigger(TriggerWatch watch, Action action)
    : cpu_(PickCpu()) {
  int ready[2], control[2], report[2];
  if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(control, O_CLOEXEC) != 0 ||
      pipe2(report, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot make the trigger's pipes";
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    close(control[1]);
    close(report[0]);
    Watch(watch, action, {ready[1], control[0], report[1]}, cpu_);
  }
  close(ready[1]);
  close(control[0]);
  close(report[1]);
  control_ = control[1];
  report_ = report[0];
  char armed = kNotArmed;
  if (read(ready[0], &armed, 1) != 1 || armed != kArmed) {
    ADD_FAILURE() << "the trigger could not watch " << watch.directory;
  }
  close(ready[0]);
}

InotifyTrigger::~InotifyTrigger() {
  if (pid_ > 0) (void)Finish();
}

RunOptions InotifyTrigger::OnItsProcessor(RunOptions options) const {
  const std::vector<std::string> pin = {"taskset", "-c", std::to_string(cpu_)};
  options.wrap.insert(options.wrap.begin(), pin.begin(), pin.end());
  return options;
}

void InotifyTrigger::Aim(pid_t run_group) {
  if (control_ < 0) return;
  if (write(control_, &run_group, sizeof run_group) != sizeof run_group) {
    ADD_FAILURE() << "cannot tell the trigger the run's group";
  }
}

std::optional<std::string> InotifyTrigger::Finish() {
  if (pid_ <= 0) return finished_;
  close(control_);
  control_ = -1;
  const std::string reported = ReadToEnd(report_);
  close(report_);
  report_ = -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kFired) {
    finished_ = reported;
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != kNeverCame) {
    ADD_FAILURE() << "the trigger's watcher failed";
  }
  return finished_;
}

}  // namespace kestrove
