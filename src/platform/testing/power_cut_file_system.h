#ifndef KESTROVE_PLATFORM_TESTING_POWER_CUT_FILE_SYSTEM_H_
#define KESTROVE_PLATFORM_TESTING_POWER_CUT_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kestrove {

// A file system that passes every operation on to the real one and keeps
// track of what has reached the disk, so that CutPower can take back the
// rest as a power cut would. What reaches the disk is what the real file
// system makes durable, by its contract and by what its code does:
//  - Flush: the file's content; Replace: the new content;
//  - Delete, Flush, Replace and CommitCopy: the entries of every directory
//    changed by a rename since the last of them, and of their own
//    directories;
//  - nothing else. Renames wait for one of the three; text files are never
//    flushed; created or truncated files and written blocks stay in the
//    cache.
// An entry that reaches the disk names what the disk holds of its file's
// content: a renamed file keeps what it had on disk, a file whose entry
// got there before any of its content comes back empty. Stamps are not
// tracked, except that a file brought back carries the stamp it had on
// disk. Files that this file system did not change count as on disk.
//
// Host paths are found as the real file system finds them on Linux, so the
// real file system must be the one for Linux.
class PowerCutFileSystem : public FileSystem {
 public:
  explicit PowerCutFileSystem(FileSystem& real) : real_(real) {}

  // Puts every file that was changed back to what the disk holds: content
  // cut back, deleted files back, created files gone.
  void CutPower();

  void MapDrive(char letter, std::string host_directory) override;
  std::vector<ListedFile> ListFiles(std::string_view mask) override;
  std::vector<std::string> ListFileNames(std::string_view mask) override;
  std::vector<LeftOutEntry> ListLeftOut(std::string_view prefix) override;
  Result<FileAttributes> Attributes(std::string_view path) override;
  Result<FileIdentity> PlainFileIdentity(std::string_view path) override;
  bool SameDirectory(std::string_view first, std::string_view second) override;
  Status Rename(std::string_view from, std::string_view to) override;
  Status Replace(std::string_view from, std::string_view to) override;
  Status Delete(std::string_view path) override;
  Result<std::string> CurrentDirectory() override;
  Result<bool> LockCurrentDirectory() override;
  void UnlockCurrentDirectory() override;
  int64_t FreeBytes(std::string_view directory) override;
  Result<std::string> HostPath(std::string_view path) override;
  Result<TextFile> CreateText(std::string_view path) override;
  Result<TextFile> OpenTextForReading(std::string_view path) override;
  Result<TextFile> OpenTextForAppending(std::string_view path) override;
  Result<bool> AtEnd(TextFile file) override;
  Result<std::string> ReadLine(TextFile file, size_t max_length) override;
  Status WriteLine(TextFile file, std::string_view line) override;
  Status CloseText(TextFile file) override;
  Result<RawFile> OpenRawForUpdate(std::string_view path) override;
  Result<RawFile> CreateRawCopyOf(std::string_view path,
                                  RawFile source) override;
  Status CommitCopy(RawFile copy) override;
  Result<RawFile> OpenRawReadOnly(std::string_view path) override;
  Result<size_t> ReadBlock(RawFile file, std::span<char> buffer) override;
  Result<size_t> WriteBlock(RawFile file, std::span<const char> bytes) override;
  Result<CopiedBytes> CopyPiece(RawFile source, RawFile dest,
                                std::span<char> buffer, size_t most) override;
  Result<int64_t> Length(RawFile file) override;
  Result<WriteSigns> WriteSignsOf(RawFile file) override;
  Status Flush(RawFile file) override;
  Status SetStamp(RawFile file, uint16_t date_word,
                  uint16_t time_word) override;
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
  // The directory of `host_path` joins those whose entries are not on disk.
  void NoteChangedDirectory(const std::string& host_path);
  // The entries of every changed directory reach the disk.
  void SyncDirectories();
  Result<RawFile> RememberRaw(Result<RawFile> opened, std::string_view path);

  FileSystem& real_;
  std::map<char, std::string> drives_;
  std::map<std::string, Tracked> tracked_;
  std::set<std::filesystem::path> unsynced_directories_;
  std::map<int, std::string> raw_host_paths_;
  // The copies not yet committed, by handle: the path they are to get.
  std::map<int, std::string> uncommitted_copies_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_TESTING_POWER_CUT_FILE_SYSTEM_H_
