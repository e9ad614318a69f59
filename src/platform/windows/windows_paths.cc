/*
 * Turns DOS-style paths into native ones: the split path picks a starting directory, its
 * directories are joined on one by one, and the last name is kept apart. Nothing here checks that
 * the result exists.
 */
#include "platform/windows/windows_paths.h"

#include <windows.h>

#include <utility>

#include "platform/error_numbers.h"
#include "platform/windows/windows_io.h"
#include "support/ascii_case.h"
#include "support/dos_path.h"

namespace kestrove {
namespace {

// A colon counts too, so "C:" and "X" join as "C:X", with no backslash put between.
bool EndsInSeparator(std::wstring_view path) {
  return !path.empty() &&
         (path.back() == L'\\' || path.back() == L'/' || path.back() == L':');
}

}  // namespace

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
  // Keys are upper case, and mapping a letter again replaces its directory.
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
  // IN\FOO.ZIP gives the directory .\IN and the name FOO.ZIP.
  for (const std::string& directory : parts.directories) {
    native.directory = JoinNative(native.directory, Widen(directory));
  }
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
  // Looked up first, so a mapping hides a real drive of the same letter.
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
