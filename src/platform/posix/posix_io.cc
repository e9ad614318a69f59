#include "platform/posix/posix_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>

namespace kestrove {

int OpenHostFile(const std::string& path, int flags, mode_t mode) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) return fd;
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

namespace {

// Calls `move_some(moved, left)`, which moves some of the `left` bytes still
// wanted and gives their count (0 at the end of the source, -1 with errno
// set on failure), until `wanted` bytes are moved, the source ends or a call
// fails. An interrupted call is made again.
template <typename MoveSome>
Transfer MoveUntilEnd(size_t wanted, MoveSome move_some) {
  Transfer done;
  while (done.bytes < wanted) {
    const ssize_t count = move_some(done.bytes, wanted - done.bytes);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      done.error = errno;
      break;
    }
    if (count == 0) break;
    done.bytes += static_cast<size_t>(count);
  }
  return done;
}

// What one kernel copy call moves: small enough that each piece is handed
// on below while the next is still to be copied, rather than the whole file
// piling up in the page cache first.
constexpr size_t kKernelCopyPiece = size_t{8} << 20;

// The least piece worth handing on: below it, the writing out at the flush
// and the few cached pages cost less than the calls of the hints.
constexpr size_t kHintedPiece = size_t{256} << 10;

// Sets the device writing out a piece just copied, rather than the whole
// copy at once when it is flushed, and drops the source's cached pages of
// the piece, which a move deletes next and would otherwise free only then.
// Both are hints that change nothing on disk: the flush still decides
// whether the copy is there.
void HandOnCopiedPiece(int from, off_t read_at, int to, off_t written_at,
                       ssize_t count) {
  (void)sync_file_range(to, written_at, count, SYNC_FILE_RANGE_WRITE);
  (void)posix_fadvise(from, read_at, count, POSIX_FADV_DONTNEED);
}

}  // namespace

Transfer WriteAll(int fd, const char* data, size_t size) {
  Transfer done;
  while (done.bytes < size) {
    const ssize_t count = write(fd, data + done.bytes, size - done.bytes);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      done.error = count < 0 ? errno : EIO;
      break;
    }
    done.bytes += static_cast<size_t>(count);
  }
  return done;
}

Transfer ReadAll(int fd, char* data, size_t size) {
  return MoveUntilEnd(size, [&](size_t moved, size_t left) {
    return read(fd, data + moved, left);
  });
}

Transfer ReadAllAt(int fd, char* data, size_t size, off_t offset) {
  return MoveUntilEnd(size, [&](size_t moved, size_t left) {
    return pread(fd, data + moved, left, offset + static_cast<off_t>(moved));
  });
}

Transfer CopyInKernel(int from, int to, size_t most) {
  // Between two file systems that copy_file_range does not join, sendfile
  // still copies inside the kernel.
  bool by_sendfile = false;
  // Where the next piece begins in each file, asked only once a piece is
  // large enough for the hints: a small file costs no call for them.
  off_t read_at = -1;
  off_t write_at = -1;
  return MoveUntilEnd(most, [&](size_t, size_t left) {
    const size_t wanted = std::min(left, kKernelCopyPiece);
    ssize_t count =
        by_sendfile ? sendfile(to, from, nullptr, wanted)
                    : copy_file_range(from, nullptr, to, nullptr, wanted, 0);
    if (count < 0 && !by_sendfile && errno == EXDEV) {
      by_sendfile = true;
      count = sendfile(to, from, nullptr, wanted);
    }
    if (count <= 0) return count;
    if (read_at < 0 && static_cast<size_t>(count) >= kHintedPiece) {
      read_at = lseek(from, 0, SEEK_CUR) - count;
      write_at = lseek(to, 0, SEEK_CUR) - count;
    }
    if (read_at >= 0) {
      HandOnCopiedPiece(from, read_at, to, write_at, count);
      read_at += count;
      write_at += count;
    }
    return count;
  });
}

bool IsKernelCopyRefused(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS ||
         error == EOPNOTSUPP || error == EBADF;
}

void StartWritingOut(int fd) {
  (void)sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int OpenDirectoryForSync(const std::string& directory) {
  return open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int SyncDirectory(int fd) {
  return fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
}

}  // namespace kestrove
