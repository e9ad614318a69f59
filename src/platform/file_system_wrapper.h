#ifndef KESTROVE_PLATFORM_FILE_SYSTEM_WRAPPER_H_
#define KESTROVE_PLATFORM_FILE_SYSTEM_WRAPPER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kestrove {

// A file system that passes every operation on to the one it wraps, so that
// a wrapper (the fault and power-cut doubles of the tests) overrides only the
// operations it changes and reaches the wrapped one through wrapped().
//
// CopyPiece is passed on whole, so a copy through a wrapper is the wrapped
// file system's own, the kernel copy of the Linux one included. A wrapper
// that must see each block of a copy instead calls CopyThroughBuffer with
// itself, which moves them through its own ReadBlock and WriteBlock.
//
// A new FileSystem operation is added to the interface, to the POSIX
// implementation and to this class, which passes it on (C++ cannot forward
// what it is not told of), and every wrapper passes it on unchanged. Only a
// wrapper whose header says that it must see every operation (the fault wrapper
// counts each one) or every operation of a kind (the change-refusing one
// refuses each change) is given the new one as well.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& wrapped) : wrapped_(wrapped) {}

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
  Result<RawFile> OpenForReading(std::string_view path, Links links) override;
  Result<RawFile> OpenForAppending(std::string_view path) override;
  Result<RawFile> OpenRawForUpdate(std::string_view path) override;
  Result<RawFile> OpenRawReadOnly(std::string_view path) override;
  Result<size_t> ReadBlock(RawFile file, std::span<char> buffer) override;
  Result<size_t> ReadAt(RawFile file, int64_t offset,
                        std::span<char> buffer) override;
  Result<size_t> WriteBlock(RawFile file, std::span<const char> bytes) override;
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
  Status FlushTogether(std::span<const RawFile> files) override;
  Status SetStamp(RawFile file, uint16_t date_word,
                  uint16_t time_word) override;
  Status CloseRaw(RawFile file) override;

 protected:
  FileSystem& wrapped() const { return wrapped_; }

 private:
  FileSystem& wrapped_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_FILE_SYSTEM_WRAPPER_H_
