#ifndef KESTROVE_SUPPORT_RUN_LOG_H_
#define KESTROVE_SUPPORT_RUN_LOG_H_

#include <initializer_list>
#include <optional>
#include <string_view>

#include "platform/file_system.h"
#include "support/dos_text_file.h"
#include "support/run_failure.h"

namespace kestrove {

// The run log while a run writes it. main owns it and hands it to the run,
// so that after a RunFailure has ended the run main can still have the log
// say why. It knows whether it is open and whether a write to it failed, so
// that it never writes behind a line that did not arrive.
class RunLog {
 public:
  explicit RunLog(FileSystem& files) : files_(files) {}
  // Closes a log that a stop left open; nobody is left to hear of a failure.
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // Opens `path` for appending. A failure raises RunFailure.
  void Open(std::string_view path);
  // Writes `line` with every control byte shown as '?', so that no name or
  // value breaks a line of the log. A failure raises RunFailure, and
  // RecordStop adds nothing behind it.
  void Append(std::string_view line);
  // The same with the line made of `parts`, one after the other, built
  // where it waits to be written.
  void Append(std::initializer_list<std::string_view> parts);
  // A failure raises RunFailure; the log counts as closed either way.
  void Close();

  // After `failure` ended the run: appends its report line as a body line,
  // behind one blank, when the log is open and every write to it worked.
  // Its own failure is passed over, as the run has already failed, and so
  // is memory that ran out for the line.
  void RecordStop(const RunFailure& failure);

 private:
  bool open() const { return file_.has_value(); }

  FileSystem& files_;
  std::optional<TextFile> file_;
  bool write_failed_ = false;
};

}  // namespace kestrove

#endif  // KESTROVE_SUPPORT_RUN_LOG_H_
