#ifndef KESTROVE_SUPPORT_FILE_PRESENCE_H_
#define KESTROVE_SUPPORT_FILE_PRESENCE_H_

#include <string_view>

#include "platform/file_system.h"

namespace kestrove {

// Whether `name` is a file (not a directory) in the current directory.
bool FileExistsHere(FileSystem& files, std::string_view name);

// Deletes `path`; any failure only gives false. The deletion reaches the
// disk with the next sync: a file deleted quietly is one that the next run
// handles again, unharmed, should a power cut bring it back.
bool DeleteFileQuiet(FileSystem& files, std::string_view path);

// Deletes `path` if it is there, durably. Any failure other than its absence
// raises RunFailure: the caller cannot go on with the file in place.
void DeleteIfPresent(FileSystem& files, std::string_view path);

}  // namespace kestrove

#endif  // KESTROVE_SUPPORT_FILE_PRESENCE_H_
