#include "run/look_alikes.h"

namespace kestrove {

// HostPath fails with error 5 for a look-alike and for nothing else; a
// directory that is missing is no look-alike, and the steps that use it
// tell of it as they always did.
std::optional<RunFailure> LookAlikeFailure(FileSystem& files,
                                           std::string_view keyword,
                                           const std::string& path) {
  const Result<std::string> host = files.HostPath(path);
  if (host.ok() || host.error().code != kErrorLookAlikeNames) {
    return std::nullopt;
  }
  return RunFailure(host.error().code, "find " + std::string(keyword) + " " +
                                           path + ": two spellings on disk");
}

void RefuseLookAlikes(FileSystem& files, const AuditSettings& settings) {
  std::optional<RunFailure> failure =
      LookAlikeFailure(files, "FILES", settings.files_dir);
  if (!failure) failure = LookAlikeFailure(files, "TOSS", settings.toss_dir);
  if (!failure) failure = LookAlikeFailure(files, "UPLIST", settings.up_list);
  for (const std::string& prefix : settings.path_list) {
    if (failure) break;
    failure = LookAlikeFailure(files, "PATHLST", prefix);
  }
  if (failure) throw *failure;
}

}  // namespace kestrove
