#ifndef KESTROVE_PLATFORM_WINDOWS_WINDOWS_ERRORS_H_
#define KESTROVE_PLATFORM_WINDOWS_WINDOWS_ERRORS_H_

#include <string>

#include "platform/error_numbers.h"
#include "platform/result.h"

namespace kestrove {

// The DOS error number for the Windows error `error` (a DWORD, which this
// header names without windows.h, so that the code that includes it does
// not get the macros of windows.h), from one table. The file, sharing and
// network errors of Windows are the DOS numbers themselves (2 file not
// found, 3 path not found, 5 access denied, 15 invalid drive, 17 not the
// same device, 32 sharing violation, 64 network name deleted ...); the
// later ones get the number DOS gave the same failure (a deletion pending
// is a file not found), a path too long 206; the rest are read or write
// faults by `direction`, or access denied.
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
