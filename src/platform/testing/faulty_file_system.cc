#include "platform/testing/faulty_file_system.h"

#include <algorithm>
#include <cstdlib>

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

}  // namespace

std::optional<IoError> FaultyFileSystem::Check(
    std::string_view name, std::string place,
    std::vector<std::string_view> paths,
    const std::function<void()>& write_first_half) {
  ++operations_;
  // Appended piece by piece: g++ 12 at -O3 reports a false overlap
  // (-Wrestrict) in the chain of temporaries that operator+ builds here.
  std::string entry = std::to_string(operations_);
  entry += ' ';
  entry += name;
  for (std::string_view path : paths) {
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
  const std::optional<int> error = InjectedError(paths);
  if (!error) return std::nullopt;
  return IoError{*error, std::move(place)};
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

void FaultyFileSystem::WriteFirstHalfOfLine(TextFile file,
                                            std::string_view line) {
  // A text handle writes whole lines only, so the torn line goes through a
  // raw handle on the same file, behind everything already in it.
  const std::string bytes = std::string(line) + "\r\n";
  Result<RawFile> raw = real_.OpenRawForUpdate(PathOf(file));
  if (!raw.ok()) return;
  char block[4096];
  for (Result<size_t> read = real_.ReadBlock(raw.value(), block);
       read.ok() && read.value() > 0;
       read = real_.ReadBlock(raw.value(), block)) {
  }
  (void)real_.WriteBlock(raw.value(), std::span(bytes).first(bytes.size() / 2));
}

// Half of what a piece from the start of the source would move; the files
// that tests stop in mid-copy fit in one piece.
void FaultyFileSystem::CopyFirstHalfOfPiece(RawFile source, RawFile dest,
                                            size_t most) {
  Result<int64_t> length = real_.Length(source);
  if (!length.ok()) return;
  std::vector<char> half(std::min(static_cast<size_t>(length.value()), most) /
                         2);
  Result<size_t> read = real_.ReadBlock(source, half);
  if (read.ok())
    (void)real_.WriteBlock(dest, std::span(half).first(read.value()));
}

std::string_view FaultyFileSystem::PathOf(TextFile file) const {
  return Lookup(text_paths_, file.id);
}

std::string_view FaultyFileSystem::PathOf(RawFile file) const {
  return Lookup(raw_paths_, file.id);
}

void FaultyFileSystem::MapDrive(char letter, std::string host_directory) {
  real_.MapDrive(letter, std::move(host_directory));
}

std::vector<ListedFile> FaultyFileSystem::ListFiles(std::string_view mask) {
  if (Check("ListFiles", Place("list", mask), {mask})) return {};
  return real_.ListFiles(mask);
}

std::vector<std::string> FaultyFileSystem::ListFileNames(
    std::string_view mask) {
  if (Check("ListFileNames", Place("list", mask), {mask})) return {};
  return real_.ListFileNames(mask);
}

std::vector<LeftOutEntry> FaultyFileSystem::ListLeftOut(
    std::string_view prefix) {
  if (Check("ListLeftOut", Place("list", prefix), {prefix})) return {};
  return real_.ListLeftOut(prefix);
}

Result<FileAttributes> FaultyFileSystem::Attributes(std::string_view path) {
  if (auto failure =
          Check("Attributes", Place("get the attributes of", path), {path})) {
    return *failure;
  }
  return real_.Attributes(path);
}

Result<FileIdentity> FaultyFileSystem::PlainFileIdentity(
    std::string_view path) {
  if (auto failure = Check("PlainFileIdentity",
                           Place("get the identity of", path), {path})) {
    return *failure;
  }
  return real_.PlainFileIdentity(path);
}

bool FaultyFileSystem::SameDirectory(std::string_view first,
                                     std::string_view second) {
  if (Check("SameDirectory", Place("compare", first) + Place(" with", second),
            {first, second})) {
    return false;
  }
  return real_.SameDirectory(first, second);
}

Status FaultyFileSystem::Rename(std::string_view from, std::string_view to) {
  if (auto failure = Check("Rename", Place("rename", from) + Place(" to", to),
                           {from, to})) {
    return *failure;
  }
  return real_.Rename(from, to);
}

Status FaultyFileSystem::Replace(std::string_view from, std::string_view to) {
  if (auto failure = Check(
          "Replace", Place("replace", to) + Place(" with", from), {from, to})) {
    return *failure;
  }
  return real_.Replace(from, to);
}

Status FaultyFileSystem::Delete(std::string_view path) {
  if (auto failure = Check("Delete", Place("delete", path), {path})) {
    return *failure;
  }
  return real_.Delete(path);
}

Result<std::string> FaultyFileSystem::CurrentDirectory() {
  if (auto failure =
          Check("CurrentDirectory", "get the current directory", {})) {
    return *failure;
  }
  return real_.CurrentDirectory();
}

Result<std::string> FaultyFileSystem::HostPath(std::string_view path) {
  if (auto failure =
          Check("HostPath", Place("find the host path of", path), {path})) {
    return *failure;
  }
  return real_.HostPath(path);
}

Result<bool> FaultyFileSystem::LockCurrentDirectory() {
  if (auto failure =
          Check("LockCurrentDirectory", "lock the current directory", {})) {
    return *failure;
  }
  return real_.LockCurrentDirectory();
}

void FaultyFileSystem::UnlockCurrentDirectory() {
  real_.UnlockCurrentDirectory();
}

int64_t FaultyFileSystem::FreeBytes(std::string_view directory) {
  if (Check("FreeBytes", Place("get the free space of", directory),
            {directory})) {
    return -1;
  }
  return real_.FreeBytes(directory);
}

Result<TextFile> FaultyFileSystem::CreateText(std::string_view path) {
  if (auto failure = Check("CreateText", Place("create", path), {path})) {
    return *failure;
  }
  return Remember(real_.CreateText(path), path, text_paths_);
}

Result<TextFile> FaultyFileSystem::OpenTextForReading(std::string_view path) {
  if (auto failure = Check("OpenTextForReading",
                           Place("open for reading", path), {path})) {
    return *failure;
  }
  return Remember(real_.OpenTextForReading(path), path, text_paths_);
}

Result<TextFile> FaultyFileSystem::OpenTextForAppending(std::string_view path) {
  if (auto failure = Check("OpenTextForAppending",
                           Place("open for appending", path), {path})) {
    return *failure;
  }
  return Remember(real_.OpenTextForAppending(path), path, text_paths_);
}

Result<bool> FaultyFileSystem::AtEnd(TextFile file) {
  const std::string_view path = PathOf(file);
  if (auto failure = Check("AtEnd", Place("read", path), {path})) {
    return *failure;
  }
  return real_.AtEnd(file);
}

Result<std::string> FaultyFileSystem::ReadLine(TextFile file,
                                               size_t max_length) {
  const std::string_view path = PathOf(file);
  if (auto failure = Check("ReadLine", Place("read", path), {path})) {
    return *failure;
  }
  return real_.ReadLine(file, max_length);
}

Status FaultyFileSystem::WriteLine(TextFile file, std::string_view line) {
  const std::string_view path = PathOf(file);
  if (auto failure = Check("WriteLine", Place("write", path), {path},
                           [&] { WriteFirstHalfOfLine(file, line); })) {
    return *failure;
  }
  return real_.WriteLine(file, line);
}

Status FaultyFileSystem::CloseText(TextFile file) {
  const std::string_view path = PathOf(file);
  const std::optional<IoError> failure =
      Check("CloseText", Place("close", path), {path});
  const Status closed = real_.CloseText(file);
  text_paths_.erase(file.id);
  if (failure) return *failure;
  return closed;
}

Result<RawFile> FaultyFileSystem::OpenRawForUpdate(std::string_view path) {
  if (auto failure =
          Check("OpenRawForUpdate", Place("open for reading and writing", path),
                {path})) {
    return *failure;
  }
  return Remember(real_.OpenRawForUpdate(path), path, raw_paths_);
}

Result<RawFile> FaultyFileSystem::CreateRawCopyOf(std::string_view path,
                                                  RawFile source) {
  if (auto failure = Check("CreateRawCopyOf", Place("create", path), {path})) {
    return *failure;
  }
  return Remember(real_.CreateRawCopyOf(path, source), path, raw_paths_);
}

Status FaultyFileSystem::CommitCopy(RawFile copy) {
  const std::string_view path = PathOf(copy);
  if (auto failure = Check("CommitCopy", Place("create", path), {path})) {
    return *failure;
  }
  return real_.CommitCopy(copy);
}

Result<RawFile> FaultyFileSystem::OpenRawReadOnly(std::string_view path) {
  if (auto failure =
          Check("OpenRawReadOnly", Place("open for reading", path), {path})) {
    return *failure;
  }
  return Remember(real_.OpenRawReadOnly(path), path, raw_paths_);
}

Result<size_t> FaultyFileSystem::ReadBlock(RawFile file,
                                           std::span<char> buffer) {
  const std::string_view path = PathOf(file);
  if (auto failure = Check("ReadBlock", Place("read", path), {path})) {
    return *failure;
  }
  return real_.ReadBlock(file, buffer);
}

Result<size_t> FaultyFileSystem::WriteBlock(RawFile file,
                                            std::span<const char> bytes) {
  const std::string_view path = PathOf(file);
  if (auto failure = Check("WriteBlock", Place("write", path), {path}, [&] {
        (void)real_.WriteBlock(file, bytes.first(bytes.size() / 2));
      })) {
    return *failure;
  }
  return real_.WriteBlock(file, bytes);
}

Result<CopiedBytes> FaultyFileSystem::CopyPiece(RawFile source, RawFile dest,
                                                std::span<char> buffer,
                                                size_t most) {
  if (copy_way_ == CopyWay::kBlockByBlock) {
    return FileSystem::CopyPiece(source, dest, buffer, most);
  }
  const std::string_view from = PathOf(source);
  const std::string_view to = PathOf(dest);
  if (auto failure =
          Check("CopyPiece", Place("copy", from) + Place(" to", to), {from, to},
                [&] { CopyFirstHalfOfPiece(source, dest, most); })) {
    return *failure;
  }
  return real_.CopyPiece(source, dest, buffer, most);
}

Result<int64_t> FaultyFileSystem::Length(RawFile file) {
  const std::string_view path = PathOf(file);
  if (auto failure =
          Check("Length", Place("get the length of", path), {path})) {
    return *failure;
  }
  return real_.Length(file);
}

Result<WriteSigns> FaultyFileSystem::WriteSignsOf(RawFile file) {
  const std::string_view path = PathOf(file);
  if (auto failure = Check("WriteSignsOf", Place("look at", path), {path})) {
    return *failure;
  }
  return real_.WriteSignsOf(file);
}

Status FaultyFileSystem::Flush(RawFile file) {
  const std::string_view path = PathOf(file);
  if (auto failure = Check("Flush", Place("flush", path), {path})) {
    return *failure;
  }
  return real_.Flush(file);
}

Status FaultyFileSystem::SetStamp(RawFile file, uint16_t date_word,
                                  uint16_t time_word) {
  const std::string_view path = PathOf(file);
  if (auto failure =
          Check("SetStamp", Place("set the time of", path), {path})) {
    return *failure;
  }
  return real_.SetStamp(file, date_word, time_word);
}

Status FaultyFileSystem::CloseRaw(RawFile file) {
  const std::string_view path = PathOf(file);
  const std::optional<IoError> failure =
      Check("CloseRaw", Place("close", path), {path});
  const Status closed = real_.CloseRaw(file);
  raw_paths_.erase(file.id);
  if (failure) return *failure;
  return closed;
}

}  // namespace kestrove
