/*
 * Turns the program's DOS paths into native ones. Locate splits a path, picks its starting
 * directory, joins the widened directories to it and passes the result through ExtendedPath, while
 * the last name stays apart. Drive letters go through DriveRoot, which looks in the map that
 * MapDrive fills, so a mapping affects only the paths located after it.
 */
#include "platform/windows/windows_paths.h"

#include <windows.h>

#include <utility>

#include "dos/ascii_case.h"
#include "dos/dos_path.h"
#include "platform/error_numbers.h"
#include "platform/windows/windows_io.h"

namespace kestrove {
namespace {

// The colon counts too, so joining "C:" and "X" gives "C:X", relative to that drive's current
// directory.
bool EndsInSeparator(std::wstring_view path) {
  return !path.empty() &&
         (path.back() == L'\\' || path.back() == L'/' || path.back() == L':');
}

}  // namespace

namespace {

// These prefixes overlap: kExtendedShare begins with kExtended, and all begin with kShare. Tests
// must therefore try the longer ones first.
constexpr std::wstring_view kExtended = L"\\\\?\\";
constexpr std::wstring_view kExtendedShare = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevice = L"\\\\.\\";
constexpr std::wstring_view kShare = L"\\\\";

std::wstring FullPathOf(const std::wstring& path) {
  // Without a buffer the result counts the closing null, with one it does not: C:\SPOOL\IN gives
  // 12, then 11.
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length =
      GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  // A length not below `size` means the path outgrew the buffer between the calls, as when the
  // current directory changes.
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

}  // namespace

std::wstring ExtendedPath(const std::wstring& path) {
  const std::wstring full = FullPathOf(path);
  if (full.starts_with(kExtended) || full.starts_with(kDevice)) return full;
  if (full.starts_with(kShare)) {
    // Cutting the two leading backslashes turns \\SERVER\SHARE into \\?\UNC\SERVER\SHARE.
    return std::wstring(kExtendedShare) + full.substr(kShare.size());
  }
  if (full.size() < 3 || full[1] != L':') return full;
  return std::wstring(kExtended) + full;
}

std::wstring ShownPath(std::wstring_view path) {
  // Tested before kExtended, which would match as well and leave UNC\SERVER\SHARE.
  if (path.starts_with(kExtendedShare)) {
    return std::wstring(kShare) +
           std::wstring(path.substr(kExtendedShare.size()));
  }
  if (path.starts_with(kExtended)) {
    return std::wstring(path.substr(kExtended.size()));
  }
  return std::wstring(path);
}

std::wstring NativePath::path() const {
  return name.empty() ? directory : JoinNative(directory, name);
}

std::wstring JoinNative(std::wstring_view directory, std::wstring_view name) {
  std::wstring joined(directory);
  if (!EndsInSeparator(joined)) joined += L'\\';
  joined += name;
  return joined;
}

void WindowsPaths::MapDrive(char letter, std::string host_directory) {
  drives_[UpperAsciiLetter(letter)] = std::move(host_directory);
}

Result<NativePath> WindowsPaths::Locate(std::string_view path) const {
  const DosPath parts = SplitDosPath(path);
  NativePath native;
  switch (parts.start) {
    case DosPath::Start::kCurrentDirectory:
      native.directory = L".";
      break;
    case DosPath::Start::kHostRoot:
      native.directory = L"\\";
      break;
    case DosPath::Start::kDriveRoot: {
      Result<std::wstring> root = DriveRoot(parts.drive);
      if (!root.ok()) return root.error();
      native.directory = std::move(root.value());
      break;
    }
  }
  for (const std::string& directory : parts.directories) {
    native.directory = JoinNative(native.directory, Widen(directory));
  }
  // Must follow the joins, since this is where "." and ".." are resolved. With D: mapped to
  // C:\DATA, D:\IN\FOO.ZIP gives \\?\C:\DATA\IN and the name FOO.ZIP.
  native.directory = ExtendedPath(native.directory);
  native.name = Widen(parts.name);
  return native;
}

// The program names a file of the prefix by putting its name behind it, so
// the directory is the one that holds such a name.
Result<std::wstring> WindowsPaths::LocatePrefix(std::string_view prefix) const {
  Result<NativePath> located = Locate(std::string(prefix) + "X");
  if (!located.ok()) return located.error();
  return located.value().directory;
}

Result<std::wstring> WindowsPaths::DriveRoot(char drive) const {
  // A mapping wins over a real drive of the same letter, and its directory is not checked for
  // existence here.
  const auto mapped = drives_.find(drive);
  if (mapped != drives_.end()) return Widen(mapped->second);
  if (drive < 'A' || drive > 'Z') return IoError{kErrorInvalidDrive, ""};
  const std::wstring root = {static_cast<wchar_t>(drive), L':', L'\\'};
  if (GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR) {
    return IoError{kErrorInvalidDrive, ""};
  }
  return root;
}

}  // namespace kestrove
