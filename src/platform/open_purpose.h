#ifndef KESTROVE_PLATFORM_OPEN_PURPOSE_H_
#define KESTROVE_PLATFORM_OPEN_PURPOSE_H_

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kestrove {

// Opens `path` in the way of `files` that `options.purpose` names: the
// choice that each platform's FileSystem::Open makes, written once. A
// platform has a way for each purpose: OpenToRead(path, links),
// OpenToLook(path), OpenToAppend(path) and OpenToUpdate(path).
template <typename Platform>
Result<RawFile> OpenForPurpose(Platform& files, std::string_view path,
                               const OpenOptions& options) {
  switch (options.purpose) {
    case OpenPurpose::kReading:
      return files.OpenToRead(path, options.links);
    case OpenPurpose::kLooking:
      return files.OpenToLook(path);
    case OpenPurpose::kAppending:
      return files.OpenToAppend(path);
    case OpenPurpose::kUpdating:
      return files.OpenToUpdate(path);
  }
  return IoError{kErrorAccessDenied, "open " + std::string(path)};
}

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_OPEN_PURPOSE_H_
