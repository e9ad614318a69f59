#ifndef KESTROVE_PLATFORM_TESTING_SYSTEM_FILE_SYSTEM_H_
#define KESTROVE_PLATFORM_TESTING_SYSTEM_FILE_SYSTEM_H_

// The file system of the system the tests are built for, for the portable
// tests that run the program's code on real files.
#ifdef _WIN32
#include "platform/windows/windows_file_system.h"
#else
#include "platform/posix/posix_file_system.h"
#endif

namespace kestrove {

#ifdef _WIN32
using SystemFileSystem = WindowsFileSystem;
#else
using SystemFileSystem = PosixFileSystem;
#endif

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_TESTING_SYSTEM_FILE_SYSTEM_H_
