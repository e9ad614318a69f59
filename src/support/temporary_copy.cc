#include "support/temporary_copy.h"

#include "dos/dos_path.h"
#include "support/run_failure.h"

namespace kestrove {
namespace {

constexpr std::string_view kTemporaryCopyEnd = ".kestrove-copy";

}  // namespace

std::string TemporaryCopyName(std::string_view final_name) {
  std::string name = ".";
  name += final_name;
  name += kTemporaryCopyEnd;
  return name;
}

bool IsTemporaryCopyName(std::string_view name) {
  return name.starts_with('.') && name.ends_with(kTemporaryCopyEnd) &&
         name.size() > kTemporaryCopyEnd.size() + 1;
}

// A run that shares the directory holds its copy as long as it makes it
// (FileSystem::CreateNew), and lets go of it when it ends, however it ends:
// only what nobody holds is a leftover. A directory of that name is not the
// program's and stays.
void RemoveAbandonedCopies(FileSystem& files, std::string_view prefix) {
  for (const LeftOutEntry& entry : files.ListLeftOut(prefix)) {
    if (entry.kind != LeftOutKind::kDirectory &&
        IsTemporaryCopyName(entry.name)) {
      (void)files.DeleteIfAbandoned(std::string(prefix) + entry.name);
    }
  }
}

Result<TemporaryCopy> StartCopy(FileSystem& files, std::string_view final_path,
                                RawFile source) {
  // Nothing that stands at the target is replaced or written through: not
  // an earlier delivery, not a link to somewhere else.
  const std::string place = "create " + std::string(final_path);
  const Result<FileIdentity> there = files.PlainFileIdentity(final_path);
  if (there.ok()) return IoError{kErrorAccessDenied, place};
  if (there.error().code != kErrorFileNotFound) {
    return IoError{there.error().code, place};
  }
  const std::string_view directory = DirectoryPrefix(final_path);
  TemporaryCopy copy{std::string(directory) +
                         TemporaryCopyName(final_path.substr(directory.size())),
                     std::string(final_path), RawFile{}};
  const NewFileOptions options{source, true};
  Result<RawFile> created = files.CreateNew(copy.path, options);
  // What a run stopped before its commit left is no delivery: it never got
  // its name.
  if (!created.ok() && created.error().code == kErrorFileExists) {
    const Result<bool> removed = files.DeleteIfAbandoned(copy.path);
    if (removed.ok() && removed.value()) {
      created = files.CreateNew(copy.path, options);
    }
  }
  if (!created.ok()) return created.error();
  copy.file = created.value();
  return copy;
}

// The rename goes by name: whoever can write in TOSS may have renamed a file
// of theirs onto the temporary name meanwhile. What got the final name is
// therefore looked at; another file than the copy goes back under the
// temporary name, which the copy's discard or a later run's sweep clears,
// and is never delivered.
Status CommitCopy(FileSystem& files, const TemporaryCopy& copy) {
  const FileIdentity made = OrFail(files.IdentityOf(copy.file));
  Status renamed = files.Rename(copy.path, copy.final_path);
  if (!renamed.ok()) return renamed;
  const Result<FileIdentity> named = files.PlainFileIdentity(copy.final_path);
  if (!named.ok() || !named.value().SameFileAs(made)) {
    (void)files.Rename(copy.final_path, copy.path);
    return IoError{kErrorAccessDenied, "create " + copy.final_path};
  }
  return Ok();
}

void DiscardCopy(FileSystem& files, const TemporaryCopy& copy) {
  (void)files.Delete(copy.path, Durability::kWithNextSync);
}

}  // namespace kestrove
