#include "platform/posix/posix_process.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace kestrove {
namespace {

constexpr int kBreakStatus = 255;

// What the handler removes: the new files armed to go. A signal handler can
// reach nothing but static storage; a path is written only while its slot's
// `armed` is clear, so the handler never reads one half written.
struct RemovedOnBreak {
  char path[PATH_MAX];
  volatile sig_atomic_t armed;
};
constexpr int kSlots = kArmedFilesAtOnce;
RemovedOnBreak removed_on_break[kSlots];

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};

// While a break is held back the handler only notes it, and the last hold
// to end acts on it: a flag costs no call to the system, where masking the
// signals would cost two for each hold.
volatile sig_atomic_t break_holds = 0;
volatile sig_atomic_t break_waiting = 0;

// Ends the process at once: what was written stays as it is, except the
// files armed to go, and nothing that is not async-signal-safe runs.
void EndNow() {
  for (RemovedOnBreak& slot : removed_on_break) {
    if (slot.armed) unlink(slot.path);
  }
  _exit(kBreakStatus);
}

void EndOnBreak(int) {
  if (break_holds > 0) {
    break_waiting = 1;
    return;
  }
  EndNow();
}

bool Arm(int slot, const std::string& host_path) {
  RemovedOnBreak& removed = removed_on_break[slot];
  removed.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (host_path.size() >= sizeof removed.path) return false;
  std::memcpy(removed.path, host_path.c_str(), host_path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  removed.armed = 1;
  return true;
}

void Handle(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // A break held back returns from the handler: what it came in the middle
  // of goes on.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

int RemoveNewFileOnBreak(const std::string& host_path) {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (removed_on_break[slot].armed) continue;
    return Arm(slot, host_path) ? slot : -1;
  }
  return -1;
}

void KeepNewFileOnBreak(int slot) {
  if (slot >= 0 && slot < kSlots) removed_on_break[slot].armed = 0;
}

void HoldBreakBack() {
  break_holds = break_holds + 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// A break that comes after the count reaches 0 ends the process itself.
void LetBreakThrough() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  break_holds = break_holds - 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (break_holds == 0 && break_waiting) EndNow();
}

void IgnoreSignal(int signal_number) { Handle(signal_number, SIG_IGN); }

void PosixProcess::FillClosedStandardStreams() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // A new descriptor is the lowest free one, and those below `fd` are open
    // by now: this one is `fd`.
    (void)open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  }
}

void PosixProcess::InstallBreakHandler() {
  for (int signal_number : kBreakSignals) {
    Handle(signal_number, EndOnBreak);
  }
  IgnoreSignal(SIGPIPE);
  IgnoreSignal(SIGXFSZ);
}

void PosixProcess::WriteReportLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool PosixProcess::WriteOutput(std::string_view text) {
  const size_t written = std::fwrite(text.data(), 1, text.size(), stdout);
  // A full disk or a closed pipe may show only when the buffer is flushed.
  return std::fflush(stdout) == 0 && written == text.size() &&
         !std::ferror(stdout);
}

void PosixProcess::WriteError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace kestrove
