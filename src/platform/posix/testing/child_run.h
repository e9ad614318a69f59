#ifndef KESTROVE_PLATFORM_POSIX_TESTING_CHILD_RUN_H_
#define KESTROVE_PLATFORM_POSIX_TESTING_CHILD_RUN_H_

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace kestrove {

// How a child process ended and what it wrote.
struct ChildRun {
  // The exit status; empty when a signal ended the child.
  std::optional<int> exit_status;
  std::string standard_output;
  std::string standard_error;
};

inline std::string ReadFromStart(FILE* file) {
  std::string bytes;
  rewind(file);
  for (int c = fgetc(file); c != EOF; c = fgetc(file)) bytes.push_back(c);
  fclose(file);
  return bytes;
}

// Runs `body` in a forked child whose standard output and error go to
// temporary files, waits for it and reads them back. The child exits with
// status 0 when `body` returns, without flushing standard I/O or running
// exit handlers, so what reaches the files is what `body` itself put out.
inline ChildRun RunInChild(const std::function<void()>& body) {
  FILE* output = tmpfile();
  FILE* error = tmpfile();
  // Output still held by this process would otherwise reach the child's files.
  fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(fileno(output), STDOUT_FILENO);
    dup2(fileno(error), STDERR_FILENO);
    body();
    _exit(0);
  }
  int status = 0;
  ChildRun run;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    run.exit_status = WEXITSTATUS(status);
  }
  run.standard_output = ReadFromStart(output);
  run.standard_error = ReadFromStart(error);
  return run;
}

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_POSIX_TESTING_CHILD_RUN_H_
