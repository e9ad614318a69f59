#ifndef KESTROVE_SUPPORT_FORESEEN_CHANGES_H_
#define KESTROVE_SUPPORT_FORESEEN_CHANGES_H_

#include <string_view>

#include "platform/file_system.h"
#include "platform/host_looks.h"
#include "platform/result.h"

namespace kestrove {

// What the file system would answer to a change, told from what it shows
// now without making the change: the same error number and place as the
// change's own failure. What can change in between (another process, a
// disk that fails) is not foreseen.

// A Delete of the file `path` in the directory `prefix`: it fails for a
// missing or read-only file and in a directory this process may not change.
Status ForeseeDelete(FileSystem& files, HostLooks& host,
                     std::string_view prefix, std::string_view path);

// A file created under the new name `path` in the directory `prefix`.
Status ForeseeCreate(FileSystem& files, HostLooks& host,
                     std::string_view prefix, std::string_view path);

// A Rename of `from` in the directory `from_prefix` to `to` in `to_prefix`,
// both of one file system: it fails for a source spelled as several names,
// a destination directory that is not there, a name taken at `to` (a link
// to nothing too) and a directory this process may not change.
Status ForeseeRename(FileSystem& files, HostLooks& host,
                     std::string_view from_prefix, std::string_view from,
                     std::string_view to_prefix, std::string_view to);

// Whether anything stands at `path` that keeps a new file from its name: a
// file, a directory, a link (to nothing too) or another spelling.
bool NameTaken(FileSystem& files, std::string_view path);

// An open of the existing plain file `path` for reading and writing: it
// fails for a read-only file and one this process may not write.
Status ForeseeOpenForUpdate(FileSystem& files, HostLooks& host,
                            std::string_view path);

// Whether this process may do `access` to what `path` names
// (HostLooks::Allows); what cannot be asked counts as allowed, and the act
// tells.
bool Allowed(HostLooks& host, std::string_view path, Access access);

}  // namespace kestrove

#endif  // KESTROVE_SUPPORT_FORESEEN_CHANGES_H_
