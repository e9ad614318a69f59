// The run lock of the current directory.
//
// It is a flock(2) on the directory itself rather than a lock file: nothing
// is created, so the lock works in a directory that takes no new names,
// leaves nothing behind for a listing, an audit or an outsider's link, and
// has no stale file to clean up. A flock belongs to the open directory and
// not to the process, so closing another descriptor of the same directory
// (a listing does) does not let go of it, as it would of an fcntl lock; the
// kernel lets go of it when the process ends, however it ends.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_io.h"

namespace kestrove {

Result<bool> PosixFileSystem::LockCurrentDirectory() {
  if (lock_fd_ >= 0) return true;
  const std::string place = "lock the current directory";
  const int fd = OpenHostFile(".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return ErrnoFailure(errno, IoDirection::kOther, place);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return false;
    return ErrnoFailure(error, IoDirection::kOther, place);
  }
  lock_fd_ = fd;
  return true;
}

void PosixFileSystem::UnlockCurrentDirectory() {
  if (lock_fd_ < 0) return;
  close(lock_fd_);
  lock_fd_ = -1;
}

}  // namespace kestrove
