#include "platform/posix/directory_index.h"

#include <dirent.h>
#include <errno.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "dos/ascii_case.h"
#include "dos/dos_path.h"
#include "platform/file_system.h"

namespace kestrove {

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101u;

// The eight bytes of `word` with their ASCII lower-case letters made upper
// case, all at once: a byte is one when its low seven bits lie from 'a' to
// 'z' and its high bit is clear, and loses the bit 0x20 then.
uint64_t UpperAsciiWord(uint64_t word) {
  const uint64_t low_bits = word & (0x7F * kEveryByte);
  const uint64_t above_z = low_bits + (0x7F - 'z') * kEveryByte;
  const uint64_t from_a = low_bits + (0x80 - 'a') * kEveryByte;
  const uint64_t lower = ~word & (from_a & ~above_z) & (0x80 * kEveryByte);
  return word ^ (lower >> 2);
}

}  // namespace

// The upper-case form is hashed eight bytes at a time, with no copy of the
// name made.
size_t DirectoryIndex::Names::FoldedHash::operator()(
    std::string_view name) const {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  uint64_t hash = name.size() * kMultiplier;
  size_t begin = 0;
  for (; begin + sizeof(uint64_t) <= name.size(); begin += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, name.data() + begin, sizeof word);
    hash = (hash ^ UpperAsciiWord(word)) * kMultiplier;
  }
  if (begin < name.size()) {
    uint64_t rest = 0;
    std::memcpy(&rest, name.data() + begin, name.size() - begin);
    hash = (hash ^ UpperAsciiWord(rest)) * kMultiplier;
  }
  return static_cast<size_t>(hash ^ (hash >> 32));
}

bool DirectoryIndex::Names::FoldedEqual::operator()(std::string_view a,
                                                    std::string_view b) const {
  return EqualIgnoringAsciiCase(a, b);
}

// The spellings of a name are told apart without a call to the system:
// they are the names read with the directory, kept in one bucket.
Result<std::optional<std::string>> DirectoryIndex::Names::Find(
    std::string_view name) const {
  const auto [first, last] = spellings.equal_range(name);
  if (first == last) return std::optional<std::string>();
  if (const auto exact = std::find(first, last, name); exact != last) {
    return std::optional(*exact);
  }
  if (std::next(first) != last) return IoError{kErrorLookAlikeNames, ""};
  return std::optional(*first);
}

Result<std::optional<std::string>> DirectoryIndex::Names::FindOnly(
    std::string_view name) const {
  const auto [first, last] = spellings.equal_range(name);
  if (first == last) return std::optional<std::string>();
  if (std::next(first) != last) return IoError{kErrorLookAlikeNames, ""};
  return std::optional(*first);
}

void DirectoryIndex::Names::Add(std::string_view name,
                                Spellings::node_type spare) {
  const auto [first, last] = spellings.equal_range(name);
  if (std::find(first, last, name) != last) return;
  if (spare.empty()) {
    spellings.emplace(name);
    return;
  }
  spare.value() = name;
  spellings.insert(std::move(spare));
}

DirectoryIndex::Names::Spellings::node_type DirectoryIndex::Names::Remove(
    std::string_view name) {
  const auto [first, last] = spellings.equal_range(name);
  const auto spelling = std::find(first, last, name);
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

Result<std::optional<std::string>> DirectoryIndex::FindOnlySpelling(
    HostDirectory directory, std::string_view name) {
  if (name == "." || name == "..") return std::optional(std::string(name));
  // Even a name spelled as asked needs the directory's names: another
  // spelling beside it is what makes it ambiguous.
  Directory* kept = Current(directory);
  if (kept == nullptr) return IoError{kErrorPathNotFound, ""};
  return kept->names.FindOnly(name);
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
    if (name != "." && name != "..") kept.names.Add(name);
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
