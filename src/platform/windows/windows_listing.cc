/*
 * Lists a directory as DOS would see it. ReadDirectory takes the raw entries, KindLeftOut judges
 * each one, and the two listings take opposite sides of that verdict: ListDosDirectory keeps what
 * passes and fits the mask, LeftOutOfDosDirectory reports the rest with the reason. A detailed
 * listing also opens each matching file and judges it a second time by what the open handle tells.
 */
#include "platform/windows/windows_listing.h"

#include <algorithm>
#include <utility>

#include "dos/ascii_case.h"
#include "dos/dos_names.h"
#include "platform/windows/windows_file_details.h"
#include "platform/windows/windows_io.h"
#include "platform/windows/windows_paths.h"
#include "platform/windows/windows_stamps.h"

namespace kestrove {

std::vector<DirectoryEntry> ReadDirectory(const std::wstring& directory) {
  std::vector<DirectoryEntry> entries;
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = JoinNative(directory, L"*");
  const HANDLE search =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                       FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return entries;
  // FindFirstFileExW has already filled `found`, so the body runs before the first FindNextFileW.
  // A `continue` still goes through the loop condition and so moves on to the next entry.
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // A name without an exact counterpart in the code page is no DOS
    // name: the program could not name the file it lists.
    entries.push_back({std::wstring(name),
                       UpperAsciiName(NarrowExactly(name).value_or("")),
                       found.dwFileAttributes});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return entries;
}

// The first test that matches gives the reason, so the order counts: a hidden directory is
// kHidden, and a junction, which has both the reparse and the directory attribute, is kLink.
std::optional<LeftOutKind> KindLeftOut(const DirectoryEntry& entry) {
  if (entry.attributes & FILE_ATTRIBUTE_HIDDEN) return LeftOutKind::kHidden;
  if (!IsDosName(entry.upper)) return LeftOutKind::kNotDosName;
  if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return LeftOutKind::kLink;
  }
  if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return LeftOutKind::kDirectory;
  }
  if (entry.attributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE)) {
    return LeftOutKind::kSystem;
  }
  return std::nullopt;
}

ListedFile ListedFileOf(const FileDetails& details, std::string upper,
                        const std::wstring& spelled) {
  ListedFile file;
  file.name = std::move(upper);
  // This spelling may hold "?" for letters outside the code page, so it is no key for finding the
  // file again.
  file.spelled = Narrow(spelled);
  file.stamp = PackFileTime(details.last_write);
  file.changed = EpochSeconds(details.changed);
  file.status_changed = EpochNanoseconds(details.status_changed);
  file.identity = details.identity;
  return file;
}

std::vector<ListedFile> ListDosDirectory(const std::wstring& directory,
                                         std::string_view mask,
                                         ListingDetail detail) {
  std::vector<ListedFile> files;
  for (DirectoryEntry& entry : ReadDirectory(directory)) {
    if (KindLeftOut(entry) || !MatchesDosMask(entry.upper, mask)) continue;
    // Names alone need no open handle: the entry is judged only by the attributes the directory
    // gave, and the other fields keep their defaults.
    if (detail == ListingDetail::kNamesOnly) {
      ListedFile file;
      file.name = std::move(entry.upper);
      files.push_back(std::move(file));
      continue;
    }
    // Opened by the spelling on disk, not by `upper`, which could miss the file in a
    // case-sensitive directory.
    const HANDLE handle =
        OpenForDetails(JoinNative(directory, entry.name), false);
    if (handle == INVALID_HANDLE_VALUE) continue;
    const std::optional<FileDetails> details = DetailsOf(handle);
    CloseHandle(handle);
    // What took the entry's place since it was read is judged again.
    entry.attributes = details ? details->attributes : 0;
    // The 0 set for missing details is never judged, as !details has already dropped the entry.
    if (!details || KindLeftOut(entry)) continue;
    files.push_back(ListedFileOf(*details, std::move(entry.upper), entry.name));
  }
  // FindNextFileW promises no order of its own, so the names are sorted here, byte by byte.
  std::sort(
      files.begin(), files.end(),
      [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
  return files;
}

std::vector<LeftOutEntry> LeftOutOfDosDirectory(const std::wstring& directory) {
  std::vector<LeftOutEntry> left_out;
  for (const DirectoryEntry& entry : ReadDirectory(directory)) {
    // Only KindLeftOut decides here: a file that merely misses a mask, or goes before it can be
    // opened, is not reported.
    if (const std::optional<LeftOutKind> kind = KindLeftOut(entry)) {
      left_out.push_back({Narrow(entry.name), *kind});
    }
  }
  std::sort(left_out.begin(), left_out.end(),
            [](const LeftOutEntry& a, const LeftOutEntry& b) {
              // Different names can look alike once narrowed, as two Greek letters both shown as
              // "?.ZIP"; their order among themselves is open.
              return a.name < b.name;
            });
  return left_out;
}

}  // namespace kestrove
