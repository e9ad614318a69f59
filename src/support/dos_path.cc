/*
 * Splits DOS paths, with either slash as separator, into a start, directories and a name, and
 * joins host paths with a forward slash.
 */
#include "support/dos_path.h"

#include <algorithm>

#include "support/ascii_case.h"

namespace kestrove {
bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> SplitComponents(std::string_view text) {
  std::vector<std::string> components;
  // Each separator ends one component at most, and the text may end another.
  const auto separators =
      std::count_if(text.begin(), text.end(), IsPathSeparator);
  components.reserve(static_cast<size_t>(separators) + 1);
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = begin;
    while (end < text.size() && !IsPathSeparator(text[end])) ++end;
    if (end > begin) components.emplace_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return components;
}

// For C:\IN\A.ZIP the drive is cut off first, and the rest, \IN\A.ZIP, divides into directories
// {IN} and name A.ZIP. A path that ends in a separator has an empty name.
DosPath SplitDosPath(std::string_view path) {
  DosPath parts;
  std::string_view rest = path;
  if (path.size() >= 2 && path[1] == ':') {
    parts.start = DosPath::Start::kDriveRoot;
    parts.drive = UpperAsciiLetter(path[0]);
    rest = path.substr(2);
  } else if (!path.empty() && IsPathSeparator(path[0])) {
    parts.start = DosPath::Start::kHostRoot;
  }
  // Stops just past the last separator, or at 0 when there is none, which makes all of the rest
  // the name.
  size_t last_separator = rest.size();
  while (last_separator > 0 && !IsPathSeparator(rest[last_separator - 1])) {
    --last_separator;
  }
  parts.name = std::string(rest.substr(last_separator));
  parts.directories = SplitComponents(rest.substr(0, last_separator));
  return parts;
}

// An empty directory gives /name, not a relative name.
std::string JoinHostPath(std::string_view directory, std::string_view name) {
  std::string joined(directory);
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

}  // namespace kestrove
