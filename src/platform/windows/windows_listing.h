#ifndef KESTROVE_PLATFORM_WINDOWS_WINDOWS_LISTING_H_
#define KESTROVE_PLATFORM_WINDOWS_WINDOWS_LISTING_H_

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/windows/windows_file_details.h"

namespace kestrove {

// An entry of a directory as Windows lists it.
struct DirectoryEntry {
  std::wstring name;  // as on disk
  std::string upper;  // in the program's bytes, upper-cased; empty when
                      // the code page has no exact counterpart
  DWORD attributes = 0;
};

// Every entry of `directory` but "." and "..", in the order Windows gives
// them; none when it is missing or cannot be read.
std::vector<DirectoryEntry> ReadDirectory(const std::wstring& directory);

// Why a listing leaves `entry` out, or nothing for a plain file with an 8.3
// name. Hidden and system files are those with the attributes; reparse
// points are links, whatever they point to.
std::optional<LeftOutKind> KindLeftOut(const DirectoryEntry& entry);

// The plain files of `directory` with 8.3 names that match the upper-case
// DOS `mask`, sorted by name, with their stamps unless only names are asked
// for. A file that goes while it is listed is left out.
std::vector<ListedFile> ListDosDirectory(const std::wstring& directory,
                                         std::string_view mask,
                                         ListingDetail detail);

// The entries of `directory` that ListDosDirectory leaves out, sorted by
// name.
std::vector<LeftOutEntry> LeftOutOfDosDirectory(const std::wstring& directory);

// The ListedFile of a file with `details`, named `upper`, spelled `spelled`
// on disk.
ListedFile ListedFileOf(const FileDetails& details, std::string upper,
                        const std::wstring& spelled);

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_WINDOWS_WINDOWS_LISTING_H_
