#include "platform/windows/windows_process.h"

#include <windows.h>

#include <cstdlib>
#include <exception>
#include <mutex>
#include <set>

#include "platform/windows/windows_io.h"

namespace kestrove {
namespace {

constexpr UINT kBreakStatus = 255;

// What the handler removes and puts back. Windows runs the handler in a
// thread of its own while the run goes on, so these are guarded by a lock
// rather than by the order of writes.
std::recursive_mutex removed_on_break_lock;
std::set<std::wstring> new_files_removed_on_break;
HANDLE console_to_restore = nullptr;
DWORD console_mode_to_restore = 0;

// The console as the process found it, for whoever uses it next: the
// command interpreter that started the run, or the next program of a batch
// file, would otherwise meet escape sequences where it wrote none.
void PutConsoleModeBack() {
  const std::lock_guard<std::recursive_mutex> hold(removed_on_break_lock);
  if (console_to_restore != nullptr) {
    SetConsoleMode(console_to_restore, console_mode_to_restore);
  }
}

// Ends the process at once, as a killed process ends: what was written
// stays as it is, except the new files not yet in place.
BOOL WINAPI EndOnBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT &&
      event != CTRL_CLOSE_EVENT && event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  removed_on_break_lock.lock();
  PutConsoleModeBack();
  for (const std::wstring& path : new_files_removed_on_break) {
    DeleteFileW(path.c_str());
  }
  TerminateProcess(GetCurrentProcess(), kBreakStatus);
  return TRUE;
}

// A crash ends the process as Windows ends it, the console put back first.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS*) {
  PutConsoleModeBack();
  return EXCEPTION_CONTINUE_SEARCH;
}

[[noreturn]] void EndOnTerminate() {
  PutConsoleModeBack();
  std::abort();
}

// A standard handle that was never given or was closed before the start.
bool IsClosed(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
  return GetFileType(handle) == FILE_TYPE_UNKNOWN &&
         GetLastError() == ERROR_INVALID_HANDLE;
}

}  // namespace

void RestoreConsoleModeAtEnd(void* console, unsigned long mode) {
  const std::lock_guard<std::recursive_mutex> hold(removed_on_break_lock);
  console_to_restore = console;
  console_mode_to_restore = mode;
}

void ForgetConsoleMode() {
  const std::lock_guard<std::recursive_mutex> hold(removed_on_break_lock);
  console_to_restore = nullptr;
}

void RemoveNewFileOnBreak(const std::wstring& path) {
  const std::lock_guard<std::recursive_mutex> hold(removed_on_break_lock);
  new_files_removed_on_break.insert(path);
}

void KeepNewFileOnBreak(const std::wstring& path) {
  const std::lock_guard<std::recursive_mutex> hold(removed_on_break_lock);
  new_files_removed_on_break.erase(path);
}

// The handler, which runs in a thread of its own, waits until the last
// hold ends.
void HoldBreakBack() { removed_on_break_lock.lock(); }

void LetBreakThrough() { removed_on_break_lock.unlock(); }

// Windows never hands a closed standard handle's place to a file opened
// later, but a run without standard streams still writes its console lines
// and report somewhere that takes them.
void WindowsProcess::FillClosedStandardStreams() {
  for (const DWORD which :
       {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (!IsClosed(GetStdHandle(which))) continue;
    const DWORD access =
        which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE;
    const HANDLE null_device =
        CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (null_device != INVALID_HANDLE_VALUE) SetStdHandle(which, null_device);
  }
}

// The ends that no destructor sees put the console back too: a crash, an
// exception that no one catches.
void WindowsProcess::InstallBreakHandler() {
  SetConsoleCtrlHandler(EndOnBreak, TRUE);
  SetUnhandledExceptionFilter(EndOnCrash);
  std::set_terminate(EndOnTerminate);
}

void WindowsProcess::WriteReportLine(std::string_view line) {
  (void)WriteText(GetStdHandle(STD_OUTPUT_HANDLE), std::string(line) + "\r\n");
}

bool WindowsProcess::WriteOutput(std::string_view text) {
  return WriteText(GetStdHandle(STD_OUTPUT_HANDLE), WithCrLf(text));
}

void WindowsProcess::WriteError(std::string_view text) {
  (void)WriteText(GetStdHandle(STD_ERROR_HANDLE), WithCrLf(text));
}

}  // namespace kestrove
