#include "platform/windows/windows_sharing.h"

#include "platform/error_numbers.h"
#include "platform/windows/windows_errors.h"

namespace kestrove {
namespace {

// The pauses between tries: 775 ms in all, short enough for a directory
// of many held files, long enough for a scanner to look at a new one.
constexpr DWORD kPauses[] = {25, 50, 100, 200, 400};

// Whether the Windows error `error` says that another process holds the
// file, as its DOS number tells.
bool IsHeldError(DWORD error) {
  return IsHeldElsewhere(DosErrorFromWindows(error, IoDirection::kOther));
}

}  // namespace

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
