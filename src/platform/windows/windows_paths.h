#ifndef KESTROVE_PLATFORM_WINDOWS_WINDOWS_PATHS_H_
#define KESTROVE_PLATFORM_WINDOWS_WINDOWS_PATHS_H_

#include <map>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace kestrove {

// A path of the program as a native Windows path: the directory that holds
// the entry, and the entry's name (empty when the path names the directory
// itself).
struct NativePath {
  std::wstring directory;
  std::wstring name;

  std::wstring path() const;
};

// `directory` and `name` with one backslash between them.
std::wstring JoinNative(std::wstring_view directory, std::wstring_view name);

// `path` as Windows takes it beyond MAX_PATH (260 characters), which a
// directory deep below a long spool path reaches: made absolute with . and
// .. resolved and each / a backslash (GetFullPathNameW), behind \\?\ ("\\?\UNC"
// for a share). A device (\\.\NUL, which a DOS device name becomes in
// any directory), a path in that form already, and one that cannot be
// made absolute stay as they are.
std::wstring ExtendedPath(const std::wstring& path);
// `path` as an operator writes it: without the \\?\ of ExtendedPath.
std::wstring ShownPath(std::wstring_view path);

// Turns paths as the program spells them into native paths. Both \ and /
// separate; a drive letter is the real drive unless DRIVE mapped it to a
// directory; a path that begins with a separator starts at the root of the
// current drive, any other at the current directory. Windows itself looks
// names up ignoring case; a directory holds no two names that differ only
// by case but where it was made case-sensitive, and there a name is looked
// up as spelled: no look-up ever chooses between look-alikes. The directory
// of a path is given as ExtendedPath makes it, so that no path is too long
// for Windows below its own limit of 32767 characters and 255 to a name.
// Failures carry a DOS error number and no place: kErrorInvalidDrive for a
// letter that names no drive.
class WindowsPaths {
 public:
  void MapDrive(char letter, std::string host_directory);

  Result<NativePath> Locate(std::string_view path) const;
  // The directory that holds the files named `prefix` + name.
  Result<std::wstring> LocatePrefix(std::string_view prefix) const;

 private:
  Result<std::wstring> DriveRoot(char drive) const;

  std::map<char, std::string> drives_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_WINDOWS_WINDOWS_PATHS_H_
