/*
 * Cuts a file into lines with one byte of look-ahead: Peek refills the buffer when it is used up
 * and shows a byte without taking it, and ReadLine takes it by moving next_.
 */
#include "platform/posix/dos_text_reader.h"

#include <errno.h>
#include <unistd.h>

#include "platform/posix/dos_errors.h"

namespace kestrove {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 0x1A;

}  // namespace

Result<bool> DosTextReader::AtEnd() {
  Result<int> next = Peek();
  if (!next.ok()) return next.error();
  return next.value() == kEnd;
}

Result<std::string> DosTextReader::ReadLine(size_t max_length) {
  std::string line;
  while (true) {
    Result<int> next = Peek();
    if (!next.ok()) return next.error();
    if (next.value() == kEnd) break;
    ++next_;
    if (next.value() == '\n') break;
    if (next.value() == '\r') {
      // This Peek may refill the buffer, so a CR LF split between two reads still ends one line.
      Result<int> after = Peek();
      if (!after.ok()) return after.error();
      if (after.value() == '\n') ++next_;
      break;
    }
    if (line.size() < max_length) line += static_cast<char>(next.value());
  }
  return line;
}

Result<int> DosTextReader::Peek() {
  if (ended_) return kEnd;
  if (next_ == end_) {
    buffer_.resize(kBufferSize);
    ssize_t count;
    do {
      count = read(fd_, buffer_.data(), buffer_.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) return ErrnoFailure(errno, IoDirection::kReading, "");
    next_ = 0;
    end_ = static_cast<size_t>(count);
    if (count == 0) ended_ = true;
  }
  // next_ stays on the Ctrl-Z and ended_ stays set, so later calls report the end without reading.
  if (!ended_ && buffer_[next_] == kCtrlZ) ended_ = true;
  if (ended_) return kEnd;
  return static_cast<unsigned char>(buffer_[next_]);
}

}  // namespace kestrove
