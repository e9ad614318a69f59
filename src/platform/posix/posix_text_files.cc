// DOS text files: lines end in CR LF, and Ctrl-Z ends a file.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "platform/posix/dos_errors.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_io.h"

namespace kestrove {
namespace {

constexpr char kCtrlZ = 0x1A;
// Editors of old left a Ctrl-Z at the end of a file; only this tail is
// searched for one before appending.
constexpr off_t kCtrlZTail = 128;
// Lines held for a created file go out in blocks of about this size.
constexpr size_t kHeldBytes = 64 * 1024;

// Cuts a file opened for appending at the first Ctrl-Z among its last
// bytes, so that appended lines are not hidden behind it.
Status CutAtCtrlZ(int fd, const std::string& place) {
  struct stat status;
  if (fstat(fd, &status) != 0) {
    return ErrnoFailure(errno, IoDirection::kReading, place);
  }
  if (!S_ISREG(status.st_mode) || status.st_size == 0) return Ok();
  const off_t length = std::min(kCtrlZTail, status.st_size);
  const off_t start = status.st_size - length;
  std::array<char, kCtrlZTail> tail;
  const ssize_t count = pread(fd, tail.data(), length, start);
  if (count < 0) return ErrnoFailure(errno, IoDirection::kReading, place);
  const auto end = tail.begin() + count;
  const auto ctrl_z = std::find(tail.begin(), end, kCtrlZ);
  if (ctrl_z != end && ftruncate(fd, start + (ctrl_z - tail.begin())) != 0) {
    return ErrnoFailure(errno, IoDirection::kWriting, place);
  }
  return Ok();
}

}  // namespace

Result<TextFile> PosixFileSystem::CreateText(std::string_view path) {
  const std::string place = "create " + std::string(path);
  Result<HostEntry> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  Result<int> fd = CreateOrTruncate(entry.value(), place);
  if (!fd.ok()) return fd.error();
  // A created file (a report, a new ledger) is of use only once it is
  // complete, so its lines need not go out one write each.
  return AddText(fd.value(), path, IoDirection::kWriting,
                 LineWrites::kHeldUntilClose);
}

Result<TextFile> PosixFileSystem::OpenTextForReading(std::string_view path) {
  const std::string place = "open for reading " + std::string(path);
  Result<HostEntry> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  const int fd = OpenHostFile(entry.value().path(), O_RDONLY);
  if (fd < 0) return ErrnoFailure(errno, IoDirection::kOther, place);
  // Only a plain file has an end: a device or a pipe could be read for
  // ever and hold the run up.
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return IoError{kErrorAccessDenied, place};
  }
  return AddText(fd, path, IoDirection::kReading, LineWrites::kEachAtOnce);
}

Result<TextFile> PosixFileSystem::OpenTextForAppending(std::string_view path) {
  const std::string place = "open for appending " + std::string(path);
  Result<HostEntry> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  if (!entry.value().exists) return IoError{kErrorFileNotFound, place};
  Result<int> fd = OpenWritable(entry.value(), O_RDWR | O_APPEND, place);
  if (!fd.ok()) return fd.error();
  Status cut = CutAtCtrlZ(fd.value(), place);
  if (!cut.ok()) {
    close(fd.value());
    return cut.error();
  }
  return AddText(fd.value(), path, IoDirection::kWriting,
                 LineWrites::kEachAtOnce);
}

Result<bool> PosixFileSystem::AtEnd(TextFile file) {
  OpenText* open = FindText(file);
  if (open == nullptr) return InvalidHandleFailure("read", file.id);
  Result<bool> at_end = open->reader.AtEnd();
  if (!at_end.ok()) return WithPlace(at_end.error(), "read " + open->path);
  return at_end;
}

Result<std::string> PosixFileSystem::ReadLine(TextFile file,
                                              size_t max_length) {
  OpenText* open = FindText(file);
  if (open == nullptr) return InvalidHandleFailure("read", file.id);
  Result<std::string> line = open->reader.ReadLine(max_length);
  if (!line.ok()) return WithPlace(line.error(), "read " + open->path);
  return line;
}

// A file opened for appending (the log) gets one write per line and no
// buffer of our own: a line is with the system when the call returns, so a
// run that stops later leaves it in the file.
Status PosixFileSystem::WriteLine(TextFile file, std::string_view line) {
  OpenText* open = FindText(file);
  if (open == nullptr) return InvalidHandleFailure("write", file.id);
  open->held += line;
  open->held += "\r\n";
  if (open->line_writes == LineWrites::kHeldUntilClose &&
      open->held.size() < kHeldBytes) {
    return Ok();
  }
  return WriteHeld(*open);
}

Status PosixFileSystem::WriteHeld(OpenText& open) {
  const Transfer written =
      WriteAll(open.fd, open.held.data(), open.held.size());
  open.held.clear();
  if (written.error != 0) {
    return ErrnoFailure(written.error, IoDirection::kWriting,
                        "write " + open.path);
  }
  return Ok();
}

Status PosixFileSystem::CloseText(TextFile file) {
  OpenText* open = FindText(file);
  if (open == nullptr) return InvalidHandleFailure("close", file.id);
  const Status written = WriteHeld(*open);
  const int closed = close(open->fd);
  const int error = errno;
  const std::string place = "close " + open->path;
  const IoDirection direction = open->direction;
  texts_.erase(file.id);
  if (!written.ok()) return written;
  if (closed != 0) return ErrnoFailure(error, direction, place);
  return Ok();
}

}  // namespace kestrove
