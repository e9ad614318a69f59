#ifndef KESTROVE_PLATFORM_POSIX_HOST_PATHS_H_
#define KESTROVE_PLATFORM_POSIX_HOST_PATHS_H_

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dos/dos_path.h"
#include "dos/text_helpers.h"
#include "platform/posix/directory_index.h"
#include "platform/posix/host_directory.h"
#include "platform/result.h"

namespace kestrove {

// The entry of a host directory that a path names.
struct HostEntry {
  // The canonical host directory that holds the entry.
  HostDirectory directory;
  // The entry's name on disk, or the name as spelled when there is no such
  // entry yet; empty when the path names `directory` itself.
  std::string name;
  // Whether the entry was found; false for one that was not looked for.
  bool exists = false;

  std::string path() const {
    return name.empty() ? directory.path()
                        : JoinHostPath(directory.path(), name);
  }
};

// Turns paths as the program spells them into host paths. Drive letters
// reach the host directories they are mapped to (C: is the host root unless
// mapped), and every component is looked up ignoring the case of ASCII
// letters. Directories once found are remembered, so that a prefix used for
// many files is not looked up again for each of them. Failures carry a DOS
// error number and no place: kErrorInvalidDrive for a letter that names no
// drive, kErrorPathNotFound for a directory on the way that is missing,
// kErrorLookAlikeNames for a directory on the way that has another spelling
// beside it (whichever is spelled as asked) and for an entry that is not
// spelled as asked and has several spellings (DirectoryIndex).
// The working directory is read once, the first time a path needs it: the
// process must not change it afterwards.
class HostPaths {
 public:
  HostPaths() = default;
  // The directories found refer to paths kept here.
  HostPaths(const HostPaths&) = delete;
  HostPaths& operator=(const HostPaths&) = delete;

  void MapDrive(char letter, std::string host_directory);

  Result<HostEntry> Locate(std::string_view path);
  // Locate, but from the names the index keeps of the entry's directory,
  // not asking whether someone else changed it since (DirectoryIndex::
  // FindKnown): for an operation that the kernel keeps safe whatever stands
  // there, such as a rename that never replaces.
  Result<HostEntry> LocateKnown(std::string_view path);
  // The entry `path` names if its name is spelled so on disk, not looked
  // for: for an operation that finds out by itself whether it is there.
  Result<HostEntry> LocateAsSpelled(std::string_view path);
  // The directory that holds the files named `prefix` + name.
  Result<HostDirectory> LocatePrefix(std::string_view prefix);
  // The deepest existing directory on the way of `path`, read as a path of
  // directories only: the whole path as walked before, when it was, or
  // looked for now.
  enum class Memory { kRemembered, kLookedForNow };
  Result<std::string> NearestExistingDirectory(std::string_view path,
                                               Memory memory);
  // The working directory as "C:\..." (see FileSystem::CurrentDirectory).
  Result<std::string> CurrentDirectoryText();

  // The names of the directories found, for the program's own changes to
  // keep them up to date.
  DirectoryIndex& index() { return index_; }

 private:
  // Locate with the look-up of the index that `known` names.
  Result<HostEntry> LocateEntry(std::string_view path, bool known);
  // The directory that holds the entries of the paths that begin with
  // `prefix`, a DirectoryPrefix, from memory when it was located before.
  Result<HostDirectory> DirectoryOfPrefix(std::string_view prefix);
  // Forgets the directory of `prefix`, found gone since it was walked to,
  // so that it is looked for again.
  void ForgetPrefix(std::string_view prefix);
  // Forgets the directories of every prefix located.
  void ForgetLocated();
  Result<HostDirectory> WorkingDirectory();
  Result<HostDirectory> StartDirectory(const DosPath& path);
  // The directory that holds the entry `path` names.
  Result<HostDirectory> WalkToDirectory(const DosPath& path);
  Result<HostDirectory> DriveRoot(char drive);
  // The directory reached from `start` through `components`, from memory
  // when it was found before.
  Result<HostDirectory> Walk(HostDirectory start,
                             const std::vector<std::string>& components);
  // The subdirectory of `directory` that `component` names, canonical.
  Result<HostDirectory> Step(HostDirectory directory,
                             const std::string& component);
  // The one HostDirectory of the canonical `path`.
  HostDirectory Keep(std::string path);

  // Every directory found, each path once, which the HostDirectory of each
  // refers to: none is dropped while the HostPaths lives.
  std::unordered_set<std::string> directories_;
  std::optional<HostDirectory> working_directory_;  // until first needed
  std::map<char, std::string> drives_;
  std::unordered_map<std::string, HostDirectory> walked_;
  // The directories that prefixes located before lead to, by the prefix as
  // spelled: a prefix used for many files is then neither taken apart nor
  // walked again for each. Each stands for the walks in `walked_` and the
  // mapped drive it came from, and is forgotten when they may change.
  using Located =
      std::unordered_map<std::string, HostDirectory, TextHash, std::equal_to<>>;
  Located located_;
  // The prefixes of `located_` used last, compared with a prefix before it
  // is hashed: a run's files come from one directory and go to another.
  // They are forgotten with `located_` (ForgetLocated), whose entries stay
  // where they are until then.
  std::array<const Located::value_type*, 2> recent_{};
  size_t next_recent_ = 0;
  DirectoryIndex index_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_POSIX_HOST_PATHS_H_
