/*
 * Turns Windows error codes into DOS numbers and joins each to the place that failed.
 * LastErrorFailure takes the thread's last error and passes it to WindowsFailure, which gets the
 * number from DosErrorFromWindows. A code with no mapping there gets a number chosen by the
 * direction of the transfer.
 */
#include "platform/windows/windows_errors.h"

#include <windows.h>

#include <utility>

#include "platform/error_numbers.h"

namespace kestrove {
namespace {

// The errors of DOS 2.0 from "file not found" to "not the same device",
// which Windows kept as they were.
constexpr DWORD kLastDosError = ERROR_NOT_SAME_DEVICE;

}  // namespace

int DosErrorFromWindows(unsigned long error, IoDirection direction) {
  // This code is 18, one past the range kept as it is below, so it needs its own test.
  if (error == ERROR_NO_MORE_FILES) return kErrorFileNotFound;
  if (error >= ERROR_FILE_NOT_FOUND && error <= kLastDosError) {
    return static_cast<int>(error);
  }
  switch (error) {
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return kErrorFileNotFound;
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return kErrorPathNotFound;
    case ERROR_NOT_READY:
      return kErrorInvalidDrive;
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_PRIVILEGE_NOT_HELD:
      return kErrorAccessDenied;
  }
  if (IsDiskFull(error)) return kErrorDiskWrite;
  return DosErrorOfDirection(direction);
}

IoError WindowsFailure(unsigned long error, IoDirection direction,
                       std::string place) {
  return IoError{DosErrorFromWindows(error, direction), std::move(place)};
}

IoError LastErrorFailure(IoDirection direction, std::string place) {
  // The last error belongs to the thread and later Windows calls may overwrite it, so call this
  // straight after the failure.
  return WindowsFailure(GetLastError(), direction, std::move(place));
}

bool IsDiskFull(unsigned long error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
         error == ERROR_FILE_TOO_LARGE;
}

}  // namespace kestrove
