// Raw files: byte blocks, lengths and stamps, for copying a file.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "dos/ascii_case.h"
#include "platform/block_copy.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_io.h"
#include "platform/posix/posix_listing.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/posix_stamps.h"

namespace kestrove {
namespace {

// Errors by which a disk or a file-size limit says that it is full. DOS
// shows a full disk as a short count, and so does this file system.
bool IsFull(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// The bytes left in the file behind its position.
size_t BytesLeft(int fd) {
  struct stat status;
  const off_t position = lseek(fd, 0, SEEK_CUR);
  if (fstat(fd, &status) != 0 || position < 0 || status.st_size <= position) {
    return 0;
  }
  return static_cast<size_t>(status.st_size - position);
}

int64_t Nanoseconds(const timespec& time) {
  return int64_t{time.tv_sec} * 1000000000 + time.tv_nsec;
}

// Whether another process has the file open, or has opened it since the
// lease was taken. A write lease is granted only to the one process that has
// the file open, and any later open of the file breaks it: held from the
// first look on, it shows whether anyone opened the file since. Nothing
// where no lease can be had (a file of another owner, a file system without
// leases).
std::optional<bool> LeaseShowsOpenElsewhere(int fd, Lease& lease) {
  switch (lease) {
    case Lease::kOpenedElsewhere:
      return true;
    case Lease::kUnavailable:
      return std::nullopt;
    case Lease::kHeld:
      // The break shows as the type the lease is to be lowered to. It is
      // let go of at once: the opener waits until then.
      if (fcntl(fd, F_GETLEASE) == F_WRLCK) return false;
      (void)fcntl(fd, F_SETLEASE, F_UNLCK);
      lease = Lease::kOpenedElsewhere;
      return true;
    case Lease::kNotTaken:
      break;
  }
  if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    lease = Lease::kHeld;
    return false;
  }
  if (errno == EAGAIN) {
    lease = Lease::kOpenedElsewhere;
    return true;
  }
  lease = Lease::kUnavailable;
  return std::nullopt;
}

// Whether a lease on a file of a file system of `type` sees every open by
// another process. An overlay's lease is on its own file, which a writer on
// the layer below opens without a word; FUSE and network file systems open
// files elsewhere, out of the kernel's sight.
bool LeasesSeeEveryOpenOn(decltype(statfs::f_type) type) {
  constexpr decltype(type) kBlind[] = {OVERLAYFS_SUPER_MAGIC,
                                       FUSE_SUPER_MAGIC,
                                       NFS_SUPER_MAGIC,
                                       SMB_SUPER_MAGIC,
                                       SMB2_SUPER_MAGIC,
                                       CIFS_SUPER_MAGIC,
                                       V9FS_MAGIC,
                                       CEPH_SUPER_MAGIC,
                                       AFS_SUPER_MAGIC};
  return std::ranges::find(kBlind, type) == std::end(kBlind);
}

}  // namespace

bool PosixFileSystem::LeasesSeeEveryOpen(HostDirectory directory, int fd) {
  const auto known = leases_see_every_open_.find(directory);
  if (known != leases_see_every_open_.end()) return known->second;
  struct statfs status;
  const bool seen =
      fstatfs(fd, &status) == 0 && LeasesSeeEveryOpenOn(status.f_type);
  leases_see_every_open_.emplace(directory, seen);
  return seen;
}

std::optional<bool> PosixFileSystem::WatchForOpens(OpenRaw& open) {
  if (open.lease == Lease::kNotTaken &&
      !LeasesSeeEveryOpen(open.entry.directory, open.fd)) {
    open.lease = Lease::kUnavailable;
  }
  return LeaseShowsOpenElsewhere(open.fd, open.lease);
}

Result<RawFile> PosixFileSystem::OpenToUpdate(std::string_view path) {
  const std::string place = "open for reading and writing " + std::string(path);
  HostEntry entry;
  struct stat status;
  Result<int> fd = OpenPlainForUpdate(path, entry, status, place);
  if (!fd.ok()) return fd.error();
  const RawFile raw =
      AddRaw(fd.value(), path, IoDirection::kWriting, std::move(entry));
  raws_.Find(raw)->opened_status = status;
  return raw;
}

// Only a plain file has an
// end to copy up to: a FIFO that took the listed file's place would hold
// the run up for ever. The descriptor stays without waiting, which changes
// nothing for a plain file. The read-only attribute is kept for every user
// alike, root too.
Result<int> PosixFileSystem::OpenPlainForUpdate(std::string_view path,
                                                HostEntry& entry,
                                                struct stat& status,
                                                const std::string& place) {
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  // Most often the name is spelled as on disk, and the open itself tells.
  Result<HostEntry> located = paths_.LocateAsSpelled(path);
  if (!located.ok()) return WithPlace(located.error(), place);
  int fd = open(located.value().path().c_str(), kFlags);
  if (fd < 0 && errno == ENOENT) {
    located = paths_.Locate(path);
    if (!located.ok()) return WithPlace(located.error(), place);
    fd = open(located.value().path().c_str(), kFlags);
  }
  if (fd < 0) return ErrnoFailure(errno, IoDirection::kOther, place);
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      IsReadOnly(status.st_mode)) {
    close(fd);
    return IoError{kErrorAccessDenied, place};
  }
  entry = std::move(located.value());
  entry.exists = true;
  return fd;
}

bool PosixFileSystem::StatusOf(OpenRaw& open, struct stat& status) {
  if (open.opened_status) {
    status = *open.opened_status;
    return true;
  }
  return fstat(open.fd, &status) == 0;
}

// Nothing is waited for: not a FIFO that took the file's place, nor the
// lease another process watches the file with. Reads of a plain file do not
// care.
Result<RawFile> PosixFileSystem::OpenToLook(std::string_view path) {
  const std::string place = "open for reading " + std::string(path);
  Result<HostEntry> entry = IoError{kErrorFileNotFound, ""};
  int fd = OpenForLooking(path, entry);
  // A file that this program watches itself, such as a source whose copy
  // turns out to be a link to it, would break the program's own lease: the
  // watches end first.
  if (fd < 0 && errno == EWOULDBLOCK && LetGoOfLeases()) {
    fd = OpenForLooking(path, entry);
  }
  if (!entry.ok()) return WithPlace(entry.error(), place);
  return AddRaw(fd, path, IoDirection::kReading, entry.value());
}

int PosixFileSystem::OpenForLooking(std::string_view path,
                                    Result<HostEntry>& entry) {
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = -1;
  int error = ENOENT;
  entry = LocateFor(path, [&](const HostEntry& found, Reach reach) {
    const int directory_fd =
        reach == Reach::kByPath ? -1 : HeldDirectory(found.directory);
    fd = directory_fd < 0 ? open(found.path().c_str(), kFlags)
                          : openat(directory_fd, found.name.c_str(), kFlags);
    error = errno;
    return fd < 0 ? -1 : 0;
  });
  errno = error;
  return fd;
}

bool PosixFileSystem::LetGoOfLeases() {
  bool let_go = false;
  for (auto& [id, open] : raws_) {
    if (open.lease != Lease::kHeld) continue;
    (void)fcntl(open.fd, F_SETLEASE, F_UNLCK);
    // Its signs no longer vouch for the file.
    open.lease = Lease::kOpenedElsewhere;
    let_go = true;
  }
  return let_go;
}

Result<size_t> PosixFileSystem::ReadBlock(RawFile file,
                                          std::span<char> buffer) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("read", file.id);
  open->opened_status.reset();
  const Transfer read = ReadAll(open->fd, buffer.data(), buffer.size());
  if (read.error != 0) {
    return ErrnoFailure(read.error, IoDirection::kReading,
                        "read " + open->path);
  }
  return read.bytes;
}

Result<size_t> PosixFileSystem::ReadAt(RawFile file, int64_t offset,
                                       std::span<char> buffer) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("read", file.id);
  const Transfer read =
      ReadAllAt(open->fd, buffer.data(), buffer.size(), offset);
  if (read.error != 0) {
    return ErrnoFailure(read.error, IoDirection::kReading,
                        "read " + open->path);
  }
  return read.bytes;
}

Result<size_t> PosixFileSystem::WriteBlock(RawFile file,
                                           std::span<const char> bytes) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("write", file.id);
  open->opened_status.reset();
  const Transfer written = WriteAll(open->fd, bytes.data(), bytes.size());
  if (written.error != 0 && !IsFull(written.error)) {
    return ErrnoFailure(written.error, IoDirection::kWriting,
                        "write " + open->path);
  }
  return written.bytes;
}

Status PosixFileSystem::SyncDirectoryOf(std::string_view path) {
  const std::string place = "sync the directory of " + std::string(path);
  Result<HostEntry> entry = paths_.LocateKnown(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  return SyncHeldDirectory(entry.value().directory, place);
}

Result<FileIdentity> PosixFileSystem::IdentityOf(RawFile file) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr)
    return InvalidHandleFailure("get the identity of", file.id);
  struct stat status;
  if (!StatusOf(*open, status)) {
    return ErrnoFailure(errno, IoDirection::kReading,
                        "get the identity of " + open->path);
  }
  return FileIdentityOf(status);
}

// The file is opened only for the look; another process's lease on it (a
// run that copies it) shows as an open elsewhere too.
Result<std::optional<bool>> PosixFileSystem::OpenElsewhere(
    std::string_view path) {
  Result<HostEntry> entry = IoError{kErrorFileNotFound, ""};
  const int fd = OpenForLooking(path, entry);
  if (fd < 0) {
    if (errno == EWOULDBLOCK) return std::optional<bool>(true);
    return std::optional<bool>();
  }
  Lease lease = LeasesSeeEveryOpen(entry.value().directory, fd)
                    ? Lease::kNotTaken
                    : Lease::kUnavailable;
  const std::optional<bool> elsewhere = LeaseShowsOpenElsewhere(fd, lease);
  close(fd);
  return elsewhere;
}

Result<int64_t> PosixFileSystem::Length(RawFile file) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr)
    return InvalidHandleFailure("get the length of", file.id);
  struct stat status;
  if (!StatusOf(*open, status)) {
    return ErrnoFailure(errno, IoDirection::kReading,
                        "get the length of " + open->path);
  }
  return static_cast<int64_t>(status.st_size);
}

Status PosixFileSystem::Truncate(RawFile file, int64_t length) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("truncate", file.id);
  if (ftruncate(open->fd, length) != 0) {
    return ErrnoFailure(errno, IoDirection::kWriting, "truncate " + open->path);
  }
  return Ok();
}

Result<std::span<char>> PosixFileSystem::MapForWriting(RawFile file,
                                                       int64_t length) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("map", file.id);
  const std::string place = "map " + open->path;
  if (!open->mapped.empty() || length <= 0) {
    return ErrnoFailure(EINVAL, IoDirection::kWriting, place);
  }
  // A store into a page of a hole that a full disk cannot fill would end
  // the process with SIGBUS: the room is taken first.
  const int error = posix_fallocate(open->fd, 0, length);
  if (error != 0) return ErrnoFailure(error, IoDirection::kWriting, place);
  open->opened_status.reset();
  void* bytes = mmap(nullptr, static_cast<size_t>(length),
                     PROT_READ | PROT_WRITE, MAP_SHARED, open->fd, 0);
  if (bytes == MAP_FAILED) {
    return ErrnoFailure(errno, IoDirection::kWriting, place);
  }
  open->mapped = {static_cast<char*>(bytes), static_cast<size_t>(length)};
  return open->mapped;
}

Result<CopiedBytes> PosixFileSystem::CopyPiece(RawFile source, RawFile dest,
                                               std::span<char> buffer,
                                               size_t most) {
  OpenRaw* from = FindRaw(source);
  OpenRaw* to = FindRaw(dest);
  if (from == nullptr || to == nullptr) {
    return CopyThroughBuffer(*this, source, dest, buffer, most);
  }
  from->opened_status.reset();
  to->opened_status.reset();
  const Transfer copied = CopyInKernel(from->fd, to->fd, most);
  if (IsKernelCopyRefused(copied.error)) {
    // The rest of the piece passes through the program instead.
    Result<CopiedBytes> rest =
        CopyThroughBuffer(*this, source, dest, buffer, most - copied.bytes);
    if (!rest.ok()) return rest;
    return CopiedBytes{copied.bytes + rest.value().read,
                       copied.bytes + rest.value().written};
  }
  if (copied.error != 0 && !IsFull(copied.error)) {
    return ErrnoFailure(copied.error, IoDirection::kWriting,
                        "copy " + from->path + " to " + to->path);
  }
  // A piece that stopped on a failure before its end and the source's
  // filled the destination; one that stopped without one met the source's
  // end.
  const size_t unwritten =
      copied.error == 0 ? 0
                        : std::min(BytesLeft(from->fd), most - copied.bytes);
  return CopiedBytes{copied.bytes + unwritten, copied.bytes};
}

Status PosixFileSystem::Flush(RawFile file) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("flush", file.id);
  const std::string place = "flush " + open->path;
  // Devices cannot be synced; there is nothing of theirs to keep.
  if (fsync(open->fd) != 0 && errno != EINVAL) {
    return ErrnoFailure(errno, IoDirection::kWriting, place);
  }
  // A new file that is not in place yet is no entry that must outlast a
  // power cut.
  if (!armed_new_files_.empty() && IsArmed(open->entry.path())) return Ok();
  NoteUnsynced(open->entry.directory);
  return SyncDirectories(place);
}

Status PosixFileSystem::FlushTogether(std::span<const RawFile> files) {
  for (const RawFile file : files) {
    if (const OpenRaw* open = FindRaw(file)) StartWritingOut(open->fd);
  }
  for (const RawFile file : files) {
    Status flushed = Flush(file);
    if (!flushed.ok()) return flushed;
  }
  return Ok();
}

Status PosixFileSystem::SetStamp(RawFile file, uint16_t date_word,
                                 uint16_t time_word) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("set the time of", file.id);
  open->opened_status.reset();
  const std::optional<time_t> moment =
      LocalTimeOfDosWords(date_word, time_word);
  if (!moment) return Ok();
  const timespec times[2] = {{*moment, 0}, {*moment, 0}};
  if (futimens(open->fd, times) != 0) {
    return ErrnoFailure(errno, IoDirection::kOther,
                        "set the time of " + open->path);
  }
  return Ok();
}

Result<WriteSigns> PosixFileSystem::WriteSignsOf(RawFile file) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("look at", file.id);
  const bool watched = open->lease == Lease::kHeld;
  const std::optional<bool> elsewhere = WatchForOpens(*open);
  // Where nobody has opened the file since the lease was taken, nothing can
  // have written it: its signs are those it had then. Where somebody has,
  // the status taken at the open may be out of date.
  if (watched && elsewhere == false) return open->leased_signs;
  if (watched) open->opened_status.reset();
  struct stat status;
  if (!StatusOf(*open, status)) {
    return ErrnoFailure(errno, IoDirection::kReading, "look at " + open->path);
  }
  const WriteSigns signs{static_cast<int64_t>(status.st_size),
                         Nanoseconds(status.st_ctim), elsewhere};
  if (open->lease == Lease::kHeld) open->leased_signs = signs;
  return signs;
}

void PosixFileSystem::Unmap(OpenRaw& open) {
  if (open.mapped.empty()) return;
  munmap(open.mapped.data(), open.mapped.size());
  open.mapped = {};
}

Status PosixFileSystem::CloseRaw(RawFile file) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("close", file.id);
  Unmap(*open);
  const int closed = close(open->fd);
  const int error = errno;
  const std::string place = "close " + open->path;
  const IoDirection direction = open->direction;
  raws_.Remove(file);
  if (closed != 0) return ErrnoFailure(error, direction, place);
  return Ok();
}

}  // namespace kestrove
