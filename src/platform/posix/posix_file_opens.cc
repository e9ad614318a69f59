// Opening files to create, read or append to them.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/dos_errors.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_io.h"

namespace kestrove {

// The file is emptied only after the read-only test, never by the open.
Result<RawFile> PosixFileSystem::CreateOrTruncate(std::string_view path) {
  const std::string place = "create " + std::string(path);
  Result<HostEntry> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  Result<int> fd = OpenWritable(entry.value(), O_WRONLY | O_CREAT, place);
  if (!fd.ok()) return fd.error();
  if (!entry.value().exists) {
    paths_.index().NoteAdded(entry.value().directory, entry.value().name,
                             DirectoryIndex::Timing::kNow);
  }
  // Devices and FIFOs have no length to cut.
  if (ftruncate(fd.value(), 0) != 0 && errno != EINVAL) {
    const int error = errno;
    close(fd.value());
    return ErrnoFailure(error, IoDirection::kWriting, place);
  }
  return AddRaw(fd.value(), path, IoDirection::kWriting, entry.value());
}

Result<RawFile> PosixFileSystem::OpenForReading(std::string_view path) {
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
  return AddRaw(fd, path, IoDirection::kReading, entry.value());
}

// No buffer of the program's own: a block written is with the system when
// the call returns, so a run that stops later leaves it in the file.
Result<RawFile> PosixFileSystem::OpenForAppending(std::string_view path) {
  const std::string place = "open for appending " + std::string(path);
  Result<HostEntry> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  if (!entry.value().exists) return IoError{kErrorFileNotFound, place};
  Result<int> fd = OpenWritable(entry.value(), O_RDWR | O_APPEND, place);
  if (!fd.ok()) return fd.error();
  return AddRaw(fd.value(), path, IoDirection::kWriting, entry.value());
}

}  // namespace kestrove
