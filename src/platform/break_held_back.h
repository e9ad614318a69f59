#ifndef KESTROVE_PLATFORM_BREAK_HELD_BACK_H_
#define KESTROVE_PLATFORM_BREAK_HELD_BACK_H_

namespace kestrove {

// The hold on a break (Process::InstallBreakHandler) that each platform's
// process keeps for its file system. Holds a break back until the matching
// LetBreakThrough: a break that comes meanwhile ends the process when the
// last hold ends. Changes made in between, such as a file's creation and
// the arming of its removal, are one step for a break. Holds nest.
void HoldBreakBack();
void LetBreakThrough();

// Holds a break back for its lifetime.
class BreakHeldBack {
 public:
  BreakHeldBack() { HoldBreakBack(); }
  ~BreakHeldBack() { LetBreakThrough(); }
  BreakHeldBack(const BreakHeldBack&) = delete;
  BreakHeldBack& operator=(const BreakHeldBack&) = delete;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_BREAK_HELD_BACK_H_
