#ifndef KESTROVE_PLATFORM_WINDOWS_WINDOWS_IO_H_
#define KESTROVE_PLATFORM_WINDOWS_WINDOWS_IO_H_

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace kestrove {

// Writes all of `bytes` to `handle`, retrying short counts: true when all
// of them went out.
bool WriteAllTo(HANDLE handle, std::string_view bytes);
// Writes the program's `text` (bytes in the ANSI code page) to the console
// `handle` as wide characters, which the console shows in its own code
// page (the OEM one, 437 or 850, where a file name's ANSI bytes would show
// other letters): true when all of it went out.
bool WriteToConsole(HANDLE handle, std::string_view text);
// WriteToConsole when `handle` is a console, else WriteAllTo: a file or a
// pipe gets the bytes as the log has them.
bool WriteText(HANDLE handle, std::string_view text);

// The program's byte strings as the wide strings of the Win32 calls and
// back, in the system's ANSI code page, which may be UTF-8.
std::wstring Widen(std::string_view text);
// `text` in the ANSI code page, or nothing when a character of it has no
// counterpart there that converts back to it: never a best fit, which
// would make a full-width "ＡＢＣ.ZIP" the name of another file, "ABC.ZIP".
std::optional<std::string> NarrowExactly(std::wstring_view text);
// `text` for showing: what the code page cannot show is '?', or the
// replacement character in UTF-8, neither of which an 8.3 name holds.
std::string Narrow(std::wstring_view text);

// The flags that keep WideCharToMultiByte from a best fit in `code_page`:
// WC_NO_BEST_FIT_CHARS, which the UTF-8 code page refuses (it has no best
// fit to make, and takes only WC_ERR_INVALID_CHARS).
unsigned long NoBestFitFlags(unsigned code_page);

// `text` with each LF that no CR precedes written as CR LF, as Windows
// text is kept.
std::string WithCrLf(std::string_view text);

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_WINDOWS_WINDOWS_IO_H_
