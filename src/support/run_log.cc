#include "support/run_log.h"

#include <new>
#include <optional>
#include <string>
#include <utility>

#include "dos/text_helpers.h"

namespace kestrove {
namespace {

// As a file system tells of a handle that is not open.
[[noreturn]] void FailNotOpen(std::string_view operation) {
  throw RunFailure(InvalidHandleFailure(operation, -1));
}

}  // namespace

RunLog::~RunLog() {
  if (open()) (void)file_->Close();
}

void RunLog::Open(std::string_view path) {
  file_ = OrFail(OpenTextForAppending(files_, path));
  write_failed_ = false;
}

void RunLog::Append(std::string_view line) { Append({line}); }

void RunLog::Append(std::initializer_list<std::string_view> parts) {
  if (!open()) FailNotOpen("write");
  const Status written = file_->WriteLineBuiltBy([parts](std::string& line) {
    for (const std::string_view part : parts) AppendPrintable(line, part);
  });
  if (!written.ok()) write_failed_ = true;
  OrFail(written);
}

void RunLog::Close() {
  if (!open()) FailNotOpen("close");
  TextFile closing = std::move(*file_);
  file_.reset();
  OrFail(closing.Close());
}

void RunLog::RecordStop(const RunFailure& failure) {
  if (!open() || write_failed_) return;
  // Built where it waits to be written, from what() rather than a copy of
  // the report line: after memory ran out the run needs as little as can be.
  try {
    (void)file_->WriteLineBuiltBy([&failure](std::string& line) {
      line += ' ';
      AppendPrintable(line, failure.what());
      if (failure.reason().empty()) return;
      line += " (";
      AppendPrintable(line, failure.reason());
      line += ')';
    });
  } catch (const std::bad_alloc&) {
    // The report line on standard output still tells.
  }
}

}  // namespace kestrove
