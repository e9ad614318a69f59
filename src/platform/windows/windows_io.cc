/*
 * Moves text between the program's ANSI bytes and the wide strings of Windows, and writes it to
 * handles. WriteText picks the route: a console gets its text widened, anything else gets the
 * bytes untouched. Conversions run twice, once to count and once to fill. NarrowExactly and Narrow
 * share Converted and differ in what they do with a character that does not fit.
 */
#include "platform/windows/windows_io.h"

#include <algorithm>
#include <optional>

namespace kestrove {

bool WriteAllTo(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    // The cap keeps the cast from cutting a large size short: 4 GiB exactly would turn into 0.
    const DWORD asked =
        static_cast<DWORD>(std::min<size_t>(bytes.size(), MAXDWORD / 2));
    DWORD written = 0;
    // A success that wrote nothing counts as failure, or the loop would never end.
    if (!WriteFile(handle, bytes.data(), asked, &written, nullptr) ||
        written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool WriteToConsole(HANDLE handle, std::string_view text) {
  const std::wstring wide = Widen(text);
  std::wstring_view left = wide;
  while (!left.empty()) {
    // 40,000 wide units go out as 16,384, 16,384 and 7,232.
    const DWORD asked =
        static_cast<DWORD>(std::min<size_t>(left.size(), 16 * 1024));
    DWORD written = 0;
    if (!WriteConsoleW(handle, left.data(), asked, &written, nullptr) ||
        written == 0) {
      return false;
    }
    left.remove_prefix(written);
  }
  return true;
}

bool WriteText(HANDLE handle, std::string_view text) {
  DWORD mode = 0;
  // The call succeeds only on a console handle, so its result is the test and the mode goes
  // unused.
  if (GetConsoleMode(handle, &mode)) return WriteToConsole(handle, text);
  return WriteAllTo(handle, text);
}

std::wstring Widen(std::string_view text) {
  // MultiByteToWideChar fails on a size of 0, so empty text must not reach it.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
  return wide;
}

unsigned long NoBestFitFlags(unsigned code_page) {
  return code_page == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
}

namespace {

// `text` converted with `flags` and the default character `fallback`
// (which UTF-8 must not be given); empty when the conversion fails.
std::string Converted(std::wstring_view text, DWORD flags,
                      const char* fallback) {
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_ACP, flags, text.data(), size,
                                         nullptr, 0, fallback, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, flags, text.data(), size, narrow.data(), length,
                      fallback, nullptr);
  return narrow;
}

}  // namespace

// lpUsedDefaultChar would tell a character without a counterpart, but the
// UTF-8 code page refuses it, and every conversion with it: converting
// back and comparing tells it in every code page.
std::optional<std::string> NarrowExactly(std::wstring_view text) {
  if (text.empty()) return std::string();
  std::string narrow = Converted(text, NoBestFitFlags(GetACP()), nullptr);
  const int size = static_cast<int>(narrow.size());
  const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS,
                                         narrow.data(), size, nullptr, 0);
  std::wstring back(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(), size,
                      back.data(), length);
  // Alpha (U+03B1) in Windows-1252 becomes "?", which converts back to "?" and not to alpha, so
  // there is no value. As `text` is not empty here, an empty `narrow` can only mean a failed
  // conversion.
  if (narrow.empty() || back != text) return std::nullopt;
  return narrow;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  // Without WC_ERR_INVALID_CHARS a lone surrogate becomes the replacement character instead of
  // failing the whole name.
  if (GetACP() == CP_UTF8) return Converted(text, 0, nullptr);
  return Converted(text, WC_NO_BEST_FIT_CHARS, "?");
}

std::string WithCrLf(std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + text.size() / 16);
  char previous = '\0';
  for (const char c : text) {
    // `previous` is the last character read, not written: "\n\n" becomes "\r\n\r\n", while "\r\n"
    // stays as it is.
    if (c == '\n' && previous != '\r') lines += '\r';
    lines += c;
    previous = c;
  }
  return lines;
}

}  // namespace kestrove
