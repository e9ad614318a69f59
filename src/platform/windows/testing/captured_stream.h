#ifndef KESTROVE_PLATFORM_WINDOWS_TESTING_CAPTURED_STREAM_H_
#define KESTROVE_PLATFORM_WINDOWS_TESTING_CAPTURED_STREAM_H_

#include <windows.h>

#include <string>

namespace kestrove {

// Puts a temporary file in the place of a standard handle of this process
// while the object lives, and reads back what reached it.
class CapturedStream {
 public:
  explicit CapturedStream(DWORD which) : which_(which) {
    saved_ = GetStdHandle(which);
    wchar_t directory[MAX_PATH];
    wchar_t name[MAX_PATH];
    GetTempPathW(MAX_PATH, directory);
    GetTempFileNameW(directory, L"kes", 0, name);
    file_ = CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    SetStdHandle(which, file_);
  }
  ~CapturedStream() {
    SetStdHandle(which_, saved_);
    CloseHandle(file_);
  }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  bool ok() const { return file_ != INVALID_HANDLE_VALUE; }

  // Everything written to the stream so far.
  std::string Bytes() const {
    std::string bytes;
    SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
    char block[4096];
    DWORD read = 0;
    while (ReadFile(file_, block, sizeof block, &read, nullptr) && read > 0) {
      bytes.append(block, read);
    }
    return bytes;
  }

 private:
  DWORD which_;
  HANDLE saved_;
  HANDLE file_;
};

// Puts a handle that takes no writes in the place of a standard handle
// while the object lives: every write to the stream fails.
class RefusingStream {
 public:
  explicit RefusingStream(DWORD which) : which_(which) {
    saved_ = GetStdHandle(which);
    null_device_ = CreateFileW(L"NUL", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               0, nullptr);
    SetStdHandle(which, null_device_);
  }
  ~RefusingStream() {
    SetStdHandle(which_, saved_);
    CloseHandle(null_device_);
  }
  RefusingStream(const RefusingStream&) = delete;
  RefusingStream& operator=(const RefusingStream&) = delete;

 private:
  DWORD which_;
  HANDLE saved_;
  HANDLE null_device_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_WINDOWS_TESTING_CAPTURED_STREAM_H_
