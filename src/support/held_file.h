#ifndef KESTROVE_SUPPORT_HELD_FILE_H_
#define KESTROVE_SUPPORT_HELD_FILE_H_

#include "platform/file_system.h"

namespace kestrove {

// A raw file handle that is let go of however its user ends. A failure that
// ends the run does not end the process at once, and a file held open until
// then would keep the watch on it (FileSystem::WriteSignsOf), which makes
// every other open of the file wait.
class HeldFile {
 public:
  HeldFile(FileSystem& files, RawFile file) : files_(files), file_(file) {}
  ~HeldFile() {
    if (held_) (void)files_.CloseRaw(file_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  RawFile get() const { return file_; }
  // Hands the open file on to a caller who lets go of it.
  RawFile Release() {
    held_ = false;
    return file_;
  }
  Status Close() {
    held_ = false;
    return files_.CloseRaw(file_);
  }

 private:
  FileSystem& files_;
  RawFile file_;
  bool held_ = true;
};

}  // namespace kestrove

#endif  // KESTROVE_SUPPORT_HELD_FILE_H_
