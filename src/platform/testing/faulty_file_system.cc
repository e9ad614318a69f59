#include "platform/testing/faulty_file_system.h"

#include <algorithm>
#include <cstdlib>

#include "platform/block_copy.h"

namespace kestrove {
namespace {

template <typename Handle>
Result<Handle> Remember(Result<Handle> opened, std::string_view path,
                        std::map<int, std::string>& paths) {
  if (opened.ok()) paths[opened.value().id] = std::string(path);
  return opened;
}

std::string Place(std::string_view words, std::string_view path) {
  return std::string(words) + " " + std::string(path);
}

std::string_view Lookup(const std::map<int, std::string>& paths, int id) {
  const auto found = paths.find(id);
  return found == paths.end() ? std::string_view() : found->second;
}

// What an operation that fails with `error` gives: the error, or for an
// operation without a result its failure value.
template <typename Value>
Value FailureOf([[maybe_unused]] IoError error) {
  if constexpr (std::is_same_v<Value, bool>) {
    return false;
  } else if constexpr (std::is_constructible_v<Value, IoError>) {
    return Value(std::move(error));
  } else {
    return Value{};  // an empty listing
  }
}

}  // namespace

std::optional<IoError> FaultyFileSystem::Check(
    Operation operation, const std::function<void()>& write_first_half) {
  ++operations_;
  // Appended piece by piece: g++ 12 at -O3 reports a false overlap
  // (-Wrestrict) in the chain of temporaries that operator+ builds here.
  std::string entry = std::to_string(operations_);
  entry += ' ';
  entry += operation.name;
  for (std::string_view path : operation.paths) {
    entry += ' ';
    entry += path;
  }
  trace_.push_back(std::move(entry));
  if (operations_ == stop_.at) {
    if (stop_.mid_write && write_first_half) write_first_half();
    if (on_stop_) on_stop_();
    // No destructor or exit handler may run, as after a power cut.
    std::_Exit(kStoppedStatus);
  }
  const std::optional<int> error = InjectedError(operation.paths);
  if (!error) return std::nullopt;
  return IoError{*error, std::move(operation.place)};
}

template <typename Forward>
std::invoke_result_t<Forward> FaultyFileSystem::Pass(
    Operation operation, Forward forward,
    const std::function<void()>& write_first_half) {
  if (std::optional<IoError> failure =
          Check(std::move(operation), write_first_half)) {
    return FailureOf<std::invoke_result_t<Forward>>(std::move(*failure));
  }
  return forward();
}

std::optional<int> FaultyFileSystem::InjectedError(
    const std::vector<std::string_view>& paths) {
  std::optional<int> error;
  for (std::string_view path : paths) {
    const auto found = failing_paths_.find(path);
    if (found == failing_paths_.end()) continue;
    error = found->second;
    failing_paths_.erase(found);
  }
  if (const auto found = failing_operations_.find(operations_);
      found != failing_operations_.end()) {
    return found->second;
  }
  if (failing_from_ && operations_ >= failing_from_->first) {
    return failing_from_->second;
  }
  return error;
}

// Half of what a piece from the start of the source would move; the files
// that tests stop in mid-copy fit in one piece.
void FaultyFileSystem::CopyFirstHalfOfPiece(RawFile source, RawFile dest,
                                            size_t most) {
  Result<int64_t> length = wrapped().Length(source);
  if (!length.ok()) return;
  std::vector<char> half(std::min(static_cast<size_t>(length.value()), most) /
                         2);
  Result<size_t> read = wrapped().ReadBlock(source, half);
  if (read.ok())
    (void)wrapped().WriteBlock(dest, std::span(half).first(read.value()));
}

std::string_view FaultyFileSystem::PathOf(RawFile file) const {
  return Lookup(raw_paths_, file.id);
}

std::vector<ListedFile> FaultyFileSystem::ListFiles(std::string_view mask,
                                                    ListingDetail detail) {
  return Pass({"ListFiles", Place("list", mask), {mask}},
              [&] { return wrapped().ListFiles(mask, detail); });
}

std::vector<LeftOutEntry> FaultyFileSystem::ListLeftOut(
    std::string_view prefix) {
  return Pass({"ListLeftOut", Place("list", prefix), {prefix}},
              [&] { return wrapped().ListLeftOut(prefix); });
}

Result<FileAttributes> FaultyFileSystem::Attributes(std::string_view path) {
  return Pass({"Attributes", Place("get the attributes of", path), {path}},
              [&] { return wrapped().Attributes(path); });
}

Result<FileIdentity> FaultyFileSystem::PlainFileIdentity(
    std::string_view path) {
  return Pass({"PlainFileIdentity", Place("get the identity of", path), {path}},
              [&] { return wrapped().PlainFileIdentity(path); });
}

bool FaultyFileSystem::SameDirectory(std::string_view first,
                                     std::string_view second) {
  return Pass({"SameDirectory",
               Place("compare", first) + Place(" with", second),
               {first, second}},
              [&] { return wrapped().SameDirectory(first, second); });
}

Result<bool> FaultyFileSystem::SameFileSystem(std::string_view first,
                                              std::string_view second) {
  return Pass(
      {"SameFileSystem",
       Place("compare the file systems of", first) + Place(" and", second),
       {first, second}},
      [&] { return wrapped().SameFileSystem(first, second); });
}

Result<bool> FaultyFileSystem::Allows(std::string_view path, Access access) {
  return Pass({"Allows", Place("ask what one may do with", path), {path}},
              [&] { return wrapped().Allows(path, access); });
}

Status FaultyFileSystem::Rename(std::string_view from, std::string_view to) {
  return Pass({"Rename", Place("rename", from) + Place(" to", to), {from, to}},
              [&] { return wrapped().Rename(from, to); });
}

Status FaultyFileSystem::Replace(std::string_view from, std::string_view to) {
  return Pass(
      {"Replace", Place("replace", to) + Place(" with", from), {from, to}},
      [&] { return wrapped().Replace(from, to); });
}

Status FaultyFileSystem::Delete(std::string_view path, Durability durability) {
  return Pass({"Delete", Place("delete", path), {path}},
              [&] { return wrapped().Delete(path, durability); });
}

Result<bool> FaultyFileSystem::DeleteIfSame(std::string_view path,
                                            const FileIdentity& judged,
                                            Durability durability) {
  return Pass({"DeleteIfSame", Place("delete", path), {path}},
              [&] { return wrapped().DeleteIfSame(path, judged, durability); });
}

Result<std::string> FaultyFileSystem::CurrentDirectory() {
  return Pass({"CurrentDirectory", "get the current directory", {}},
              [&] { return wrapped().CurrentDirectory(); });
}

Result<std::string> FaultyFileSystem::HostPath(std::string_view path) {
  return Pass({"HostPath", Place("find the host path of", path), {path}},
              [&] { return wrapped().HostPath(path); });
}

Result<bool> FaultyFileSystem::LockCurrentDirectory() {
  return Pass({"LockCurrentDirectory", "lock the current directory", {}},
              [&] { return wrapped().LockCurrentDirectory(); });
}

Result<int64_t> FaultyFileSystem::FreeBytes(std::string_view directory) {
  return Pass(
      {"FreeBytes", Place("get the free space of", directory), {directory}},
      [&] { return wrapped().FreeBytes(directory); });
}

Result<RawFile> FaultyFileSystem::CreateOrTruncate(std::string_view path) {
  return Pass({"CreateOrTruncate", Place("create", path), {path}}, [&] {
    return Remember(wrapped().CreateOrTruncate(path), path, raw_paths_);
  });
}

Result<RawFile> FaultyFileSystem::CreateNew(std::string_view path,
                                            const NewFileOptions& options) {
  return Pass({"CreateNew", Place("create", path), {path}}, [&] {
    return Remember(wrapped().CreateNew(path, options), path, raw_paths_);
  });
}

Result<RawFile> FaultyFileSystem::OpenForReading(std::string_view path,
                                                 Links links) {
  return Pass({"OpenForReading", Place("open for reading", path), {path}}, [&] {
    return Remember(wrapped().OpenForReading(path, links), path, raw_paths_);
  });
}

Result<RawFile> FaultyFileSystem::OpenForAppending(std::string_view path) {
  return Pass(
      {"OpenForAppending", Place("open for appending", path), {path}}, [&] {
        return Remember(wrapped().OpenForAppending(path), path, raw_paths_);
      });
}

Result<RawFile> FaultyFileSystem::OpenRawForUpdate(std::string_view path) {
  return Pass(
      {"OpenRawForUpdate", Place("open for reading and writing", path), {path}},
      [&] {
        return Remember(wrapped().OpenRawForUpdate(path), path, raw_paths_);
      });
}

Status FaultyFileSystem::RestoreSetAsideFiles(std::string_view prefix) {
  return Pass({"RestoreSetAsideFiles", Place("restore in", prefix), {prefix}},
              [&] { return wrapped().RestoreSetAsideFiles(prefix); });
}

Result<bool> FaultyFileSystem::DeleteIfAbandoned(std::string_view path) {
  return Pass({"DeleteIfAbandoned", Place("delete", path), {path}},
              [&] { return wrapped().DeleteIfAbandoned(path); });
}

Status FaultyFileSystem::SyncDirectoryOf(std::string_view path) {
  return Pass({"SyncDirectoryOf", Place("sync the directory of", path), {path}},
              [&] { return wrapped().SyncDirectoryOf(path); });
}

Result<RawFile> FaultyFileSystem::OpenRawReadOnly(std::string_view path) {
  return Pass(
      {"OpenRawReadOnly", Place("open for reading", path), {path}}, [&] {
        return Remember(wrapped().OpenRawReadOnly(path), path, raw_paths_);
      });
}

Result<size_t> FaultyFileSystem::ReadBlock(RawFile file,
                                           std::span<char> buffer) {
  const std::string_view path = PathOf(file);
  return Pass({"ReadBlock", Place("read", path), {path}},
              [&] { return wrapped().ReadBlock(file, buffer); });
}

Result<size_t> FaultyFileSystem::ReadAt(RawFile file, int64_t offset,
                                        std::span<char> buffer) {
  const std::string_view path = PathOf(file);
  return Pass({"ReadAt", Place("read", path), {path}},
              [&] { return wrapped().ReadAt(file, offset, buffer); });
}

Result<size_t> FaultyFileSystem::WriteBlock(RawFile file,
                                            std::span<const char> bytes) {
  const std::string_view path = PathOf(file);
  return Pass(
      {"WriteBlock", Place("write", path), {path}},
      [&] { return wrapped().WriteBlock(file, bytes); },
      [&] { (void)wrapped().WriteBlock(file, bytes.first(bytes.size() / 2)); });
}

Result<CopiedBytes> FaultyFileSystem::CopyPiece(RawFile source, RawFile dest,
                                                std::span<char> buffer,
                                                size_t most) {
  // Block by block, each ReadBlock and WriteBlock is an operation of its
  // own, counted as it passes through this file system.
  if (copy_way_ == CopyWay::kBlockByBlock) {
    return CopyThroughBuffer(*this, source, dest, buffer, most);
  }
  const std::string_view from = PathOf(source);
  const std::string_view to = PathOf(dest);
  return Pass(
      {"CopyPiece", Place("copy", from) + Place(" to", to), {from, to}},
      [&] { return wrapped().CopyPiece(source, dest, buffer, most); },
      [&] { CopyFirstHalfOfPiece(source, dest, most); });
}

Result<FileIdentity> FaultyFileSystem::IdentityOf(RawFile file) {
  const std::string_view path = PathOf(file);
  return Pass({"IdentityOf", Place("get the identity of", path), {path}},
              [&] { return wrapped().IdentityOf(file); });
}

Result<std::optional<bool>> FaultyFileSystem::OpenElsewhere(
    std::string_view path) {
  return Pass({"OpenElsewhere", Place("look at", path), {path}},
              [&] { return wrapped().OpenElsewhere(path); });
}

Result<int64_t> FaultyFileSystem::Length(RawFile file) {
  const std::string_view path = PathOf(file);
  return Pass({"Length", Place("get the length of", path), {path}},
              [&] { return wrapped().Length(file); });
}

Status FaultyFileSystem::Truncate(RawFile file, int64_t length) {
  const std::string_view path = PathOf(file);
  return Pass({"Truncate", Place("truncate", path), {path}},
              [&] { return wrapped().Truncate(file, length); });
}

Result<std::span<char>> FaultyFileSystem::MapForWriting(RawFile file,
                                                        int64_t length) {
  const std::string_view path = PathOf(file);
  return Pass({"MapForWriting", Place("map", path), {path}},
              [&] { return wrapped().MapForWriting(file, length); });
}

Result<WriteSigns> FaultyFileSystem::WriteSignsOf(RawFile file) {
  const std::string_view path = PathOf(file);
  return Pass({"WriteSignsOf", Place("look at", path), {path}},
              [&] { return wrapped().WriteSignsOf(file); });
}

Status FaultyFileSystem::Flush(RawFile file) {
  const std::string_view path = PathOf(file);
  return Pass({"Flush", Place("flush", path), {path}},
              [&] { return wrapped().Flush(file); });
}

// One operation on the paths of all the files, failing at the first.
Status FaultyFileSystem::FlushTogether(std::span<const RawFile> files) {
  std::vector<std::string_view> paths;
  for (const RawFile file : files) paths.push_back(PathOf(file));
  const std::string place =
      Place("flush", paths.empty() ? std::string_view() : paths.front());
  return Pass({"FlushTogether", place, std::move(paths)},
              [&] { return wrapped().FlushTogether(files); });
}

Status FaultyFileSystem::SetStamp(RawFile file, uint16_t date_word,
                                  uint16_t time_word) {
  const std::string_view path = PathOf(file);
  return Pass({"SetStamp", Place("set the time of", path), {path}},
              [&] { return wrapped().SetStamp(file, date_word, time_word); });
}

Status FaultyFileSystem::CloseRaw(RawFile file) {
  const std::string_view path = PathOf(file);
  const std::optional<IoError> failure =
      Check({"CloseRaw", Place("close", path), {path}});
  const Status closed = wrapped().CloseRaw(file);
  raw_paths_.erase(file.id);
  if (failure) return *failure;
  return closed;
}

}  // namespace kestrove
