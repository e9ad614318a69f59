#ifndef KESTROVE_PLATFORM_POSIX_POSIX_CONSOLE_H_
#define KESTROVE_PLATFORM_POSIX_POSIX_CONSOLE_H_

#include <string>
#include <string_view>

#include "platform/console.h"

namespace kestrove {

// The operator's screen. With a controlling terminal it is that terminal,
// driven with ANSI sequences, whatever standard output and error point at.
// Without one (cron, systemd, CI) its lines go to standard error as plain
// lines, and clearing or moving the cursor does nothing.
//
// Control bytes in a line are shown as '?', so that a name read from a file
// cannot send sequences to the operator's terminal. On a terminal each line
// shows as it is written (a cursor move goes out with the line it places).
// Without one, output is held back until the next Clear, until a few KiB
// have gathered, or until the console goes. A write failure comes back from
// the call that wrote.
class PosixConsole : public Console {
 public:
  PosixConsole();
  ~PosixConsole() override;
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

  Status Clear() override;
  Status MoveCursor(int column, int row) override;
  Status WriteLine(std::string_view line) override;
  Status ShowTransient(std::string_view text) override;
  Status ClearTransient() override;

 private:
  Status Hold(std::string_view bytes);
  Status Flush();

  int descriptor_;
  bool terminal_;
  std::string held_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_POSIX_POSIX_CONSOLE_H_
