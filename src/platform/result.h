#ifndef KESTROVE_PLATFORM_RESULT_H_
#define KESTROVE_PLATFORM_RESULT_H_

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/error_numbers.h"

namespace kestrove {

// A failed platform operation: the DOS error number and a short text that
// names the operation and the path as the program spelled it, for example
// "open for reading Kestrove.Cfg". Platform code never prints or throws; the
// caller decides whether the failure is tolerated.
struct IoError {
  int code = 0;
  std::string place;
  // The system's own words for what went wrong ("Read-only file system"),
  // where it gives any: the DOS number alone may stand for many causes.
  std::string reason = {};
};

// `error` at `place`, for failures found before the place was known.
inline IoError WithPlace(IoError error, std::string place) {
  error.place = std::move(place);
  return error;
}

// The failure of `operation` on a handle that is not open.
inline IoError InvalidHandleFailure(std::string_view operation, int id) {
  return IoError{kErrorInvalidHandle,
                 std::string(operation) + " handle " + std::to_string(id)};
}

// The value of a platform operation, or the error it failed with.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(IoError error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  const IoError& error() const { return std::get<IoError>(state_); }

 private:
  std::variant<T, IoError> state_;
};

struct Done {};

// The result of an operation that gives nothing back but success.
using Status = Result<Done>;

inline Status Ok() { return Done{}; }

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_RESULT_H_
