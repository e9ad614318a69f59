#ifndef KESTROVE_RUN_COPY_PROGRESS_H_
#define KESTROVE_RUN_COPY_PROGRESS_H_

#include <cstdint>
#include <optional>

#include "run/run_context.h"

namespace kestrove {

// How far a copy has got, shown on the terminal while it runs, as
// " Copied 4194304 of 16777216 bytes, 25%": only once the copy has taken
// about a second, and then at most four times a second. The line is removed
// when the object goes, also when a failure stops the run in mid-copy, so
// that no stale count stays beside what follows.
class CopyProgress {
 public:
  explicit CopyProgress(RunServices& run);
  ~CopyProgress();
  CopyProgress(const CopyProgress&) = delete;
  CopyProgress& operator=(const CopyProgress&) = delete;

  // `copied` bytes of the `size` that the source held have arrived.
  void Update(int64_t copied, int64_t size);

 private:
  RunServices& run_;
  int64_t started_;
  std::optional<int64_t> last_shown_;
};

}  // namespace kestrove

#endif  // KESTROVE_RUN_COPY_PROGRESS_H_
