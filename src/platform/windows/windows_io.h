#ifndef KESTROVE_PLATFORM_WINDOWS_WINDOWS_IO_H_
#define KESTROVE_PLATFORM_WINDOWS_WINDOWS_IO_H_

#include <windows.h>

#include <string>
#include <string_view>

namespace kestrove {

// Writes all of `bytes` to `handle`, retrying short counts: true when all
// of them went out.
bool WriteAllTo(HANDLE handle, std::string_view bytes);

// The program's byte strings as the wide strings of the Win32 calls and
// back, in the system's ANSI code page; what that code page cannot show
// comes back as '?', which no 8.3 name holds.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// `text` with each LF that no CR precedes written as CR LF, as Windows
// text is kept.
std::string WithCrLf(std::string_view text);

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_WINDOWS_WINDOWS_IO_H_
