#ifndef KESTROVE_PLATFORM_WINDOWS_WINDOWS_SHARING_H_
#define KESTROVE_PLATFORM_WINDOWS_WINDOWS_SHARING_H_

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace kestrove {

// How the program takes a file it reads and copies (a copy's source): for
// reading and for writing, which keeps read-only files out as DOS did,
// sharing only reading. No other process can then write it until the
// handle is closed, and the open fails while another process writes it
// (a sender still at it) or keeps others from reading or writing it (an
// antivirus scanner, an uploader). That is what Windows can tell of
// another open: a reader that lets others write passes unseen.
inline constexpr DWORD kTakeAccess = GENERIC_READ | GENERIC_WRITE;
inline constexpr DWORD kTakeSharing = FILE_SHARE_READ;

// Calls `attempt`, a Win32 call that tells its failure through
// GetLastError and returns whether it succeeded, and calls it again while
// it fails because another process holds the file, pausing through
// `pause` (milliseconds) in between: a few times over less than a second,
// as such a process often lets go within moments. What it returns, and
// GetLastError, are those of the last call.
bool RetriedWhileHeld(const std::function<bool()>& attempt,
                      const std::function<void(DWORD)>& pause = Sleep);

// CreateFileW, retried while another process holds the file.
HANDLE CreateFileRetried(const std::wstring& path, DWORD access, DWORD sharing,
                         DWORD disposition, DWORD flags);

// Whether another process holds the file `path`, as an open with `access`
// that shares only reading tells, retried as above: kTakeAccess for what
// keeps a copy from taking it, with DELETE too for what keeps a rename
// from moving it as well. Nothing when the open fails for another reason
// (a read-only file, no right to write it).
std::optional<bool> HeldElsewhere(const std::wstring& path, DWORD access);

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_WINDOWS_WINDOWS_SHARING_H_
