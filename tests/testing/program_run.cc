#include "testing/program_run.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "testing/dos_lines.h"

namespace kestrove {
namespace {

constexpr uid_t kNobody = 65534;

std::string ReadAndRemove(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::filesystem::remove(path);
  return bytes.str();
}

std::string TemporaryFile() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "kestrove-out-XXXXXX").string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) ADD_FAILURE() << "cannot make a temporary file";
  close(fd);
  return pattern;
}

// Writes past the limit then fail with EFBIG, as on a disk that is full.
void LimitFileSize(uint64_t limit) {
  if (limit == 0) return;
  const struct rlimit bytes = {limit, limit};
  if (setrlimit(RLIMIT_FSIZE, &bytes) != 0) _exit(126);
  signal(SIGXFSZ, SIG_IGN);
}

// Memory beyond the limit is refused: new throws std::bad_alloc.
void LimitAddressSpace(uint64_t limit) {
  if (limit == 0) return;
  const struct rlimit bytes = {limit, limit};
  if (setrlimit(RLIMIT_AS, &bytes) != 0) _exit(126);
}

int OpenConsoleOutlet(ConsoleOutlet outlet, const std::string& console) {
  switch (outlet) {
    case ConsoleOutlet::kFile:
      return open(console.c_str(), O_WRONLY | O_TRUNC);
    case ConsoleOutlet::kFullDevice:
      return open("/dev/full", O_WRONLY);
    case ConsoleOutlet::kClosedPipe: {
      int ends[2];
      if (pipe(ends) != 0) return -1;
      close(ends[0]);
      return ends[1];
    }
    case ConsoleOutlet::kStalledPipe: {
      // The reading end stays open in the run, unread.
      int ends[2];
      if (pipe(ends) != 0) return -1;
      fcntl(ends[1], F_SETFL, O_NONBLOCK);
      const std::string block(4096, 'x');
      while (write(ends[1], block.data(), block.size()) > 0) {
      }
      fcntl(ends[1], F_SETFL, 0);
      return ends[1];
    }
  }
  return -1;
}

void ConnectStandardStreams(const RunOptions& options,
                            const std::string& output,
                            const std::string& console) {
  if (options.standard_streams_closed) {
    for (int fd : {0, 1, 2}) close(fd);
    return;
  }
  const int out = open(output.c_str(), O_WRONLY | O_TRUNC);
  const int err = OpenConsoleOutlet(options.console_outlet, console);
  const int none = open("/dev/null", O_RDONLY);
  if (out < 0 || err < 0 || none < 0) _exit(126);
  dup2(none, 0);
  dup2(out, 1);
  dup2(err, 2);
}

#ifdef KESTROVE_EMULATOR
// The Windows program under Wine, named by its Windows path, with
// libfaketime preloaded into Wine itself: it sets the clock that
// GetLocalTime reads. The faketime command would name the library in a way
// that Wine's own loaders fail to find, and say so on standard error.
std::vector<std::string> ProgramCommand(std::string_view faked_time,
                                        const RunOptions& options) {
  if (!options.standard_streams_closed) {
    setenv("LD_PRELOAD", KESTROVE_FAKETIME_LIBRARY, 1);
    setenv("FAKETIME", ("@" + std::string(faked_time)).c_str(), 1);
  }
  std::vector<std::string> words = {KESTROVE_EMULATOR};
  words.insert(words.end(), options.wrap.begin(), options.wrap.end());
  words.push_back(WindowsPathOf(KESTROVE_BINARY));
  return words;
}
#else
std::vector<std::string> ProgramCommand(std::string_view faked_time,
                                        const RunOptions& options) {
  std::vector<std::string> words = options.wrap;
  if (!options.standard_streams_closed) {
    words.insert(words.end(), {"faketime", std::string(faked_time)});
  }
  words.push_back(KESTROVE_BINARY);
  return words;
}
#endif

[[noreturn]] void ExecProgram(const std::filesystem::path& directory,
                              std::string_view faked_time,
                              const RunOptions& options,
                              const std::string& output,
                              const std::string& console) {
  setsid();  // no controlling terminal, as under cron
  if (chdir(directory.c_str()) != 0) _exit(126);
  ConnectStandardStreams(options, output, console);
  if (options.as_nobody && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
    _exit(126);
  }
  LimitFileSize(options.file_size_limit);
  setenv("TZ", "UTC", 1);
  // Without it libfaketime shifts the file times that stat returns.
  setenv("NO_FAKE_STAT", "1", 1);
  // The sanitizers' runtime tolerates libfaketime preloaded in front of it.
  setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
  for (const std::string& variable : options.environment) {
    putenv(strdup(variable.c_str()));
  }
  std::vector<std::string> words = ProgramCommand(faked_time, options);
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  // Last, so that nothing of the test's own child needs the memory.
  LimitAddressSpace(options.address_space_limit);
  execvp(argv.front(), const_cast<char* const*>(argv.data()));
  _exit(127);
}

// libfaketime leaves its shared memory behind when a process is killed, and a
// later process with the same id then fails to start.
void RemoveFaketimeLeftovers(pid_t pid) {
  const std::string id = std::to_string(pid);
  std::error_code ignored;
  std::filesystem::remove("/dev/shm/faketime_shm_" + id, ignored);
  std::filesystem::remove("/dev/shm/sem.faketime_sem_" + id, ignored);
}

// The leftovers of every process that is gone, which the processes a run
// starts leave too (Wine's, under the Windows program) and which another
// test program may have left: any of their ids may come round again.
void RemoveFaketimeLeftoversOfTheGone() {
  std::error_code ignored;
  for (const auto& entry :
       std::filesystem::directory_iterator("/dev/shm", ignored)) {
    const std::string name = entry.path().filename().string();
    for (const std::string_view prefix :
         {"faketime_shm_", "sem.faketime_sem_"}) {
      if (!name.starts_with(prefix)) continue;
      const pid_t pid = std::atoi(name.c_str() + prefix.size());
      if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) {
        RemoveFaketimeLeftovers(pid);
      }
    }
  }
}

// The state letter and process group of a process, from /proc/<pid>/stat,
// whose second field (the command) may hold blanks and parentheses.
bool StateAndGroup(const std::string& pid, char& state, pid_t& group) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::stringstream text;
  text << in.rdbuf();
  const std::string line = text.str();
  const size_t end_of_command = line.rfind(')');
  if (end_of_command == std::string::npos) return false;
  std::istringstream fields(line.substr(end_of_command + 1));
  pid_t parent;
  fields >> state >> parent >> group;
  return static_cast<bool>(fields);
}

// The Windows program writes its standard output and error as CR LF lines;
// the tests of both programs expect them as the Linux one writes them.
std::string AsProgramLines(std::string text) {
#ifdef KESTROVE_EMULATOR
  size_t kept = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    text[kept++] = text[i];
  }
  text.resize(kept);
#endif
  return text;
}

}  // namespace

std::string WindowsPathOf(std::string_view host_path) {
  std::string path = "Z:" + std::string(host_path);
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

StartedProgram::StartedProgram(StartedProgram&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      output_(std::move(other.output_)),
      console_(std::move(other.console_)) {}

StartedProgram::~StartedProgram() {
  if (pid_ >= 0) (void)Wait();
}

// The run leads a process group of its own (setsid), which holds faketime
// and the program both; before its setsid the child is alone.
void StartedProgram::Kill() {
  if (pid_ >= 0 && kill(-pid_, SIGKILL) != 0) kill(pid_, SIGKILL);
}

void StartedProgram::Break() {
  if (pid_ >= 0) BreakProgram(pid_);
}

ProgramRun StartedProgram::Wait() {
  ProgramRun run;
  if (pid_ < 0) {
    ADD_FAILURE() << "waited twice for one run";
    return run;
  }
  int wait_status = 0;
  waitpid(pid_, &wait_status, 0);
  // faketime runs the program as its child: after a kill the program may
  // outlive faketime for a moment, with the run lock and its files still
  // open. The run is over once no process of its group is left.
  while (kill(-pid_, 0) == 0) usleep(1000);
  RemoveFaketimeLeftovers(pid_);
  pid_ = -1;
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                      : 128 + WTERMSIG(wait_status);
  run.output = AsProgramLines(ReadAndRemove(output_));
  run.console = AsProgramLines(ReadAndRemove(console_));
  return run;
}

StartedProgram StartProgram(const std::filesystem::path& directory,
                            std::string_view faked_time,
                            const RunOptions& options) {
  RemoveFaketimeLeftoversOfTheGone();
  std::string output = TemporaryFile();
  std::string console = TemporaryFile();
  const pid_t pid = fork();
  if (pid == 0) ExecProgram(directory, faked_time, options, output, console);
  return StartedProgram(pid, std::move(output), std::move(console));
}

ProgramRun RunProgram(const std::filesystem::path& directory,
                      std::string_view faked_time, const RunOptions& options) {
  return StartProgram(directory, faked_time, options).Wait();
}

std::vector<RunProcess> ProcessesOfGroup(int group) {
  std::vector<RunProcess> found;
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return found;
  while (const dirent* entry = readdir(processes)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    char state;
    pid_t its_group;
    if (StateAndGroup(entry->d_name, state, its_group) && its_group == group) {
      found.push_back({std::atoi(entry->d_name), state});
    }
  }
  closedir(processes);
  return found;
}

// The program is told by its executable, which a process of faketime's
// that has not yet become the program does not have.
void BreakProgram(int group) {
  for (const RunProcess& process : ProcessesOfGroup(group)) {
    std::error_code not_there;
    const std::filesystem::path executable =
        "/proc/" + std::to_string(process.pid) + "/exe";
    if (std::filesystem::equivalent(executable, KESTROVE_BINARY, not_there)) {
      kill(process.pid, SIGTERM);
    }
  }
}

bool RunningAsRoot() { return geteuid() == 0; }

void SetUpDemo(const ScratchDirectory& dir) {
  std::filesystem::copy(KESTROVE_SOURCE_DIR "/examples/demo", dir.path(),
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing);
  SetFileTime(dir.path() / "EXPECTED.LST", "2026-12-22 08:00:00");
  SetFileTime(dir.path() / "INBOUND/REPEAT.ZIP", "2026-12-21 18:00:00");
  // The stamp of 12/21/2026 18:00:00 and the day number of 12/21/2026.
  dir.Write("Kestrove.Hav", DosLines({"REPEAT.ZIP   1570082816     46376"}));
}

}  // namespace kestrove
