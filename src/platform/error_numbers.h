#ifndef KESTROVE_PLATFORM_ERROR_NUMBERS_H_
#define KESTROVE_PLATFORM_ERROR_NUMBERS_H_

namespace kestrove {

// The error numbers of failed operations, as DOS numbered them: the number
// of an IoError, and of the report line "Runtime error NNN at ...".
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorTooManyOpenFiles = 4;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorInvalidHandle = 6;
inline constexpr int kErrorInvalidDrive = 15;
inline constexpr int kErrorNotSameDevice = 17;
// Another process has the file open in a way that shuts this operation out
// (a sharing mode that leaves no room for it, a locked region): DOS 3's
// numbers with SHARE loaded, which Windows kept. Only Windows gives them.
inline constexpr int kErrorSharingViolation = 32;
inline constexpr int kErrorLockViolation = 33;
// Something already stands under the name that a new file was to take.
inline constexpr int kErrorFileExists = 80;
inline constexpr int kErrorDiskRead = 100;
inline constexpr int kErrorDiskWrite = 101;
// A path or name longer than the system takes: DOS cut names short instead,
// and this is the number that OS/2 and Windows gave it.
inline constexpr int kErrorPathTooLong = 206;

// Memory ran out: the heap overflow of the DOS run-time library.
inline constexpr int kErrorOutOfMemory = 203;

// The number of a path that meets a look-alike: an entry on its way, or
// the entry it names, beside another whose name differs only by case. DOS
// knew no such thing; it refused what it would not let a program reach
// with access denied, and a look-up refuses to choose.
inline constexpr int kErrorLookAlikeNames = kErrorAccessDenied;

// The program's own number for a run stopped because a table would overflow
// or a setting lies outside its range: the run never does less than it was
// asked.
inline constexpr int kErrorTableFull = 240;

// Whether a failure with the number `code` says that another process
// holds the file: it may let go of it soon, so the file waits for a later
// run rather than stopping this one.
constexpr bool IsHeldElsewhere(int code) {
  return code == kErrorSharingViolation || code == kErrorLockViolation;
}

// What the failing call was doing, for the errors whose DOS number depends
// on it.
enum class IoDirection { kOther, kReading, kWriting };

// The number of a failure that the system's own code does not tell apart:
// a read or a write fault, else access denied, as DOS answered.
constexpr int DosErrorOfDirection(IoDirection direction) {
  switch (direction) {
    case IoDirection::kReading:
      return kErrorDiskRead;
    case IoDirection::kWriting:
      return kErrorDiskWrite;
    case IoDirection::kOther:
      break;
  }
  return kErrorAccessDenied;
}

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_ERROR_NUMBERS_H_
