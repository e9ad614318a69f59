#include "platform/file_system_wrapper.h"

#include <utility>

namespace kestrove {

void FileSystemWrapper::MapDrive(char letter, std::string host_directory) {
  wrapped_.MapDrive(letter, std::move(host_directory));
}

std::vector<ListedFile> FileSystemWrapper::ListFiles(std::string_view mask,
                                                     ListingDetail detail) {
  return wrapped_.ListFiles(mask, detail);
}

std::vector<LeftOutEntry> FileSystemWrapper::ListLeftOut(
    std::string_view prefix) {
  return wrapped_.ListLeftOut(prefix);
}

Result<FileAttributes> FileSystemWrapper::Attributes(std::string_view path) {
  return wrapped_.Attributes(path);
}

Result<FileIdentity> FileSystemWrapper::PlainFileIdentity(
    std::string_view path) {
  return wrapped_.PlainFileIdentity(path);
}

bool FileSystemWrapper::SameDirectory(std::string_view first,
                                      std::string_view second) {
  return wrapped_.SameDirectory(first, second);
}

Result<bool> FileSystemWrapper::SameFileSystem(std::string_view first,
                                               std::string_view second) {
  return wrapped_.SameFileSystem(first, second);
}

Result<bool> FileSystemWrapper::Allows(std::string_view path, Access access) {
  return wrapped_.Allows(path, access);
}

Status FileSystemWrapper::Rename(std::string_view from, std::string_view to) {
  return wrapped_.Rename(from, to);
}

Status FileSystemWrapper::Replace(std::string_view from, std::string_view to) {
  return wrapped_.Replace(from, to);
}

Status FileSystemWrapper::Delete(std::string_view path, Durability durability) {
  return wrapped_.Delete(path, durability);
}

Result<bool> FileSystemWrapper::DeleteIfSame(std::string_view path,
                                             const FileIdentity& judged,
                                             Durability durability) {
  return wrapped_.DeleteIfSame(path, judged, durability);
}

Result<std::string> FileSystemWrapper::CurrentDirectory() {
  return wrapped_.CurrentDirectory();
}

Result<bool> FileSystemWrapper::LockCurrentDirectory() {
  return wrapped_.LockCurrentDirectory();
}

void FileSystemWrapper::UnlockCurrentDirectory() {
  wrapped_.UnlockCurrentDirectory();
}

Result<int64_t> FileSystemWrapper::FreeBytes(std::string_view directory) {
  return wrapped_.FreeBytes(directory);
}

Result<std::string> FileSystemWrapper::HostPath(std::string_view path) {
  return wrapped_.HostPath(path);
}

Result<RawFile> FileSystemWrapper::CreateOrTruncate(std::string_view path) {
  return wrapped_.CreateOrTruncate(path);
}

Result<RawFile> FileSystemWrapper::CreateNew(std::string_view path,
                                             const NewFileOptions& options) {
  return wrapped_.CreateNew(path, options);
}

Result<RawFile> FileSystemWrapper::OpenForReading(std::string_view path,
                                                  Links links) {
  return wrapped_.OpenForReading(path, links);
}

Result<RawFile> FileSystemWrapper::OpenForAppending(std::string_view path) {
  return wrapped_.OpenForAppending(path);
}

Result<RawFile> FileSystemWrapper::OpenRawForUpdate(std::string_view path) {
  return wrapped_.OpenRawForUpdate(path);
}

Status FileSystemWrapper::RestoreSetAsideFiles(std::string_view prefix) {
  return wrapped_.RestoreSetAsideFiles(prefix);
}

Result<bool> FileSystemWrapper::DeleteIfAbandoned(std::string_view path) {
  return wrapped_.DeleteIfAbandoned(path);
}

Status FileSystemWrapper::SyncDirectoryOf(std::string_view path) {
  return wrapped_.SyncDirectoryOf(path);
}

Result<RawFile> FileSystemWrapper::OpenRawReadOnly(std::string_view path) {
  return wrapped_.OpenRawReadOnly(path);
}

Result<size_t> FileSystemWrapper::ReadBlock(RawFile file,
                                            std::span<char> buffer) {
  return wrapped_.ReadBlock(file, buffer);
}

Result<size_t> FileSystemWrapper::ReadAt(RawFile file, int64_t offset,
                                         std::span<char> buffer) {
  return wrapped_.ReadAt(file, offset, buffer);
}

Result<size_t> FileSystemWrapper::WriteBlock(RawFile file,
                                             std::span<const char> bytes) {
  return wrapped_.WriteBlock(file, bytes);
}

Result<CopiedBytes> FileSystemWrapper::CopyPiece(RawFile source, RawFile dest,
                                                 std::span<char> buffer,
                                                 size_t most) {
  return wrapped_.CopyPiece(source, dest, buffer, most);
}

Result<FileIdentity> FileSystemWrapper::IdentityOf(RawFile file) {
  return wrapped_.IdentityOf(file);
}

void FileSystemWrapper::BeginBreakHold() { wrapped_.BeginBreakHold(); }

void FileSystemWrapper::EndBreakHold() { wrapped_.EndBreakHold(); }

Result<std::optional<bool>> FileSystemWrapper::OpenElsewhere(
    std::string_view path) {
  return wrapped_.OpenElsewhere(path);
}

Result<int64_t> FileSystemWrapper::Length(RawFile file) {
  return wrapped_.Length(file);
}

Status FileSystemWrapper::Truncate(RawFile file, int64_t length) {
  return wrapped_.Truncate(file, length);
}

Result<std::span<char>> FileSystemWrapper::MapForWriting(RawFile file,
                                                         int64_t length) {
  return wrapped_.MapForWriting(file, length);
}

Result<WriteSigns> FileSystemWrapper::WriteSignsOf(RawFile file) {
  return wrapped_.WriteSignsOf(file);
}

Status FileSystemWrapper::Flush(RawFile file) { return wrapped_.Flush(file); }

Status FileSystemWrapper::FlushTogether(std::span<const RawFile> files) {
  return wrapped_.FlushTogether(files);
}

Status FileSystemWrapper::SetStamp(RawFile file, uint16_t date_word,
                                   uint16_t time_word) {
  return wrapped_.SetStamp(file, date_word, time_word);
}

Status FileSystemWrapper::CloseRaw(RawFile file) {
  return wrapped_.CloseRaw(file);
}

}  // namespace kestrove
