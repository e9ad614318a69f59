#ifndef KESTROVE_PLATFORM_POSIX_POSIX_IO_H_
#define KESTROVE_PLATFORM_POSIX_POSIX_IO_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace kestrove {

// Whether a file's mode bits make it read-only: the owner may not write.
inline bool IsReadOnly(mode_t mode) { return (mode & S_IWUSR) == 0; }

// Opens `path` with `flags` (O_CLOEXEC added) and returns the descriptor,
// or -1 with errno set. A FIFO without a writer or a device that waits for
// a partner cannot hold the open up; once open, calls block as usual.
int OpenHostFile(const std::string& path, int flags, mode_t mode = 0666);

// How far a transfer got: the bytes moved, and the errno of the call that
// stopped it (0 when it ran to its end).
struct Transfer {
  size_t bytes = 0;
  int error = 0;
};

// Writes all `size` bytes, retrying short counts and interruptions.
Transfer WriteAll(int fd, const char* data, size_t size);
// Reads until `size` bytes are in or the file ends.
Transfer ReadAll(int fd, char* data, size_t size);
// The same from `offset` on, leaving the file's position as it was.
Transfer ReadAllAt(int fd, char* data, size_t size, off_t offset);

// Copies `most` bytes from `from` to `to` inside the kernel (by sendfile
// between file systems that copy_file_range does not join), from both
// files' positions on, or fewer when the source ends or a call fails first.
// A large copy goes out to the device piece by piece as it is made, and the
// source's cached pages are let go of on the way.
Transfer CopyInKernel(int from, int to, size_t most);

// Whether `error` says the kernel cannot copy between these two files
// itself, so that the bytes have to pass through the program.
bool IsKernelCopyRefused(int error);

// Sets the device writing out what the file `fd` holds in the cache and has
// not written yet, without waiting for it: a hint that changes nothing on
// disk by itself.
void StartWritingOut(int fd);

// The descriptor of `directory` opened for syncing it, or -1 with errno set.
int OpenDirectoryForSync(const std::string& directory);

// Puts the entries of the open directory `fd` on disk: 0, or the errno of
// the failure. A file system that cannot sync a directory counts as done.
int SyncDirectory(int fd);

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_POSIX_POSIX_IO_H_
