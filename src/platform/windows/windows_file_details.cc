/*
 * Gathers what Windows knows of a file into one record and answers questions about its attributes.
 * A handle from OpenForDetails goes to DetailsOf, which leaves it open for the caller to close,
 * and the attributes found can then go to IsPlainFile. HasReadOnlyAttribute needs no handle and
 * asks by path.
 */
#include "platform/windows/windows_file_details.h"

#include <algorithm>

#include "platform/windows/windows_stamps.h"

namespace kestrove {

std::optional<FileDetails> DetailsOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  FILE_BASIC_INFO basic{};
  // Two queries, because only FILE_BASIC_INFO carries the change time; if either fails there are
  // no details at all.
  if (!GetFileInformationByHandle(handle, &information) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic,
                                    sizeof basic)) {
    return std::nullopt;
  }
  FileDetails details;
  details.attributes = information.dwFileAttributes;
  details.identity.device = information.dwVolumeSerialNumber;
  // Widened before the shift, since a 32-bit value cannot be shifted by 32: high 1 and low 2 give
  // 0x100000002.
  details.identity.inode =
      (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  details.last_write = information.ftLastWriteTime;
  details.status_changed = static_cast<int64_t>(basic.ChangeTime.QuadPart);
  details.changed = std::max(FileTimeCount(information.ftLastWriteTime),
                             static_cast<int64_t>(basic.ChangeTime.QuadPart));
  details.length = static_cast<int64_t>(
      (uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow);
  details.identity.length = details.length;
  details.identity.modified =
      EpochNanoseconds(FileTimeCount(information.ftLastWriteTime));
  return details;
}

bool IsPlainFile(DWORD attributes) {
  return (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
           FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool HasReadOnlyAttribute(const std::wstring& path) {
  // The failure value has every bit set, so without the check against it a missing file would
  // count as read-only.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

HANDLE OpenForDetails(const std::wstring& path, bool follow_link) {
  // CreateFileW opens a directory only with this flag.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (!follow_link) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, flags, nullptr);
}

}  // namespace kestrove
