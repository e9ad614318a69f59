#ifndef KESTROVE_PLATFORM_CHANGE_REFUSING_FILE_SYSTEM_H_
#define KESTROVE_PLATFORM_CHANGE_REFUSING_FILE_SYSTEM_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system_wrapper.h"

namespace kestrove {

// A file system that passes every operation that only looks on to a real
// one and refuses every operation that could change a file: each such call
// is recorded and fails with error 5 (access denied) without effect. The
// check (`--check`) runs against it, and so does every test of code that
// must change nothing, so that no later change can make that code write
// unseen. Mapping a drive changes no file, and neither does asking whether
// another process has a file open, nor a handle that only reads (setting a
// stamp through it is refused): they are passed on. An operation added to the
// interface is refused or passed on as the kind it is given in
// FileSystemWrapper says.
class ChangeRefusingFileSystem : public FileSystemWrapper {
 public:
  explicit ChangeRefusingFileSystem(FileSystem& real)
      : FileSystemWrapper(real) {}

  // One entry per refused call: "Rename IN\FOO.ZIP".
  const std::vector<std::string>& refused() const { return refused_; }

 protected:
  // Refuses each operation of the kind kChanges, and the lock with them: a
  // look that changes nothing needs no lock, and holding one would keep a
  // real run waiting.
  std::optional<IoError> Pass(const ForwardedOperation& operation,
                              const std::function<void()>& call) override;

 private:
  std::vector<std::string> refused_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_CHANGE_REFUSING_FILE_SYSTEM_H_
