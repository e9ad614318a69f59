#include "platform/posix/directory_index.h"

#include <dirent.h>
#include <errno.h>

#include "platform/file_system.h"
#include "support/ascii_case.h"
#include "support/dos_path.h"

namespace kestrove {

std::optional<std::string> DirectoryIndex::Names::Find(
    const std::string& name) const {
  const auto group = spellings.find(UpperAsciiName(name));
  if (group == spellings.end()) return std::nullopt;
  return group->second.contains(name) ? name : *group->second.begin();
}

void DirectoryIndex::Names::Add(const std::string& name) {
  spellings[UpperAsciiName(name)].insert(name);
}

void DirectoryIndex::Names::Remove(const std::string& name) {
  const auto group = spellings.find(UpperAsciiName(name));
  if (group == spellings.end()) return;
  group->second.erase(name);
  if (group->second.empty()) spellings.erase(group);
}

bool DirectoryIndex::Directory::Unchanged(const struct stat& now) const {
  return device == now.st_dev && inode == now.st_ino &&
         changed.tv_sec == now.st_mtim.tv_sec &&
         changed.tv_nsec == now.st_mtim.tv_nsec;
}

void DirectoryIndex::Directory::Record(const struct stat& now) {
  device = now.st_dev;
  inode = now.st_ino;
  changed = now.st_mtim;
}

Result<std::optional<std::string>> DirectoryIndex::Find(
    const std::string& directory, std::string_view name) {
  const std::string spelled(name);
  if (spelled == "." || spelled == "..") return std::optional(spelled);
  // A directory whose names are kept answers from them: asking the kernel
  // for a name that is not there, as every new file's target is, costs a
  // search of the directory each time.
  if (directories_.contains(directory)) {
    Directory* kept = Current(directory);
    if (kept == nullptr) return IoError{kErrorPathNotFound, ""};
    return kept->names.Find(spelled);
  }
  struct stat entry;
  if (lstat(JoinHostPath(directory, spelled).c_str(), &entry) == 0) {
    return std::optional(spelled);
  }
  if (errno == ENOTDIR) return IoError{kErrorPathNotFound, ""};
  if (errno != ENOENT) return std::optional<std::string>();
  Directory* kept = Current(directory);
  if (kept == nullptr) return IoError{kErrorPathNotFound, ""};
  return kept->names.Find(spelled);
}

DirectoryIndex::Directory* DirectoryIndex::Current(
    const std::string& directory) {
  struct stat now;
  if (stat(directory.c_str(), &now) != 0 || !S_ISDIR(now.st_mode)) {
    directories_.erase(directory);
    return nullptr;
  }
  Directory& kept = directories_[directory];
  if (kept.Unchanged(now)) return &kept;
  // The time is taken before the names are read, so that a change while
  // they are read shows as a later time and has them read again.
  kept.Record(now);
  if (!ReadNames(directory, kept)) {
    directories_.erase(directory);
    return nullptr;
  }
  return &kept;
}

bool DirectoryIndex::ReadNames(const std::string& directory, Directory& kept) {
  kept.names.spellings.clear();
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr) return errno != ENOENT && errno != ENOTDIR;
  while (const dirent* entry = readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") kept.names.Add(std::string(name));
  }
  closedir(stream);
  return true;
}

void DirectoryIndex::NoteAdded(const std::string& directory,
                               const std::string& name) {
  const auto kept = directories_.find(directory);
  if (kept == directories_.end()) return;
  kept->second.names.Add(name);
  NoteChanged(directory, kept->second);
}

void DirectoryIndex::NoteRemoved(const std::string& directory,
                                 const std::string& name) {
  const auto kept = directories_.find(directory);
  if (kept == directories_.end()) return;
  kept->second.names.Remove(name);
  NoteChanged(directory, kept->second);
}

// Someone else's change between the look-up that came before the change and
// this one would go unseen; the window is the length of one system call.
void DirectoryIndex::NoteChanged(const std::string& directory,
                                 Directory& kept) {
  struct stat now;
  if (stat(directory.c_str(), &now) == 0) {
    kept.Record(now);
  } else {
    directories_.erase(directory);
  }
}

}  // namespace kestrove
