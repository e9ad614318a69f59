#include "platform/windows/windows_file_system.h"

#include <windows.h>

#include <optional>
#include <utility>

#include "dos/ascii_case.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "platform/windows/windows_file_details.h"
#include "platform/windows/windows_io.h"
#include "platform/windows/windows_listing.h"
#include "platform/windows/windows_process.h"
#include "platform/windows/windows_run_lock.h"
#include "platform/windows/windows_sharing.h"

namespace kestrove {
namespace {

constexpr DWORD kNoAttributes = INVALID_FILE_ATTRIBUTES;

// The name of the entry `path` as it is spelled on disk, or nothing when
// there is none (GetLastError says why).
std::optional<std::wstring> SpellingOnDisk(const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(path.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(search);
  return std::wstring(found.cFileName);
}

// The details of what `path` names, a link followed or not.
std::optional<FileDetails> DetailsAt(const std::wstring& path,
                                     bool follow_link) {
  const HANDLE handle = OpenForDetails(path, follow_link);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const ClosedOnExit closed(handle);
  return DetailsOf(handle);
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != kNoAttributes &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether two directories lie on one volume; directories that cannot be
// asked count as on one.
bool OnOneVolume(const std::wstring& first, const std::wstring& second) {
  const std::optional<FileDetails> a = DetailsAt(first, true);
  const std::optional<FileDetails> b = DetailsAt(second, true);
  return !a || !b || a->identity.device == b->identity.device;
}

// The directory that holds `directory`, or `directory` itself at a root.
std::wstring Parent(const std::wstring& directory) {
  const size_t separator = directory.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return L".";
  if (separator == 0 || directory[separator - 1] == L':') {
    return directory.substr(0, separator + 1);
  }
  return directory.substr(0, separator);
}

// An existing absolute path with each component spelled as on disk, or as
// it is when Windows cannot tell.
std::wstring SpelledOnDisk(const std::wstring& path) {
  const DWORD size = GetLongPathNameW(path.c_str(), nullptr, 0);
  std::wstring spelled(size, L'\0');
  const DWORD length = GetLongPathNameW(path.c_str(), spelled.data(), size);
  if (length == 0 || length >= size) return path;
  spelled.resize(length);
  return spelled;
}

// MoveFileExW, retried while another process holds the file.
bool MoveRetried(const std::wstring& from, const std::wstring& to,
                 DWORD flags) {
  return RetriedWhileHeld(
      [&] { return MoveFileExW(from.c_str(), to.c_str(), flags) != 0; });
}

// Whether another process holds `path` so that it cannot be deleted, or
// replaced: Windows refuses to replace such a file with access denied,
// not with a sharing violation as it refuses to rename or delete it.
bool HeldAgainstDeleting(const std::wstring& path) {
  const HANDLE handle = CreateFileW(
      path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return handle == INVALID_HANDLE_VALUE &&
         GetLastError() == ERROR_SHARING_VIOLATION;
}

// MoveFileExW replacing `to`, retried while another process holds it.
bool ReplaceRetried(const std::wstring& from, const std::wstring& to) {
  return RetriedWhileHeld([&] {
    if (MoveFileExW(from.c_str(), to.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    if (GetLastError() == ERROR_ACCESS_DENIED && HeldAgainstDeleting(to)) {
      SetLastError(ERROR_SHARING_VIOLATION);
    }
    return false;
  });
}

}  // namespace

WindowsFileSystem::WindowsFileSystem() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

WindowsFileSystem::~WindowsFileSystem() {
  for (auto& [id, file] : raws_) {
    Unmap(file);
    CloseHandle(file.handle);
  }
  // New files that no run put in place.
  for (const std::wstring& path : armed_new_files_) {
    const BreakHeldBack held_back;
    DeleteFileW(path.c_str());
    KeepNewFileOnBreak(path);
  }
  UnlockCurrentDirectory();
}

void WindowsFileSystem::MapDrive(char letter, std::string host_directory) {
  paths_.MapDrive(letter, std::move(host_directory));
}

std::vector<ListedFile> WindowsFileSystem::ListFiles(std::string_view mask,
                                                     ListingDetail detail) {
  Result<NativePath> located = paths_.Locate(mask);
  if (!located.ok()) return {};
  const NativePath& entry = located.value();
  const std::string name = SplitDosPath(mask).name;
  if (HasWildcard(name)) {
    return ListDosDirectory(entry.directory, UpperAsciiName(name), detail);
  }
  // A mask that names one file follows a link, so that a linked list of
  // expected files can be found; its name must be an 8.3 name on disk, not
  // only the short name that Windows gives a long one.
  const std::optional<std::wstring> spelling = SpellingOnDisk(entry.path());
  if (!spelling) return {};
  std::string upper = UpperAsciiName(NarrowExactly(*spelling).value_or(""));
  const std::optional<FileDetails> details = DetailsAt(entry.path(), true);
  if (!details || !IsDosName(upper) || !IsPlainFile(details->attributes) ||
      (details->attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
    return {};
  }
  return {ListedFileOf(*details, std::move(upper), *spelling)};
}

std::vector<LeftOutEntry> WindowsFileSystem::ListLeftOut(
    std::string_view prefix) {
  Result<std::wstring> directory = paths_.LocatePrefix(prefix);
  if (!directory.ok()) return {};
  return LeftOutOfDosDirectory(directory.value());
}

Result<FileAttributes> WindowsFileSystem::Attributes(std::string_view path) {
  const std::string place = "get the attributes of " + std::string(path);
  Result<NativePath> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  DWORD attributes = GetFileAttributesW(entry.value().path().c_str());
  if (attributes == kNoAttributes) {
    return LastErrorFailure(IoDirection::kOther, place);
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    const std::optional<FileDetails> target =
        DetailsAt(entry.value().path(), true);
    if (!target) return LastErrorFailure(IoDirection::kOther, place);
    attributes = target->attributes;
  }
  FileAttributes result;
  result.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  result.hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  result.system =
      (attributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE)) != 0;
  result.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return result;
}

Result<FileIdentity> WindowsFileSystem::PlainFileIdentity(
    std::string_view path) {
  const std::string place = "get the identity of " + std::string(path);
  Result<NativePath> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  const std::optional<FileDetails> details =
      DetailsAt(entry.value().path(), false);
  if (!details) return LastErrorFailure(IoDirection::kOther, place);
  if (!IsPlainFile(details->attributes)) {
    return IoError{kErrorAccessDenied, place};
  }
  return details->identity;
}

bool WindowsFileSystem::SameDirectory(std::string_view first,
                                      std::string_view second) {
  Result<std::wstring> a = paths_.LocatePrefix(first);
  Result<std::wstring> b = paths_.LocatePrefix(second);
  if (!a.ok() || !b.ok()) return false;
  const std::optional<FileDetails> details_a = DetailsAt(a.value(), true);
  const std::optional<FileDetails> details_b = DetailsAt(b.value(), true);
  return details_a && details_b &&
         (details_a->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         details_a->identity == details_b->identity;
}

// A volume is what a rename cannot leave; its serial number tells it.
Result<bool> WindowsFileSystem::SameFileSystem(std::string_view first,
                                               std::string_view second) {
  const std::string place = "compare the file systems of " +
                            std::string(first) + " and " + std::string(second);
  Result<std::wstring> a = paths_.LocatePrefix(first);
  if (!a.ok()) return WithPlace(a.error(), place);
  Result<std::wstring> b = paths_.LocatePrefix(second);
  if (!b.ok()) return WithPlace(b.error(), place);
  const std::optional<FileDetails> details_a = DetailsAt(a.value(), true);
  const std::optional<FileDetails> details_b = DetailsAt(b.value(), true);
  if (!details_a || !details_b) {
    return LastErrorFailure(IoDirection::kOther, place);
  }
  return details_a->identity.device == details_b->identity.device;
}

// Windows keeps what a process may do in its security descriptors, which
// only an attempt tells for sure; what it says without one is that the
// entry is there, a read-only file, and a volume mounted read-only.
Result<bool> WindowsFileSystem::Allows(std::string_view path, Access access) {
  const std::string place = "ask what one may do with " + std::string(path);
  Result<NativePath> located = paths_.Locate(path);
  if (!located.ok()) return WithPlace(located.error(), place);
  const std::wstring entry = located.value().path();
  const DWORD attributes = GetFileAttributesW(entry.c_str());
  if (attributes == kNoAttributes) {
    return LastErrorFailure(IoDirection::kOther, place);
  }
  if (access == Access::kRead) return true;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return false;
  }
  std::wstring volume(MAX_PATH + 1, L'\0');
  DWORD flags = 0;
  if (!GetVolumePathNameW(entry.c_str(), volume.data(),
                          static_cast<DWORD>(volume.size())) ||
      !GetVolumeInformationW(volume.c_str(), nullptr, 0, nullptr, nullptr,
                             &flags, nullptr, 0)) {
    return LastErrorFailure(IoDirection::kOther, place);
  }
  return (flags & FILE_READ_ONLY_VOLUME) == 0;
}

// MoveFileExW without MOVEFILE_REPLACE_EXISTING never replaces, and
// without MOVEFILE_COPY_ALLOWED never copies: across volumes it fails with
// ERROR_NOT_SAME_DEVICE (17), and the caller copies instead.
Status WindowsFileSystem::Rename(std::string_view from, std::string_view to) {
  const std::string place =
      "rename " + std::string(from) + " to " + std::string(to);
  Result<NativePath> source = paths_.Locate(from);
  if (!source.ok()) return WithPlace(source.error(), place);
  Result<NativePath> target = paths_.Locate(to);
  if (!target.ok()) return WithPlace(target.error(), place);
  const std::optional<std::wstring> spelling =
      SpellingOnDisk(source.value().path());
  if (!spelling) return LastErrorFailure(IoDirection::kOther, place);
  // The name keeps the source's own spelling when the two differ only by
  // case.
  const std::optional<std::string> spelled = NarrowExactly(*spelling);
  if (spelled &&
      EqualIgnoringAsciiCase(Narrow(target.value().name), *spelled)) {
    target.value().name = *spelling;
  }
  // No rename crosses two volumes, whatever stands at the target, and the
  // caller must hear so to copy instead. A file renamed onto itself in
  // another spelling is refused as any existing target is.
  if (GetFileAttributesW(target.value().path().c_str()) != kNoAttributes) {
    return IoError{
        OnOneVolume(source.value().directory, target.value().directory)
            ? kErrorAccessDenied
            : kErrorNotSameDevice,
        place};
  }
  std::optional<BreakHeldBack> held_back;
  if (IsArmed(source.value().path())) held_back.emplace();
  if (!MoveRetried(source.value().path(), target.value().path(),
                   MOVEFILE_WRITE_THROUGH)) {
    return LastErrorFailure(IoDirection::kOther, place);
  }
  EndArming(source.value().path());
  return Ok();
}

Status WindowsFileSystem::Replace(std::string_view from, std::string_view to) {
  const std::string place =
      "replace " + std::string(to) + " with " + std::string(from);
  Result<NativePath> source = paths_.Locate(from);
  if (!source.ok()) return WithPlace(source.error(), place);
  Result<NativePath> target = paths_.Locate(to);
  if (!target.ok()) return WithPlace(target.error(), place);
  const DWORD attributes = GetFileAttributesW(target.value().path().c_str());
  if (attributes != kNoAttributes &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    return IoError{kErrorAccessDenied, place};
  }
  // The new content goes to disk before its name does, so that a power cut
  // leaves the old file or the whole new one.
  const HANDLE handle = CreateFileRetried(
      source.value().path(), GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0);
  if (handle == INVALID_HANDLE_VALUE) {
    return LastErrorFailure(IoDirection::kOther, place);
  }
  const bool flushed = FlushFileBuffers(handle);
  const DWORD flush_error = GetLastError();
  CloseHandle(handle);
  if (!flushed)
    return WindowsFailure(flush_error, IoDirection::kWriting, place);
  std::optional<BreakHeldBack> held_back;
  if (IsArmed(source.value().path())) held_back.emplace();
  if (!ReplaceRetried(source.value().path(), target.value().path())) {
    return LastErrorFailure(IoDirection::kOther, place);
  }
  EndArming(source.value().path());
  return Ok();
}

// Windows has no call that puts a deletion on disk: every deletion is as
// durable as the system makes it.
Status WindowsFileSystem::Delete(std::string_view path, Durability) {
  const std::string place = "delete " + std::string(path);
  Result<NativePath> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  const DWORD attributes = GetFileAttributesW(entry.value().path().c_str());
  if (attributes == kNoAttributes) {
    return LastErrorFailure(IoDirection::kOther, place);
  }
  // A link is removed itself and has no such attribute of its own.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      ((attributes & FILE_ATTRIBUTE_READONLY) &&
       !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
    return IoError{kErrorAccessDenied, place};
  }
  std::optional<BreakHeldBack> held_back;
  if (IsArmed(entry.value().path())) held_back.emplace();
  if (!RetriedWhileHeld(
          [&] { return DeleteFileW(entry.value().path().c_str()) != 0; })) {
    return LastErrorFailure(IoDirection::kOther, place);
  }
  EndArming(entry.value().path());
  return Ok();
}

Result<bool> WindowsFileSystem::DeleteIfSame(std::string_view path,
                                             const FileIdentity& judged,
                                             Durability) {
  const std::string place = "delete " + std::string(path);
  Result<NativePath> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  const HANDLE handle =
      CreateFileRetried(entry.value().path(), DELETE | FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) {
    return LastErrorFailure(IoDirection::kOther, place);
  }
  const std::optional<FileDetails> details = DetailsOf(handle);
  if (!details || !IsPlainFile(details->attributes) ||
      details->identity != judged) {
    CloseHandle(handle);
    return false;
  }
  if (details->attributes & FILE_ATTRIBUTE_READONLY) {
    CloseHandle(handle);
    return IoError{kErrorAccessDenied, place};
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  const bool deleted = SetFileInformationByHandle(
      handle, FileDispositionInfo, &disposition, sizeof disposition);
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!deleted) return WindowsFailure(error, IoDirection::kOther, place);
  return true;
}

// A process holds a file it created as long as its handle is open: an open
// that shares nothing with any other handle then fails.
Result<bool> WindowsFileSystem::DeleteIfAbandoned(std::string_view path) {
  const std::string place = "delete " + std::string(path);
  Result<NativePath> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  const HANDLE handle = CreateFileW(
      entry.value().path().c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::optional<FileDetails> details = DetailsOf(handle);
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  const bool deleted =
      details && IsPlainFile(details->attributes) &&
      SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                 sizeof disposition);
  CloseHandle(handle);
  return deleted;
}

// A deletion goes through a handle and sets nothing aside.
Status WindowsFileSystem::RestoreSetAsideFiles(std::string_view) {
  return Ok();
}

void WindowsFileSystem::BeginBreakHold() { HoldBreakBack(); }

void WindowsFileSystem::EndBreakHold() { LetBreakThrough(); }

// Spelled as the code page can: the program's own paths start from the
// current directory without its name, so one that the code page cannot
// spell exactly is shown with '?' and still works.
Result<std::string> WindowsFileSystem::CurrentDirectory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring directory(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, directory.data());
  if (length == 0 || length >= size) {
    return LastErrorFailure(IoDirection::kOther, "get the current directory");
  }
  directory.resize(length);
  return Narrow(directory);
}

// The run lock is a named mutex for the current directory's identity:
// nothing is created in the directory.
Result<bool> WindowsFileSystem::LockCurrentDirectory() {
  if (lock_ != nullptr) return true;
  const std::string place = "lock the current directory";
  const std::optional<FileDetails> directory = DetailsAt(L".", true);
  if (!directory) return LastErrorFailure(IoDirection::kOther, place);
  Result<HANDLE> taken = TakeRunLock(directory->identity, place);
  if (!taken.ok()) return taken.error();
  lock_ = taken.value();
  return lock_ != nullptr;
}

void WindowsFileSystem::UnlockCurrentDirectory() {
  if (lock_ == nullptr) return;
  ReleaseMutex(lock_);
  CloseHandle(lock_);
  lock_ = nullptr;
}

Result<int64_t> WindowsFileSystem::FreeBytes(std::string_view directory) {
  const std::string place = "get the free space of " + std::string(directory);
  Result<std::wstring> located = paths_.LocatePrefix(directory);
  if (!located.ok()) return WithPlace(located.error(), place);
  std::wstring nearest = located.value();
  while (!IsDirectory(nearest)) {
    const std::wstring parent = Parent(nearest);
    if (parent == nearest) break;
    nearest = parent;
  }
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(nearest.c_str(), &available, nullptr, nullptr)) {
    return LastErrorFailure(IoDirection::kOther, place);
  }
  constexpr uint64_t kMost = static_cast<uint64_t>(INT64_MAX);
  return static_cast<int64_t>(available.QuadPart > kMost ? kMost
                                                         : available.QuadPart);
}

// GetLongPathNameW spells every component of an existing path as on disk;
// a name not yet there is kept as asked.
Result<std::string> WindowsFileSystem::HostPath(std::string_view path) {
  const std::string place = "find the host path of " + std::string(path);
  Result<NativePath> located = paths_.Locate(path);
  if (!located.ok()) return WithPlace(located.error(), place);
  const NativePath& entry = located.value();
  if (!IsDirectory(entry.directory)) {
    return IoError{kErrorPathNotFound, place};
  }
  // Error 5 of HostPath tells of a look-alike, which Windows never lets a
  // path meet: a path it cannot make whole names nothing to be found.
  if (ShownPath(entry.directory) == entry.directory) {
    return IoError{kErrorPathNotFound, place};
  }
  const bool exists = GetFileAttributesW(entry.path().c_str()) != kNoAttributes;
  std::wstring spelled = SpelledOnDisk(exists ? entry.path() : entry.directory);
  if (!exists && !entry.name.empty()) spelled = JoinNative(spelled, entry.name);
  return Narrow(ShownPath(spelled));
}

}  // namespace kestrove
