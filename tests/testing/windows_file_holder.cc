/*
 * Starts another process that keeps files open, and steers it through two pipes. The constructor
 * returns after reading the holder's word from its output; LetGo closes the holder's input and
 * collects its exit status, and the destructor calls it too.
 */
#include "testing/windows_file_holder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/program_run.h"

namespace kestrove {

WindowsFileHolder::WindowsFileHolder(
    const std::string& mode, const std::vector<std::filesystem::path>& paths) {
  int input[2];
  int output[2];
  if (pipe(input) != 0 || pipe(output) != 0) {
    ADD_FAILURE() << "no pipes for the file holder";
    return;
  }
  std::vector<std::string> words = {KESTROVE_EMULATOR, KESTROVE_FILE_HOLDER,
                                    mode};
  for (const std::filesystem::path& path : paths) {
    words.push_back(WindowsPathOf(path.string()));
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(input[0], 0);
    dup2(output[1], 1);
    // The child must not keep input[1]: with a write end of its own it would never see its input
    // end.
    for (const int fd : {input[0], input[1], output[0], output[1]}) close(fd);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv.front(), argv.data());
    _exit(127);
  }
  close(input[0]);
  // With this end still open, the read below would never see the end of output from a holder that
  // failed.
  close(output[1]);
  input_ = input[1];
  // The holder says so once every file is open; a holder that failed
  // closes its output without a word.
  std::string said;
  char c;
  while (said.size() < 5 && read(output[0], &c, 1) == 1) said += c;
  close(output[0]);
  EXPECT_EQ(said, "held\n") << "the holder could not open every file";
}

WindowsFileHolder::~WindowsFileHolder() { LetGo(); }

void WindowsFileHolder::LetGo() {
  if (pid_ < 0) return;
  close(input_);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Makes a later call, such as the destructor's, do nothing.
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the holder ended with " << status;
}

}  // namespace kestrove
