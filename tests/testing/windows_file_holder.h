#ifndef KESTROVE_TESTS_TESTING_WINDOWS_FILE_HOLDER_H_
#define KESTROVE_TESTS_TESTING_WINDOWS_FILE_HOLDER_H_

#include <filesystem>
#include <string>
#include <vector>

namespace kestrove {

// Files that another Windows program holds open under Wine, as an uploader
// still writing or a scanner would: file_holder.exe of the Windows build
// (tests/windows/file_holder.cc), in one of its sharing modes
// ("write-sharing-read", "exclusive", ...). The files are held from the
// construction, which returns once they all are, until LetGo.
class WindowsFileHolder {
 public:
  WindowsFileHolder(const std::string& mode,
                    const std::vector<std::filesystem::path>& paths);
  // Lets go, if that was not done before.
  ~WindowsFileHolder();
  WindowsFileHolder(const WindowsFileHolder&) = delete;
  WindowsFileHolder& operator=(const WindowsFileHolder&) = delete;

  // Closes the files: ends the holder's standard input and waits until it
  // is gone.
  void LetGo();

 private:
  int pid_ = -1;
  int input_ = -1;  // the holder's standard input, which it waits on
};

}  // namespace kestrove

#endif  // KESTROVE_TESTS_TESTING_WINDOWS_FILE_HOLDER_H_
