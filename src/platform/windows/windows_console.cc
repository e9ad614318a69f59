#include "platform/windows/windows_console.h"

#include <windows.h>

#include <string>

#include "dos/text_helpers.h"
#include "platform/error_numbers.h"
#include "platform/windows/windows_io.h"
#include "platform/windows/windows_process.h"

namespace kestrove {
namespace {

// A run can write tens of thousands of progress lines; holding them back in
// blocks of this size keeps a file or pipe from being the slow part.
constexpr size_t kFlushThreshold = 4096;

constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
constexpr std::string_view kBlankToRowEnd = "\x1b[K";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kRowStart = "\r";

Status WriteFailure() { return IoError{kErrorDiskWrite, "write console"}; }

}  // namespace

// The mode is put back however the process ends, and is noted for that
// before it changes: a break right after the change finds it.
WindowsConsole::WindowsConsole()
    : handle_(GetStdHandle(STD_ERROR_HANDLE)), kind_(Kind::kPlain) {
  if (!GetConsoleMode(handle_, &original_mode_)) return;
  RestoreConsoleModeAtEnd(handle_, original_mode_);
  kind_ = SetConsoleMode(handle_, original_mode_ | ENABLE_PROCESSED_OUTPUT |
                                      ENABLE_VIRTUAL_TERMINAL_PROCESSING)
              ? Kind::kVirtualTerminal
              : Kind::kConsoleCalls;
}

WindowsConsole::~WindowsConsole() {
  // Nobody is left to hear of a failure here.
  (void)Flush();
  if (kind_ == Kind::kPlain) return;
  SetConsoleMode(handle_, original_mode_);
  ForgetConsoleMode();
}

Status WindowsConsole::Clear() {
  switch (kind_) {
    case Kind::kVirtualTerminal:
      return Send(kClearScreen);
    case Kind::kConsoleCalls:
      return BlankScreen();
    case Kind::kPlain:
      return Flush();
  }
  return Ok();
}

Status WindowsConsole::MoveCursor(int column, int row) {
  switch (kind_) {
    case Kind::kVirtualTerminal:
      return Send("\x1b[" + std::to_string(row) + ";" + std::to_string(column) +
                  "H");
    case Kind::kConsoleCalls: {
      CONSOLE_SCREEN_BUFFER_INFO screen{};
      if (!GetConsoleScreenBufferInfo(handle_, &screen)) return WriteFailure();
      const COORD place = {static_cast<SHORT>(column - 1),
                           static_cast<SHORT>(screen.srWindow.Top + row - 1)};
      if (!SetConsoleCursorPosition(handle_, place)) return WriteFailure();
      return Ok();
    }
    case Kind::kPlain:
      return Ok();
  }
  return Ok();
}

Status WindowsConsole::WriteLine(std::string_view line) {
  const std::string bytes = Printable(line) + std::string(kLineEnd);
  return kind_ == Kind::kPlain ? Hold(bytes) : Send(bytes);
}

Status WindowsConsole::ShowTransient(std::string_view text) {
  if (kind_ == Kind::kPlain) return Ok();
  const std::string shown = std::string(kRowStart) + Printable(text);
  if (kind_ == Kind::kVirtualTerminal) {
    return Send(shown + std::string(kBlankToRowEnd));
  }
  const Status sent = Send(shown);
  if (!sent.ok()) return sent;
  return BlankRowEnd();
}

Status WindowsConsole::ClearTransient() {
  if (kind_ == Kind::kPlain) return Ok();
  if (kind_ == Kind::kVirtualTerminal) {
    return Send(std::string(kRowStart) + std::string(kBlankToRowEnd));
  }
  const Status sent = Send(kRowStart);
  if (!sent.ok()) return sent;
  return BlankRowEnd();
}

Status WindowsConsole::Send(std::string_view bytes) {
  const bool sent = kind_ == Kind::kPlain ? WriteAllTo(handle_, bytes)
                                          : WriteToConsole(handle_, bytes);
  return sent ? Ok() : WriteFailure();
}

// The operator watches a console, so it gets each line at once; a file or
// pipe is read later, and gets whole blocks.
Status WindowsConsole::Hold(std::string_view bytes) {
  held_ += bytes;
  if (held_.size() <= kFlushThreshold) return Ok();
  return Flush();
}

Status WindowsConsole::Flush() {
  // What failed to go out is dropped, so one failure is reported once.
  const bool written = WriteAllTo(handle_, held_);
  held_.clear();
  return written ? Ok() : WriteFailure();
}

Status WindowsConsole::BlankRowEnd() {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!GetConsoleScreenBufferInfo(handle_, &screen)) return WriteFailure();
  const DWORD length =
      static_cast<DWORD>(screen.dwSize.X - screen.dwCursorPosition.X);
  DWORD done = 0;
  if (!FillConsoleOutputCharacterA(handle_, ' ', length,
                                   screen.dwCursorPosition, &done) ||
      !FillConsoleOutputAttribute(handle_, screen.wAttributes, length,
                                  screen.dwCursorPosition, &done)) {
    return WriteFailure();
  }
  return Ok();
}

// As cls does it: every cell of the buffer blank, the cursor at the top.
Status WindowsConsole::BlankScreen() {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!GetConsoleScreenBufferInfo(handle_, &screen)) return WriteFailure();
  const DWORD cells =
      static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
  const COORD top = {0, 0};
  DWORD done = 0;
  if (!FillConsoleOutputCharacterA(handle_, ' ', cells, top, &done) ||
      !FillConsoleOutputAttribute(handle_, screen.wAttributes, cells, top,
                                  &done) ||
      !SetConsoleCursorPosition(handle_, top)) {
    return WriteFailure();
  }
  return Ok();
}

}  // namespace kestrove
