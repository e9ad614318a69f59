#ifndef KESTROVE_PLATFORM_TESTING_POWER_CUT_FILE_SYSTEM_H_
#define KESTROVE_PLATFORM_TESTING_POWER_CUT_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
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
//  - Flush: the file's content and the entries of its directory;
//  - Rename: the entries of both directories; the file keeps the content
//    it had on disk;
//  - Replace: the new content and the entries of both directories;
//  - nothing else. Text files are never flushed; created or truncated
//    files, written blocks and deletions stay in the cache.
// Entries of a directory that reach the disk keep the content their files
// had on disk: a file whose entry got there before any of its content
// comes back empty. Stamps are not tracked, except that a file brought
// back carries the stamp it had on disk. Files that this file system did
// not change count as on disk.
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
  Result<FileAttributes> Attributes(std::string_view path) override;
  bool SameDirectory(std::string_view first, std::string_view second) override;
  Status Rename(std::string_view from, std::string_view to) override;
  Status Replace(std::string_view from, std::string_view to) override;
  Status Delete(std::string_view path) override;
  Result<std::string> CurrentDirectory() override;
  int64_t FreeBytes(std::string_view directory) override;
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
  Result<RawFile> OpenRawReadOnly(std::string_view path) override;
  Result<size_t> ReadBlock(RawFile file, std::span<char> buffer) override;
  Result<size_t> WriteBlock(RawFile file, std::span<const char> bytes) override;
  Result<int64_t> Length(RawFile file) override;
  Status Flush(RawFile file) override;
  Status SetStamp(RawFile file, uint16_t date_word,
                  uint16_t time_word) override;
  Status CloseRaw(RawFile file) override;

 private:
  // A host file as the disk holds it.
  struct OnDisk {
    bool exists = false;
    std::string bytes;
    std::filesystem::file_time_type time;
  };

  // The host path that `path` names now; empty when it names none.
  std::string HostPath(std::string_view path) const;
  // The host path of `path`, whose state on disk is noted before the
  // first change to it: as it is now, since it had not been changed.
  std::string Track(std::string_view path);
  // Notes that `path`, created just now, was not on disk under the name
  // it got (which may differ from its spelling in case); gives that name's
  // host path.
  std::string NoteCreated(std::string_view path);
  // The entries of `directory` reach the disk.
  void PersistEntries(const std::filesystem::path& directory);
  // The content of `host_path` and the entries of its directory reach the
  // disk.
  void PersistFile(const std::string& host_path);
  Result<RawFile> RememberRaw(Result<RawFile> opened, std::string_view path);

  FileSystem& real_;
  std::map<char, std::string> drives_;
  std::map<std::string, OnDisk> on_disk_;
  std::map<int, std::string> raw_host_paths_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_TESTING_POWER_CUT_FILE_SYSTEM_H_
