#ifndef KESTROVE_PLATFORM_WINDOWS_WINDOWS_CONSOLE_H_
#define KESTROVE_PLATFORM_WINDOWS_WINDOWS_CONSOLE_H_

#include <string>
#include <string_view>

#include "platform/console.h"

namespace kestrove {

// The operator's screen: standard error. When it is a console, the screen
// is cleared and the cursor moved through it, with virtual-terminal
// sequences where the console takes them (Windows 10 on) and with the
// console calls of older ones. Otherwise (the Task Scheduler, a file or a
// pipe) its lines are plain CR LF lines, and clearing or moving the cursor
// does nothing.
//
// Control bytes in a line are shown as '?', so that a name read from a file
// cannot drive the console. A console gets the lines as wide characters,
// which it shows in its own code page, and is left in the mode it had
// however the process ends (RestoreConsoleModeAtEnd). On a console each
// line shows as it is written;
// otherwise output is held back until the next Clear, until a few KiB have
// gathered, or until the console goes. A write failure comes back from the
// call that wrote.
class WindowsConsole : public Console {
 public:
  WindowsConsole();
  ~WindowsConsole() override;
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  Status Clear() override;
  Status MoveCursor(int column, int row) override;
  Status WriteLine(std::string_view line) override;
  Status ShowTransient(std::string_view text) override;
  Status ClearTransient() override;

 private:
  enum class Kind { kVirtualTerminal, kConsoleCalls, kPlain };

  Status Send(std::string_view bytes);
  Status Hold(std::string_view bytes);
  Status Flush();
  // With the console calls: blanks from the cursor to the end of its row,
  // or the whole screen buffer, and leaves the cursor where it was.
  Status BlankRowEnd();
  Status BlankScreen();

  // A Win32 HANDLE, named without windows.h.
  void* handle_;
  Kind kind_;
  unsigned long original_mode_ = 0;
  std::string held_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_WINDOWS_WINDOWS_CONSOLE_H_
