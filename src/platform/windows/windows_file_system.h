#ifndef KESTROVE_PLATFORM_WINDOWS_WINDOWS_FILE_SYSTEM_H_
#define KESTROVE_PLATFORM_WINDOWS_WINDOWS_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/host_looks.h"
#include "platform/raw_file_table.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_paths.h"

namespace kestrove {

// The file system of a run on Windows, on the wide-character Win32 calls:
// native paths with either separator and real drive letters (DRIVE maps a
// letter to a directory), listings of the plain files whose names are 8.3
// names, the real read-only, hidden and system attributes, and the error
// numbers of Windows, which for files are the DOS ones.
//
// Reparse points (symbolic links, junctions) are left out of listings and
// never followed by the opens for update and read-only; the opens for
// reading, appending and creating, Attributes and a listing of one exact
// name follow a link, as Windows does. An open, rename or deletion that
// another process's hold on the file refuses is tried again for a moment
// (windows_sharing.h); paths reach Windows in the form that passes
// MAX_PATH (windows_paths.h).
class WindowsFileSystem : public FileSystem, public HostLooks {
 public:
  // Keeps Windows from asking the operator about a drive without a disk:
  // an unattended run gets the error instead.
  WindowsFileSystem();
  // Closes every file still open, and lets go of the run lock: a run that
  // stops on a failure leaves handles behind.
  ~WindowsFileSystem() override;
  WindowsFileSystem(const WindowsFileSystem&) = delete;
  WindowsFileSystem& operator=(const WindowsFileSystem&) = delete;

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
  // Deletes through a handle opened on the file and checked, so that what
  // is deleted is the file judged, or nothing.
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
  Result<RawFile> Open(std::string_view path,
                       const OpenOptions& options) override;
  Result<size_t> ReadBlock(RawFile file, std::span<char> buffer) override;
  Result<size_t> ReadAt(RawFile file, int64_t offset,
                        std::span<char> buffer) override;
  Result<size_t> WriteBlock(RawFile file, std::span<const char> bytes) override;
  Result<CopiedBytes> CopyPiece(RawFile source, RawFile dest,
                                std::span<char> buffer, size_t most) override;
  Result<int64_t> Length(RawFile file) override;
  Status Truncate(RawFile file, int64_t length) override;
  Result<std::span<char>> MapForWriting(RawFile file, int64_t length) override;
  Result<FileIdentity> IdentityOf(RawFile file) override;
  Result<std::optional<bool>> OpenElsewhere(std::string_view path) override;
  void BeginBreakHold() override;
  void EndBreakHold() override;
  Result<WriteSigns> WriteSignsOf(RawFile file) override;
  Status Flush(RawFile file) override;
  // One FlushFileBuffers after another: Windows has no way to set a file
  // writing out without waiting for it.
  Status FlushTogether(std::span<const RawFile> files) override;
  Status SetStamp(RawFile file, uint16_t date_word,
                  uint16_t time_word) override;
  Status CloseRaw(RawFile file) override;

 private:
  // A Win32 HANDLE, named without windows.h.
  using Handle = void*;

  struct OpenRaw {
    Handle handle;
    std::string path;  // as the program spelled it, for error places
    IoDirection direction;
    NativePath entry;
    // Every write goes to the end of the file.
    bool appending = false;
    // The view MapForWriting mapped, unmapped when the file is closed.
    std::span<char> mapped;
    // Opened as a copy takes its source: nobody else can write it now.
    bool taken = false;
  };

  // The opens for each OpenPurpose, as Open says, which OpenForPurpose
  // chooses among.
  template <typename Platform>
  friend Result<RawFile> OpenForPurpose(Platform& files, std::string_view path,
                                        const OpenOptions& options);
  Result<RawFile> OpenToRead(std::string_view path, Links links);
  Result<RawFile> OpenToAppend(std::string_view path);
  Result<RawFile> OpenToUpdate(std::string_view path);
  Result<RawFile> OpenToLook(std::string_view path);

  // Opens `entry` with `access`, `disposition` and `flags`, sharing it as
  // `sharing` says, retried while another process holds it; refuses what
  // is not a plain file on disk.
  Result<RawFile> OpenPlain(const NativePath& entry, std::string_view path,
                            unsigned long access, unsigned long disposition,
                            unsigned long flags, unsigned long sharing,
                            IoDirection direction, const std::string& place);

  // Ends the arming of the new file at `path` (CreateNew), once it has
  // moved away or been deleted.
  void EndArming(const std::wstring& path);
  bool IsArmed(const std::wstring& path) const {
    return armed_new_files_.contains(path);
  }

  static void Unmap(OpenRaw& open);
  RawFile AddRaw(Handle handle, std::string_view path, IoDirection direction,
                 NativePath entry);
  OpenRaw* FindRaw(RawFile file);

  WindowsPaths paths_;
  RawFileTable<OpenRaw> raws_;
  // The new files that a break removes, until they move away.
  std::set<std::wstring> armed_new_files_;
  Handle lock_ = nullptr;  // the run lock's mutex while it is held
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_WINDOWS_WINDOWS_FILE_SYSTEM_H_
