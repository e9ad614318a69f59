// Raw files: byte blocks, lengths and stamps, for copying a file.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/ascii_case.h"
#include "platform/posix/dos_errors.h"
#include "platform/posix/dos_stamps.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_io.h"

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

bool IsSameFile(const std::string& path, int fd) {
  struct stat a;
  struct stat b;
  return stat(path.c_str(), &a) == 0 && fstat(fd, &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

Result<RawFile> PosixFileSystem::OpenRawForUpdate(std::string_view path) {
  const std::string place = "open for reading and writing " + std::string(path);
  Result<HostEntry> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  // A link is not followed: a copy's source is the entry that was listed,
  // never a file somewhere else that it points to.
  Result<int> fd = OpenWritable(entry.value(), O_RDWR | O_NOFOLLOW, place);
  if (!fd.ok()) return fd.error();
  return AddRaw(fd.value(), path, IoDirection::kWriting, entry.value());
}

Result<RawFile> PosixFileSystem::CreateRawCopyOf(std::string_view path,
                                                 RawFile source) {
  const std::string place = "create " + std::string(path);
  const OpenRaw* original = FindRaw(source);
  if (original == nullptr) return InvalidHandleFailure("create", source.id);
  Result<HostEntry> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  HostEntry& target = entry.value();
  // Emptying the target would destroy the source when both are one file.
  if (target.exists && IsSameFile(target.path(), original->fd)) {
    return IoError{kErrorAccessDenied, place};
  }
  if (!target.exists &&
      EqualIgnoringAsciiCase(target.name, original->entry.name)) {
    target.name = original->entry.name;
  }
  Result<int> fd = CreateOrTruncate(target, place);
  if (!fd.ok()) return fd.error();
  return AddRaw(fd.value(), path, IoDirection::kWriting, target);
}

Result<RawFile> PosixFileSystem::OpenRawReadOnly(std::string_view path) {
  const std::string place = "open for reading " + std::string(path);
  Result<HostEntry> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  const int fd = OpenHostFile(entry.value().path(), O_RDONLY);
  if (fd < 0) return ErrnoFailure(errno, IoDirection::kOther, place);
  return AddRaw(fd, path, IoDirection::kReading, entry.value());
}

Result<size_t> PosixFileSystem::ReadBlock(RawFile file,
                                          std::span<char> buffer) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("read", file.id);
  // A block is filled unless the file ends: a short block would be taken
  // for the end of the file.
  const Transfer read = ReadAll(open->fd, buffer.data(), buffer.size());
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
  const Transfer written = WriteAll(open->fd, bytes.data(), bytes.size());
  if (written.error != 0 && !IsFull(written.error)) {
    return ErrnoFailure(written.error, IoDirection::kWriting,
                        "write " + open->path);
  }
  return written.bytes;
}

Result<int64_t> PosixFileSystem::Length(RawFile file) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr)
    return InvalidHandleFailure("get the length of", file.id);
  struct stat status;
  if (fstat(open->fd, &status) != 0) {
    return ErrnoFailure(errno, IoDirection::kReading,
                        "get the length of " + open->path);
  }
  return static_cast<int64_t>(status.st_size);
}

Result<CopiedBytes> PosixFileSystem::CopyPiece(RawFile source, RawFile dest,
                                               std::span<char> buffer,
                                               size_t most) {
  OpenRaw* from = FindRaw(source);
  OpenRaw* to = FindRaw(dest);
  if (from == nullptr || to == nullptr) {
    return FileSystem::CopyPiece(source, dest, buffer, most);
  }
  const Transfer copied = CopyInKernel(from->fd, to->fd, most);
  if (IsKernelCopyRefused(copied.error)) {
    // The rest of the piece passes through the program instead.
    Result<CopiedBytes> rest =
        FileSystem::CopyPiece(source, dest, buffer, most - copied.bytes);
    if (!rest.ok()) return rest;
    return CopiedBytes{copied.bytes + rest.value().read,
                       copied.bytes + rest.value().written};
  }
  if (copied.error != 0 && !IsFull(copied.error)) {
    return ErrnoFailure(copied.error, IoDirection::kWriting,
                        "copy " + from->path + " to " + to->path);
  }
  // A piece that stopped before its end and the source's filled the
  // destination.
  return CopiedBytes{
      copied.bytes + std::min(BytesLeft(from->fd), most - copied.bytes),
      copied.bytes};
}

Status PosixFileSystem::Flush(RawFile file) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("flush", file.id);
  const std::string place = "flush " + open->path;
  // Devices cannot be synced; there is nothing of theirs to keep.
  if (fsync(open->fd) != 0 && errno != EINVAL) {
    return ErrnoFailure(errno, IoDirection::kWriting, place);
  }
  unsynced_directories_.insert(open->entry.directory);
  return SyncDirectories(place);
}

Status PosixFileSystem::SetStamp(RawFile file, uint16_t date_word,
                                 uint16_t time_word) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("set the time of", file.id);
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

Status PosixFileSystem::CloseRaw(RawFile file) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("close", file.id);
  const int closed = close(open->fd);
  const int error = errno;
  const std::string place = "close " + open->path;
  const IoDirection direction = open->direction;
  raws_.erase(file.id);
  if (closed != 0) return ErrnoFailure(error, direction, place);
  return Ok();
}

}  // namespace kestrove
