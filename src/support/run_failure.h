#ifndef KESTROVE_SUPPORT_RUN_FAILURE_H_
#define KESTROVE_SUPPORT_RUN_FAILURE_H_

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error_numbers.h"
#include "platform/result.h"

namespace kestrove {

// A failure that the run does not tolerate. It ends the run at once; main
// catches it, prints its report line and exits with its number.
class RunFailure : public std::runtime_error {
 public:
  RunFailure(int code, std::string place);
  explicit RunFailure(const IoError& error)
      : RunFailure(error.code, error.place) {
    reason_ = error.reason;
  }
  // A run that cannot begin for a reason that is no failed operation, told
  // by `report_line` of its own instead of a number and a place.
  static RunFailure WithReportLine(int code, std::string report_line);

  int code() const { return code_; }
  const std::string& place() const { return place_; }
  // The system's own words for the failure, or empty (IoError::reason).
  const std::string& reason() const { return reason_; }
  // "Runtime error NNN at PLACE.", the number in three digits, or the line
  // of its own.
  std::string ReportLine() const;

 private:
  struct OwnLine {};
  RunFailure(OwnLine, int code, std::string report_line);

  int code_;
  std::string place_;
  std::string reason_;
};

// The failure of a run whose table cannot take one more entry, with error
// kErrorTableFull: the run never does less than it was asked. `source`
// names what filled the table, or is empty, and `entries` what it holds:
// "PATHLST, more than 50 entries", "more than 1500 missing names".
RunFailure TableFullFailure(std::string_view source, size_t capacity,
                            std::string_view entries);

// The failure of a run that ran out of memory, kErrorOutOfMemory "at
// allocate memory". Built before the run, so that telling of it needs no
// memory then: its what() is the report line.
RunFailure OutOfMemoryFailure();

// The exit status that a caller sees of the program's number `code`: only
// its low eight bits reach a batch file or a shell.
inline int ExitStatusOf(int code) { return code & 0xFF; }

// The value of `result`, or a RunFailure when the operation failed.
template <typename T>
T OrFail(Result<T> result) {
  if (!result.ok()) throw RunFailure(result.error());
  return std::move(result.value());
}

}  // namespace kestrove

#endif  // KESTROVE_SUPPORT_RUN_FAILURE_H_
