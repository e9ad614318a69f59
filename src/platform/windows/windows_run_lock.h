#ifndef KESTROVE_PLATFORM_WINDOWS_WINDOWS_RUN_LOCK_H_
#define KESTROVE_PLATFORM_WINDOWS_WINDOWS_RUN_LOCK_H_

#include <windows.h>

#include <string>

#include "platform/file_system.h"
#include "platform/result.h"

namespace kestrove {

// The name of the run lock of the directory whose identity is `directory`:
// a mutex in the namespace of every session, the Task Scheduler's and the
// operator's alike, named for the directory's volume and file index.
std::wstring RunLockName(const FileIdentity& directory);

// Takes the run lock of `directory` without waiting: the mutex's handle
// while this process holds it, or nullptr when another process does. A
// mutex of that name that this account may not open (one a run of an older
// version made, with the default security of another account) counts as
// held. Windows lets go of the mutex of a process that ends, however it
// ends.
Result<HANDLE> TakeRunLock(const FileIdentity& directory,
                           const std::string& place);

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_WINDOWS_WINDOWS_RUN_LOCK_H_
