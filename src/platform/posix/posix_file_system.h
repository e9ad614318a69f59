#ifndef KESTROVE_PLATFORM_POSIX_POSIX_FILE_SYSTEM_H_
#define KESTROVE_PLATFORM_POSIX_POSIX_FILE_SYSTEM_H_

#include <errno.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"
#include "platform/host_looks.h"
#include "platform/posix/host_paths.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_process.h"
#include "platform/raw_file_table.h"

namespace kestrove {

// Where the write lease that watches an open file stands: not taken yet,
// held, given up because another process has or had the file open, or not
// to be had for the file.
enum class Lease { kNotTaken, kHeld, kOpenedElsewhere, kUnavailable };

// The file system of a run on Linux, with the DOS rules the program was
// written for: paths with drive letters and either separator, names looked
// up ignoring case, listings of upper-case 8.3 names, DOS error numbers, and
// read-only files refused for writing and deleting also to root.
//
// A linked file looks like its target to Attributes, to the opens for
// reading, appending and creating, and to a listing of one exact name; a
// listing with wildcards leaves links out, an open for update or read-only
// does not follow one, and Delete removes the link itself.
//
// Rename never replaces anything: the kernel refuses a target spelled as
// asked. Other spellings of the target's name are taken from the names the
// index keeps of its directory, which a run of renames or copies does not
// ask the kernel about again before each file; one that someone else adds
// there in the meantime is seen by the next look-up that asks whether the
// directory changed (DirectoryIndex), not by those renames or copies, nor
// by CreateNew and PlainFileIdentity, which take a name that those names do
// not show for absent. The working directory is read once (HostPaths).
// docs/caches.md tells what each cache keeps and what escapes it.
//
// A source's write signs come with a write lease (WriteSignsOf), whose
// break the kernel signals by SIGIO: the process ignores that signal. A
// lease is not asked for on a file system whose leases cannot see every
// writer (an overlay, FUSE, a network file system): another process's open
// there is not told, and a file's length and times speak alone.
class PosixFileSystem : public FileSystem, public HostLooks {
 public:
  PosixFileSystem();
  // Closes every file still open, and lets go of the run lock: a run that
  // stops on a failure leaves handles behind.
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  void MapDrive(char letter, std::string host_directory) override;

  std::vector<ListedFile> ListFiles(std::string_view mask,
                                    ListingDetail detail) override;
  std::vector<LeftOutEntry> ListLeftOut(std::string_view prefix) override;

  Result<FileAttributes> Attributes(std::string_view path) override;
  Result<FileIdentity> PlainFileIdentity(std::string_view path) override;
  bool SameDirectory(std::string_view first, std::string_view second) override;
  Result<bool> SameFileSystem(std::string_view first,
                              std::string_view second) override;
  Result<bool> Allows(std::string_view path, Access access) override;
  Status Rename(std::string_view from, std::string_view to) override;
  Status Replace(std::string_view from, std::string_view to) override;
  Status Delete(std::string_view path, Durability durability) override;
  // Sets the file aside under a name of the program's own first, and
  // unlinks it there only when it is still the file judged; anything else
  // goes back under its name.
  Result<bool> DeleteIfSame(std::string_view path, const FileIdentity& judged,
                            Durability durability) override;
  Status RestoreSetAsideFiles(std::string_view prefix) override;
  Result<std::string> CurrentDirectory() override;
  Result<bool> LockCurrentDirectory() override;
  void UnlockCurrentDirectory() override;
  Result<int64_t> FreeBytes(std::string_view directory) override;
  Result<std::string> HostPath(std::string_view path) override;

  Result<RawFile> CreateOrTruncate(std::string_view path) override;
  Result<RawFile> CreateNew(std::string_view path,
                            const NewFileOptions& options) override;
  Result<bool> DeleteIfAbandoned(std::string_view path) override;
  Status SyncDirectoryOf(std::string_view path) override;
  Result<RawFile> Open(std::string_view path,
                       const OpenOptions& options) override;
  Result<size_t> ReadBlock(RawFile file, std::span<char> buffer) override;
  Result<size_t> ReadAt(RawFile file, int64_t offset,
                        std::span<char> buffer) override;
  Result<size_t> WriteBlock(RawFile file, std::span<const char> bytes) override;
  // Copies inside the kernel where it can, so the bytes need not pass
  // through the program twice.
  Result<CopiedBytes> CopyPiece(RawFile source, RawFile dest,
                                std::span<char> buffer, size_t most) override;
  Result<FileIdentity> IdentityOf(RawFile file) override;
  Result<std::optional<bool>> OpenElsewhere(std::string_view path) override;
  void BeginBreakHold() override;
  void EndBreakHold() override;
  Result<int64_t> Length(RawFile file) override;
  Status Truncate(RawFile file, int64_t length) override;
  Result<std::span<char>> MapForWriting(RawFile file, int64_t length) override;
  Result<WriteSigns> WriteSignsOf(RawFile file) override;
  Status Flush(RawFile file) override;
  // Sets every file writing out first, so that their blocks are allocated
  // together: the first fsync then commits the journal for all of them,
  // and the others find their part of it on disk already.
  Status FlushTogether(std::span<const RawFile> files) override;
  Status SetStamp(RawFile file, uint16_t date_word,
                  uint16_t time_word) override;
  Status CloseRaw(RawFile file) override;

 private:
  struct OpenRaw {
    int fd;
    std::string path;  // as the program spelled it, for error places
    IoDirection direction;
    HostEntry entry;
    // The status taken when the file was opened, which answers for its
    // length and write signs until a byte of it is read or written.
    std::optional<struct stat> opened_status;
    // The write lease that watches the file for other processes' opens
    // (WriteSignsOf), and the file's signs when it was taken.
    Lease lease = Lease::kNotTaken;
    WriteSigns leased_signs;
    // The bytes MapForWriting mapped, unmapped when the file is closed.
    std::span<char> mapped;
  };

  enum class Overwrite { kNever, kAllowed };
  // How a path is looked up short of HostPaths::Locate: as spelled, not
  // asking whether the entry is there (HostPaths::LocateAsSpelled), or from
  // the names kept of its directory (HostPaths::LocateKnown).
  enum class Lookup { kAsSpelled, kKnown };
  Result<HostEntry> LocateBy(Lookup lookup, std::string_view path);
  // The entry that a new file is to take at `path`. Files come many in a
  // row into one directory: the names kept of it tell whether the name is
  // free under any spelling without a call per file, and the kernel refuses
  // one spelled as asked that someone took since. A name they show taken is
  // looked up again, as they may be out of date. Errors carry no place.
  Result<HostEntry> LocateNewEntry(std::string_view path);
  // How `act` of LocateFor reaches an entry: through the directory held
  // open, or, once a full look-up found the directory made anew, by path.
  enum class Reach { kThroughHeldDirectory, kByPath };
  // The entry `path` names that `act` (a system call on it, 0 or -1 with
  // errno set) succeeds on: as spelled on disk first, else as the names
  // kept of its directory spell it, which tell of an absent name without
  // asking, else, where they were out of date, as a full look-up finds it.
  // Error 2 when there is none, the errno of `act` when it fails otherwise;
  // errors carry no place.
  template <typename Act>
  Result<HostEntry> LocateFor(std::string_view path, Act act);
  // The existing entry `path` names, with its status not following a link,
  // as LocateFor finds it.
  Result<HostEntry> LocateExisting(std::string_view path, struct stat& status);
  // The existing entry `path` names, with its status not following a link;
  // errors carry no place.
  Result<HostEntry> LocateWithStatus(std::string_view path,
                                     struct stat& status);

  // Renames `from` to `to`; both directories still have to be synced.
  Status MoveEntry(const HostEntry& from, const HostEntry& to,
                   Overwrite overwrite, DirectoryIndex::Timing timing,
                   const std::string& place);
  // MoveEntry to a new name, which keeps the source's own spelling when the
  // two differ only by case.
  Status MoveWithoutReplacing(const HostEntry& from, HostEntry to,
                              const std::string& place);
  // Puts every directory changed since the last sync on disk. Syncing each
  // directory after every rename or deletion of a source would cost a disk
  // round trip per file; what must not come undone after a power cut is only
  // what a committed copy or the ledger stands on, so the syncs wait for the
  // next Delete at once, Flush or Replace.
  Status SyncDirectories(const std::string& place);
  // Notes that `directory` changed since it was last synced.
  void NoteUnsynced(HostDirectory directory);
  // Puts the entries of `directory` on disk.
  Status SyncHeldDirectory(HostDirectory directory, const std::string& place);
  // The descriptor of the host directory `directory`, opened the first time
  // and held until the end; -1 when it cannot be opened. A directory that
  // someone moves away while it is held is still the one reached through
  // it, as if the program's change had come just before the move; one
  // removed and made anew is reached by path where an entry is not found
  // through it, but a sync still goes to the removed one.
  int HeldDirectory(HostDirectory directory);
  // lstat of `entry` through its held directory, where it can be had.
  int StatusInHeldDirectory(const HostEntry& entry, struct stat& status);
  // RenameWithoutReplacing through the held directories of both entries.
  int RenameInHeldDirectories(const HostEntry& from, const HostEntry& to);
  // Renames `entry` to `aside`, a name of this process's own, replacing
  // whatever stands there, as every file system can; 0 or the errno.
  int SetAside(const HostEntry& entry, const HostEntry& aside);

  // The opens for each OpenPurpose, as Open says, which OpenForPurpose
  // chooses among.
  template <typename Platform>
  friend Result<RawFile> OpenForPurpose(Platform& files, std::string_view path,
                                        const OpenOptions& options);
  Result<RawFile> OpenToRead(std::string_view path, Links links);
  Result<RawFile> OpenToAppend(std::string_view path);
  Result<RawFile> OpenToUpdate(std::string_view path);
  Result<RawFile> OpenToLook(std::string_view path);

  // The descriptor of `entry` opened with `flags` for writing; a read-only
  // file that existed before is refused. `place` names the open in errors.
  Result<int> OpenWritable(const HostEntry& entry, int flags,
                           const std::string& place);

  // The status of `open` now: the one taken at its open while no byte has
  // moved, else asked of the system. False, errno set, when that fails.
  bool StatusOf(OpenRaw& open, struct stat& status);
  static void Unmap(OpenRaw& open);
  // The descriptor of the plain file `path` opened for update, not following
  // a link and without waiting, and its status.
  Result<int> OpenPlainForUpdate(std::string_view path, HostEntry& entry,
                                 struct stat& status, const std::string& place);

  // A fresh name, that no listing shows, for setting a file of the name
  // `name` aside before it is deleted.
  std::string AsideName(std::string_view name);

  // Opens the plain file `path` for reading, to look at it, not following a
  // link and never waiting, through its directory held open, as LocateFor
  // finds it. -1, errno set, when it fails; `entry` is what was opened, or
  // the failure.
  int OpenForLooking(std::string_view path, Result<HostEntry>& entry);

  // Lets go of every lease the program holds: false when it held none.
  bool LetGoOfLeases();
  // Whether another process has `open` open, or opened it since the first
  // look, where a lease can tell.
  std::optional<bool> WatchForOpens(OpenRaw& open);
  // Whether a lease on a file of `directory`, open as `fd`, sees every
  // other process's open; asked of the system once per directory.
  bool LeasesSeeEveryOpen(HostDirectory directory, int fd);

  // Creates the new file at `host_path` exclusively, armed for removal at a
  // break when `armed`, in one step for a break.
  Result<int> CreateArmed(const std::string& host_path, mode_t mode, bool armed,
                          const std::string& place);
  // Holds the new file `fd` at `host_path` as CreateNew does: false, with
  // the file closed and let go of, when another process removed it first.
  Result<bool> HoldNewFile(int fd, const std::string& host_path,
                           const std::string& place);
  // The new file at `host_path` is no longer removed by a break, once a
  // rename or deletion has moved it away.
  void EndArming(const std::string& host_path);
  // Removes the new files still armed, which no run put in place.
  void RemoveArmedFiles();
  // Whether a break removes the new file at `host_path`. Its move or
  // deletion and the end of its arming are done with the break held back,
  // so that a break removes neither what takes the name after the move nor
  // nothing.
  bool IsArmed(const std::string& host_path) const {
    return armed_new_files_.contains(host_path);
  }

  RawFile AddRaw(int fd, std::string_view path, IoDirection direction,
                 HostEntry entry);
  OpenRaw* FindRaw(RawFile file);

  HostPaths paths_;
  // By path, the order they are synced in; most often one or two.
  std::vector<HostDirectory> unsynced_directories_;
  // The directories renamed in, looked at or synced before, held open: a
  // file's rename, identity or sync then costs no walk of the whole path,
  // and a copy or deletion per file no open and close of its directory.
  std::unordered_map<HostDirectory, int, HostDirectory::Hash> held_directories_;
  std::unordered_map<HostDirectory, bool, HostDirectory::Hash>
      leases_see_every_open_;
  // What the names that files are set aside under before a deletion are
  // made of.
  std::string process_id_;
  int next_aside_ = 0;

  RawFileTable<OpenRaw> raws_;
  // The new files that a break removes, by host path: their break slots.
  std::map<std::string, int> armed_new_files_;
  int lock_fd_ = -1;  // the open current directory while the run lock is held
};

template <typename Act>
Result<HostEntry> PosixFileSystem::LocateFor(std::string_view path, Act act) {
  for (const Lookup lookup : {Lookup::kAsSpelled, Lookup::kKnown}) {
    Result<HostEntry> entry = LocateBy(lookup, path);
    if (!entry.ok()) return entry;
    if (!entry.value().exists && lookup == Lookup::kKnown) {
      return IoError{kErrorFileNotFound, ""};
    }
    if (act(entry.value(), Reach::kThroughHeldDirectory) == 0) {
      entry.value().exists = true;
      return entry;
    }
    if (errno != ENOENT) return ErrnoFailure(errno, IoDirection::kOther, "");
  }
  Result<HostEntry> entry = paths_.Locate(path);
  if (!entry.ok()) return entry;
  if (!entry.value().exists) return IoError{kErrorFileNotFound, ""};
  if (act(entry.value(), Reach::kByPath) != 0) {
    return ErrnoFailure(errno, IoDirection::kOther, "");
  }
  return entry;
}

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_POSIX_POSIX_FILE_SYSTEM_H_
