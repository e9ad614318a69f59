// Opening files to create, read or append to them.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/open_purpose.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_io.h"
#include "platform/posix/posix_process.h"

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
  if (ftruncate(fd.value(), 0) != 0) {
    const int error = errno;
    close(fd.value());
    return ErrnoFailure(error, IoDirection::kWriting, place);
  }
  return AddRaw(fd.value(), path, IoDirection::kWriting, entry.value());
}

Result<RawFile> PosixFileSystem::CreateNew(std::string_view path,
                                           const NewFileOptions& options) {
  const std::string place = "create " + std::string(path);
  mode_t mode = 0666;
  if (options.permissions_of) {
    OpenRaw* source = FindRaw(*options.permissions_of);
    if (source == nullptr) {
      return InvalidHandleFailure("create", options.permissions_of->id);
    }
    struct stat status;
    if (!StatusOf(*source, status)) {
      return ErrnoFailure(errno, IoDirection::kOther, place);
    }
    mode = status.st_mode & 0777;
  }
  // New files come many in a row into one directory, as copies do: the
  // names kept of it tell whether the name is free under any spelling.
  Result<HostEntry> located = LocateNewEntry(path);
  if (!located.ok()) return WithPlace(located.error(), place);
  HostEntry& entry = located.value();
  // Another spelling of the name is refused here, the one asked for by the
  // kernel whatever came there since.
  if (entry.exists) return IoError{kErrorFileExists, place};
  const std::string host_path = entry.path();
  // Another process that found the file not held yet and took it for
  // abandoned (DeleteIfAbandoned) may remove it before it is held: the name
  // is then free again, and the file is made anew.
  constexpr int kTries = 3;
  int fd = -1;
  for (int tries = 1; fd < 0; ++tries) {
    Result<int> created =
        CreateArmed(host_path, mode, options.removed_on_break, place);
    if (!created.ok()) return created.error();
    Result<bool> held = HoldNewFile(created.value(), host_path, place);
    if (!held.ok()) return held.error();
    if (held.value()) {
      fd = created.value();
    } else if (tries == kTries) {
      return IoError{kErrorFileExists, place};
    }
  }
  // Copies come many in a row, with nothing looked up in between that the
  // time of the directory would save a reading of.
  paths_.index().NoteAdded(entry.directory, entry.name,
                           DirectoryIndex::Timing::kNever);
  NoteUnsynced(entry.directory);
  entry.exists = true;
  return AddRaw(fd, path, IoDirection::kWriting, entry);
}

Result<int> PosixFileSystem::CreateArmed(const std::string& host_path,
                                         mode_t mode, bool armed,
                                         const std::string& place) {
  // A break between the create and the arming would leave the file.
  const BreakHeldBack held_back;
  // The mode passes through the umask. O_EXCL refuses whatever stands at
  // the name, a dangling link too, and creates nothing through one.
  const int fd = open(host_path.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == EEXIST) return IoError{kErrorFileExists, place};
    return ErrnoFailure(errno, IoDirection::kOther, place);
  }
  if (!armed) return fd;
  // A file armed before under this name that someone else removed since
  // gives its slot to the new one.
  EndArming(host_path);
  const int slot = RemoveNewFileOnBreak(host_path);
  if (slot < 0) {
    unlink(host_path.c_str());
    close(fd);
    return ErrnoFailure(EMFILE, IoDirection::kOther, place);
  }
  armed_new_files_[host_path] = slot;
  return fd;
}

// The lock waits for a process that is removing the file as abandoned,
// which shows as a file without a name once it is taken.
Result<bool> PosixFileSystem::HoldNewFile(int fd, const std::string& host_path,
                                          const std::string& place) {
  struct stat held {};
  const bool locked = flock(fd, LOCK_EX) == 0 && fstat(fd, &held) == 0;
  if (locked && held.st_nlink > 0) return true;
  const int error = errno;
  const BreakHeldBack held_back;
  // Only a file that another process removed is gone; one that could not
  // be held is this process's to remove.
  if (!locked) unlink(host_path.c_str());
  EndArming(host_path);
  close(fd);
  if (!locked) return ErrnoFailure(error, IoDirection::kOther, place);
  return false;
}

void PosixFileSystem::EndArming(const std::string& host_path) {
  const auto armed = armed_new_files_.find(host_path);
  if (armed == armed_new_files_.end()) return;
  KeepNewFileOnBreak(armed->second);
  armed_new_files_.erase(armed);
}

void PosixFileSystem::RemoveArmedFiles() {
  for (const auto& [host_path, slot] : armed_new_files_) {
    const BreakHeldBack held_back;
    unlink(host_path.c_str());
    KeepNewFileOnBreak(slot);
  }
  armed_new_files_.clear();
}

Result<RawFile> PosixFileSystem::Open(std::string_view path,
                                      const OpenOptions& options) {
  return OpenForPurpose(*this, path, options);
}

Result<RawFile> PosixFileSystem::OpenToRead(std::string_view path,
                                            Links links) {
  const std::string place = "open for reading " + std::string(path);
  Result<HostEntry> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  const int fd =
      OpenHostFile(entry.value().path(),
                   links == Links::kRefused ? O_RDONLY | O_NOFOLLOW : O_RDONLY);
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

Result<RawFile> PosixFileSystem::OpenToAppend(std::string_view path) {
  const std::string place = "open for appending " + std::string(path);
  Result<HostEntry> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  if (!entry.value().exists) return IoError{kErrorFileNotFound, place};
  Result<int> fd = OpenWritable(entry.value(), O_RDWR | O_APPEND, place);
  if (!fd.ok()) return fd.error();
  return AddRaw(fd.value(), path, IoDirection::kWriting, entry.value());
}

}  // namespace kestrove
