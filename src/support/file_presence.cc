/*
 * Answers whether a name is a plain file and deletes files, reducing the file system's results to
 * a yes or no, or to RunFailure.
 */
#include "support/file_presence.h"

#include <string>

#include "platform/error_numbers.h"
#include "support/run_failure.h"

namespace kestrove {
namespace {

bool IsPlainFile(FileSystem& files, std::string_view path) {
  // A failed look-up counts as no file, whatever its error.
  const Result<FileAttributes> attributes = files.Attributes(path);
  return attributes.ok() && !attributes.value().directory;
}

}  // namespace

bool FileExistsHere(FileSystem& files, std::string_view name) {
  if (IsPlainFile(files, name)) return true;
  // A second look-up by full path, for a name the bare look-up missed.
  const Result<std::string> here = files.CurrentDirectory();
  if (!here.ok()) return false;
  std::string path = here.value();
  if (!path.ends_with('\\')) path += '\\';
  path.append(name);
  return IsPlainFile(files, path);
}

bool DeleteFileQuiet(FileSystem& files, std::string_view path) {
  return files.Delete(path, Durability::kWithNextSync).ok();
}

void DeleteIfPresent(FileSystem& files, std::string_view path) {
  Status deleted = files.Delete(path, Durability::kAtOnce);
  if (!deleted.ok() && deleted.error().code != kErrorFileNotFound) {
    throw RunFailure(deleted.error());
  }
}

}  // namespace kestrove
