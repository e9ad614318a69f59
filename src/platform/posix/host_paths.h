#ifndef KESTROVE_PLATFORM_POSIX_HOST_PATHS_H_
#define KESTROVE_PLATFORM_POSIX_HOST_PATHS_H_

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/posix/directory_index.h"
#include "platform/result.h"
#include "support/dos_path.h"

namespace kestrove {

// The entry of a host directory that a path names.
struct HostEntry {
  // The canonical host path of the directory that holds the entry.
  std::string directory;
  // The entry's name on disk, or the name as spelled when there is no such
  // entry yet; empty when the path names `directory` itself.
  std::string name;
  // Whether the entry was found; false for one that was not looked for.
  bool exists = false;

  std::string path() const {
    return name.empty() ? directory : JoinHostPath(directory, name);
  }
};

// Turns paths as the program spells them into host paths. Drive letters
// reach the host directories they are mapped to (C: is the host root unless
// mapped), and every component is looked up ignoring the case of ASCII
// letters. Directories once found are remembered, so that a prefix used for
// many files is not looked up again for each of them. Failures carry a DOS
// error number and no place: kErrorInvalidDrive for a letter that names no
// drive, kErrorPathNotFound for a directory on the way that is missing.
class HostPaths {
 public:
  void MapDrive(char letter, std::string host_directory);

  Result<HostEntry> Locate(std::string_view path);
  // The entry `path` names if its name is spelled so on disk, not looked
  // for: for an operation that finds out by itself whether it is there.
  Result<HostEntry> LocateAsSpelled(std::string_view path);
  // The directory that holds the files named `prefix` + name.
  Result<std::string> LocatePrefix(std::string_view prefix);
  // The deepest existing directory on the way of `path`, read as a path of
  // directories only.
  Result<std::string> NearestExistingDirectory(std::string_view path);
  // The working directory as "C:\..." (see FileSystem::CurrentDirectory).
  Result<std::string> CurrentDirectoryText();

  // The names of the directories found, for the program's own changes to
  // keep them up to date.
  DirectoryIndex& index() { return index_; }

 private:
  Result<std::string> StartDirectory(const DosPath& path);
  // The directory that holds the entry `path` names.
  Result<std::string> WalkToDirectory(const DosPath& path);
  Result<std::string> DriveRoot(char drive);
  // The directory reached from `start` through `components`, from memory
  // when it was found before.
  Result<std::string> Walk(const std::string& start,
                           const std::vector<std::string>& components);
  // The subdirectory of `directory` that `component` names, canonical.
  Result<std::string> Step(const std::string& directory,
                           const std::string& component);

  std::map<char, std::string> drives_;
  std::unordered_map<std::string, std::string> walked_;
  DirectoryIndex index_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_POSIX_HOST_PATHS_H_
