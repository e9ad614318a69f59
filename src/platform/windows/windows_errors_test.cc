/*
 * Checks the translation of Windows error codes into DOS numbers row by row, and then the
 * disk-full question that is answered from the same translation. The expected numbers are
 * literals, not the constants of error_numbers.h, so a changed constant fails here. The codes are
 * passed straight in, so neither test needs a failing call or the thread's last error.
 */
#include "platform/windows/windows_errors.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace kestrove {
namespace {

TEST(WindowsErrorsTest, MapsWindowsErrorsToDosNumbers) {
  struct Case {
    DWORD error;
    // Decides the result only for codes that the table leaves to the direction or does not hold:
    // ERROR_CRC while reading gives 100, but ERROR_HANDLE_DISK_FULL gives 101 even with kOther.
    IoDirection direction;
    int dos;
  };
  const std::vector<Case> cases = {
      {ERROR_FILE_NOT_FOUND, IoDirection::kOther, 2},
      {ERROR_PATH_NOT_FOUND, IoDirection::kReading, 3},
      {ERROR_TOO_MANY_OPEN_FILES, IoDirection::kOther, 4},
      {ERROR_ACCESS_DENIED, IoDirection::kWriting, 5},
      {ERROR_INVALID_HANDLE, IoDirection::kOther, 6},
      {ERROR_OUTOFMEMORY, IoDirection::kOther, 8},
      {ERROR_INVALID_DRIVE, IoDirection::kOther, 15},
      {ERROR_NOT_SAME_DEVICE, IoDirection::kOther, 17},
      {ERROR_NO_MORE_FILES, IoDirection::kOther, 2},
      {ERROR_WRITE_PROTECT, IoDirection::kWriting, 5},
      {ERROR_NOT_READY, IoDirection::kReading, 15},
      {ERROR_CRC, IoDirection::kReading, 100},
      {ERROR_WRITE_FAULT, IoDirection::kWriting, 101},
      {ERROR_GEN_FAILURE, IoDirection::kOther, 5},
      {ERROR_SHARING_VIOLATION, IoDirection::kOther, 32},
      {ERROR_LOCK_VIOLATION, IoDirection::kReading, 33},
      {ERROR_HANDLE_DISK_FULL, IoDirection::kOther, 101},
      {ERROR_DISK_FULL, IoDirection::kWriting, 101},
      {ERROR_BAD_NETPATH, IoDirection::kOther, 53},
      {ERROR_UNEXP_NET_ERR, IoDirection::kReading, 59},
      {ERROR_NETNAME_DELETED, IoDirection::kWriting, 64},
      {ERROR_BAD_NET_NAME, IoDirection::kOther, 67},
      {ERROR_NET_WRITE_FAULT, IoDirection::kWriting, 88},
      {ERROR_FILE_EXISTS, IoDirection::kOther, 5},
      {ERROR_ALREADY_EXISTS, IoDirection::kOther, 5},
      {ERROR_INVALID_PARAMETER, IoDirection::kOther, 87},
      {ERROR_INVALID_NAME, IoDirection::kOther, 2},
      {ERROR_FILENAME_EXCED_RANGE, IoDirection::kOther, 206},
      {ERROR_BUFFER_OVERFLOW, IoDirection::kReading, 206},
      {ERROR_DIRECTORY, IoDirection::kOther, 3},
      {ERROR_DELETE_PENDING, IoDirection::kOther, 2},
      {ERROR_PRIVILEGE_NOT_HELD, IoDirection::kOther, 5},
      // Errors the table does not know are faults of the call's direction.
      {ERROR_IO_DEVICE, IoDirection::kReading, 100},
      {ERROR_IO_DEVICE, IoDirection::kWriting, 101},
      {ERROR_IO_DEVICE, IoDirection::kOther, 5},
  };
  for (const Case& c : cases) {
    // Names the Windows code alone; the three ERROR_IO_DEVICE rows share one trace and differ in
    // the expected number.
    SCOPED_TRACE(std::to_string(c.error));
    EXPECT_EQ(DosErrorFromWindows(c.error, c.direction), c.dos);
  }
}

// A full disk shows as a short count, which no other fault does.
TEST(WindowsErrorsTest, TellsAFullDiskFromOtherWriteFaults) {
  // ERROR_FILE_TOO_LARGE has no row in the test above, so its mapping is checked only here.
  for (const DWORD full :
       {ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL, ERROR_FILE_TOO_LARGE}) {
    EXPECT_TRUE(IsDiskFull(full)) << full;
  }
  // IsDiskFull asks with kOther, so ERROR_WRITE_FAULT becomes 5 here; asked with kWriting it would
  // become 101, the number of a full disk.
  for (const DWORD fault :
       {ERROR_WRITE_FAULT, ERROR_IO_DEVICE, ERROR_NETNAME_DELETED}) {
    EXPECT_FALSE(IsDiskFull(fault)) << fault;
  }
}

}  // namespace
}  // namespace kestrove
