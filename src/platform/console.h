#ifndef KESTROVE_PLATFORM_CONSOLE_H_
#define KESTROVE_PLATFORM_CONSOLE_H_

#include <string_view>

#include "platform/result.h"

namespace kestrove {

// The operator's screen. Its lines never pass through standard output, so a
// batch file that captures the program's output sees only failure reports.
class Console {
 public:
  virtual ~Console() = default;
  virtual Status Clear() = 0;
  // Columns and rows count from 1.
  virtual Status MoveCursor(int column, int row) = 0;
  virtual Status WriteLine(std::string_view line) = 0;
  // Shows `text` from the start of the cursor's row, in place of what the
  // last call showed there, and leaves the cursor behind it: progress that
  // matters only while someone watches. A console that is not a terminal
  // shows none of it.
  virtual Status ShowTransient(std::string_view text) = 0;
  // Blanks the cursor's row and puts the cursor at its start, where the
  // next line is written.
  virtual Status ClearTransient() = 0;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_CONSOLE_H_
