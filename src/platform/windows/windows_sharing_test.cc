#include "platform/windows/windows_sharing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace kestrove {
namespace {

// A call that fails with each error of `errors` in turn, then succeeds;
// the pauses are only noted, so that no test waits on the clock.
TEST(WindowsSharingTest, RetriesOnlyWhileAnotherProcessHoldsTheFile) {
  struct Case {
    const char* what;
    std::vector<DWORD> errors;
    bool succeeds;
    size_t calls;
    DWORD last_error;
  };
  const std::vector<Case> cases = {
      {"at once", {}, true, 1, 0},
      {"after two sharing violations",
       {ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION},
       true,
       3,
       0},
      {"after a lock violation", {ERROR_LOCK_VIOLATION}, true, 2, 0},
      {"not for another error",
       {ERROR_ACCESS_DENIED},
       false,
       1,
       ERROR_ACCESS_DENIED},
      {"held, then another error",
       {ERROR_SHARING_VIOLATION, ERROR_FILE_NOT_FOUND},
       false,
       2,
       ERROR_FILE_NOT_FOUND},
      {"held for good", std::vector<DWORD>(100, ERROR_SHARING_VIOLATION), false,
       6, ERROR_SHARING_VIOLATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t calls = 0;
    std::vector<DWORD> pauses;
    const bool succeeded = RetriedWhileHeld(
        [&] {
          if (calls == c.errors.size()) {
            ++calls;
            SetLastError(0);
            return true;
          }
          SetLastError(c.errors[calls++]);
          return false;
        },
        [&](DWORD milliseconds) { pauses.push_back(milliseconds); });
    EXPECT_EQ(succeeded, c.succeeds);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(GetLastError(), c.last_error);
    // A pause between each two calls, growing, all of them under a second.
    EXPECT_EQ(pauses.size(), c.calls - 1);
    EXPECT_TRUE(std::is_sorted(pauses.begin(), pauses.end()));
    EXPECT_LT(std::accumulate(pauses.begin(), pauses.end(), DWORD{0}), 1000u);
  }
}

}  // namespace
}  // namespace kestrove
