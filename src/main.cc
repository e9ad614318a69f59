#include <cstdio>
#include <string_view>

#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_process.h"
#include "run/run_driver.h"
#include "support/run_failure.h"

int main() {
  kestrove::PosixProcess process;
  process.InstallBreakHandler();
  kestrove::PosixFileSystem files;
  kestrove::PosixClock clock;
  kestrove::PosixConsole console;
  try {
    return kestrove::RunKestrove(files, clock, console) & 0xFF;
  } catch (const kestrove::RunFailure& failure) {
    process.WriteReportLine(failure.ReportLine());
    return failure.code() & 0xFF;
  }
}
