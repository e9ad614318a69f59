/*
 * Tells from lookups alone whether a delete, create, rename or open for update would be refused.
 * Each foresight returns at the first refusal it meets, so the order of its lookups decides which
 * error number the caller sees. A failed lookup keeps its code but gets the place of the foreseen
 * change, worded as the real operation words it.
 */
#include "support/foreseen_changes.h"

#include <string>

namespace kestrove {
namespace {

IoError Denied(std::string place) {
  return IoError{kErrorAccessDenied, std::move(place)};
}

// A change to the plain file `path` that `allowing` (the file itself, or
// its directory) must allow: a read-only file or a directory refuses it
// first, for root too.
Status ForeseeFileChange(FileSystem& files, HostLooks& host,
                         std::string_view words, std::string_view path,
                         std::string_view allowing) {
  const std::string place = std::string(words) + std::string(path);
  const Result<FileAttributes> attributes = files.Attributes(path);
  if (!attributes.ok()) return IoError{attributes.error().code, place};
  if (attributes.value().read_only || attributes.value().directory ||
      !Allowed(host, allowing, Access::kChange)) {
    return Denied(place);
  }
  return Ok();
}

}  // namespace

bool NameTaken(FileSystem& files, std::string_view path) {
  // An access-denied answer counts as taken, since something other than a plain file may stand
  // there; with another error the name counts as free.
  const Result<FileIdentity> there = files.PlainFileIdentity(path);
  return there.ok() || there.error().code == kErrorAccessDenied;
}

bool Allowed(HostLooks& host, std::string_view path, Access access) {
  const Result<bool> allowed = host.Allows(path, access);
  return !allowed.ok() || allowed.value();
}

Status ForeseeOpenForUpdate(FileSystem& files, HostLooks& host,
                            std::string_view path) {
  return ForeseeFileChange(files, host, "open for update ", path, path);
}

Status ForeseeDelete(FileSystem& files, HostLooks& host,
                     std::string_view prefix, std::string_view path) {
  return ForeseeFileChange(files, host, "delete ", path, prefix);
}

Status ForeseeCreate(FileSystem& files, HostLooks& host,
                     std::string_view prefix, std::string_view path) {
  const std::string place = "create " + std::string(path);
  // Allowed lets a failed lookup pass, so a missing directory has to be caught here, with its own
  // code. Whether `path` is taken is not looked at: the caller vouches that it is new.
  const Result<std::string> directory = files.HostPath(prefix);
  if (!directory.ok()) return IoError{directory.error().code, place};
  if (!Allowed(host, prefix, Access::kChange)) return Denied(place);
  return Ok();
}

Status ForeseeRename(FileSystem& files, HostLooks& host,
                     std::string_view from_prefix, std::string_view from,
                     std::string_view to_prefix, std::string_view to) {
  const std::string place =
      "rename " + std::string(from) + " to " + std::string(to);
  const Result<std::string> source = files.HostPath(from);
  if (!source.ok()) return IoError{source.error().code, place};
  // Only the presence of the source counts; its read-only mark is not consulted, unlike for a
  // delete.
  const Result<FileAttributes> there = files.Attributes(from);
  if (!there.ok()) return IoError{there.error().code, place};
  const Result<std::string> directory = files.HostPath(to_prefix);
  if (!directory.ok()) return IoError{directory.error().code, place};
  // A rename changes both directories, so both must allow it. The three refusals share one error,
  // so their order does not show.
  if (NameTaken(files, to) || !Allowed(host, from_prefix, Access::kChange) ||
      !Allowed(host, to_prefix, Access::kChange)) {
    return Denied(place);
  }
  return Ok();
}

}  // namespace kestrove
