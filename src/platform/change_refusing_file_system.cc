#include "platform/change_refusing_file_system.h"

namespace kestrove {

IoError ChangeRefusingFileSystem::Refuse(std::string_view operation,
                                         std::string_view path) {
  std::string entry = std::string(operation) + " " + std::string(path);
  refused_.push_back(entry);
  return IoError{kErrorAccessDenied, "refused " + entry};
}

Status ChangeRefusingFileSystem::Rename(std::string_view from,
                                        std::string_view to) {
  return Refuse("Rename", std::string(from) + " " + std::string(to));
}

Status ChangeRefusingFileSystem::Replace(std::string_view from,
                                         std::string_view to) {
  return Refuse("Replace", std::string(from) + " " + std::string(to));
}

Status ChangeRefusingFileSystem::Delete(std::string_view path, Durability) {
  return Refuse("Delete", path);
}

Result<bool> ChangeRefusingFileSystem::DeleteIfSame(std::string_view path,
                                                    const FileIdentity&,
                                                    Durability) {
  return Refuse("DeleteIfSame", path);
}

Result<bool> ChangeRefusingFileSystem::LockCurrentDirectory() {
  return Refuse("LockCurrentDirectory", "");
}

Result<RawFile> ChangeRefusingFileSystem::CreateOrTruncate(
    std::string_view path) {
  return Refuse("CreateOrTruncate", path);
}

Result<RawFile> ChangeRefusingFileSystem::CreateNew(std::string_view path,
                                                    const NewFileOptions&) {
  return Refuse("CreateNew", path);
}

Result<RawFile> ChangeRefusingFileSystem::OpenForAppending(
    std::string_view path) {
  return Refuse("OpenForAppending", path);
}

Result<RawFile> ChangeRefusingFileSystem::OpenRawForUpdate(
    std::string_view path) {
  return Refuse("OpenRawForUpdate", path);
}

Status ChangeRefusingFileSystem::RestoreSetAsideFiles(std::string_view prefix) {
  return Refuse("RestoreSetAsideFiles", prefix);
}

Result<bool> ChangeRefusingFileSystem::DeleteIfAbandoned(
    std::string_view path) {
  return Refuse("DeleteIfAbandoned", path);
}

Status ChangeRefusingFileSystem::SyncDirectoryOf(std::string_view path) {
  return Refuse("SyncDirectoryOf", path);
}

Result<size_t> ChangeRefusingFileSystem::WriteBlock(RawFile,
                                                    std::span<const char>) {
  return Refuse("WriteBlock", "");
}

Result<CopiedBytes> ChangeRefusingFileSystem::CopyPiece(RawFile, RawFile,
                                                        std::span<char>,
                                                        size_t) {
  return Refuse("CopyPiece", "");
}

Status ChangeRefusingFileSystem::Truncate(RawFile, int64_t) {
  return Refuse("Truncate", "");
}

Result<std::span<char>> ChangeRefusingFileSystem::MapForWriting(RawFile,
                                                                int64_t) {
  return Refuse("MapForWriting", "");
}

Status ChangeRefusingFileSystem::Flush(RawFile) { return Refuse("Flush", ""); }

Status ChangeRefusingFileSystem::FlushTogether(std::span<const RawFile>) {
  return Refuse("FlushTogether", "");
}

Status ChangeRefusingFileSystem::SetStamp(RawFile, uint16_t, uint16_t) {
  return Refuse("SetStamp", "");
}

}  // namespace kestrove
