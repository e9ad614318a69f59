#ifndef KESTROVE_SUPPORT_TEMPORARY_COPY_H_
#define KESTROVE_SUPPORT_TEMPORARY_COPY_H_

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kestrove {

// The name under which a copy that is to be named `final_name` is made,
// beside it: a dot name that is no 8.3 name, so that no listing of the
// program shows it, nor a glob of a Linux shell.
std::string TemporaryCopyName(std::string_view final_name);

// Whether `name` is one that TemporaryCopyName gives.
bool IsTemporaryCopyName(std::string_view name);

// A copy under way: a new file under its temporary name, beside the name
// it is to take.
struct TemporaryCopy {
  std::string path;        // where it is made
  std::string final_path;  // where CommitCopy puts it
  RawFile file;
};

// Removes from the directory `prefix` the temporary copies that no process
// makes any more: those that runs stopped or killed before their commit
// left. A copy that another run sharing the directory is making stays.
void RemoveAbandonedCopies(FileSystem& files, std::string_view prefix);

// Starts the copy of the open `source` that is to become `final_path`: a
// new file under the temporary name beside it, with the permission bits of
// `source`, which a break of the process removes until it is committed.
// Fails, creating nothing, when anything stands at `final_path` under any
// spelling of its name, or another run makes a copy of that name there.
Result<TemporaryCopy> StartCopy(FileSystem& files, std::string_view final_path,
                                RawFile source);

// Puts a flushed copy under its final name in one step, never replacing
// anything that stands there by then (error 5 or 80, the copy staying under
// its temporary name), nor delivering another file that was renamed onto
// the temporary name (error 5, that file going back under the temporary
// name). The name reaches the disk with the next sync of its directory
// (FileSystem::SyncDirectoryOf), which many copies share. A handle that
// fails to tell the copy's identity raises RunFailure.
Status CommitCopy(FileSystem& files, const TemporaryCopy& copy);

// Removes a copy that was not committed; a copy that stays is removed by a
// later run (RemoveAbandonedCopies).
void DiscardCopy(FileSystem& files, const TemporaryCopy& copy);

}  // namespace kestrove

#endif  // KESTROVE_SUPPORT_TEMPORARY_COPY_H_
