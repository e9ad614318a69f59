#ifndef KESTROVE_SUPPORT_BREAK_HOLD_H_
#define KESTROVE_SUPPORT_BREAK_HOLD_H_

#include "platform/file_system.h"

namespace kestrove {

// Holds a break back for its lifetime (FileSystem::BeginBreakHold), also
// when a failure leaves the scope.
class BreakHold {
 public:
  explicit BreakHold(FileSystem& files) : files_(files) {
    files_.BeginBreakHold();
  }
  ~BreakHold() { files_.EndBreakHold(); }
  BreakHold(const BreakHold&) = delete;
  BreakHold& operator=(const BreakHold&) = delete;

 private:
  FileSystem& files_;
};

}  // namespace kestrove

#endif  // KESTROVE_SUPPORT_BREAK_HOLD_H_
