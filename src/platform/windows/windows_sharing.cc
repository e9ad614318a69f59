#include "platform/windows/windows_sharing.h"

namespace kestrove {
namespace {

// The pauses between tries: 775 ms in all, short enough for a directory
// of many held files, long enough for a scanner to look at a new one.
constexpr DWORD kPauses[] = {25, 50, 100, 200, 400};

}  // namespace

bool IsHeldError(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool RetriedWhileHeld(const std::function<bool()>& attempt,
                      const std::function<void(DWORD)>& pause) {
  for (const DWORD milliseconds : kPauses) {
    if (attempt()) return true;
    if (!IsHeldError(GetLastError())) return false;
    pause(milliseconds);
  }
  return attempt();
}

HANDLE CreateFileRetried(const std::wstring& path, DWORD access, DWORD sharing,
                         DWORD disposition, DWORD flags) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  RetriedWhileHeld([&] {
    handle = CreateFileW(path.c_str(), access, sharing, nullptr, disposition,
                         flags, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  return handle;
}

std::optional<bool> HeldElsewhere(const std::wstring& path, DWORD access) {
  const HANDLE handle = CreateFileRetried(
      path, access, kTakeSharing, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return false;
  }
  if (IsHeldError(GetLastError())) return true;
  return std::nullopt;
}

}  // namespace kestrove
