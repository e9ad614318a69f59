#include "platform/windows/windows_run_lock.h"

#include <sddl.h>

#include <cwchar>

#include "platform/windows/windows_errors.h"

namespace kestrove {
namespace {

// What may be done with the lock once it exists: wait on it and let go of
// it (SYNCHRONIZE | MUTEX_MODIFY_STATE), by every account that is logged
// on, SYSTEM (the Task Scheduler's) included; everything by SYSTEM and the
// administrators. The default security would let only the account that
// made the mutex open it, and a run of another account would fail with
// access denied where it should find the directory held.
constexpr wchar_t kRunLockSecurity[] =
    L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100001;;;AU)";
constexpr DWORD kRunLockAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;

std::wstring Hex(uint64_t value) {
  wchar_t text[17];
  std::swprintf(text, 17, L"%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The mutex, made with the run lock's security unless it exists already,
// then opened with only what a run does with it; nullptr when this account
// may not open it.
Result<HANDLE> OpenRunLock(const std::wstring& name, const std::string& place) {
  PSECURITY_DESCRIPTOR security = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          kRunLockSecurity, SDDL_REVISION_1, &security, nullptr)) {
    return LastErrorFailure(IoDirection::kOther, place);
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
  const HANDLE mutex =
      CreateMutexExW(&attributes, name.c_str(), 0, kRunLockAccess);
  const DWORD error = GetLastError();
  LocalFree(security);
  if (mutex == nullptr && error != ERROR_ACCESS_DENIED) {
    return WindowsFailure(error, IoDirection::kOther, place);
  }
  return mutex;
}

}  // namespace

std::wstring RunLockName(const FileIdentity& directory) {
  return L"Global\\kestrove-run-" + Hex(directory.device) + L"-" +
         Hex(directory.inode);
}

Result<HANDLE> TakeRunLock(const FileIdentity& directory,
                           const std::string& place) {
  Result<HANDLE> mutex = OpenRunLock(RunLockName(directory), place);
  if (!mutex.ok() || mutex.value() == nullptr) return mutex;
  const DWORD waited = WaitForSingleObject(mutex.value(), 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return mutex;
  const DWORD error = GetLastError();
  CloseHandle(mutex.value());
  if (waited == WAIT_TIMEOUT) return HANDLE{nullptr};
  return WindowsFailure(error, IoDirection::kOther, place);
}

}  // namespace kestrove
