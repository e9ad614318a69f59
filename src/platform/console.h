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
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_CONSOLE_H_
