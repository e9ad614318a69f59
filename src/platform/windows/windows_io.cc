/*
 * Carries the program's byte strings over to Win32 handles and wide-character calls, and back. The
 * two code page conversions each call Windows twice, first to measure and then to fill a string of
 * that size.
 */
#include "platform/windows/windows_io.h"

#include <algorithm>

namespace kestrove {

bool WriteAllTo(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    // A count must fit a DWORD: 3,000,000,000 bytes go out as 2,147,483,647 and then 852,516,353.
    const DWORD asked =
        static_cast<DWORD>(std::min<size_t>(bytes.size(), MAXDWORD / 2));
    DWORD written = 0;
    // A write that succeeds with a count of zero would otherwise repeat forever.
    if (!WriteFile(handle, bytes.data(), asked, &written, nullptr) ||
        written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

std::wstring Widen(std::string_view text) {
  // Windows treats a length of zero as an error, so empty text never reaches it.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr,
                                         0, "?", nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), size, narrow.data(), length, "?",
                      nullptr);
  return narrow;
}

std::string WithCrLf(std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + text.size() / 16);
  char previous = '\0';
  for (const char c : text) {
    // "a\nb\r\n" becomes "a\r\nb\r\n": a CR already there is not doubled.
    if (c == '\n' && previous != '\r') lines += '\r';
    lines += c;
    previous = c;
  }
  return lines;
}

}  // namespace kestrove
