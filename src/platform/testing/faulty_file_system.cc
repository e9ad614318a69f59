#include "platform/testing/faulty_file_system.h"

#include <algorithm>
#include <cstdlib>

#include "platform/block_copy.h"

namespace kestrove {

std::optional<IoError> FaultyFileSystem::Check(
    const ForwardedOperation& operation) {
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
    if (stop_.mid_write && first_half_) first_half_();
    if (on_stop_) on_stop_();
    // No destructor or exit handler may run, as after a power cut.
    std::_Exit(kStoppedStatus);
  }
  const std::optional<int> error = InjectedError(operation.paths);
  if (!error) return std::nullopt;
  return IoError{*error, operation.Place()};
}

// A failed close still gives the handle back, as a failed close(2) does.
std::optional<IoError> FaultyFileSystem::Pass(
    const ForwardedOperation& operation, const std::function<void()>& call) {
  std::optional<IoError> failure = Check(operation);
  if (!failure || operation.lets_go) call();
  return failure;
}

// An error set for the operation's number wins over one set by FailFrom, which wins over one set
// for a path. With FailFrom(4, 5) and FailOperation(6, 32), operations 4 and 5 give 5, operation 6
// gives 32 and operation 7 gives 5 again.
std::optional<int> FaultyFileSystem::InjectedError(
    const std::vector<std::string_view>& paths) {
  std::optional<int> error;
  // The whole list is searched before the numbers are looked at, so a path's fault is used up even
  // when a numbered one overrides it. If both paths of a rename have a fault, both are used up and
  // the later path, the new name, decides the error.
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
  // Goes straight to the wrapped file system, so these steps are neither counted nor able to meet
  // a fault or a second stop.
  Result<int64_t> length = wrapped().Length(source);
  if (!length.ok()) return;
  // The smaller of file length and `most`, halved and rounded down: a length of 7 with `most` at
  // 100 gives 3 bytes, a length of 10 with `most` at 4 gives 2.
  std::vector<char> half(std::min(static_cast<size_t>(length.value()), most) /
                         2);
  // Only the bytes really read are written, so a short read does not pad the copy with zeros.
  // Errors are dropped because the process ends right after.
  Result<size_t> read = wrapped().ReadBlock(source, half);
  if (read.ok())
    (void)wrapped().WriteBlock(dest, std::span(half).first(read.value()));
}

Result<size_t> FaultyFileSystem::WriteBlock(RawFile file,
                                            std::span<const char> bytes) {
  first_half_ = [&] {
    (void)wrapped().WriteBlock(file, bytes.first(bytes.size() / 2));
  };
  Result<size_t> written = FileSystemWrapper::WriteBlock(file, bytes);
  first_half_ = nullptr;
  return written;
}

Result<CopiedBytes> FaultyFileSystem::CopyPiece(RawFile source, RawFile dest,
                                                std::span<char> buffer,
                                                size_t most) {
  // Block by block, each ReadBlock and WriteBlock is an operation of its
  // own, counted as it passes through this file system.
  if (copy_way_ == CopyWay::kBlockByBlock) {
    return CopyThroughBuffer(*this, source, dest, buffer, most);
  }
  first_half_ = [&] { CopyFirstHalfOfPiece(source, dest, most); };
  Result<CopiedBytes> copied =
      FileSystemWrapper::CopyPiece(source, dest, buffer, most);
  first_half_ = nullptr;
  return copied;
}

}  // namespace kestrove
