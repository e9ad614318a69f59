#include "support/dos_text_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/error_numbers.h"

namespace kestrove {
namespace {

constexpr char kCtrlZ = 0x1A;
// Editors of old left a Ctrl-Z at the end of a file; only this tail is
// searched for one before appending.
constexpr int64_t kCtrlZTail = 128;
// Read lines come from blocks of this size, and lines held for a created
// file go out in blocks of about this size.
constexpr size_t kBlockBytes = 64 * 1024;
// The UTF-8 encoding of U+FEFF, which some editors put first in a file.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Cuts a file opened for appending at the first Ctrl-Z among its last
// bytes. A failure is one of the open, as it happens before the file is of
// any use.
Status CutAtCtrlZ(FileSystem& files, RawFile file, const std::string& place) {
  Result<int64_t> length = files.Length(file);
  if (!length.ok()) return WithPlace(length.error(), place);
  if (length.value() == 0) return Ok();
  const int64_t start = length.value() - std::min(kCtrlZTail, length.value());
  std::array<char, kCtrlZTail> tail;
  Result<size_t> read = files.ReadAt(
      file, start,
      std::span<char>(tail).first(static_cast<size_t>(length.value() - start)));
  if (!read.ok()) return WithPlace(read.error(), place);
  const auto end = tail.begin() + static_cast<ptrdiff_t>(read.value());
  const auto ctrl_z = std::find(tail.begin(), end, kCtrlZ);
  if (ctrl_z == end) return Ok();
  Status cut = files.Truncate(file, start + (ctrl_z - tail.begin()));
  if (!cut.ok()) return WithPlace(cut.error(), place);
  return Ok();
}

}  // namespace

Result<TextFile> CreateText(FileSystem& files, std::string_view path) {
  Result<RawFile> file = files.CreateOrTruncate(path);
  if (!file.ok()) return file.error();
  return TextFile(files, file.value(), path, TextFile::LineWrites::kHeld);
}

Result<TextFile> CreateNewText(FileSystem& files, std::string_view path,
                               const NewFileOptions& options) {
  Result<RawFile> file = files.CreateNew(path, options);
  if (!file.ok()) return file.error();
  return TextFile(files, file.value(), path, TextFile::LineWrites::kHeld);
}

Result<TextFile> OpenTextForReading(FileSystem& files, std::string_view path,
                                    Links links,
                                    ByteOrderMark byte_order_mark) {
  Result<RawFile> file = files.Open(path, {OpenPurpose::kReading, links});
  if (!file.ok()) return file.error();
  return TextFile(files, file.value(), path, TextFile::LineWrites::kEachAtOnce,
                  byte_order_mark);
}

Result<TextFile> OpenTextForAppending(FileSystem& files,
                                      std::string_view path) {
  Result<RawFile> file = files.Open(path, {OpenPurpose::kAppending});
  if (!file.ok()) return file.error();
  Status cut = CutAtCtrlZ(files, file.value(),
                          "open for appending " + std::string(path));
  if (!cut.ok()) {
    (void)files.CloseRaw(file.value());
    return cut.error();
  }
  return TextFile(files, file.value(), path, TextFile::LineWrites::kEachAtOnce);
}

TextFile::TextFile(FileSystem& files, RawFile file, std::string_view path,
                   LineWrites line_writes, ByteOrderMark byte_order_mark)
    : files_(&files),
      file_(file),
      path_(path),
      line_writes_(line_writes),
      byte_order_mark_(byte_order_mark) {}

Result<bool> TextFile::AtEnd() {
  Result<int> next = Peek();
  if (!next.ok()) return next.error();
  return next.value() == kEnd;
}

Result<std::string> TextFile::ReadLine(size_t max_length) {
  std::string line;
  while (true) {
    Result<int> next = Peek();
    if (!next.ok()) return next.error();
    if (next.value() == kEnd) break;
    ++next_;
    if (next.value() == '\n') break;
    if (next.value() == '\r') {
      Result<int> after = Peek();
      if (!after.ok()) return after.error();
      if (after.value() == '\n') ++next_;
      break;
    }
    if (line.size() < max_length) line += static_cast<char>(next.value());
  }
  return line;
}

Result<int> TextFile::Peek() {
  // A first block that held only a byte-order mark is used up at once.
  while (!ended_ && next_ == end_) {
    Status filled = FillBuffer();
    if (!filled.ok()) return filled.error();
  }
  if (!ended_ && buffer_[next_] == kCtrlZ) ended_ = true;
  if (ended_) return kEnd;
  return static_cast<unsigned char>(buffer_[next_]);
}

// A block shorter than the buffer is the file's last, so the end needs no
// read of its own.
Status TextFile::FillBuffer() {
  if (last_block_read_) {
    ended_ = true;
    return Ok();
  }
  buffer_.resize(kBlockBytes);
  Result<size_t> read = files_->ReadBlock(file_.file, buffer_);
  if (!read.ok()) return read.error();
  next_ = 0;
  end_ = read.value();
  last_block_read_ = end_ < buffer_.size();
  if (end_ == 0) ended_ = true;
  if (!first_block_read_) TakeByteOrderMark();
  first_block_read_ = true;
  return Ok();
}

// The mark is taken from the first block alone, which holds the file's
// first three bytes whenever the file has them.
void TextFile::TakeByteOrderMark() {
  if (byte_order_mark_ != ByteOrderMark::kSkip) return;
  if (!std::string_view(buffer_.data(), end_).starts_with(kUtf8ByteOrderMark)) {
    return;
  }
  next_ = kUtf8ByteOrderMark.size();
  skipped_byte_order_mark_ = true;
}

Status TextFile::WriteLine(std::string_view line) {
  held_ += line;
  return EndLine();
}

Status TextFile::WriteText(std::string_view text) {
  held_ += text;
  if (line_writes_ == LineWrites::kHeld && held_.size() < kBlockBytes) {
    return Ok();
  }
  return WriteHeld();
}

Status TextFile::EndLine() { return WriteText("\r\n"); }

Status TextFile::WriteHeld() {
  if (held_.empty()) return Ok();
  Result<size_t> written = files_->WriteBlock(file_.file, held_);
  const size_t wanted = held_.size();
  held_.clear();
  if (!written.ok()) return written.error();
  // A full disk takes only part of the block.
  if (written.value() < wanted) {
    return IoError{kErrorDiskWrite, "write " + path_};
  }
  return Ok();
}

Status TextFile::Close() {
  const Status written = WriteHeld();
  const Status closed = files_->CloseRaw(file_.file);
  if (!written.ok()) return written;
  return closed;
}

}  // namespace kestrove
