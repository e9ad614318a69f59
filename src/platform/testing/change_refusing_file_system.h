#ifndef KESTROVE_PLATFORM_TESTING_CHANGE_REFUSING_FILE_SYSTEM_H_
#define KESTROVE_PLATFORM_TESTING_CHANGE_REFUSING_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kestrove {

// A file system that passes every operation that only looks on to a real
// one and refuses every operation that could change a file: each such call
// is recorded and fails with error 5 (access denied) without effect. Run
// code that must change nothing is run against it, so that no later change
// can make that code write unseen. Mapping a drive changes no file and is
// passed on.
class ChangeRefusingFileSystem : public FileSystem {
 public:
  explicit ChangeRefusingFileSystem(FileSystem& real) : real_(real) {}

  // One entry per refused call: "Rename IN\FOO.ZIP".
  const std::vector<std::string>& refused() const { return refused_; }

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
  // Refused: a look that changes nothing needs no lock, and holding one
  // would keep a real run waiting.
  Result<bool> LockCurrentDirectory() override;
  void UnlockCurrentDirectory() override;
  int64_t FreeBytes(std::string_view directory) override;
  Result<std::string> HostPath(std::string_view path) override;
  Result<TextFile> CreateText(std::string_view path) override;
  Result<TextFile> OpenTextForReading(std::string_view path) override;
  // Refused: opening for appending may cut the file at a Ctrl-Z.
  Result<TextFile> OpenTextForAppending(std::string_view path) override;
  Result<bool> AtEnd(TextFile file) override;
  Result<std::string> ReadLine(TextFile file, size_t max_length) override;
  Status WriteLine(TextFile file, std::string_view line) override;
  Status CloseText(TextFile file) override;
  Result<RawFile> OpenRawForUpdate(std::string_view path) override;
  Result<RawFile> CreateRawCopyOf(std::string_view path,
                                  RawFile source) override;
  // Refused: the handle is for setting a file's stamp.
  Result<RawFile> OpenRawReadOnly(std::string_view path) override;
  Result<size_t> ReadBlock(RawFile file, std::span<char> buffer) override;
  Result<size_t> WriteBlock(RawFile file, std::span<const char> bytes) override;
  Result<CopiedBytes> CopyPiece(RawFile source, RawFile dest,
                                std::span<char> buffer, size_t most) override;
  Status CommitCopy(RawFile copy) override;
  Result<int64_t> Length(RawFile file) override;
  Result<WriteSigns> WriteSignsOf(RawFile file) override;
  Status Flush(RawFile file) override;
  Status SetStamp(RawFile file, uint16_t date_word,
                  uint16_t time_word) override;
  Status CloseRaw(RawFile file) override;

 private:
  // Records the refused `operation` on `path` and gives its failure.
  IoError Refuse(std::string_view operation, std::string_view path);

  FileSystem& real_;
  std::vector<std::string> refused_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_TESTING_CHANGE_REFUSING_FILE_SYSTEM_H_
