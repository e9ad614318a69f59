#ifndef KESTROVE_PLATFORM_POSIX_POSIX_ERRORS_H_
#define KESTROVE_PLATFORM_POSIX_POSIX_ERRORS_H_

#include <string>

#include "platform/error_numbers.h"
#include "platform/result.h"

namespace kestrove {

// The DOS error number for the Linux error `error_number`.
int DosErrorFromErrno(int error_number, IoDirection direction);

// The failure of `place` ("write Kestrove.Log") with the DOS number of
// `error_number`.
IoError ErrnoFailure(int error_number, IoDirection direction,
                     std::string place);

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_POSIX_POSIX_ERRORS_H_
