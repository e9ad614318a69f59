#ifndef KESTROVE_PLATFORM_WINDOWS_WINDOWS_PROCESS_H_
#define KESTROVE_PLATFORM_WINDOWS_WINDOWS_PROCESS_H_

#include <string>
#include <string_view>

#include "platform/break_held_back.h"
#include "platform/process.h"

namespace kestrove {

// The files that a break removes before the process ends: the new files
// that FileSystem::CreateNew arms, any number of them.
void RemoveNewFileOnBreak(const std::wstring& path);
void KeepNewFileOnBreak(const std::wstring& path);

// The mode the console `console` (a HANDLE) had before this process
// changed it, which the end of the process puts back however it ends: a
// break or a crash, and not only the end of WindowsConsole. One console
// at a time, until ForgetConsoleMode.
void RestoreConsoleModeAtEnd(void* console, unsigned long mode);
void ForgetConsoleMode();

// The Windows process: Ctrl-C, Ctrl-Break, the closing of its console and
// the shutdown of the system are the break, which puts the console's mode
// back, removes the files armed by RemoveNewFileOnBreak and ends the
// process with 255. Standard output and error are written as Windows text,
// each LF as CR LF, and to a console as wide characters.
class WindowsProcess : public Process {
 public:
  void FillClosedStandardStreams() override;
  void InstallBreakHandler() override;
  void WriteReportLine(std::string_view line) override;
  bool WriteOutput(std::string_view text) override;
  void WriteError(std::string_view text) override;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_WINDOWS_WINDOWS_PROCESS_H_
