#include <new>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "platform/windows/windows_clock.h"
#include "platform/windows/windows_console.h"
#include "platform/windows/windows_file_system.h"
#include "platform/windows/windows_process.h"
#else
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_process.h"
#endif
#include "check/check.h"
#include "platform/change_refusing_file_system.h"
#include "run/command_line.h"
#include "run/run_driver.h"
#include "support/run_failure.h"
#include "support/run_log.h"

namespace {

// The services of the system the program is built for.
#ifdef _WIN32
using SystemClock = kestrove::WindowsClock;
using SystemConsole = kestrove::WindowsConsole;
using SystemFileSystem = kestrove::WindowsFileSystem;
using SystemProcess = kestrove::WindowsProcess;
constexpr kestrove::OptionStyle kOptionStyle =
    kestrove::OptionStyle::kDashesAndSlashes;
#else
using SystemClock = kestrove::PosixClock;
using SystemConsole = kestrove::PosixConsole;
using SystemFileSystem = kestrove::PosixFileSystem;
using SystemProcess = kestrove::PosixProcess;
constexpr kestrove::OptionStyle kOptionStyle = kestrove::OptionStyle::kDashes;
#endif

// An answer that does not reach standard output (a full disk, a closed
// pipe) must not read as given.
int Answer(kestrove::Process& process, std::string_view text) {
  return process.WriteOutput(text) ? 0 : kestrove::kUsageStatus;
}

// Ends a run that `failure` stopped: the report line, from what() so that
// it needs no memory of its own, and the same line in the log.
int Stopped(kestrove::Process& process, kestrove::RunLog& log,
            const kestrove::RunFailure& failure) {
  process.WriteReportLine(failure.what());
  log.RecordStop(failure);
  return kestrove::ExitStatusOf(failure.code());
}

// Closed standard streams are filled before the run opens anything. Only a
// run writes files; the answers and the check take a closed standard output
// for the failure it is. Memory that runs out stops the run as a failed
// operation does, leaving the files as any stop leaves them; what the run
// held is given back while the exception leaves it.
int Run(kestrove::Process& process) {
  process.FillClosedStandardStreams();
  process.InstallBreakHandler();
  const kestrove::RunFailure out_of_memory = kestrove::OutOfMemoryFailure();
  SystemFileSystem files;
  SystemClock clock;
  SystemConsole console;
  kestrove::RunLog log(files);
  try {
    return kestrove::ExitStatusOf(
        kestrove::RunKestrove(files, clock, console, log));
  } catch (const kestrove::RunFailure& failure) {
    return Stopped(process, log, failure);
  } catch (const std::bad_alloc&) {
    return Stopped(process, log, out_of_memory);
  }
}

// A file the check cannot read leaves it unable to tell what a run would
// do; the lines found so far are shown all the same. The check looks
// through a file system that refuses every change, so that a fault of its
// own fails loudly instead of writing.
int CheckAndTell(kestrove::Process& process) {
  SystemFileSystem system_files;
  kestrove::ChangeRefusingFileSystem files(system_files);
  SystemClock clock;
  kestrove::CheckReport report;
  int status = kestrove::kCheckCouldNotRead;
  try {
    status = kestrove::CheckKestrove(files, system_files, clock, report);
  } catch (const kestrove::RunFailure& failure) {
    report.NoteCannotRead(failure);
  }
  if (!process.WriteOutput(report.Text())) return kestrove::kCheckCouldNotRead;
  return status;
}

// Memory that runs out leaves the check unable to tell, and may leave too
// little to show the lines found so far: only the line built beforehand is.
int Check(kestrove::Process& process) {
  process.InstallBreakHandler();
  const std::string out_of_memory =
      kestrove::CheckReport::CannotReadLine(kestrove::OutOfMemoryFailure()) +
      "\n";
  try {
    return CheckAndTell(process);
  } catch (const std::bad_alloc&) {
    (void)process.WriteOutput(out_of_memory);
    return kestrove::kCheckCouldNotRead;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const kestrove::CommandLine command_line =
      kestrove::ParseCommandLine(arguments, kOptionStyle);
  SystemProcess process;
  switch (command_line.command) {
    case kestrove::Command::kHelp:
      return Answer(process, kestrove::UsageText(kOptionStyle));
    case kestrove::Command::kVersion:
      return Answer(process, "kestrove " KESTROVE_VERSION "\n");
    case kestrove::Command::kUnknownOption:
      process.WriteError(
          kestrove::UnknownOptionText(command_line.unknown_option));
      return kestrove::kUsageStatus;
    case kestrove::Command::kCheck:
      return Check(process);
    case kestrove::Command::kRun:
      break;
  }
  return Run(process);
}
