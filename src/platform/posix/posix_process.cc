#include "platform/posix/posix_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace kestrove {
namespace {

constexpr int kBreakStatus = 255;

// Ends the process at once: what was written stays as it is, and nothing
// that is not async-signal-safe runs.
void EndOnBreak(int) { _exit(kBreakStatus); }

void Handle(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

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
  Handle(SIGPIPE, SIG_IGN);
  Handle(SIGXFSZ, SIG_IGN);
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
