#ifndef KESTROVE_TESTS_TESTING_PROGRAM_RUN_H_
#define KESTROVE_TESTS_TESTING_PROGRAM_RUN_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/scratch_directory.h"

namespace kestrove {

// Whether the program under test is the Windows one, run under Wine.
#ifdef KESTROVE_EMULATOR
inline constexpr bool kWindowsProgram = true;
#else
inline constexpr bool kWindowsProgram = false;
#endif

// What one run of the built program left behind on its outlets.
struct ProgramRun {
  int status = -1;      // exit status, or 128 + signal number
  std::string output;   // standard output: report lines only
  std::string console;  // standard error: console lines without a terminal
};

// Where standard error, the console of a run without a terminal, leads.
enum class ConsoleOutlet {
  kFile,        // a file, read back into ProgramRun::console
  kFullDevice,  // /dev/full, where every write fails
  kClosedPipe,  // a pipe whose reading end is already closed
  // A full pipe that nobody reads: the run's first write to it waits until
  // the run is ended from outside.
  kStalledPipe,
};

struct RunOptions {
  std::vector<std::string> arguments;
  ConsoleOutlet console_outlet = ConsoleOutlet::kFile;
  // Starts the program with standard input, output and error closed. It then
  // runs without faketime and on the real clock: libfaketime opens
  // descriptors of its own in the program before main, which would fill the
  // gaps.
  bool standard_streams_closed = false;
  bool as_nobody = false;  // run as an unprivileged user, not as root
  // The most bytes a file of the run may grow to (RLIMIT_FSIZE), 0 for no
  // limit. SIGXFSZ is ignored, so a write past the limit fails with EFBIG
  // instead of killing the program.
  uint64_t file_size_limit = 0;
  // The most bytes of address space the run may take (RLIMIT_AS), 0 for no
  // limit; it holds for faketime and `wrap` too, each program by itself.
  uint64_t address_space_limit = 0;
  // Variables ("NAME=value") put in the run's environment over those that
  // every run gets, such as {"TZ=Europe/Berlin"}.
  std::vector<std::string> environment;
  // A command put in front of the run, such as {"unshare", "-m", "sh", "-c",
  // script}; the run's own command line follows as its arguments. It starts
  // in the run's directory, as the same user as the run.
  std::vector<std::string> wrap;
};

// A run of the built program under way, from StartProgram to Wait.
class StartedProgram {
 public:
  StartedProgram(int pid, std::string output, std::string console)
      : pid_(pid), output_(std::move(output)), console_(std::move(console)) {}
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;
  StartedProgram(StartedProgram&& other) noexcept;
  ~StartedProgram();

  // The run's process group, which holds every process of it: faketime and
  // the program.
  int process_group() const { return pid_; }
  // Ends the run at once, as a power cut or an out-of-memory kill would,
  // with every process of it.
  void Kill();
  // Sends the program the break that a batch job's stop sends it
  // (BreakProgram).
  void Break();
  // Waits for the run to end, once: until no process of it is left.
  ProgramRun Wait();

 private:
  int pid_;
  std::string output_;   // the file that takes standard output
  std::string console_;  // the file that takes standard error
};

// In a build for testing the Windows program (KESTROVE_EMULATOR), the
// program is kestrove.exe, started under Wine; `wrap` then comes after the
// emulator, so that {"cmd", "/c", "RUN.BAT"} hands the program's Windows
// path to RUN.BAT as its first argument. The program's CR LF
// lines on standard output and error are read back as LF lines.
//
// Starts the built kestrove in `directory` with the clock frozen at
// `faked_time` ("2026-12-22 10:00:00", UTC), without a controlling terminal,
// as a batch job would, and returns at once. File times are not faked, so
// stamps stay real. Standard output and error are read back when they lead
// to files.
StartedProgram StartProgram(const std::filesystem::path& directory,
                            std::string_view faked_time,
                            const RunOptions& options = {});

// StartProgram, then Wait.
ProgramRun RunProgram(const std::filesystem::path& directory,
                      std::string_view faked_time,
                      const RunOptions& options = {});

// The path by which a Windows program under Wine names the host path
// `host_path`: Wine's drive Z: is the host's root.
std::string WindowsPathOf(std::string_view host_path);

// A process of a run as /proc tells of it: its id and its state letter (R
// running, S sleeping, T stopped, Z ended but not yet waited for, ...).
struct RunProcess {
  int pid;
  char state;
};
// Every process of the process group `group`.
std::vector<RunProcess> ProcessesOfGroup(int group);

// Sends SIGTERM, the break that a batch job's stop sends, to the program of
// the run whose process group is `group`, and to no other process of it:
// faketime, which runs the program as its child, would end of it and lose
// the program's exit status. A program not started yet gets none.
void BreakProgram(int group);

// Whether the tests run as root, which unprivileged users, mounts and
// namespaces need.
bool RunningAsRoot();

// Sets the modification time of `path` to `time` ("2026-12-22 10:00:00",
// UTC), as a file delivered then would carry it.
void SetFileTime(const std::filesystem::path& path, std::string_view time);

// Writes `bytes` to `relative` below `dir` and dates it `time`, as a
// delivery made then would leave it.
void WriteDelivery(const ScratchDirectory& dir, std::string_view relative,
                   std::string_view bytes, std::string_view time);

// The moment `seconds` from now (before now when negative), in UTC, as
// StartProgram's `faked_time` takes it.
std::string FromNow(int seconds);

// The demo as scripts/demo sets it up in `dir`: the list is dated
// 2026-12-22, and REPEAT.ZIP is the file the ledger saw in the run of the
// day before.
void SetUpDemo(const ScratchDirectory& dir);

}  // namespace kestrove

#endif  // KESTROVE_TESTS_TESTING_PROGRAM_RUN_H_
