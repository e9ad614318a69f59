#ifndef KESTROVE_PLATFORM_TESTING_POWER_CUT_FILE_SYSTEM_H_
#define KESTROVE_PLATFORM_TESTING_POWER_CUT_FILE_SYSTEM_H_

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/file_system_wrapper.h"

namespace kestrove {

// A file system that passes every operation on to the real one and keeps
// track of what has reached the disk, so that CutPower can take back the
// rest as a power cut would. What reaches the disk is what the file system
// contract (file_system.h) says is durable, and no more, entry by entry as
// the contract words it, whatever a platform syncs to keep it:
//  - every change to an entry that does not reach the disk at once is
//    deferred until the next change that must (Durability): a Rename, a
//    Delete or DeleteIfSame with the next sync, a DeleteIfAbandoned, and the
//    entry of a file created (CreateOrTruncate, CreateNew);
//  - a Delete or DeleteIfSame at once: the deletion, and every change
//    deferred before it;
//  - Replace: `to` with the new content, `from` gone, and every change
//    deferred before it;
//  - Flush: the file's content and its entry, and every change deferred
//    before it; of a new file that a break would still remove, the content
//    only. FlushTogether: each file as its Flush would, all or, after a
//    failure, none;
//  - SyncDirectoryOf: the entry the path names, and the changes deferred in
//    its directory; those deferred in other directories stay deferred;
//  - nothing else: written blocks and the cut of a truncation stay in the
//    cache until a Flush of their file, which the text files of a run never
//    get.
// An entry that reaches the disk names what the disk holds of its file's
// content: a renamed file keeps what it had on disk, a file whose entry
// got there before any of its content comes back empty. Stamps are not
// tracked, except that a file brought back carries the stamp it had on
// disk. Files that this file system did not change count as on disk.
//
// What the process stores into a mapping (MapForWriting) reaches the disk
// with a Flush, or whenever the system writes the page out: a cut takes it
// back or keeps it, as the test asks, in the file that the name holds on
// disk.
//
// It watches what creates, renames, deletes, flushes, maps or opens a file
// for a change, and the handles those act on; every other operation is passed
// on unseen, as none puts anything on disk: the lock writes nothing, and
// blocks, the cut of a Truncate and the bytes of a CopyPiece stay in the
// cache until a Flush. CopyPiece is passed on whole, so that a cut is tried
// against the real one's own copy, the kernel copy of the Linux one.
//
// It asks the real file system for the host path of each file it watches.
// The put-back of files that a deletion left set aside is passed on unseen:
// no run is stopped in the middle of a deletion here, so none is left.
class PowerCutFileSystem : public FileSystemWrapper {
 public:
  explicit PowerCutFileSystem(FileSystem& real) : FileSystemWrapper(real) {}

  // Whether the stores into mappings since their last Flush reached the
  // disk before the cut.
  enum class Stores { kLost, kWrittenOut };

  // Puts every file that was changed back to what the disk holds: content
  // cut back, deleted files back, created files gone, and what mappings
  // stored as `stores` says.
  void CutPower(Stores stores = Stores::kLost);

  Status Rename(std::string_view from, std::string_view to) override;
  Status Replace(std::string_view from, std::string_view to) override;
  Status Delete(std::string_view path, Durability durability) override;
  Result<bool> DeleteIfSame(std::string_view path, const FileIdentity& judged,
                            Durability durability) override;
  Result<RawFile> CreateOrTruncate(std::string_view path) override;
  Result<RawFile> CreateNew(std::string_view path,
                            const NewFileOptions& options) override;
  Result<bool> DeleteIfAbandoned(std::string_view path) override;
  Status SyncDirectoryOf(std::string_view path) override;
  Result<RawFile> Open(std::string_view path,
                       const OpenOptions& options) override;
  Result<std::span<char>> MapForWriting(RawFile file, int64_t length) override;
  Status Flush(RawFile file) override;
  Status FlushTogether(std::span<const RawFile> files) override;
  Status CloseRaw(RawFile file) override;

 private:
  // A file's bytes and time of last change.
  struct Image {
    std::string bytes;
    std::filesystem::file_time_type time;
  };
  // A host path that this file system changed.
  struct Tracked {
    // What the disk holds under the name: what a power cut leaves there.
    std::optional<Image> on_disk;
    // What the disk holds of the content of the file now under the name,
    // for when its entry gets there.
    std::optional<Image> content;
  };

  // The host path that `path` names now; empty when it names none.
  std::string HostFilePath(std::string_view path) const;
  // The host path of `path`, which is tracked from its first change on: as
  // it is now, since it had not been changed.
  std::string Track(std::string_view path);
  void TrackHost(const std::string& host_path);
  // Tracks `path`, made by a create just now: a file new under the name it
  // got (which may differ from its spelling in case) has nothing on disk.
  void NoteCreated(std::string_view path);
  // The entry at `host_path` changed, and waits for the next sync.
  void Defer(const std::string& host_path);
  // The entry at `host_path` reaches the disk, naming what the disk holds
  // of its file's content.
  void PutEntryOnDisk(const std::string& host_path);
  // Every change deferred so far reaches the disk.
  void PutDeferredOnDisk();
  // The changes deferred in `directory` reach the disk.
  void PutDeferredInDirectoryOnDisk(const std::filesystem::path& directory);
  Result<RawFile> RememberRaw(Result<RawFile> opened, std::string_view path);
  // The content of the file open as `file` is on disk, and so, unless it
  // is a new file not in place yet, are its entry and every deferred
  // change.
  void NoteFlushed(RawFile file);
  // Takes down what the mapping of the handle `id` has stored so far.
  void NoteStores(int id);

  std::map<std::string, Tracked> tracked_;
  // The host paths whose entries changed since they last reached the disk.
  std::set<std::string> deferred_;
  std::map<int, std::string> raw_host_paths_;
  // The new files that a break would remove, by host path: not in place
  // yet, until a rename or deletion moves them away.
  std::set<std::string> armed_new_files_;
  // The handles mapped for writing, and by host path the bytes that their
  // stores left in the file, as of the last look.
  std::set<int> mapped_raws_;
  std::map<std::string, std::string> stored_through_mappings_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_TESTING_POWER_CUT_FILE_SYSTEM_H_
