#include "support/run_log.h"

#include <string>

#include "support/text_helpers.h"

namespace kestrove {

RunLog::~RunLog() {
  if (open()) (void)files_.CloseText(file_);
}

void RunLog::Open(std::string_view path) {
  file_ = OrFail(files_.OpenTextForAppending(path));
  write_failed_ = false;
}

void RunLog::Append(std::string_view line) {
  const Status written = files_.WriteLine(file_, Printable(line));
  if (!written.ok()) write_failed_ = true;
  OrFail(written);
}

void RunLog::Close() {
  const TextFile closing = file_;
  file_ = TextFile{};
  OrFail(files_.CloseText(closing));
}

void RunLog::RecordStop(const RunFailure& failure) {
  if (!open() || write_failed_) return;
  (void)files_.WriteLine(file_, Printable(" " + failure.ReportLine()));
}

}  // namespace kestrove
