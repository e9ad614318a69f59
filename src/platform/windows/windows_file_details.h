#ifndef KESTROVE_PLATFORM_WINDOWS_WINDOWS_FILE_DETAILS_H_
#define KESTROVE_PLATFORM_WINDOWS_WINDOWS_FILE_DETAILS_H_

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace kestrove {

// What an open file tells of itself. Times are FILETIME counts (UTC).
struct FileDetails {
  DWORD attributes = 0;
  FileIdentity identity;
  FILETIME last_write{};
  // When its content or its attributes, name or times last changed, which
  // no SetFileTime can set back.
  int64_t changed = 0;
  // When its attributes, name or times last changed, alone (a FILETIME
  // count).
  int64_t status_changed = 0;
  int64_t length = 0;
};

std::optional<FileDetails> DetailsOf(HANDLE handle);

// Whether attributes are those of a plain file: no directory, no reparse
// point (a link or junction), no device.
bool IsPlainFile(DWORD attributes);

// Whether `path` has the read-only attribute, which the opens for writing,
// Delete and Replace refuse. Windows refuses too, but Wine run as root does
// not, and the program's files must not depend on who runs it.
bool HasReadOnlyAttribute(const std::wstring& path);

// Opens `path` only to ask it for its details, sharing it with every other
// open; a reparse point itself, or what it points to when `follow_link`.
// INVALID_HANDLE_VALUE when it cannot be opened (GetLastError says why).
HANDLE OpenForDetails(const std::wstring& path, bool follow_link);

// Closes a handle when it goes.
class ClosedOnExit {
 public:
  explicit ClosedOnExit(HANDLE handle) : handle_(handle) {}
  ~ClosedOnExit() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  ClosedOnExit(const ClosedOnExit&) = delete;
  ClosedOnExit& operator=(const ClosedOnExit&) = delete;

 private:
  HANDLE handle_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_WINDOWS_WINDOWS_FILE_DETAILS_H_
