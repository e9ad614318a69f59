#ifndef KESTROVE_PLATFORM_WINDOWS_WINDOWS_ERRORS_H_
#define KESTROVE_PLATFORM_WINDOWS_WINDOWS_ERRORS_H_

#include <string>

#include "platform/error_numbers.h"
#include "platform/result.h"

namespace kestrove {

// The DOS error number for the Windows error `error` (a DWORD, which this
// header names without windows.h, so that the code that includes it does
// not get the macros of windows.h). The file errors of
// Windows are the DOS numbers themselves (2 file not found, 3 path not
// found, 5 access denied, 15 invalid drive, 17 not the same device ...);
// the later ones are mapped as DOS would have answered.
int DosErrorFromWindows(unsigned long error, IoDirection direction);

// The failure of `place` with the DOS number of `error`.
IoError WindowsFailure(unsigned long error, IoDirection direction,
                       std::string place);
// The same for the error of the call that just failed.
IoError LastErrorFailure(IoDirection direction, std::string place);

// Whether `error` says that the disk is full, which a write shows as a
// short count, as DOS did.
bool IsDiskFull(unsigned long error);

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_WINDOWS_WINDOWS_ERRORS_H_
