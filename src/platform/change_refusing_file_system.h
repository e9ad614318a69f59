#ifndef KESTROVE_PLATFORM_CHANGE_REFUSING_FILE_SYSTEM_H_
#define KESTROVE_PLATFORM_CHANGE_REFUSING_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system_wrapper.h"

namespace kestrove {

// A file system that passes every operation that only looks on to a real
// one and refuses every operation that could change a file: each such call
// is recorded and fails with error 5 (access denied) without effect. The
// check (`--check`) runs against it, and so does every test of code that
// must change nothing, so that no later change can make that code write
// unseen. Mapping a drive changes no file, and neither does asking whether
// another process has a file open, nor a handle that only reads (setting a
// stamp through it is refused): they are passed on. An operation added to the
// interface is passed on as the looking ones are: one that can change a file
// must be refused below.
class ChangeRefusingFileSystem : public FileSystemWrapper {
 public:
  explicit ChangeRefusingFileSystem(FileSystem& real)
      : FileSystemWrapper(real) {}

  // One entry per refused call: "Rename IN\FOO.ZIP".
  const std::vector<std::string>& refused() const { return refused_; }

  Status Rename(std::string_view from, std::string_view to) override;
  Status Replace(std::string_view from, std::string_view to) override;
  Status Delete(std::string_view path, Durability durability) override;
  Result<bool> DeleteIfSame(std::string_view path, const FileIdentity& judged,
                            Durability durability) override;
  Status RestoreSetAsideFiles(std::string_view prefix) override;
  // Refused: a look that changes nothing needs no lock, and holding one
  // would keep a real run waiting.
  Result<bool> LockCurrentDirectory() override;
  Result<RawFile> CreateOrTruncate(std::string_view path) override;
  Result<RawFile> CreateNew(std::string_view path,
                            const NewFileOptions& options) override;
  Result<bool> DeleteIfAbandoned(std::string_view path) override;
  Status SyncDirectoryOf(std::string_view path) override;
  // Refused: opening for appending is opening for a change.
  Result<RawFile> OpenForAppending(std::string_view path) override;
  Result<RawFile> OpenRawForUpdate(std::string_view path) override;
  Result<size_t> WriteBlock(RawFile file, std::span<const char> bytes) override;
  Result<CopiedBytes> CopyPiece(RawFile source, RawFile dest,
                                std::span<char> buffer, size_t most) override;
  Status Truncate(RawFile file, int64_t length) override;
  Result<std::span<char>> MapForWriting(RawFile file, int64_t length) override;
  Status Flush(RawFile file) override;
  Status FlushTogether(std::span<const RawFile> files) override;
  Status SetStamp(RawFile file, uint16_t date_word,
                  uint16_t time_word) override;

 private:
  // Records the refused `operation` on `path` and gives its failure.
  IoError Refuse(std::string_view operation, std::string_view path);

  std::vector<std::string> refused_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_CHANGE_REFUSING_FILE_SYSTEM_H_
