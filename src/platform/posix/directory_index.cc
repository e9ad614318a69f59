#include "platform/posix/directory_index.h"

#include <dirent.h>
#include <errno.h>

#include <algorithm>

#include "platform/file_system.h"
#include "support/ascii_case.h"
#include "support/dos_path.h"

namespace kestrove {

std::optional<std::string> DirectoryIndex::Names::Find(
    std::string_view name) const {
  const auto [first, last] = spellings.equal_range(UpperAsciiName(name));
  if (first == last) return std::nullopt;
  const std::string* first_spelling = &first->second;
  for (auto spelling = first; spelling != last; ++spelling) {
    if (spelling->second == name) return spelling->second;
    if (spelling->second < *first_spelling) first_spelling = &spelling->second;
  }
  return *first_spelling;
}

void DirectoryIndex::Names::Add(const std::string& name,
                                Spellings::node_type spare) {
  std::string upper = UpperAsciiName(name);
  const auto [first, last] = spellings.equal_range(upper);
  if (std::any_of(first, last, [&](const auto& spelling) {
        return spelling.second == name;
      })) {
    return;
  }
  if (spare.empty()) {
    spellings.emplace(std::move(upper), name);
    return;
  }
  spare.key() = std::move(upper);
  spare.mapped() = name;
  spellings.insert(std::move(spare));
}

DirectoryIndex::Names::Spellings::node_type DirectoryIndex::Names::Remove(
    const std::string& name) {
  const auto [first, last] = spellings.equal_range(UpperAsciiName(name));
  const auto spelling = std::find_if(first, last, [&](const auto& spelling) {
    return spelling.second == name;
  });
  if (spelling == last) return {};
  return spellings.extract(spelling);
}

bool DirectoryIndex::Directory::Unchanged(const struct stat& now) const {
  return time_taken && device == now.st_dev && inode == now.st_ino &&
         changed.tv_sec == now.st_mtim.tv_sec &&
         changed.tv_nsec == now.st_mtim.tv_nsec;
}

void DirectoryIndex::Directory::Record(const struct stat& now) {
  device = now.st_dev;
  inode = now.st_ino;
  changed = now.st_mtim;
  time_taken = true;
}

Result<std::optional<std::string>> DirectoryIndex::Find(HostDirectory directory,
                                                        std::string_view name) {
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
  if (lstat(JoinHostPath(directory.path(), spelled).c_str(), &entry) == 0) {
    return std::optional(spelled);
  }
  if (errno == ENOTDIR) return IoError{kErrorPathNotFound, ""};
  if (errno != ENOENT) return std::optional<std::string>();
  Directory* kept = Current(directory);
  if (kept == nullptr) return IoError{kErrorPathNotFound, ""};
  return kept->names.Find(spelled);
}

Result<std::optional<std::string>> DirectoryIndex::FindKnown(
    HostDirectory directory, std::string_view name) {
  if (Directory* kept = Kept(directory);
      kept != nullptr && name != "." && name != "..") {
    return kept->names.Find(name);
  }
  return Find(directory, name);
}

DirectoryIndex::Directory* DirectoryIndex::Kept(HostDirectory directory) {
  const auto kept = directories_.find(directory);
  return kept == directories_.end() ? nullptr : &kept->second;
}

DirectoryIndex::Directory* DirectoryIndex::Current(HostDirectory directory) {
  struct stat now;
  if (stat(directory.path().c_str(), &now) != 0 || !S_ISDIR(now.st_mode)) {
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

bool DirectoryIndex::ReadNames(HostDirectory directory, Directory& kept) {
  kept.names.spellings.clear();
  DIR* stream = opendir(directory.path().c_str());
  if (stream == nullptr) return errno != ENOENT && errno != ENOTDIR;
  while (const dirent* entry = readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") kept.names.Add(std::string(name));
  }
  closedir(stream);
  return true;
}

void DirectoryIndex::NoteAdded(HostDirectory directory, const std::string& name,
                               Timing timing) {
  Directory* kept = Kept(directory);
  if (kept == nullptr) return;
  kept->names.Add(name);
  if (timing == Timing::kNever) {
    kept->time_taken = false;
  } else {
    NoteChanged(directory, *kept);
  }
}

void DirectoryIndex::NoteRemoved(HostDirectory directory,
                                 const std::string& name) {
  Directory* kept = Kept(directory);
  if (kept == nullptr) return;
  kept->names.Remove(name);
  NoteChanged(directory, *kept);
}

void DirectoryIndex::NoteMoved(HostDirectory from_directory,
                               const std::string& from_name,
                               HostDirectory to_directory,
                               const std::string& to_name, Timing timing) {
  Directory* from = Kept(from_directory);
  Directory* to = to_directory == from_directory ? from : Kept(to_directory);
  Names::Spellings::node_type spare;
  if (from != nullptr) spare = from->names.Remove(from_name);
  if (to != nullptr) to->names.Add(to_name, std::move(spare));
  if (timing == Timing::kNever) {
    if (from != nullptr) from->time_taken = false;
    if (to != nullptr) to->time_taken = false;
    return;
  }
  // Noting the change of one directory forgets it when it is gone, which
  // leaves the other where it is.
  if (from != nullptr) NoteChanged(from_directory, *from);
  if (to != nullptr && to != from) NoteChanged(to_directory, *to);
}

// Someone else's change between the look-up that came before the change and
// this one would go unseen; the window is the length of one system call.
void DirectoryIndex::NoteChanged(HostDirectory directory, Directory& kept) {
  struct stat now;
  if (stat(directory.path().c_str(), &now) == 0) {
    kept.Record(now);
  } else {
    directories_.erase(directory);
  }
}

}  // namespace kestrove
