#include "run/copy_progress.h"

#include <string>

#include "run/run_output.h"

namespace kestrove {
namespace {

// A quicker copy would only flicker past.
constexpr int64_t kQuietMilliseconds = 1000;
// More often than this the count cannot be read, and a fast disk would
// wait for the terminal.
constexpr int64_t kRedrawMilliseconds = 250;

// A source that grew while it was copied counts as done, not past 100%.
int64_t PercentOf(int64_t copied, int64_t size) {
  if (copied >= size) return 100;
  return copied * 100 / size;
}

std::string ProgressText(int64_t copied, int64_t size) {
  return " Copied " + std::to_string(copied) + " of " + std::to_string(size) +
         " bytes, " + std::to_string(PercentOf(copied, size)) + "%";
}

}  // namespace

CopyProgress::CopyProgress(RunServices& run)
    : run_(run), started_(run.timer.MonotonicMilliseconds()) {}

CopyProgress::~CopyProgress() {
  if (last_shown_) ClearTransient(run_);
}

void CopyProgress::Update(int64_t copied, int64_t size) {
  const int64_t now = run_.timer.MonotonicMilliseconds();
  if (now - started_ < kQuietMilliseconds) return;
  if (last_shown_ && now - *last_shown_ < kRedrawMilliseconds) return;
  last_shown_ = now;
  ShowTransient(run_, ProgressText(copied, size));
}

}  // namespace kestrove
