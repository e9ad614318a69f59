/*
 * Checks the translation of errno values pair by pair with a direction, then one complete failure
 * with its code, place and reason. The table spells the DOS numbers out as literals, so a changed
 * constant fails here as well.
 */
#include "platform/posix/posix_errors.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kestrove {
namespace {

TEST(DosErrorsTest, MapsLinuxErrorsToDosNumbers) {
  struct Case {
    int error;
    IoDirection direction;
    int dos;
  };
  // EIO is not in the switch, so its direction alone decides: 100 reading, 101 writing, 5
  // otherwise. ENOSPC is listed and gives 101 even with kOther.
  const std::vector<Case> cases = {
      {ENOENT, IoDirection::kOther, 2},
      {ENOTDIR, IoDirection::kOther, 3},
      {EMFILE, IoDirection::kOther, 4},
      {ENFILE, IoDirection::kOther, 4},
      {EACCES, IoDirection::kOther, 5},
      {EPERM, IoDirection::kOther, 5},
      {EROFS, IoDirection::kWriting, 5},
      {EEXIST, IoDirection::kOther, 5},
      {EISDIR, IoDirection::kReading, 5},
      {ELOOP, IoDirection::kOther, 5},
      {EXDEV, IoDirection::kOther, 17},
      {EIO, IoDirection::kReading, 100},
      {EIO, IoDirection::kWriting, 101},
      {EIO, IoDirection::kOther, 5},
      {ENOSPC, IoDirection::kOther, 101},
      {EDQUOT, IoDirection::kWriting, 101},
      {EFBIG, IoDirection::kWriting, 101},
      {EBADF, IoDirection::kReading, 100},
      {ENAMETOOLONG, IoDirection::kOther, 5},
  };
  for (const Case& c : cases) {
    // A failed comparison prints only the DOS numbers; the trace adds which errno was translated.
    SCOPED_TRACE(std::to_string(c.error));
    EXPECT_EQ(DosErrorFromErrno(c.error, c.direction), c.dos);
  }
}

TEST(DosErrorsTest, FailureCarriesItsPlace) {
  const IoError error =
      ErrnoFailure(ENOSPC, IoDirection::kWriting, "write Kestrove.Log");
  EXPECT_EQ(error.code, kErrorDiskWrite);
  EXPECT_EQ(error.place, "write Kestrove.Log");
  EXPECT_EQ(error.reason, "No space left on device");
}

}  // namespace
}  // namespace kestrove
