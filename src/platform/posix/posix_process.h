#ifndef KESTROVE_PLATFORM_POSIX_POSIX_PROCESS_H_
#define KESTROVE_PLATFORM_POSIX_POSIX_PROCESS_H_

#include <string>
#include <string_view>

#include "platform/break_held_back.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace kestrove {

// The new files that a break removes before the process ends, which
// FileSystem::CreateNew arms, kArmedFilesAtOnce at a time: the slot that a
// break removes `host_path` by, or -1 when every slot is taken or the path is
// too long, with nothing armed.
int RemoveNewFileOnBreak(const std::string& host_path);
// The file of `slot` is no longer removed by a break; -1 does nothing.
void KeepNewFileOnBreak(int slot);

// The signal `signal_number` no longer reaches the process.
void IgnoreSignal(int signal_number);

// The Linux process: SIGINT, SIGTERM and SIGHUP are the break, which removes
// the files armed by RemoveNewFileOnBreak, and the report line goes to standard
// output.
class PosixProcess : public Process {
 public:
  void FillClosedStandardStreams() override;
  // Also lets a write to a closed pipe fail as a write error that the run
  // reports, instead of ending the process by SIGPIPE, and a write past the
  // file-size limit come back short, as on a full disk, instead of ending
  // it by SIGXFSZ.
  void InstallBreakHandler() override;
  void WriteReportLine(std::string_view line) override;
  bool WriteOutput(std::string_view text) override;
  void WriteError(std::string_view text) override;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_POSIX_POSIX_PROCESS_H_
