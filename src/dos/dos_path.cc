#include "dos/dos_path.h"

#include <algorithm>

#include "dos/ascii_case.h"

namespace kestrove {
namespace {

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':';
}

}  // namespace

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

std::string_view DirectoryPrefix(std::string_view path) {
  const size_t drive_length = HasDrive(path) ? 2 : 0;
  size_t end = path.size();
  while (end > drive_length && !IsPathSeparator(path[end - 1])) --end;
  return path.substr(0, end);
}

DosPath SplitDosPath(std::string_view path) {
  DosPath parts;
  std::string_view directories = DirectoryPrefix(path);
  parts.name = std::string(path.substr(directories.size()));
  if (HasDrive(path)) {
    parts.start = DosPath::Start::kDriveRoot;
    parts.drive = UpperAsciiLetter(path[0]);
    directories.remove_prefix(2);
  } else if (!path.empty() && IsPathSeparator(path[0])) {
    parts.start = DosPath::Start::kHostRoot;
  }
  parts.directories = SplitComponents(directories);
  return parts;
}

std::string JoinHostPath(std::string_view directory, std::string_view name) {
  std::string joined(directory);
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

}  // namespace kestrove
