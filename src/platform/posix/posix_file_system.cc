#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/ascii_case.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_io.h"
#include "platform/posix/posix_listing.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/posix_stamps.h"

namespace kestrove {
namespace {

bool IsHiddenName(std::string_view name) {
  return name.starts_with('.') && name != "." && name != "..";
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the name `from` of a file that `to` names too, as a rename by a
// hard link leaves it. An unlink by name would take a new version that a
// sender renamed onto `from` since: the name is set aside as `aside`, a name
// of this process's own, first, and unlinked there only while it is still
// the file linked; anything else goes back, or stays set aside when the
// name was taken again (RestoreSetAsideFiles).
void RemoveLinkedName(const std::string& from, const std::string& to,
                      const std::string& aside) {
  struct stat linked;
  struct stat set_aside;
  if (lstat(to.c_str(), &linked) != 0 ||
      rename(from.c_str(), aside.c_str()) != 0) {
    return;
  }
  if (lstat(aside.c_str(), &set_aside) == 0 && SameFile(linked, set_aside)) {
    unlink(aside.c_str());
  } else if (link(aside.c_str(), from.c_str()) == 0) {
    unlink(aside.c_str());
  }
}

// Renames without ever replacing `to`. Where the file system cannot refuse
// to replace in the rename itself, a hard link does it, and without hard
// links a test just before the rename. Gives 0 or the errno of the failure.
int RenameWithoutReplacing(const std::string& from, const std::string& to,
                           const std::string& aside) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (link(from.c_str(), to.c_str()) == 0) {
    RemoveLinkedName(from, to, aside);
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return errno;
  struct stat existing;
  if (lstat(to.c_str(), &existing) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Whether two host directories lie on one file system; directories that
// cannot be asked count as on one.
bool OnOneFileSystem(const std::string& first, const std::string& second) {
  struct stat a;
  struct stat b;
  return stat(first.c_str(), &a) != 0 || stat(second.c_str(), &b) != 0 ||
         a.st_dev == b.st_dev;
}

constexpr std::string_view kAsideEnd = ".kestrove-gone";

// The name of the file set aside as `aside` (AsideName); nothing for a name
// of another kind.
std::optional<std::string_view> NameSetAside(std::string_view aside) {
  if (!aside.starts_with('.') || !aside.ends_with(kAsideEnd)) {
    return std::nullopt;
  }
  aside.remove_prefix(1);
  aside.remove_suffix(kAsideEnd.size());
  const size_t token = aside.rfind('.');
  if (token == 0 || token == std::string_view::npos) return std::nullopt;
  return aside.substr(0, token);
}

}  // namespace

PosixFileSystem::PosixFileSystem() : process_id_(std::to_string(getpid())) {
  // The break of a lease that watches a file (WriteSignsOf) is signalled by
  // SIGIO, whose default ends the process; the watch looks for the break
  // itself.
  IgnoreSignal(SIGIO);
}

PosixFileSystem::~PosixFileSystem() {
  for (auto& [id, file] : raws_) {
    Unmap(file);
    close(file.fd);
  }
  RemoveArmedFiles();
  for (const auto& [directory, fd] : held_directories_) close(fd);
  UnlockCurrentDirectory();
}

void PosixFileSystem::MapDrive(char letter, std::string host_directory) {
  paths_.MapDrive(letter, std::move(host_directory));
}

std::vector<ListedFile> PosixFileSystem::ListFiles(std::string_view mask,
                                                   ListingDetail detail) {
  const bool with_stamps = detail == ListingDetail::kWithStamps;
  const std::string name = SplitDosPath(mask).name;
  if (HasWildcard(name)) {
    Result<HostDirectory> directory = paths_.LocatePrefix(mask);
    if (!directory.ok()) return {};
    return ListDosDirectory(directory.value().path(), UpperAsciiName(name),
                            with_stamps);
  }
  // A mask that names one file follows a link, so that a linked list of
  // expected files can be found.
  Result<HostEntry> entry = paths_.Locate(mask);
  if (!entry.ok() || !entry.value().exists) return {};
  std::string upper = UpperAsciiName(entry.value().name);
  struct stat status;
  if (!IsDosName(upper) || stat(entry.value().path().c_str(), &status) != 0 ||
      !S_ISREG(status.st_mode)) {
    return {};
  }
  return {
      ListedFileOf(std::move(upper), entry.value().name, status, with_stamps)};
}

std::vector<LeftOutEntry> PosixFileSystem::ListLeftOut(
    std::string_view prefix) {
  Result<HostDirectory> directory = paths_.LocatePrefix(prefix);
  if (!directory.ok()) return {};
  return LeftOutOfDosDirectory(directory.value().path());
}

Result<HostEntry> PosixFileSystem::LocateBy(Lookup lookup,
                                            std::string_view path) {
  return lookup == Lookup::kAsSpelled ? paths_.LocateAsSpelled(path)
                                      : paths_.LocateKnown(path);
}

Result<HostEntry> PosixFileSystem::LocateWithStatus(std::string_view path,
                                                    struct stat& status) {
  // Most often the name is spelled as on disk, and its status tells. Where
  // the index keeps the directory's names, they are looked at first, so
  // that its note of a change to come cannot hide someone else's before it.
  Result<HostEntry> spelled = paths_.LocateAsSpelled(path);
  if (!spelled.ok()) return spelled;
  if (!paths_.index().Keeps(spelled.value().directory)) {
    if (lstat(spelled.value().path().c_str(), &status) == 0) {
      spelled.value().exists = true;
      return spelled;
    }
    if (errno != ENOENT) return ErrnoFailure(errno, IoDirection::kOther, "");
  }
  Result<HostEntry> entry = paths_.Locate(path);
  if (!entry.ok()) return entry;
  if (!entry.value().exists) return IoError{kErrorFileNotFound, ""};
  if (lstat(entry.value().path().c_str(), &status) != 0) {
    return ErrnoFailure(errno, IoDirection::kOther, "");
  }
  return entry;
}

Result<HostEntry> PosixFileSystem::LocateNewEntry(std::string_view path) {
  Result<HostEntry> known = paths_.LocateKnown(path);
  if (!known.ok() || !known.value().exists) return known;
  // Only what stands there now may refuse the name.
  return paths_.Locate(path);
}

Result<FileAttributes> PosixFileSystem::Attributes(std::string_view path) {
  const std::string place = "get the attributes of " + std::string(path);
  Result<HostEntry> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  if (!entry.value().exists) return IoError{kErrorFileNotFound, place};
  struct stat status;
  if (stat(entry.value().path().c_str(), &status) != 0) {
    return ErrnoFailure(errno, IoDirection::kOther, place);
  }
  FileAttributes attributes;
  attributes.directory = S_ISDIR(status.st_mode);
  attributes.hidden = IsHiddenName(entry.value().name);
  attributes.system = !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
  attributes.read_only = IsReadOnly(status.st_mode);
  return attributes;
}

Result<FileIdentity> PosixFileSystem::PlainFileIdentity(std::string_view path) {
  struct stat status;
  Result<HostEntry> entry = LocateExisting(path, status);
  if (entry.ok() && S_ISREG(status.st_mode)) return FileIdentityOf(status);
  // A run asks this of every file it renames: the place is spelled out only
  // for a failure.
  return WithPlace(entry.ok() ? IoError{kErrorAccessDenied, ""} : entry.error(),
                   "get the identity of " + std::string(path));
}

Result<HostEntry> PosixFileSystem::LocateExisting(std::string_view path,
                                                  struct stat& status) {
  return LocateFor(path, [&](const HostEntry& entry, Reach reach) {
    return reach == Reach::kByPath ? lstat(entry.path().c_str(), &status)
                                   : StatusInHeldDirectory(entry, status);
  });
}

bool PosixFileSystem::SameDirectory(std::string_view first,
                                    std::string_view second) {
  Result<HostDirectory> a = paths_.LocatePrefix(first);
  Result<HostDirectory> b = paths_.LocatePrefix(second);
  struct stat status_a;
  struct stat status_b;
  return a.ok() && b.ok() && stat(a.value().path().c_str(), &status_a) == 0 &&
         stat(b.value().path().c_str(), &status_b) == 0 &&
         S_ISDIR(status_a.st_mode) && status_a.st_dev == status_b.st_dev &&
         status_a.st_ino == status_b.st_ino;
}

namespace {

// The mount that holds `path`, or, on a kernel that does not tell mounts
// apart, its device: a rename never leaves a mount.
Result<uint64_t> MountOf(const std::string& path, const std::string& place) {
  struct statx status;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &status) != 0) {
    return ErrnoFailure(errno, IoDirection::kOther, place);
  }
  if ((status.stx_mask & STATX_MNT_ID) != 0) return status.stx_mnt_id;
  return makedev(status.stx_dev_major, status.stx_dev_minor);
}

}  // namespace

Result<bool> PosixFileSystem::SameFileSystem(std::string_view first,
                                             std::string_view second) {
  const std::string place = "compare the file systems of " +
                            std::string(first) + " and " + std::string(second);
  Result<HostDirectory> a = paths_.LocatePrefix(first);
  if (!a.ok()) return WithPlace(a.error(), place);
  Result<HostDirectory> b = paths_.LocatePrefix(second);
  if (!b.ok()) return WithPlace(b.error(), place);
  Result<uint64_t> mount_a = MountOf(a.value().path(), place);
  if (!mount_a.ok()) return mount_a.error();
  Result<uint64_t> mount_b = MountOf(b.value().path(), place);
  if (!mount_b.ok()) return mount_b.error();
  return mount_a.value() == mount_b.value();
}

// Listing a directory takes reading and searching it; adding, renaming
// and removing a name writing and searching it. The kernel answers for the
// process as it stands, effective ids, a read-only mount (EROFS) and an
// immutable entry (EPERM) included.
Result<bool> PosixFileSystem::Allows(std::string_view path, Access access) {
  const std::string place = "ask what one may do with " + std::string(path);
  Result<HostEntry> located = paths_.Locate(path);
  if (!located.ok()) return WithPlace(located.error(), place);
  const bool directory = DirectoryPrefix(path).size() == path.size();
  const int mode =
      (access == Access::kRead ? R_OK : W_OK) | (directory ? X_OK : 0);
  if (faccessat(AT_FDCWD, located.value().path().c_str(), mode, AT_EACCESS) ==
      0) {
    return true;
  }
  if (errno == EACCES || errno == EROFS || errno == EPERM) return false;
  return ErrnoFailure(errno, IoDirection::kOther, place);
}

Status PosixFileSystem::Rename(std::string_view from, std::string_view to) {
  // A run renames file after file: the place is spelled out only for a
  // failure.
  const auto failure = [from, to](IoError error) {
    return WithPlace(std::move(error),
                     "rename " + std::string(from) + " to " + std::string(to));
  };
  // The source is most often a file just listed, spelled as on disk: the
  // rename itself then tells whether it is there. The kernel refuses a
  // target spelled as asked whatever happened since the program last looked
  // at its directory; the names kept of it tell of other spellings, without
  // a call per file.
  Result<HostEntry> spelled = paths_.LocateAsSpelled(from);
  if (!spelled.ok()) return failure(spelled.error());
  Result<HostEntry> known = paths_.LocateKnown(to);
  if (!known.ok()) return failure(known.error());
  if (!known.value().exists) {
    Status moved =
        MoveWithoutReplacing(spelled.value(), std::move(known.value()), "");
    if (moved.ok()) return moved;
    if (moved.error().code != kErrorFileNotFound) {
      return failure(moved.error());
    }
  }
  Result<HostEntry> source = paths_.Locate(from);
  if (!source.ok()) return failure(source.error());
  if (!source.value().exists) return failure(IoError{kErrorFileNotFound, ""});
  Result<HostEntry> target = paths_.Locate(to);
  if (!target.ok()) return failure(target.error());
  // No rename crosses two file systems, whatever stands at the target, and
  // the caller must hear so to copy instead: a copy that a stop cut short
  // leaves such a target, which must not make every later rename fail.
  if (target.value().exists) {
    const bool one_file_system = OnOneFileSystem(
        source.value().directory.path(), target.value().directory.path());
    return failure(IoError{
        one_file_system ? kErrorAccessDenied : kErrorNotSameDevice, ""});
  }
  Status moved = MoveWithoutReplacing(source.value(), target.value(), "");
  if (!moved.ok()) return failure(moved.error());
  return moved;
}

Status PosixFileSystem::MoveWithoutReplacing(const HostEntry& from,
                                             HostEntry to,
                                             const std::string& place) {
  if (EqualIgnoringAsciiCase(to.name, from.name)) to.name = from.name;
  // Renames come many in a row with nothing looked up in between: the
  // times of the two directories are not taken after each.
  return MoveEntry(from, to, Overwrite::kNever, DirectoryIndex::Timing::kNever,
                   place);
}

Status PosixFileSystem::MoveEntry(const HostEntry& from, const HostEntry& to,
                                  Overwrite overwrite,
                                  DirectoryIndex::Timing timing,
                                  const std::string& place) {
  // Renames come many in a row, and only a new file's is armed: the path
  // is spelled out only while some file is.
  const std::string from_path = armed_new_files_.empty() ? "" : from.path();
  std::optional<BreakHeldBack> held_back;
  if (!from_path.empty() && IsArmed(from_path)) held_back.emplace();
  const int error =
      overwrite == Overwrite::kAllowed
          ? (rename(from.path().c_str(), to.path().c_str()) == 0 ? 0 : errno)
          : RenameInHeldDirectories(from, to);
  if (error != 0) return ErrnoFailure(error, IoDirection::kOther, place);
  if (!from_path.empty()) EndArming(from_path);
  paths_.index().NoteMoved(from.directory, from.name, to.directory, to.name,
                           timing);
  NoteUnsynced(from.directory);
  NoteUnsynced(to.directory);
  return Ok();
}

int PosixFileSystem::StatusInHeldDirectory(const HostEntry& entry,
                                           struct stat& status) {
  const int directory_fd = HeldDirectory(entry.directory);
  return directory_fd < 0 ? lstat(entry.path().c_str(), &status)
                          : fstatat(directory_fd, entry.name.c_str(), &status,
                                    AT_SYMLINK_NOFOLLOW);
}

int PosixFileSystem::RenameInHeldDirectories(const HostEntry& from,
                                             const HostEntry& to) {
  const int from_fd = HeldDirectory(from.directory);
  const int to_fd = HeldDirectory(to.directory);
  if (from_fd >= 0 && to_fd >= 0) {
    if (renameat2(from_fd, from.name.c_str(), to_fd, to.name.c_str(),
                  RENAME_NOREPLACE) == 0) {
      return 0;
    }
    // A directory that was removed and made again since it was opened
    // holds no entries: its path then tells.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOENT) return errno;
  }
  const HostEntry aside{from.directory, AsideName(from.name), false};
  return RenameWithoutReplacing(from.path(), to.path(), aside.path());
}

int PosixFileSystem::SetAside(const HostEntry& entry, const HostEntry& aside) {
  const int directory_fd = HeldDirectory(entry.directory);
  const int moved = directory_fd < 0
                        ? rename(entry.path().c_str(), aside.path().c_str())
                        : renameat(directory_fd, entry.name.c_str(),
                                   directory_fd, aside.name.c_str());
  return moved == 0 ? 0 : errno;
}

int PosixFileSystem::HeldDirectory(HostDirectory directory) {
  auto held = held_directories_.find(directory);
  if (held == held_directories_.end()) {
    const int fd = OpenDirectoryForSync(directory.path());
    if (fd < 0) return -1;
    held = held_directories_.emplace(directory, fd).first;
  }
  return held->second;
}

Status PosixFileSystem::SyncDirectories(const std::string& place) {
  while (!unsynced_directories_.empty()) {
    const HostDirectory directory = unsynced_directories_.front();
    Status synced = SyncHeldDirectory(directory, place);
    if (!synced.ok()) return synced;
  }
  return Ok();
}

void PosixFileSystem::NoteUnsynced(HostDirectory directory) {
  if (std::ranges::find(unsynced_directories_, directory) !=
      unsynced_directories_.end()) {
    return;
  }
  unsynced_directories_.insert(
      std::ranges::upper_bound(unsynced_directories_, directory,
                               HostDirectory::ByPath()),
      directory);
}

Status PosixFileSystem::SyncHeldDirectory(HostDirectory directory,
                                          const std::string& place) {
  const int fd = HeldDirectory(directory);
  if (fd < 0) return ErrnoFailure(errno, IoDirection::kWriting, place);
  const int error = SyncDirectory(fd);
  if (error != 0) return ErrnoFailure(error, IoDirection::kWriting, place);
  std::erase(unsynced_directories_, directory);
  return Ok();
}

Status PosixFileSystem::Replace(std::string_view from, std::string_view to) {
  const std::string place =
      "replace " + std::string(to) + " with " + std::string(from);
  Result<HostEntry> source = paths_.Locate(from);
  if (!source.ok()) return WithPlace(source.error(), place);
  if (!source.value().exists) return IoError{kErrorFileNotFound, place};
  Result<HostEntry> target = paths_.Locate(to);
  if (!target.ok()) return WithPlace(target.error(), place);
  struct stat status;
  if (target.value().exists &&
      stat(target.value().path().c_str(), &status) == 0 &&
      (IsReadOnly(status.st_mode) || S_ISDIR(status.st_mode))) {
    return IoError{kErrorAccessDenied, place};
  }
  // The new content goes to disk before its name does, so that a power cut
  // leaves the old file or the whole new one.
  const int fd = OpenHostFile(source.value().path(), O_RDONLY);
  if (fd < 0) return ErrnoFailure(errno, IoDirection::kOther, place);
  const int sync_failed = fsync(fd) != 0 && errno != EINVAL ? errno : 0;
  close(fd);
  if (sync_failed != 0) {
    return ErrnoFailure(sync_failed, IoDirection::kWriting, place);
  }
  // The moves that a new ledger records reach the disk before it does.
  Status earlier = SyncDirectories(place);
  if (!earlier.ok()) return earlier;
  Status moved = MoveEntry(source.value(), target.value(), Overwrite::kAllowed,
                           DirectoryIndex::Timing::kNow, place);
  if (!moved.ok()) return moved;
  return SyncDirectories(place);
}

Status PosixFileSystem::Delete(std::string_view path, Durability durability) {
  const std::string place = "delete " + std::string(path);
  struct stat status;
  Result<HostEntry> entry = LocateWithStatus(path, status);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  // Root may unlink anything; the read-only attribute protects a file from
  // every user alike. A link is removed itself and has no such attribute.
  if (S_ISDIR(status.st_mode) ||
      (!S_ISLNK(status.st_mode) && IsReadOnly(status.st_mode))) {
    return IoError{kErrorAccessDenied, place};
  }
  DirectoryIndex& index = paths_.index();
  const std::string host_path = entry.value().path();
  std::optional<BreakHeldBack> held_back;
  if (IsArmed(host_path)) held_back.emplace();
  if (unlink(host_path.c_str()) != 0) {
    return ErrnoFailure(errno, IoDirection::kOther, place);
  }
  EndArming(host_path);
  index.NoteRemoved(entry.value().directory, entry.value().name);
  NoteUnsynced(entry.value().directory);
  if (durability == Durability::kWithNextSync) return Ok();
  return SyncDirectories(place);
}

Result<bool> PosixFileSystem::DeleteIfSame(std::string_view path,
                                           const FileIdentity& judged,
                                           Durability durability) {
  const std::string place = "delete " + std::string(path);
  struct stat status;
  Result<HostEntry> located = LocateExisting(path, status);
  if (!located.ok()) return WithPlace(located.error(), place);
  const HostEntry& entry = located.value();
  if (!S_ISREG(status.st_mode) || FileIdentityOf(status) != judged) {
    return false;
  }
  if (IsReadOnly(status.st_mode)) return IoError{kErrorAccessDenied, place};
  // An unlink goes by name, and takes whatever a sender renamed onto the
  // name since it was looked at. So the file is first renamed to a name of
  // this process's own, which nobody else puts anything under, and looked
  // at there: what is unlinked is then the file judged, or nothing.
  // The name set aside under is this process's own for a moment: the names
  // kept of the directory hear only of the outcome.
  const HostEntry aside{entry.directory, AsideName(entry.name), true};
  const int set_aside = SetAside(entry, aside);
  // A file gone since the look is no longer this call's to delete.
  if (set_aside == ENOENT) return false;
  if (set_aside != 0) {
    return ErrnoFailure(set_aside, IoDirection::kOther, place);
  }
  NoteUnsynced(entry.directory);
  if (StatusInHeldDirectory(aside, status) != 0 || !S_ISREG(status.st_mode) ||
      FileIdentityOf(status) != judged) {
    // What took the name in the meantime goes back under it. Should yet
    // another file have taken the name since, this one keeps the name it
    // was set aside under rather than be lost.
    if (RenameInHeldDirectories(aside, entry) != 0) {
      // Both names stand now, and the directory is read again when next
      // looked at.
      paths_.index().NoteAdded(aside.directory, aside.name,
                               DirectoryIndex::Timing::kNever);
    }
    return false;
  }
  const int directory_fd = HeldDirectory(aside.directory);
  const int unlinked = directory_fd < 0
                           ? unlink(aside.path().c_str())
                           : unlinkat(directory_fd, aside.name.c_str(), 0);
  if (unlinked != 0) return ErrnoFailure(errno, IoDirection::kOther, place);
  paths_.index().NoteRemoved(entry.directory, entry.name);
  if (durability == Durability::kWithNextSync) return true;
  Status synced = SyncDirectories(place);
  if (!synced.ok()) return synced.error();
  return true;
}

// A file is held by the flock that CreateNew takes; a process that dies lets
// go of it. Under the lock the name is looked at again, so that what is
// unlinked is the file that was found abandoned.
Result<bool> PosixFileSystem::DeleteIfAbandoned(std::string_view path) {
  const std::string place = "delete " + std::string(path);
  Result<HostEntry> located = paths_.Locate(path);
  if (!located.ok()) return WithPlace(located.error(), place);
  const HostEntry& entry = located.value();
  if (!entry.exists) return false;
  // Where flock is made of byte-range locks (NFS, CIFS), an exclusive one
  // needs a file open for writing; a file that cannot be so opened counts
  // as held.
  const int fd =
      open(entry.path().c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened;
  struct stat named;
  const bool abandoned = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                         flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                         StatusInHeldDirectory(entry, named) == 0 &&
                         named.st_dev == opened.st_dev &&
                         named.st_ino == opened.st_ino;
  const int directory_fd = HeldDirectory(entry.directory);
  const bool deleted =
      abandoned &&
      (directory_fd < 0 ? unlink(entry.path().c_str())
                        : unlinkat(directory_fd, entry.name.c_str(), 0)) == 0;
  close(fd);
  if (!deleted) return false;
  paths_.index().NoteRemoved(entry.directory, entry.name);
  NoteUnsynced(entry.directory);
  return true;
}

std::string PosixFileSystem::AsideName(std::string_view name) {
  std::string aside = ".";
  aside += name;
  aside += '.';
  aside += process_id_;
  aside += '-';
  aside += std::to_string(next_aside_++);
  aside += kAsideEnd;
  return aside;
}

// A process that ended between setting a file aside and deleting it left
// the file judged, which a later run finds again as it was, or what had
// taken its name, which must not be lost: either goes back under its name,
// unless something took the name since.
Status PosixFileSystem::RestoreSetAsideFiles(std::string_view prefix) {
  Result<HostDirectory> located = paths_.LocatePrefix(prefix);
  if (!located.ok()) return Ok();
  const HostDirectory directory = located.value();
  DIR* stream = opendir(directory.path().c_str());
  if (stream == nullptr) return Ok();
  std::vector<std::pair<HostEntry, HostEntry>> found;
  while (const dirent* entry = readdir(stream)) {
    if (std::optional<std::string_view> name = NameSetAside(entry->d_name)) {
      found.push_back({{directory, entry->d_name, true},
                       {directory, std::string(*name), false}});
    }
  }
  closedir(stream);
  for (const auto& [aside, name] : found) {
    if (RenameInHeldDirectories(aside, name) == 0) {
      paths_.index().NoteMoved(directory, aside.name, directory, name.name,
                               DirectoryIndex::Timing::kNever);
      NoteUnsynced(directory);
    }
  }
  return Ok();
}

void PosixFileSystem::BeginBreakHold() { HoldBreakBack(); }

void PosixFileSystem::EndBreakHold() { LetBreakThrough(); }

Result<std::string> PosixFileSystem::CurrentDirectory() {
  Result<std::string> text = paths_.CurrentDirectoryText();
  if (!text.ok()) return WithPlace(text.error(), "get the current directory");
  return text;
}

Result<std::string> PosixFileSystem::HostPath(std::string_view path) {
  Result<HostEntry> entry = paths_.Locate(path);
  if (!entry.ok()) {
    return WithPlace(entry.error(),
                     "find the host path of " + std::string(path));
  }
  return entry.value().path();
}

Result<int64_t> PosixFileSystem::FreeBytes(std::string_view directory) {
  const std::string place = "get the free space of " + std::string(directory);
  struct statvfs status;
  const auto ask = [&](HostPaths::Memory memory) -> Status {
    Result<std::string> nearest =
        paths_.NearestExistingDirectory(directory, memory);
    if (!nearest.ok()) return WithPlace(nearest.error(), place);
    if (statvfs(nearest.value().c_str(), &status) != 0) {
      return ErrnoFailure(errno, IoDirection::kOther, place);
    }
    return Ok();
  };
  // A directory walked before may have gone since.
  if (!ask(HostPaths::Memory::kRemembered).ok()) {
    const Status asked = ask(HostPaths::Memory::kLookedForNow);
    if (!asked.ok()) return asked.error();
  }
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  const auto available = static_cast<uint64_t>(status.f_bavail);
  const auto fragment = static_cast<uint64_t>(status.f_frsize);
  if (fragment != 0 && available > static_cast<uint64_t>(kMost) / fragment) {
    return kMost;
  }
  return static_cast<int64_t>(available * fragment);
}

}  // namespace kestrove
