#include "support/file_replacement.h"

#include <algorithm>
#include <string>
#include <utility>

#include "dos/dos_path.h"
#include "dos/text_helpers.h"
#include "support/file_presence.h"
#include "support/foreseen_changes.h"

namespace kestrove {
namespace {

// Others who may write in the directory can put anything under a name of
// the family: a temporary file is only ever created where nothing stood,
// and a name taken is passed over for the next.
constexpr std::string_view kTemporaryEnd = ".new";
constexpr int kTemporaryNames = 64;

std::string TemporaryName(std::string_view family, int try_number) {
  std::string name(family);
  name += kTemporaryEnd;
  if (try_number > 1) name += IntToText(try_number);
  return name;
}

// Whether `name`, an entry of the family's directory, is one of its
// temporary names.
bool IsTemporaryName(std::string_view family_name, std::string_view name) {
  if (!name.starts_with(family_name)) return false;
  name.remove_prefix(family_name.size());
  if (!name.starts_with(kTemporaryEnd)) return false;
  name.remove_prefix(kTemporaryEnd.size());
  return std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; });
}

// The temporary files that a killed save left are removed, so that names
// of the family stay free: only plain files, which no other process holds
// while this one holds the run lock of its directory, or, elsewhere, while
// only this one's runs write the family. A link or anything else of such a
// name is not the program's and stays; the exclusive create passes over
// it. A file put in the place of a plain one between the look and the
// delete is no harm: a delete removes a link itself and refuses a
// directory.
void RemoveLeftoverTemporaryFiles(FileSystem& files, std::string_view family) {
  const std::string_view directory = DirectoryPrefix(family);
  const std::string_view family_name = family.substr(directory.size());
  for (const LeftOutEntry& entry : files.ListLeftOut(directory)) {
    const std::string path = std::string(directory) + entry.name;
    if (entry.kind != LeftOutKind::kNotDosName ||
        !IsTemporaryName(family_name, entry.name) ||
        !files.PlainFileIdentity(path).ok()) {
      continue;
    }
    DeleteFileQuiet(files, path);
  }
}

// Whether `path` is still the file `identity` tells of.
bool IsFileOf(FileSystem& files, std::string_view path,
              const FileIdentity& identity) {
  const Result<FileIdentity> now = files.PlainFileIdentity(path);
  return now.ok() && now.value().SameFileAs(identity);
}

// The temporary file, created where nothing stood, and removed by a break
// until it takes the target's place.
std::pair<TextFile, std::string> CreateTemporaryFile(FileSystem& files,
                                                     std::string_view family) {
  NewFileOptions options;
  options.removed_on_break = true;
  for (int try_number = 1;; ++try_number) {
    std::string name = TemporaryName(family, try_number);
    Result<TextFile> created = CreateNewText(files, name, options);
    if (created.ok()) return {std::move(created.value()), std::move(name)};
    if (created.error().code != kErrorFileExists ||
        try_number == kTemporaryNames) {
      throw RunFailure(created.error());
    }
  }
}

}  // namespace

// Whoever may write in the directory may rename a file of theirs onto the
// temporary name: only the file written here may take the target's place.
// One that took it all the same, between the last look and the replace,
// goes: no file is better than one made up by someone else (a ledger made
// up could have new files deleted as second deliveries).
FileIdentity ReplaceFile(FileSystem& files, const Replacement& replacement,
                         const std::function<void(TextFile&)>& write) {
  RemoveLeftoverTemporaryFiles(files, replacement.family);
  auto [temporary, name] = CreateTemporaryFile(files, replacement.family);
  const std::string place =
      "replace " + std::string(replacement.target) + " with " + name;
  try {
    const FileIdentity written = OrFail(temporary.Identity());
    write(temporary);
    OrFail(temporary.Close());
    if (!IsFileOf(files, name, written)) {
      throw RunFailure(kErrorAccessDenied, place);
    }
    OrFail(files.Replace(name, replacement.target));
    const Result<FileIdentity> placed =
        files.PlainFileIdentity(replacement.target);
    if (placed.ok() && !placed.value().SameFileAs(written)) {
      (void)files.DeleteIfSame(replacement.target, placed.value(),
                               Durability::kAtOnce);
      throw RunFailure(kErrorAccessDenied, place);
    }
    return written;
  } catch (const RunFailure&) {
    // Half a file is of no use to anyone. The file is let go of first, if
    // it is still open: on Windows an open file keeps its name until then.
    (void)temporary.Close();
    DeleteFileQuiet(files, name);
    throw;
  }
}

std::optional<RunFailure> ForeseeReplaceFile(FileSystem& files, HostLooks& host,
                                             const Replacement& replacement) {
  const std::string temporary = TemporaryName(replacement.family, 1);
  if (Status created = ForeseeCreate(
          files, host, DirectoryPrefix(replacement.family), temporary);
      !created.ok()) {
    return RunFailure(created.error());
  }
  const Result<FileAttributes> attributes =
      files.Attributes(replacement.target);
  if (attributes.ok() && attributes.value().read_only) {
    return RunFailure(
        kErrorAccessDenied,
        "replace " + std::string(replacement.target) + " with " + temporary);
  }
  return std::nullopt;
}

}  // namespace kestrove
