#ifndef KESTROVE_SUPPORT_FILE_REPLACEMENT_H_
#define KESTROVE_SUPPORT_FILE_REPLACEMENT_H_

#include <functional>
#include <optional>
#include <string_view>

#include "platform/file_system.h"
#include "platform/host_looks.h"
#include "support/dos_text_file.h"
#include "support/run_failure.h"

namespace kestrove {

// A file that others read while it is rewritten, and how its temporary
// files are named: `family` and ".new", then ".new2" up to ".new64" when a
// name is taken, in the directory of `family`, which is the directory of
// `target` too. A family with a dot in its name gives no 8.3 name, so that
// no listing of the program shows a temporary file, and none that ends as
// the family's own name ends (a reader of "*.prom" never sees one).
struct Replacement {
  std::string_view target;
  std::string_view family;
};

// Has `write` write a temporary file of the family, created where nothing
// stood, which then takes the place of the target in one step and durably:
// after a stop or a power cut the target is as it was or holds all that
// `write` wrote, and a reader never sees a part of it. A break or a failure
// before then removes the temporary file; one that another process renamed
// onto the temporary name never takes the target's place (error 5).
// Temporary files of the family that a killed process left are removed
// first. Gives the identity of the file now in the target's place; a
// failure raises RunFailure.
FileIdentity ReplaceFile(FileSystem& files, const Replacement& replacement,
                         const std::function<void(TextFile&)>& write);

// The failure a ReplaceFile would stop with, foreseen without writing: a
// directory that takes no new name, or a read-only target.
std::optional<RunFailure> ForeseeReplaceFile(FileSystem& files, HostLooks& host,
                                             const Replacement& replacement);

}  // namespace kestrove

#endif  // KESTROVE_SUPPORT_FILE_REPLACEMENT_H_
