/*
 * Calls that only look go straight to real_, with arguments and results unchanged; nearly all
 * others end in Refuse, which does not touch real_. Refuse notes the call in refused_ and builds
 * an access-denied error, which the return statement converts into the failed Result or Status of
 * the calling method. Handles are real_'s own, so a text file opened for reading here can be read
 * and closed through the same object. All three ways to open a raw file are refused, so the raw
 * read, length and close calls can only serve handles opened on real_ itself, which must outlive
 * this object.
 */
#include "platform/testing/change_refusing_file_system.h"

#include <utility>

namespace kestrove {

// A call without a path passes an empty one, which leaves a trailing space: Flush is recorded as
// "Flush ". Deleting OLD.TXT gives the entry "Delete OLD.TXT" and an error whose place is "refused
// Delete OLD.TXT".
IoError ChangeRefusingFileSystem::Refuse(std::string_view operation,
                                         std::string_view path) {
  std::string entry = std::string(operation) + " " + std::string(path);
  refused_.push_back(entry);
  return IoError{kErrorAccessDenied, "refused " + entry};
}

void ChangeRefusingFileSystem::MapDrive(char letter,
                                        std::string host_directory) {
  real_.MapDrive(letter, std::move(host_directory));
}

std::vector<ListedFile> ChangeRefusingFileSystem::ListFiles(
    std::string_view mask) {
  return real_.ListFiles(mask);
}

std::vector<std::string> ChangeRefusingFileSystem::ListFileNames(
    std::string_view mask) {
  return real_.ListFileNames(mask);
}

std::vector<LeftOutEntry> ChangeRefusingFileSystem::ListLeftOut(
    std::string_view prefix) {
  return real_.ListLeftOut(prefix);
}

Result<FileAttributes> ChangeRefusingFileSystem::Attributes(
    std::string_view path) {
  return real_.Attributes(path);
}

Result<FileIdentity> ChangeRefusingFileSystem::PlainFileIdentity(
    std::string_view path) {
  return real_.PlainFileIdentity(path);
}

bool ChangeRefusingFileSystem::SameDirectory(std::string_view first,
                                             std::string_view second) {
  return real_.SameDirectory(first, second);
}

// Both paths go into one entry, source first: "Rename A B". The joined string is a temporary that
// lives until Refuse returns, and Refuse copies it, so the view it receives stays valid long
// enough.
Status ChangeRefusingFileSystem::Rename(std::string_view from,
                                        std::string_view to) {
  return Refuse("Rename", std::string(from) + " " + std::string(to));
}

Status ChangeRefusingFileSystem::Replace(std::string_view from,
                                         std::string_view to) {
  return Refuse("Replace", std::string(from) + " " + std::string(to));
}

Status ChangeRefusingFileSystem::Delete(std::string_view path) {
  return Refuse("Delete", path);
}

Result<bool> ChangeRefusingFileSystem::LockCurrentDirectory() {
  return Refuse("LockCurrentDirectory", "");
}

// Has no result that could carry a refusal, so it is passed on and leaves no entry in refused_.
void ChangeRefusingFileSystem::UnlockCurrentDirectory() {
  real_.UnlockCurrentDirectory();
}

Result<std::string> ChangeRefusingFileSystem::CurrentDirectory() {
  return real_.CurrentDirectory();
}

int64_t ChangeRefusingFileSystem::FreeBytes(std::string_view directory) {
  return real_.FreeBytes(directory);
}

Result<std::string> ChangeRefusingFileSystem::HostPath(std::string_view path) {
  return real_.HostPath(path);
}

Result<TextFile> ChangeRefusingFileSystem::CreateText(std::string_view path) {
  return Refuse("CreateText", path);
}

Result<TextFile> ChangeRefusingFileSystem::OpenTextForReading(
    std::string_view path) {
  return real_.OpenTextForReading(path);
}

Result<TextFile> ChangeRefusingFileSystem::OpenTextForAppending(
    std::string_view path) {
  return Refuse("OpenTextForAppending", path);
}

Result<bool> ChangeRefusingFileSystem::AtEnd(TextFile file) {
  return real_.AtEnd(file);
}

Result<std::string> ChangeRefusingFileSystem::ReadLine(TextFile file,
                                                       size_t max_length) {
  return real_.ReadLine(file, max_length);
}

// The text of the line stands where other entries have a path, and the handle is ignored: writing
// "ONE" is recorded as "WriteLine ONE".
Status ChangeRefusingFileSystem::WriteLine(TextFile, std::string_view line) {
  return Refuse("WriteLine", line);
}

Status ChangeRefusingFileSystem::CloseText(TextFile file) {
  return real_.CloseText(file);
}

Result<RawFile> ChangeRefusingFileSystem::OpenRawForUpdate(
    std::string_view path) {
  return Refuse("OpenRawForUpdate", path);
}

Result<RawFile> ChangeRefusingFileSystem::CreateRawCopyOf(std::string_view path,
                                                          RawFile) {
  return Refuse("CreateRawCopyOf", path);
}

Result<RawFile> ChangeRefusingFileSystem::OpenRawReadOnly(
    std::string_view path) {
  return Refuse("OpenRawReadOnly", path);
}

Result<size_t> ChangeRefusingFileSystem::ReadBlock(RawFile file,
                                                   std::span<char> buffer) {
  return real_.ReadBlock(file, buffer);
}

// The entry shows just that a block write was tried, not on which file or with what bytes.
Result<size_t> ChangeRefusingFileSystem::WriteBlock(RawFile,
                                                    std::span<const char>) {
  return Refuse("WriteBlock", "");
}

// Fails before a byte is read, so the source's position and the contents of the buffer stay as
// they were.
Result<CopiedBytes> ChangeRefusingFileSystem::CopyPiece(RawFile, RawFile,
                                                        std::span<char>,
                                                        size_t) {
  return Refuse("CopyPiece", "");
}

// No copy is ever started, so there is none to commit.
Status ChangeRefusingFileSystem::CommitCopy(RawFile) {
  return Refuse("CommitCopy", "");
}

// Asking whether another process has the file open changes nothing.
Result<WriteSigns> ChangeRefusingFileSystem::WriteSignsOf(RawFile file) {
  return real_.WriteSignsOf(file);
}

Result<int64_t> ChangeRefusingFileSystem::Length(RawFile file) {
  return real_.Length(file);
}

Status ChangeRefusingFileSystem::Flush(RawFile) { return Refuse("Flush", ""); }

Status ChangeRefusingFileSystem::SetStamp(RawFile, uint16_t, uint16_t) {
  return Refuse("SetStamp", "");
}

Status ChangeRefusingFileSystem::CloseRaw(RawFile file) {
  return real_.CloseRaw(file);
}

}  // namespace kestrove
