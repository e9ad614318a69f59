#include "platform/windows/windows_errors.h"

#include <windows.h>

#include <utility>

#include "platform/error_numbers.h"

namespace kestrove {
namespace {

// The failure whose number is that of the call's direction: a read or a
// write fault, else access denied.
constexpr int kByDirection = -1;

struct DosNumber {
  DWORD windows;
  int dos;
};

// An error whose number Windows kept from DOS.
constexpr DosNumber Kept(DWORD error) {
  return {error, static_cast<int>(error)};
}

// The DOS number of every Windows error that the program's file
// operations can meet. Windows kept the numbers of DOS's file, sharing and
// network errors; the later ones get the number DOS gave the same failure.
// An error that is not here is a read or write fault, or else access
// denied, as DOS answered what it could not tell apart.
constexpr DosNumber kDosNumbers[] = {
    Kept(ERROR_FILE_NOT_FOUND),
    Kept(ERROR_PATH_NOT_FOUND),
    Kept(ERROR_TOO_MANY_OPEN_FILES),
    Kept(ERROR_ACCESS_DENIED),
    Kept(ERROR_INVALID_HANDLE),
    Kept(ERROR_NOT_ENOUGH_MEMORY),
    {ERROR_OUTOFMEMORY, ERROR_NOT_ENOUGH_MEMORY},
    Kept(ERROR_INVALID_ACCESS),
    Kept(ERROR_INVALID_DATA),
    Kept(ERROR_INVALID_DRIVE),
    Kept(ERROR_CURRENT_DIRECTORY),
    Kept(ERROR_NOT_SAME_DEVICE),
    {ERROR_NO_MORE_FILES, kErrorFileNotFound},
    // The critical errors of a drive: a write-protected one refuses as a
    // read-only mount does on Linux, one without a disk names no drive.
    {ERROR_WRITE_PROTECT, kErrorAccessDenied},
    {ERROR_NOT_READY, kErrorInvalidDrive},
    {ERROR_CRC, kByDirection},
    {ERROR_SEEK, kByDirection},
    {ERROR_SECTOR_NOT_FOUND, kByDirection},
    {ERROR_WRITE_FAULT, kByDirection},
    {ERROR_READ_FAULT, kByDirection},
    {ERROR_GEN_FAILURE, kByDirection},
    Kept(ERROR_SHARING_VIOLATION),
    Kept(ERROR_LOCK_VIOLATION),
    // A full disk, which a write shows as a short count, as DOS did: the
    // only errors that get the write error's number whatever the call.
    {ERROR_HANDLE_DISK_FULL, kErrorDiskWrite},
    {ERROR_DISK_FULL, kErrorDiskWrite},
    {ERROR_FILE_TOO_LARGE, kErrorDiskWrite},
    // The network: a share that went away under an open file, a server
    // that does not answer, a name no server has.
    Kept(ERROR_NOT_SUPPORTED),
    Kept(ERROR_REM_NOT_LIST),
    Kept(ERROR_DUP_NAME),
    Kept(ERROR_BAD_NETPATH),
    Kept(ERROR_NETWORK_BUSY),
    Kept(ERROR_DEV_NOT_EXIST),
    Kept(ERROR_TOO_MANY_CMDS),
    Kept(ERROR_ADAP_HDW_ERR),
    Kept(ERROR_BAD_NET_RESP),
    Kept(ERROR_UNEXP_NET_ERR),
    Kept(ERROR_BAD_REM_ADAP),
    Kept(ERROR_NETNAME_DELETED),
    Kept(ERROR_NETWORK_ACCESS_DENIED),
    Kept(ERROR_BAD_DEV_TYPE),
    Kept(ERROR_BAD_NET_NAME),
    Kept(ERROR_TOO_MANY_NAMES),
    Kept(ERROR_TOO_MANY_SESS),
    Kept(ERROR_SHARING_PAUSED),
    Kept(ERROR_REQ_NOT_ACCEP),
    Kept(ERROR_REDIR_PAUSED),
    Kept(ERROR_NET_WRITE_FAULT),
    // An existing target is refused as on DOS; CreateNew tells it apart.
    {ERROR_FILE_EXISTS, kErrorAccessDenied},
    {ERROR_ALREADY_EXISTS, kErrorAccessDenied},
    Kept(ERROR_INVALID_PARAMETER),
    {ERROR_BUFFER_OVERFLOW, kErrorPathTooLong},
    {ERROR_INVALID_NAME, kErrorFileNotFound},
    {ERROR_BAD_PATHNAME, kErrorPathNotFound},
    {ERROR_FILENAME_EXCED_RANGE, kErrorPathTooLong},
    {ERROR_DIRECTORY, kErrorPathNotFound},
    // A file that another process deleted and still holds open is gone
    // for every later open, as a file deleted meanwhile is on Linux.
    {ERROR_DELETE_PENDING, kErrorFileNotFound},
    {ERROR_PRIVILEGE_NOT_HELD, kErrorAccessDenied},
    {ERROR_CANT_ACCESS_FILE, kErrorAccessDenied},
    {ERROR_CANT_RESOLVE_FILENAME, kErrorAccessDenied},
};

}  // namespace

int DosErrorFromWindows(unsigned long error, IoDirection direction) {
  for (const DosNumber& known : kDosNumbers) {
    if (known.windows != error) continue;
    if (known.dos != kByDirection) return known.dos;
    break;
  }
  return DosErrorOfDirection(direction);
}

IoError WindowsFailure(unsigned long error, IoDirection direction,
                       std::string place) {
  return IoError{DosErrorFromWindows(error, direction), std::move(place)};
}

IoError LastErrorFailure(IoDirection direction, std::string place) {
  // The last error belongs to the thread and later Windows calls may overwrite it, so call this
  // straight after the failure.
  return WindowsFailure(GetLastError(), direction, std::move(place));
}

bool IsDiskFull(unsigned long error) {
  return DosErrorFromWindows(error, IoDirection::kOther) == kErrorDiskWrite;
}

}  // namespace kestrove
