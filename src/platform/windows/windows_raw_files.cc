// Raw files: opens, byte blocks, lengths and stamps.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "dos/ascii_case.h"
#include "platform/block_copy.h"
#include "platform/open_purpose.h"
#include "platform/windows/windows_file_details.h"
#include "platform/windows/windows_file_system.h"
#include "platform/windows/windows_io.h"
#include "platform/windows/windows_listing.h"
#include "platform/windows/windows_process.h"
#include "platform/windows/windows_sharing.h"
#include "platform/windows/windows_stamps.h"

namespace kestrove {
namespace {

// Every open of the program but a copy's source shares its file with every
// other: a rename or a delete of an open file is the program's own
// business.
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The largest count one ReadFile or WriteFile call is given.
constexpr size_t kMostPerCall = 1 << 30;

DWORD CallSize(size_t size) {
  return static_cast<DWORD>(std::min(size, kMostPerCall));
}

int64_t Position(HANDLE handle) {
  LARGE_INTEGER position{};
  const LARGE_INTEGER none{};
  SetFilePointerEx(handle, none, &position, FILE_CURRENT);
  return position.QuadPart;
}

bool Seek(HANDLE handle, int64_t offset, DWORD from) {
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  return SetFilePointerEx(handle, distance, nullptr, from);
}

}  // namespace

RawFile WindowsFileSystem::AddRaw(Handle handle, std::string_view path,
                                  IoDirection direction, NativePath entry) {
  return raws_.Add(OpenRaw{handle,
                           std::string(path),
                           direction,
                           std::move(entry),
                           false,
                           {},
                           false});
}

WindowsFileSystem::OpenRaw* WindowsFileSystem::FindRaw(RawFile file) {
  return raws_.Find(file);
}

Result<RawFile> WindowsFileSystem::OpenPlain(
    const NativePath& entry, std::string_view path, unsigned long access,
    unsigned long disposition, unsigned long flags, unsigned long sharing,
    IoDirection direction, const std::string& place) {
  if ((access & GENERIC_WRITE) && HasReadOnlyAttribute(entry.path())) {
    return IoError{kErrorAccessDenied, place};
  }
  const HANDLE handle =
      CreateFileRetried(entry.path(), access, sharing, disposition, flags);
  if (handle == INVALID_HANDLE_VALUE) {
    return LastErrorFailure(IoDirection::kOther, place);
  }
  // Only a plain file on disk has an end: a device could be read for ever
  // and hold the run up.
  const std::optional<FileDetails> details = DetailsOf(handle);
  if (GetFileType(handle) != FILE_TYPE_DISK || !details ||
      !IsPlainFile(details->attributes)) {
    CloseHandle(handle);
    return IoError{kErrorAccessDenied, place};
  }
  return AddRaw(handle, path, direction, entry);
}

// A read-only file is refused before anything is emptied. A link is opened
// as itself and then refused as no plain file, never written through.
Result<RawFile> WindowsFileSystem::CreateOrTruncate(std::string_view path) {
  const std::string place = "create " + std::string(path);
  Result<NativePath> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  Result<RawFile> file =
      OpenPlain(entry.value(), path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS,
                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, kShareAll,
                IoDirection::kWriting, place);
  if (!file.ok()) return file;
  if (!SetEndOfFile(FindRaw(file.value())->handle)) {
    const DWORD error = GetLastError();
    (void)CloseRaw(file.value());
    return WindowsFailure(error, IoDirection::kWriting, place);
  }
  return file;
}

// CREATE_NEW fails for whatever stands at the name, a link too, which
// FILE_FLAG_OPEN_REPARSE_POINT keeps from being followed. Windows gives a
// new file the permissions of its directory: there are no bits to take.
Result<RawFile> WindowsFileSystem::CreateNew(std::string_view path,
                                             const NewFileOptions& options) {
  const std::string place = "create " + std::string(path);
  if (options.permissions_of && FindRaw(*options.permissions_of) == nullptr) {
    return InvalidHandleFailure("create", options.permissions_of->id);
  }
  Result<NativePath> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  const std::wstring native = entry.value().path();
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  {
    // A break between the create and the arming would leave the file.
    const BreakHeldBack held_back;
    handle = CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                         kShareAll, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = GetLastError();
    } else if (options.removed_on_break) {
      RemoveNewFileOnBreak(native);
      armed_new_files_.insert(native);
    }
  }
  if (handle == INVALID_HANDLE_VALUE) {
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      return IoError{kErrorFileExists, place};
    }
    return WindowsFailure(error, IoDirection::kOther, place);
  }
  return AddRaw(handle, path, IoDirection::kWriting, entry.value());
}

void WindowsFileSystem::EndArming(const std::wstring& path) {
  if (armed_new_files_.erase(path) != 0) KeepNewFileOnBreak(path);
}

Result<RawFile> WindowsFileSystem::Open(std::string_view path,
                                        const OpenOptions& options) {
  return OpenForPurpose(*this, path, options);
}

Result<RawFile> WindowsFileSystem::OpenToRead(std::string_view path,
                                              Links links) {
  const std::string place = "open for reading " + std::string(path);
  Result<NativePath> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  return OpenPlain(entry.value(), path, GENERIC_READ, OPEN_EXISTING,
                   links == Links::kRefused ? FILE_FLAG_OPEN_REPARSE_POINT : 0,
                   kShareAll, IoDirection::kReading, place);
}

Result<RawFile> WindowsFileSystem::OpenToAppend(std::string_view path) {
  const std::string place = "open for appending " + std::string(path);
  Result<NativePath> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  Result<RawFile> file = OpenPlain(
      entry.value(), path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT, kShareAll, IoDirection::kWriting, place);
  if (file.ok()) FindRaw(file.value())->appending = true;
  return file;
}

// The file is taken as a
// copy takes its source: another process that holds it fails the open,
// and none can write it until it is closed, which the Linux program's
// lease tells there.
Result<RawFile> WindowsFileSystem::OpenToUpdate(std::string_view path) {
  const std::string place = "open for reading and writing " + std::string(path);
  Result<NativePath> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  Result<RawFile> file = OpenPlain(entry.value(), path, kTakeAccess,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                   kTakeSharing, IoDirection::kWriting, place);
  if (!file.ok()) return file;
  FindRaw(file.value())->taken = true;
  // The name as spelled on disk, which a copy of it keeps.
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      FindFirstFileExW(entry.value().path().c_str(), FindExInfoBasic, &found,
                       FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    FindRaw(file.value())->entry.name = found.cFileName;
    FindClose(search);
  }
  return file;
}

Result<RawFile> WindowsFileSystem::OpenToLook(std::string_view path) {
  const std::string place = "open for reading " + std::string(path);
  Result<NativePath> entry = paths_.Locate(path);
  if (!entry.ok()) return WithPlace(entry.error(), place);
  const HANDLE handle = CreateFileRetried(
      entry.value().path(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, kShareAll,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) {
    return LastErrorFailure(IoDirection::kOther, place);
  }
  return AddRaw(handle, path, IoDirection::kReading, entry.value());
}

Result<size_t> WindowsFileSystem::ReadBlock(RawFile file,
                                            std::span<char> buffer) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("read", file.id);
  size_t done = 0;
  while (done < buffer.size()) {
    DWORD read = 0;
    if (!ReadFile(open->handle, buffer.data() + done,
                  CallSize(buffer.size() - done), &read, nullptr)) {
      return LastErrorFailure(IoDirection::kReading, "read " + open->path);
    }
    if (read == 0) break;
    done += read;
  }
  return done;
}

Result<size_t> WindowsFileSystem::ReadAt(RawFile file, int64_t offset,
                                         std::span<char> buffer) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("read", file.id);
  const int64_t position = Position(open->handle);
  if (!Seek(open->handle, offset, FILE_BEGIN)) {
    return LastErrorFailure(IoDirection::kReading, "read " + open->path);
  }
  Result<size_t> read = ReadBlock(file, buffer);
  Seek(open->handle, position, FILE_BEGIN);
  return read;
}

Result<size_t> WindowsFileSystem::WriteBlock(RawFile file,
                                             std::span<const char> bytes) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("write", file.id);
  const std::string place = "write " + open->path;
  if (open->appending && !Seek(open->handle, 0, FILE_END)) {
    return LastErrorFailure(IoDirection::kWriting, place);
  }
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!WriteFile(open->handle, bytes.data() + done,
                   CallSize(bytes.size() - done), &written, nullptr)) {
      // DOS shows a full disk as a short count, and so does this one.
      const DWORD error = GetLastError();
      if (IsDiskFull(error)) break;
      return WindowsFailure(error, IoDirection::kWriting, place);
    }
    if (written == 0) break;
    done += written;
  }
  return done;
}

Result<CopiedBytes> WindowsFileSystem::CopyPiece(RawFile source, RawFile dest,
                                                 std::span<char> buffer,
                                                 size_t most) {
  return CopyThroughBuffer(*this, source, dest, buffer, most);
}

Result<int64_t> WindowsFileSystem::Length(RawFile file) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) {
    return InvalidHandleFailure("get the length of", file.id);
  }
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(open->handle, &length)) {
    return LastErrorFailure(IoDirection::kReading,
                            "get the length of " + open->path);
  }
  return static_cast<int64_t>(length.QuadPart);
}

Status WindowsFileSystem::Truncate(RawFile file, int64_t length) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("truncate", file.id);
  const int64_t position = Position(open->handle);
  const bool cut =
      Seek(open->handle, length, FILE_BEGIN) && SetEndOfFile(open->handle);
  const DWORD error = GetLastError();
  Seek(open->handle, position, FILE_BEGIN);
  if (!cut) {
    return WindowsFailure(error, IoDirection::kWriting,
                          "truncate " + open->path);
  }
  return Ok();
}

// Renames are made with MOVEFILE_WRITE_THROUGH: each is on disk when it
// returns.
Status WindowsFileSystem::SyncDirectoryOf(std::string_view) { return Ok(); }

Result<FileIdentity> WindowsFileSystem::IdentityOf(RawFile file) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr)
    return InvalidHandleFailure("get the identity of", file.id);
  const std::optional<FileDetails> details = DetailsOf(open->handle);
  if (!details) {
    return LastErrorFailure(IoDirection::kReading,
                            "get the identity of " + open->path);
  }
  return details->identity;
}

// Asked before a rename: another process holds the file when an open
// that a copy or a rename could not get past fails because of it.
Result<std::optional<bool>> WindowsFileSystem::OpenElsewhere(
    std::string_view path) {
  Result<NativePath> entry = paths_.Locate(path);
  if (!entry.ok()) return std::optional<bool>();
  return HeldElsewhere(entry.value().path(), kTakeAccess | DELETE);
}

// A file taken as a copy's source can be written by nobody else while the
// handle is open, and was held by nobody when it was opened; of any other
// open file, what would keep a copy from taking it tells.
Result<WriteSigns> WindowsFileSystem::WriteSignsOf(RawFile file) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("look at", file.id);
  const std::optional<FileDetails> details = DetailsOf(open->handle);
  if (!details) {
    return LastErrorFailure(IoDirection::kReading, "look at " + open->path);
  }
  return WriteSigns{details->length, EpochNanoseconds(details->changed),
                    open->taken
                        ? std::optional<bool>(false)
                        : HeldElsewhere(open->entry.path(), kTakeAccess)};
}

// Renames are made with MOVEFILE_WRITE_THROUGH, so each is on disk when it
// returns; the file's content is what is left to flush.
Status WindowsFileSystem::Flush(RawFile file) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("flush", file.id);
  // Devices cannot be flushed; there is nothing of theirs to keep.
  if (GetFileType(open->handle) == FILE_TYPE_DISK &&
      !FlushFileBuffers(open->handle)) {
    return LastErrorFailure(IoDirection::kWriting, "flush " + open->path);
  }
  return Ok();
}

Status WindowsFileSystem::FlushTogether(std::span<const RawFile> files) {
  for (const RawFile file : files) {
    Status flushed = Flush(file);
    if (!flushed.ok()) return flushed;
  }
  return Ok();
}

Status WindowsFileSystem::SetStamp(RawFile file, uint16_t date_word,
                                   uint16_t time_word) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("set the time of", file.id);
  const std::optional<FILETIME> moment =
      FileTimeOfDosWords(date_word, time_word);
  if (!moment) return Ok();
  if (!SetFileTime(open->handle, nullptr, &*moment, &*moment)) {
    return LastErrorFailure(IoDirection::kOther,
                            "set the time of " + open->path);
  }
  return Ok();
}

Result<std::span<char>> WindowsFileSystem::MapForWriting(RawFile file,
                                                         int64_t length) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("map", file.id);
  const std::string place = "map " + open->path;
  if (!open->mapped.empty() || length <= 0) {
    return WindowsFailure(ERROR_INVALID_PARAMETER, IoDirection::kWriting,
                          place);
  }
  // The section makes the file that long, its room taken on the disk.
  const auto size = static_cast<uint64_t>(length);
  const HANDLE section = CreateFileMappingW(
      open->handle, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
      static_cast<DWORD>(size & 0xFFFFFFFFu), nullptr);
  if (section == nullptr) {
    return WindowsFailure(GetLastError(), IoDirection::kWriting, place);
  }
  void* bytes = MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, size);
  const DWORD error = GetLastError();
  // The view keeps the section.
  CloseHandle(section);
  if (bytes == nullptr) {
    return WindowsFailure(error, IoDirection::kWriting, place);
  }
  open->mapped = {static_cast<char*>(bytes), static_cast<size_t>(size)};
  return open->mapped;
}

void WindowsFileSystem::Unmap(OpenRaw& open) {
  if (open.mapped.empty()) return;
  UnmapViewOfFile(open.mapped.data());
  open.mapped = {};
}

Status WindowsFileSystem::CloseRaw(RawFile file) {
  OpenRaw* open = FindRaw(file);
  if (open == nullptr) return InvalidHandleFailure("close", file.id);
  Unmap(*open);
  const bool closed = CloseHandle(open->handle);
  const DWORD error = GetLastError();
  const std::string place = "close " + open->path;
  const IoDirection direction = open->direction;
  raws_.Remove(file);
  if (!closed) return WindowsFailure(error, direction, place);
  return Ok();
}

}  // namespace kestrove
