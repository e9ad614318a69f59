/*
 * Turns DOS paths into host directories and entries whose spelling may differ in case. A path is
 * cut into a directory prefix and a last name; the prefix is walked from its start one component
 * at a time, and the name is then looked up in the directory reached. Results are remembered at
 * two levels: located_, with recent_ in front of it, by the text of the prefix, and walked_ by the
 * host start and the components. Neither is checked against the disk when it answers, so
 * LocateEntry forgets and walks again when the index reports the directory gone.
 */
#include "platform/posix/host_paths.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "dos/ascii_case.h"
#include "platform/file_system.h"
#include "platform/posix/posix_errors.h"

namespace kestrove {
namespace {

constexpr char kDefaultDrive = 'C';

IoError PathNotFound() { return IoError{kErrorPathNotFound, ""}; }

// A NUL, which no host path can contain, stands before each component, so that "ab", "c" and "a",
// "bc" give different keys.
std::string WalkKey(std::string_view start,
                    const std::vector<std::string>& components) {
  std::string key(start);
  for (const std::string& component : components) {
    key += '\0';
    key += component;
  }
  return key;
}

// The character after the root must be a slash: "/srv/dos" holds "/srv/dos/x" but not
// "/srv/dosbox". Equal paths are answered first, so that character exists when it is read.
bool Holds(const std::string& root, const std::string& path) {
  if (root == "/" || path == root) return true;
  return path.starts_with(root) && path[root.size()] == '/';
}

}  // namespace

// The program never changes its working directory, so it is asked once
// rather than for each path that starts there.
Result<HostDirectory> HostPaths::WorkingDirectory() {
  // Only a success is kept; after a failure the next call asks again.
  if (!working_directory_) {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) {
      // Removed: the directory itself is not found, not a file in it.
      if (errno == ENOENT) return PathNotFound();
      return ErrnoFailure(errno, IoDirection::kOther, "");
    }
    working_directory_ = Keep(buffer);
  }
  return *working_directory_;
}

// For a path kept before, insert gives back the element already there, so equal paths share one
// address, by which HostDirectory compares and hashes.
HostDirectory HostPaths::Keep(std::string path) {
  return HostDirectory(*directories_.insert(std::move(path)).first);
}

// The host directory is not looked for here but when DriveRoot needs it, so mapping one that does
// not exist fails only then. Located prefixes may lead through the drive's former root and are
// dropped; walked_ can stay, as its keys begin with host paths and not with drive letters.
void HostPaths::MapDrive(char letter, std::string host_directory) {
  drives_[UpperAsciiLetter(letter)] = std::move(host_directory);
  ForgetLocated();
}

Result<HostEntry> HostPaths::Locate(std::string_view path) {
  return LocateEntry(path, false);
}

Result<HostEntry> HostPaths::LocateKnown(std::string_view path) {
  return LocateEntry(path, true);
}

// With `known`, names already kept answer without a check for changes. A path that ends in its
// prefix means the directory itself and gives an empty name that exists.
Result<HostEntry> HostPaths::LocateEntry(std::string_view path, bool known) {
  const std::string_view prefix = DirectoryPrefix(path);
  const std::string_view name = path.substr(prefix.size());
  Result<HostDirectory> directory = DirectoryOfPrefix(prefix);
  if (!directory.ok()) return directory.error();
  if (name.empty()) return HostEntry{directory.value(), "", true};
  Result<std::optional<std::string>> found =
      known ? index_.FindKnown(directory.value(), name)
            : index_.Find(directory.value(), name);
  if (!found.ok() && found.error().code == kErrorPathNotFound) {
    // The directory was found earlier and is gone: look for it again.
    ForgetPrefix(prefix);
    // Tried once more only: the prefix may now lead to a new directory, or fail. The second
    // look-up is a Find even when `known` was asked for, and its failure goes to the caller.
    directory = DirectoryOfPrefix(prefix);
    if (!directory.ok()) return directory.error();
    found = index_.Find(directory.value(), name);
  }
  if (!found.ok()) return found.error();
  std::optional<std::string>& on_disk = found.value();
  // A name without an entry is no failure: it is handed back as the caller spelled it, marked as
  // not existing.
  const bool exists = on_disk.has_value();
  return HostEntry{directory.value(),
                   exists ? std::move(*on_disk) : std::string(name), exists};
}

// The prefix is resolved as in Locate, but the name is never looked up, so a false `exists` here
// does not tell that the entry is missing.
Result<HostEntry> HostPaths::LocateAsSpelled(std::string_view path) {
  const std::string_view prefix = DirectoryPrefix(path);
  const std::string_view name = path.substr(prefix.size());
  Result<HostDirectory> directory = DirectoryOfPrefix(prefix);
  if (!directory.ok()) return directory.error();
  return HostEntry{directory.value(), std::string(name), name.empty()};
}

Result<HostDirectory> HostPaths::LocatePrefix(std::string_view prefix) {
  return DirectoryOfPrefix(DirectoryPrefix(prefix));
}

// The key is the prefix as spelled, so two spellings of one directory take two entries. A failed
// walk is not remembered, and a directory made later is found by the next call.
Result<HostDirectory> HostPaths::DirectoryOfPrefix(std::string_view prefix) {
  for (const Located::value_type* recent : recent_) {
    if (recent != nullptr && recent->first == prefix) return recent->second;
  }
  auto located = located_.find(prefix);
  if (located == located_.end()) {
    Result<HostDirectory> directory = WalkToDirectory(SplitDosPath(prefix));
    if (!directory.ok()) return directory;
    located = located_.emplace(prefix, directory.value()).first;
  }
  // The slots are filled in turn, each new pointer replacing the oldest. They point into located_,
  // so its entries may be dropped only together with them, as ForgetLocated does.
  recent_[next_recent_] = &*located;
  next_recent_ = (next_recent_ + 1) % recent_.size();
  return located->second;
}

void HostPaths::ForgetLocated() {
  located_.clear();
  recent_.fill(nullptr);
}

// The prefixes located lead through many walks, the mapped drives' among
// them: rather than tell which stood for the one forgotten, all are
// located again.
void HostPaths::ForgetPrefix(std::string_view prefix) {
  // The walk has to be erased as well, or the next DirectoryOfPrefix would get the gone directory
  // back from walked_.
  const DosPath parts = SplitDosPath(prefix);
  Result<HostDirectory> start = StartDirectory(parts);
  if (start.ok()) {
    walked_.erase(WalkKey(start.value().path(), parts.directories));
  }
  ForgetLocated();
}

Result<std::string> HostPaths::NearestExistingDirectory(std::string_view path,
                                                        Memory memory) {
  DosPath parts = SplitDosPath(path);
  Result<HostDirectory> start = StartDirectory(parts);
  if (!start.ok()) return start.error();
  // The last name counts as a directory too, so a path that is wholly a directory gives itself and
  // not its parent.
  if (!parts.name.empty()) parts.directories.push_back(parts.name);
  // Most often the whole path is there, and was walked before.
  if (memory == Memory::kRemembered) {
    Result<HostDirectory> whole = Walk(start.value(), parts.directories);
    if (whole.ok()) return whole.value().path();
  }
  // Each step asks the index afresh and the first failure of whatever kind ends the walk. When A
  // exists but A\B does not, A\B\C gives A; when not even A exists, the start is the answer.
  HostDirectory nearest = start.value();
  for (const std::string& component : parts.directories) {
    Result<HostDirectory> next = Step(nearest, component);
    if (!next.ok()) break;
    nearest = next.value();
  }
  return nearest.path();
}

Result<std::string> HostPaths::CurrentDirectoryText() {
  Result<HostDirectory> working = WorkingDirectory();
  if (!working.ok()) return working.error();
  const std::string& cwd = working.value().path();
  // Without a drive whose root holds it, the path is told from C's root.
  char letter = kDefaultDrive;
  std::string root = "/";
  size_t deepest = 0;
  // The deepest root that holds the working directory wins: with C at "/srv" and D at "/srv/dos",
  // "/srv/dos/x" is told as D:\x. Of equal roots the first one met stays, and a drive whose root
  // cannot be found is passed over.
  for (const auto& [drive, host_directory] : drives_) {
    Result<HostDirectory> drive_root = DriveRoot(drive);
    if (drive_root.ok() && Holds(drive_root.value().path(), cwd) &&
        drive_root.value().path().size() > deepest) {
      letter = drive;
      root = drive_root.value().path();
      deepest = root.size();
    }
  }
  std::string text = {letter, ':', '\\'};
  // Cuts the root and the slash after it: "/srv/dos/games" below "/srv/dos" is cut at 9, leaving
  // "games". The root "/" is itself that slash. When both are equal there is nothing to cut, and
  // substr could throw for a position past the end.
  if (cwd != root) text += cwd.substr(root == "/" ? 1 : root.size() + 1);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

Result<HostDirectory> HostPaths::StartDirectory(const DosPath& path) {
  switch (path.start) {
    case DosPath::Start::kCurrentDirectory:
      return WorkingDirectory();
    case DosPath::Start::kHostRoot:
      return Keep("/");
    case DosPath::Start::kDriveRoot:
      return DriveRoot(path.drive);
  }
  return PathNotFound();
}

Result<HostDirectory> HostPaths::WalkToDirectory(const DosPath& path) {
  Result<HostDirectory> start = StartDirectory(path);
  if (!start.ok()) return start.error();
  return Walk(start.value(), path.directories);
}

// An unmapped C is the host's root; other unmapped letters fail. The letter is looked up as given,
// while MapDrive files letters in upper case. A mapped directory is walked like the rest of a
// path, so its case may differ from the disk's too, and one without a leading separator starts at
// the working directory.
Result<HostDirectory> HostPaths::DriveRoot(char drive) {
  const auto mapped = drives_.find(drive);
  if (mapped == drives_.end()) {
    if (drive == kDefaultDrive) return Keep("/");
    return IoError{kErrorInvalidDrive, ""};
  }
  const std::string& host_directory = mapped->second;
  Result<HostDirectory> start =
      !host_directory.empty() && IsPathSeparator(host_directory[0])
          ? Result<HostDirectory>(Keep("/"))
          : WorkingDirectory();
  if (!start.ok()) return start.error();
  return Walk(start.value(), SplitComponents(host_directory));
}

// Only a whole walk that succeeded is remembered, not the directories passed on the way. Without
// components the start itself is the answer.
Result<HostDirectory> HostPaths::Walk(
    HostDirectory start, const std::vector<std::string>& components) {
  const std::string key = WalkKey(start.path(), components);
  const auto remembered = walked_.find(key);
  if (remembered != walked_.end()) return remembered->second;
  HostDirectory directory = start;
  for (const std::string& component : components) {
    Result<HostDirectory> next = Step(directory, component);
    if (!next.ok()) return next.error();
    directory = next.value();
  }
  walked_.emplace(key, directory);
  return directory;
}

Result<HostDirectory> HostPaths::Step(HostDirectory directory,
                                      const std::string& component) {
  // Every entry below is reached through this one: a look-alike beside it
  // must not be able to take its place, nor to be taken for it.
  Result<std::optional<std::string>> found =
      index_.FindOnlySpelling(directory, component);
  if (!found.ok() && found.error().code == kErrorLookAlikeNames) {
    return found.error();
  }
  // A directory that is gone or could not be searched and a component that is missing all count as
  // a path not found.
  if (!found.ok() || !found.value().has_value()) return PathNotFound();
  // The canonical path, links and "..", resolved as the kernel resolves
  // them, gives each directory one name for its remembered entries. A
  // directory that is no link, below a canonical one, has it already.
  std::string joined = JoinHostPath(directory.path(), *found.value());
  struct stat entry;
  // lstat does not follow a link, so a link to a directory fails this test and goes on to
  // realpath. "." and ".." are directories to lstat as well, but a path that ends in them is not
  // canonical.
  if (*found.value() != "." && *found.value() != ".." &&
      lstat(joined.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode)) {
    return Keep(std::move(joined));
  }
  // Given no buffer, realpath allocates the result, which is copied and freed before any later
  // return.
  char* resolved = realpath(joined.c_str(), nullptr);
  if (resolved == nullptr) return PathNotFound();
  std::string canonical(resolved);
  free(resolved);
  struct stat status;
  // A file, or a link to one, resolves just as well but cannot be walked through.
  if (stat(canonical.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return PathNotFound();
  }
  return Keep(std::move(canonical));
}

}  // namespace kestrove
