#include "platform/windows/windows_io.h"

#include <algorithm>

namespace kestrove {

bool WriteAllTo(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD asked =
        static_cast<DWORD>(std::min<size_t>(bytes.size(), MAXDWORD / 2));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), asked, &written, nullptr) ||
        written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

std::string WithCrLf(std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + text.size() / 16);
  char previous = '\0';
  for (const char c : text) {
    if (c == '\n' && previous != '\r') lines += '\r';
    lines += c;
    previous = c;
  }
  return lines;
}

}  // namespace kestrove
