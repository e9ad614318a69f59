#include <cstdio>
#include <string_view>

#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_process.h"
#include "run/run_driver.h"
#include "support/run_failure.h"
#include "support/run_log.h"

namespace {

constexpr char kUsage[] =
    "Usage: kestrove\n"
    "Run in the directory that holds Kestrove.Cfg: moves new inbound files to\n"
    "the destination, deletes second deliveries, audits the expected list and\n"
    "exits with the number of critical missing files (0 when none, 231 when\n"
    "the list was not current, 3 without Kestrove.Cfg). See kestrove(1).\n";

// The one and only argument --help or --version answers without touching
// any file; every other command line is ignored, as it always was.
bool AnswerQuestion(int argc, char** argv) {
  if (argc != 2) return false;
  const std::string_view argument = argv[1];
  if (argument == "--help") {
    std::fputs(kUsage, stdout);
    return true;
  }
  if (argument == "--version") {
    std::fputs("kestrove " KESTROVE_VERSION "\n", stdout);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerQuestion(argc, argv)) return 0;
  kestrove::PosixProcess process;
  process.FillClosedStandardStreams();
  process.InstallBreakHandler();
  kestrove::PosixFileSystem files;
  kestrove::PosixClock clock;
  kestrove::PosixConsole console;
  kestrove::RunLog log(files);
  try {
    return kestrove::RunKestrove(files, clock, console, log) & 0xFF;
  } catch (const kestrove::RunFailure& failure) {
    process.WriteReportLine(failure.ReportLine());
    log.RecordStop(failure);
    return failure.code() & 0xFF;
  }
}
