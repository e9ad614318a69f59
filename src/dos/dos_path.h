#ifndef KESTROVE_DOS_DOS_PATH_H_
#define KESTROVE_DOS_DOS_PATH_H_

#include <string>
#include <string_view>
#include <vector>

namespace kestrove {

// A path as the program spells it, taken apart. Both \ and / separate
// components; doubled separators count as one.
struct DosPath {
  enum class Start {
    kCurrentDirectory,  // "IN\FOO.ZIP"
    kHostRoot,          // "/VAR/SPOOL/IN/FOO.ZIP"
    kDriveRoot,         // "D:\IN\FOO.ZIP" and "D:IN\FOO.ZIP" alike
  };
  Start start = Start::kCurrentDirectory;
  // The drive's letter in upper case (or whatever stood before the colon).
  char drive = 0;
  std::vector<std::string> directories;
  // The last component; empty when the path ends in a separator or is a
  // drive alone, and then the path names the directory itself.
  std::string name;
};

DosPath SplitDosPath(std::string_view path);

// `path` without its last component: the drive and the directories, which
// alone decide the start and the directories that SplitDosPath finds. Paths
// that begin with one prefix lie in one directory.
std::string_view DirectoryPrefix(std::string_view path);

bool IsPathSeparator(char c);

// The components of a host path, separators dropped.
std::vector<std::string> SplitComponents(std::string_view text);

// `directory` + "/" + `name`, without doubling the root's slash.
std::string JoinHostPath(std::string_view directory, std::string_view name);

}  // namespace kestrove

#endif  // KESTROVE_DOS_DOS_PATH_H_
