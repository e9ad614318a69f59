/*
 * Translates an errno into a DOS error number, by the errno itself where the switch lists it and
 * otherwise by the direction of the transfer; ErrnoFailure adds the place and a reason in words.
 */
#include "platform/posix/posix_errors.h"

#include <errno.h>
#include <string.h>

#include <utility>

#include "platform/error_numbers.h"

namespace kestrove {

int DosErrorFromErrno(int error_number, IoDirection direction) {
  switch (error_number) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    // EEXIST ends up here too, so a caller that must report kErrorFileExists tests errno first, as
    // CreateArmed does.
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EISDIR:
    case ELOOP:
      return kErrorAccessDenied;
    case EXDEV:
      return kErrorNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrorDiskWrite;
  }
  return DosErrorOfDirection(direction);
}

IoError ErrnoFailure(int error_number, IoDirection direction,
                     std::string place) {
  // The English words, whatever the locale: the log is read by operators
  // and by scripts alike.
  const char* const words = strerrordesc_np(error_number);
  // strerrordesc_np returns null for an unknown number, which leaves the reason empty.
  return IoError{DosErrorFromErrno(error_number, direction), std::move(place),
                 words != nullptr ? words : ""};
}

}  // namespace kestrove
