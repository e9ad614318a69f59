#include "support/foreseen_changes.h"

#include <string>

namespace kestrove {
namespace {

IoError Denied(std::string place) {
  return IoError{kErrorAccessDenied, std::move(place)};
}

}  // namespace

bool NameTaken(FileSystem& files, std::string_view path) {
  const Result<FileIdentity> there = files.PlainFileIdentity(path);
  return there.ok() || there.error().code == kErrorAccessDenied;
}

namespace {}  // namespace

bool Writable(FileSystem& files, std::string_view path) {
  const Result<bool> writable = files.Writable(path);
  return !writable.ok() || writable.value();
}

Status ForeseeOpenForUpdate(FileSystem& files, std::string_view path) {
  const std::string place = "open for update " + std::string(path);
  const Result<FileAttributes> attributes = files.Attributes(path);
  if (!attributes.ok()) return IoError{attributes.error().code, place};
  if (attributes.value().read_only || attributes.value().directory ||
      !Writable(files, path)) {
    return Denied(place);
  }
  return Ok();
}

Status ForeseeDelete(FileSystem& files, std::string_view prefix,
                     std::string_view path) {
  const std::string place = "delete " + std::string(path);
  const Result<FileAttributes> attributes = files.Attributes(path);
  if (!attributes.ok()) return IoError{attributes.error().code, place};
  if (attributes.value().read_only || attributes.value().directory ||
      !Writable(files, prefix)) {
    return Denied(place);
  }
  return Ok();
}

Status ForeseeCreate(FileSystem& files, std::string_view prefix,
                     std::string_view path) {
  const std::string place = "create " + std::string(path);
  const Result<std::string> directory = files.HostPath(prefix);
  if (!directory.ok()) return IoError{directory.error().code, place};
  if (!Writable(files, prefix)) return Denied(place);
  return Ok();
}

Status ForeseeRename(FileSystem& files, std::string_view from_prefix,
                     std::string_view from, std::string_view to_prefix,
                     std::string_view to) {
  const std::string place =
      "rename " + std::string(from) + " to " + std::string(to);
  const Result<std::string> source = files.HostPath(from);
  if (!source.ok()) return IoError{source.error().code, place};
  const Result<std::string> directory = files.HostPath(to_prefix);
  if (!directory.ok()) return IoError{directory.error().code, place};
  if (NameTaken(files, to) || !Writable(files, from_prefix) ||
      !Writable(files, to_prefix)) {
    return Denied(place);
  }
  return Ok();
}

}  // namespace kestrove
