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

// What the handler removes. A signal handler can reach nothing but static
// storage; the path is written only while `armed` is clear, so the handler
// never reads one half written.
char removed_on_break[PATH_MAX];
volatile sig_atomic_t armed = 0;

// Ends the process at once: what was written stays as it is, except the
// copy being made, and nothing that is not async-signal-safe runs.
void EndOnBreak(int) {
  if (armed) unlink(removed_on_break);
  _exit(kBreakStatus);
}

void Handle(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void RemoveOnBreak(const std::string& host_path) {
  armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (host_path.size() >= sizeof removed_on_break) return;
  std::memcpy(removed_on_break, host_path.c_str(), host_path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  armed = 1;
}

void KeepOnBreak() { armed = 0; }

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
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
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
