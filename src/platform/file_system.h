#ifndef KESTROVE_PLATFORM_FILE_SYSTEM_H_
#define KESTROVE_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"
#include "platform/error_numbers.h"
#include "platform/result.h"

namespace kestrove {

// Which file a name stood for, and the content it had by its length and the
// time of its last change (nanoseconds since 1970-01-01 UTC): two equal
// identities are one file, unchanged. A rename keeps a file's identity.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t length = 0;
  int64_t modified = 0;

  bool operator==(const FileIdentity&) const = default;
  // Whether both are of one file, whatever it held at each look.
  bool SameFileAs(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};

// One plain file of a listing: its upper-case 8.3 name, its name as the
// directory spells it, its stamp, the later of the times its content and its
// status last changed (seconds since 1970-01-01 UTC, which a touch cannot
// set back), the time its status last changed (nanoseconds), and which file
// it is.
struct ListedFile {
  std::string name;
  std::string spelled;
  PackedStamp stamp = 0;
  int64_t changed = 0;
  int64_t status_changed = 0;
  FileIdentity identity;
};

// Why a listing leaves an entry of its directory out.
enum class LeftOutKind {
  kDirectory,
  kLink,
  kSystem,         // a device, FIFO or socket: neither file nor directory
  kHidden,         // its name begins with a dot
  kNotDosName,     // its name, upper-cased, is no valid 8.3 name
  kOtherSpelling,  // a name that differs only by case is listed instead
};

// An entry a listing leaves out, its name spelled as on disk.
struct LeftOutEntry {
  std::string name;
  LeftOutKind kind = LeftOutKind::kDirectory;

  bool operator==(const LeftOutEntry&) const = default;
};

struct FileAttributes {
  bool directory = false;
  bool hidden = false;
  bool system = false;
  bool read_only = false;
};

// The handle of an open file. A handle is valid from the call that opened it
// to the call that closed it.
struct RawFile {
  int id = -1;
};

// What a listing tells of each file: its name alone, which asks no file for
// anything (a search of many names needs no more), or its stamp and the rest
// of ListedFile too.
enum class ListingDetail { kNamesOnly, kWithStamps };

// How far a copy got: the bytes taken from the source and the bytes that
// reached the destination, fewer when the disk is full.
struct CopiedBytes {
  size_t read = 0;
  size_t written = 0;
};

// What shows that a file is still being written: its length, the time its
// status last changed (nanoseconds since 1970-01-01 UTC), and whether
// another process has it open, or has opened it since the handle's first
// WriteSignsOf, which not every system can tell.
struct WriteSigns {
  int64_t length = 0;
  int64_t changed = 0;
  std::optional<bool> open_elsewhere;
};

// When a change reaches the disk: before the call returns, or with the next
// change that must (a Delete at once, a Replace, or a Flush or FlushTogether
// of anything but a copy not yet committed), so that a power cut before then
// may undo it. Deferring saves a disk round trip for each of many changes in
// a row.
enum class Durability { kAtOnce, kWithNextSync };

// How many new files CreateNew can arm for removal at a break at once, on
// every system: as many as a batch of copies may make before it commits.
inline constexpr int kArmedFilesAtOnce = 64;

// Whether an open follows a symbolic link that stands at its path. The
// program's own files in the current directory, where others may write, are
// opened only as the plain files they are (kRefused); a file the operator
// names, such as the list of expected files, may be a link (kFollowed).
enum class Links { kFollowed, kRefused };

// What an open is for, which tells what it may open (FileSystem::Open).
enum class OpenPurpose {
  // Reading a plain file, following a link or, with Links::kRefused,
  // refusing one with error 5; anything else that is not a plain file (a
  // directory, a device, a FIFO) is refused with error 5 without waiting on
  // it, as only a plain file is sure to end.
  kReading,
  // Reading, or setting the stamp of, any file: a link is not followed,
  // and nothing is waited for: a FIFO opens at once, and a file that
  // another process watches as WriteSignsOf does fails at once.
  kLooking,
  // Reading a plain file at an offset and writing at its end; a read-only
  // file is refused with error 5, and so, at once, is anything that is not
  // a plain file, a link included, which is never followed. No buffer of
  // the program's own: each WriteBlock is with the system when it returns,
  // so a process that ends later leaves its bytes in the file.
  kAppending,
  // Reading and writing a plain file, such as a copy's source, without
  // following a symbolic link: a copy's source is the entry that was
  // listed, never a file somewhere else that it points to. A read-only
  // file, and anything that is not a plain file, is refused with error 5.
  kUpdating,
};

// How FileSystem::Open opens a file. Only an open for reading follows a
// link, and only when asked to.
struct OpenOptions {
  OpenPurpose purpose = OpenPurpose::kReading;
  Links links = Links::kRefused;
};

// What CreateNew gives the new file besides its name.
struct NewFileOptions {
  // An open file whose permission bits the new file gets, as far as the
  // process may give them (its umask applied); without one, read and write
  // for all that the umask leaves. A system without permission bits gives
  // the new file the defaults of its directory either way.
  std::optional<RawFile> permissions_of;
  // Whether a break of the process removes the new file; see CreateNew.
  bool removed_on_break = false;
};

// What a process asks to do with an entry (HostLooks::Allows).
enum class Access { kRead, kChange };

// The primitive file operations of a run, which each platform implements on
// its own system; what is built from them (DOS text lines, the copy of a
// file) is written once above them. Paths are texts as the program builds
// them: a directory prefix and a name, such as "C:\IN\FOO.ZIP", "IN\FOO.ZIP"
// or "/VAR/SPOOL/IN/FOO.ZIP"; either separator separates, drive letters may
// be mapped to directories, and a name is looked up ignoring case. A failure
// carries its DOS error number and a place: the operation's words and the
// path as the program spelled it ("open for reading Kestrove.Cfg"), for a
// handle the path it was opened with. A missing file fails with error 2, a
// missing directory with 3, a drive letter that names nothing with 15, a
// handle that is not open with 6 (InvalidHandleFailure), and an operation
// that another process's hold on the file shuts out (a sharing mode that
// leaves it no room, which only Windows has) with 32 or 33
// (IsHeldElsewhere), once a short wait for the holder to let go is over.
// No look-up
// chooses between entries whose names differ only by case, as the one that
// someone else put there would get what was meant for the other: a path
// fails with kErrorLookAlikeNames (5) when a directory on its way has such
// a look-alike, whichever spelling the path uses, and when its last name is
// spelled as none of several on disk. A listing leaves the other spellings
// of a listed name out instead (LeftOutKind::kOtherSpelling).
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Lets paths on drive `letter` ("D:\...") reach `host_directory`.
  virtual void MapDrive(char letter, std::string host_directory) = 0;

  // The plain files that match `mask` (a directory prefix and a last
  // component that may hold * and ?), by their upper-case 8.3 names, sorted
  // by name and read in full; hidden, system and directory entries, links
  // met by a wildcard, and names that are no 8.3 names are left out. With
  // kNamesOnly only the names are filled in. A directory that is missing or
  // unreadable gives an empty listing.
  virtual std::vector<ListedFile> ListFiles(std::string_view mask,
                                            ListingDetail detail) = 0;
  // The entries of the directory `prefix` names that a listing of
  // `prefix` + "*.*" leaves out, sorted by name. A directory that is missing
  // or unreadable gives none.
  virtual std::vector<LeftOutEntry> ListLeftOut(std::string_view prefix) = 0;

  // The attributes of what `path` names, a link followed: error 2 when
  // nothing stands there. A system that keeps no DOS attributes gives them
  // as its own rules say (on Linux a dot name is hidden, and what is neither
  // a plain file nor a directory is a system entry); `read_only` is what
  // Delete, Replace and every open for writing refuse, for root too.
  virtual Result<FileAttributes> Attributes(std::string_view path) = 0;
  // The identity of the plain file `path` names, not following a link;
  // error 5 for anything else that stands there.
  virtual Result<FileIdentity> PlainFileIdentity(std::string_view path) = 0;
  // Whether both prefixes name one existing directory, however spelled.
  virtual bool SameDirectory(std::string_view first,
                             std::string_view second) = 0;
  // Whether a Rename can move a file from the directory `first` names into
  // the one `second` names: both lie on one mounted file system. Two mounts
  // of one file system (a bind mount, a sandbox's) are two for a rename.
  virtual Result<bool> SameFileSystem(std::string_view first,
                                      std::string_view second) = 0;
  // Never replaces a file: fails when `to` exists. Error 17 when the two lie
  // on different file systems. The move reaches the disk with the next sync
  // (Durability::kWithNextSync).
  virtual Status Rename(std::string_view from, std::string_view to) = 0;
  // Puts `from` in the place of `to` in one step, durably: after a power cut
  // `to` holds either its old content or all of `from`'s. Every change
  // deferred before it is on disk first. Fails, before anything changes,
  // when `to` is read-only.
  virtual Status Replace(std::string_view from, std::string_view to) = 0;
  // Fails for a missing or read-only file. A deletion at once is on disk
  // when the call returns, and so is every change deferred before it.
  virtual Status Delete(std::string_view path, Durability durability) = 0;
  // Delete, of the plain file `path` names only while it is the file
  // `judged` tells, unchanged: false, with nothing deleted, when another
  // file, or anything else, stands there instead, such as a new version
  // that a sender renamed onto the name, or nothing any more. Whatever takes
  // the name while the file is deleted stays, under a name of its own when
  // the name was taken yet again meanwhile (RestoreSetAsideFiles).
  virtual Result<bool> DeleteIfSame(std::string_view path,
                                    const FileIdentity& judged,
                                    Durability durability) = 0;
  // Puts back under their names the files of the directory `prefix` that a
  // DeleteIfSame or Rename set aside and left when its process ended before
  // it was done, unless something took the name since; a system that
  // deletes through a handle sets nothing aside. To be called before this
  // process deletes or renames anything there, as every file set aside
  // there is then a leftover. The moves reach the disk with the next sync.
  virtual Status RestoreSetAsideFiles(std::string_view prefix) = 0;
  // Whether another process has the plain file `path` open, as
  // WriteSigns::open_elsewhere tells it, asking nothing else of the file and
  // opening nothing that stays open; nothing where the system cannot tell,
  // or when nothing can be opened there to look.
  virtual Result<std::optional<bool>> OpenElsewhere(std::string_view path) = 0;
  // Holds a break of the process (Process::InstallBreakHandler) back until
  // the matching EndBreakHold: one that comes meanwhile ends the process
  // when the last hold ends, so that the changes made in between, such as a
  // move and the mark that records it, are one step for a break. Holds
  // nest. A break is held back inside every operation that must be one
  // step for it, as CreateNew says.
  virtual void BeginBreakHold() = 0;
  virtual void EndBreakHold() = 0;
  // Drive, colon and path with backslashes; only a root ends in one.
  virtual Result<std::string> CurrentDirectory() = 0;
  // Takes the run lock of the current directory without waiting: one
  // holder at a time among all processes. False, with nothing taken, when
  // another holds it. The lock is held until UnlockCurrentDirectory, the
  // end of this object, or the end of the process however it ends (the
  // system lets go of it for a process that dies); nothing that a listing
  // shows is created for it.
  virtual Result<bool> LockCurrentDirectory() = 0;
  // Lets go of the run lock; nothing happens when it is not held.
  virtual void UnlockCurrentDirectory() = 0;
  // Free bytes of the file system that holds `directory` (or its nearest
  // existing parent); a failure when its drive letter names no drive or the
  // system cannot tell.
  virtual Result<int64_t> FreeBytes(std::string_view directory) = 0;
  // The host path that `path` resolves to, for showing it: for a path that
  // ends in a separator or a drive colon (or is empty) the directory it
  // names, else the entry, spelled as on disk or, when there is none, as
  // asked. Fails as any path does on a missing directory or drive, and with
  // kErrorLookAlikeNames for a look-alike and nothing else.
  virtual Result<std::string> HostPath(std::string_view path) = 0;

  // Creates `path` for writing, or empties the plain file that stands
  // there; a read-only file is refused with error 5 before anything is
  // emptied. A link is never followed and anything that is not a plain file
  // (a link, directory, FIFO, device or socket) is refused with error 5 at
  // once, never waited on: others who may write in the directory cannot
  // make the program write elsewhere.
  virtual Result<RawFile> CreateOrTruncate(std::string_view path) = 0;
  // Creates a plain file at `path` where nothing stood, open for reading
  // and writing, in one step that never follows a link: error 80
  // (kErrorFileExists) when anything stands there under any spelling of
  // the name, a link to nothing included, so that a caller may try another
  // name. Its permission bits and what a break does are as `options` say.
  //
  // With `removed_on_break`, the file is armed as one step with its
  // creation: a break of the process (Process::InstallBreakHandler) at any
  // moment from then on removes it, until Rename or Replace moves it away
  // from `path` or Delete removes it, through this file system; those end
  // the arming in the same step as their change. Closing the handle ends
  // nothing, so that a file can be closed before it is put in place. A file
  // still armed when this file system ends (a run stopped by a failure) is
  // removed then. At least kArmedFilesAtOnce files can be armed at once:
  // error 4 (too many open files) beyond what the system allows, with
  // nothing created.
  //
  // The file is held as in use, for every process, until its handle is
  // closed: DeleteIfAbandoned leaves it. A system that can hold it only just
  // after its creation makes it anew when another process removed it in
  // between.
  virtual Result<RawFile> CreateNew(std::string_view path,
                                    const NewFileOptions& options) = 0;
  // Deletes the plain file `path` unless a process holds it as CreateNew
  // does: false, with nothing deleted, when one does, or when anything but
  // a plain file stands there, or nothing. The deletion reaches the disk
  // with the next sync.
  virtual Result<bool> DeleteIfAbandoned(std::string_view path) = 0;
  // Puts the entry `path` names, and every change deferred in its
  // directory, on disk; changes deferred in other directories stay
  // deferred.
  virtual Status SyncDirectoryOf(std::string_view path) = 0;
  // Opens the existing file `path` as `options` say: error 2 when there is
  // none. No open waits on what it opens.
  virtual Result<RawFile> Open(std::string_view path,
                               const OpenOptions& options) = 0;
  // Reads from the file's position on until `buffer` is full or the file
  // ends: the number of bytes read, fewer than asked only at the end (a
  // short block is taken for the end of the file).
  virtual Result<size_t> ReadBlock(RawFile file, std::span<char> buffer) = 0;
  // Reads like ReadBlock from `offset` on, leaving the position as it was.
  virtual Result<size_t> ReadAt(RawFile file, int64_t offset,
                                std::span<char> buffer) = 0;
  // The number of bytes actually written; fewer than asked when the disk is
  // full or the file has reached its size limit, other failures an error.
  virtual Result<size_t> WriteBlock(RawFile file,
                                    std::span<const char> bytes) = 0;
  // Moves the next `most` bytes of `source`, from its position on, to
  // `dest`, as CopyThroughBuffer does with `buffer` (block_copy.h), or
  // inside the system in blocks as large as it likes: fewer than `most`
  // bytes read means that the source has ended, fewer written than read
  // that the destination is full.
  virtual Result<CopiedBytes> CopyPiece(RawFile source, RawFile dest,
                                        std::span<char> buffer,
                                        size_t most) = 0;
  // Which file the handle is open on, as it stands now.
  virtual Result<FileIdentity> IdentityOf(RawFile file) = 0;
  // The file's length in bytes, wherever its position stands.
  virtual Result<int64_t> Length(RawFile file) = 0;
  // Cuts the file to `length` bytes.
  virtual Status Truncate(RawFile file, int64_t length) = 0;
  // Makes the file, open for reading and writing, `length` bytes long, its
  // room taken on the disk now (a full disk fails here, not at a write),
  // and maps those bytes into memory for writing until the handle is
  // closed, once per handle. What the process stores there is in the file
  // at once, as the bytes of a WriteBlock are, and outlives the process
  // however it ends, at the cost of no call to the system; it reaches the
  // disk with a Flush. Nobody else may cut the file meanwhile.
  virtual Result<std::span<char>> MapForWriting(RawFile file,
                                                int64_t length) = 0;
  // What shows, now, that the file is still being written. The first call
  // may begin a watch on the file that lasts until the handle is closed, and
  // that keeps other processes' opens of the file waiting until then or
  // until a later call sees one of them.
  virtual Result<WriteSigns> WriteSignsOf(RawFile file) = 0;
  // Puts the file's content and its directory entry on disk, and every
  // change deferred before; of a new file that a break would still remove
  // (CreateNew) only the content: it is no entry that must outlast a power
  // cut until it is put in place.
  virtual Status Flush(RawFile file) = 0;
  // Flushes each of `files` in turn as Flush does, in fewer round trips to
  // the disk than as many Flush calls where the system allows: the writing
  // out of all of them begins before any is waited for, so that a disk
  // that keeps a journal takes their new blocks in together. Stops at the
  // first failure, the files before it flushed, those from it on maybe not.
  virtual Status FlushTogether(std::span<const RawFile> files) = 0;
  // Sets the date and time of last change from DOS words; words that name
  // no real date or time set nothing.
  virtual Status SetStamp(RawFile file, uint16_t date_word,
                          uint16_t time_word) = 0;
  // Lets go of the handle, whatever the result: a failure says that
  // written bytes may not have arrived.
  virtual Status CloseRaw(RawFile file) = 0;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_FILE_SYSTEM_H_
