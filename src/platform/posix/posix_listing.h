#ifndef KESTROVE_PLATFORM_POSIX_POSIX_LISTING_H_
#define KESTROVE_PLATFORM_POSIX_POSIX_LISTING_H_

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kestrove {

// Which file `status` is of, with its length and time of last change.
FileIdentity FileIdentityOf(const struct stat& status);

// The listing of a plain file of `status`, spelled `spelled` on disk;
// without `with_stamps`, its name alone.
ListedFile ListedFileOf(std::string upper_name, std::string_view spelled,
                        const struct stat& status, bool with_stamps);

// The plain files of the host `directory` that a DOS directory search with
// the upper-case wildcard `mask` finds, sorted by name: those whose names,
// upper-cased, are 8.3 names that match. Of several names that differ only
// by case, only the first in byte order (the one that the upper-case name
// is looked up as) counts. Links, directories and everything that is not a
// regular file are left out. Stamps are asked for only when `with_stamps`,
// and then only of the files that are listed. A directory that cannot be
// read lists nothing.
std::vector<ListedFile> ListDosDirectory(const std::string& directory,
                                         std::string_view mask,
                                         bool with_stamps);

// The entries of the host `directory` that ListDosDirectory with the mask
// "*.*" leaves out, sorted by name, each with why.
std::vector<LeftOutEntry> LeftOutOfDosDirectory(const std::string& directory);

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_POSIX_POSIX_LISTING_H_
