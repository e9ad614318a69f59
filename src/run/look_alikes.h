#ifndef KESTROVE_RUN_LOOK_ALIKES_H_
#define KESTROVE_RUN_LOOK_ALIKES_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "run/audit_settings.h"
#include "support/run_failure.h"

namespace kestrove {

// Anyone who may write beside a directory that the settings name can make
// a look-alike of it: Done beside done. No look-up chooses between the two
// (FileSystem), so the files of a run would reach neither; a run stops
// before it touches any of them instead, and tells which setting met one.

// The failure, error 5, of a run whose setting `keyword` names by `path` a
// directory, or a file, that a look-alike stands beside: "find TOSS DONE\:
// two spellings on disk". Nothing when there is none.
std::optional<RunFailure> LookAlikeFailure(FileSystem& files,
                                           std::string_view keyword,
                                           const std::string& path);

// Throws the LookAlikeFailure of the first of FILES, TOSS, UPLIST and the
// PATHLST entries, in this order, that has one.
void RefuseLookAlikes(FileSystem& files, const AuditSettings& settings);

}  // namespace kestrove

#endif  // KESTROVE_RUN_LOOK_ALIKES_H_
