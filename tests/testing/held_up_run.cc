/*
 * Holds a run of the Windows program in mid-course so that a test can interrupt it. The
 * constructor starts it with a stalled console and its scratch directory's name as argument, then
 * polls until the log exists and WindowsProgramWithWord finds the process by that word. Interrupt
 * signals that process and waits for the end.
 */
#include "testing/held_up_run.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace kestrove {

// Wine shows the Windows command line as the process's own.
int WindowsProgramWithWord(const std::string& marker) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    const std::string words((std::istreambuf_iterator<char>(in)), {});
    // The arguments in cmdline are separated by NUL bytes, and the first is the program. Checking
    // it passes over other processes that merely carry the marker.
    const std::string program = words.substr(0, words.find('\0'));
    if (program.ends_with("kestrove.exe") &&
        words.find(marker) != std::string::npos) {
      return std::stoi(name);
    }
  }
  return 0;
}

namespace {

constexpr char kNow[] = "2026-12-22 10:00:00";

// The run, marked by a word on its command line that no run of another
// test has: its directory's name.
StartedProgram StartMarked(const ScratchDirectory& dir, RunOptions options) {
  options.arguments = {dir.path().filename().string()};
  options.console_outlet = ConsoleOutlet::kStalledPipe;
  return StartProgram(dir.path(), kNow, options);
}

}  // namespace

HeldUpRun::HeldUpRun(const ScratchDirectory& dir, RunOptions options)
    : started_(StartMarked(dir, std::move(options))) {
  const std::string marker = dir.path().filename().string();
  // Up to 3000 waits of 10 ms, about 30 seconds. The log must exist first, so the signal cannot
  // come before the run has got that far.
  for (int tries = 0; tries < 3000 && pid_ == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (dir.Exists("Kestrove.Log")) pid_ = WindowsProgramWithWord(marker);
  }
  EXPECT_NE(pid_, 0) << "the run did not start";
}

ProgramRun HeldUpRun::Interrupt() {
  // With pid 0, kill would signal the test's own process group.
  if (pid_ != 0) kill(pid_, SIGINT);
  return started_.Wait();
}

}  // namespace kestrove
