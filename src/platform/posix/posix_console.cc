#include "platform/posix/posix_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "dos/text_helpers.h"
#include "platform/file_system.h"
#include "platform/posix/posix_io.h"

namespace kestrove {
namespace {

// A run can write tens of thousands of progress lines; holding them back in
// blocks of this size keeps a file or pipe from being the slow part, with
// one write for about a thousand lines.
constexpr size_t kFlushThreshold = size_t{64} << 10;

constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
// To the start of the row, then (after any text) blank to the row's end.
constexpr std::string_view kRowStart = "\r";
constexpr std::string_view kBlankToRowEnd = "\x1b[K";

int OpenTerminal() { return open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC); }

}  // namespace

PosixConsole::PosixConsole()
    : descriptor_(OpenTerminal()), terminal_(descriptor_ >= 0) {
  if (!terminal_) descriptor_ = STDERR_FILENO;
}

PosixConsole::~PosixConsole() {
  // Nobody is left to hear of a failure here.
  (void)Flush();
  if (terminal_) close(descriptor_);
}

// Without a terminal there is nothing to clear, and the lines held wait for
// their block: the audit clears the console once per name.
Status PosixConsole::Clear() {
  if (!terminal_) return Ok();
  held_ += kClearScreen;
  return Flush();
}

Status PosixConsole::MoveCursor(int column, int row) {
  if (!terminal_) return Ok();
  held_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  return Ok();
}

Status PosixConsole::WriteLine(std::string_view line) {
  AppendPrintable(held_, line);
  return Hold(terminal_ ? "\r\n" : "\n");
}

Status PosixConsole::ShowTransient(std::string_view text) {
  if (!terminal_) return Ok();
  return Hold(std::string(kRowStart) + Printable(text) +
              std::string(kBlankToRowEnd));
}

Status PosixConsole::ClearTransient() {
  if (!terminal_) return Ok();
  return Hold(std::string(kRowStart) + std::string(kBlankToRowEnd));
}

// The operator watches a terminal, so it gets each line at once; a log file
// or pipe is read later, and gets whole blocks.
Status PosixConsole::Hold(std::string_view bytes) {
  held_ += bytes;
  if (!terminal_ && held_.size() <= kFlushThreshold) return Ok();
  return Flush();
}

Status PosixConsole::Flush() {
  // What failed to go out is dropped, so one failure is reported once.
  const Transfer written = WriteAll(descriptor_, held_.data(), held_.size());
  held_.clear();
  if (written.error != 0) return IoError{kErrorDiskWrite, "write console"};
  return Ok();
}

}  // namespace kestrove
