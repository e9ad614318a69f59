// Opening files for writing and the table of open handles.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_io.h"

namespace kestrove {

// Root could write any file; the read-only attribute is kept for every user
// alike, so the test is on the mode bits and not on the open's permission.
// Others who may write in the directory may put a link, a FIFO or a
// directory under the name: a link is never followed (ELOOP), a FIFO
// without a reader is refused by the open that does not wait (ENXIO), and
// whatever else is no plain file by the status of what was opened, before
// a byte is written or cut.
Result<int> PosixFileSystem::OpenWritable(const HostEntry& entry, int flags,
                                          const std::string& place) {
  const int fd = OpenHostFile(entry.path(), flags | O_NOFOLLOW);
  if (fd < 0) return ErrnoFailure(errno, IoDirection::kOther, place);
  struct stat status;
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    close(fd);
    return ErrnoFailure(error, IoDirection::kOther, place);
  }
  if (!S_ISREG(status.st_mode) ||
      (entry.exists && IsReadOnly(status.st_mode))) {
    close(fd);
    return IoError{kErrorAccessDenied, place};
  }
  return fd;
}

RawFile PosixFileSystem::AddRaw(int fd, std::string_view path,
                                IoDirection direction, HostEntry entry) {
  return raws_.Add(OpenRaw{fd,
                           std::string(path),
                           direction,
                           std::move(entry),
                           std::nullopt,
                           Lease::kNotTaken,
                           {},
                           {}});
}

PosixFileSystem::OpenRaw* PosixFileSystem::FindRaw(RawFile file) {
  return raws_.Find(file);
}

}  // namespace kestrove
