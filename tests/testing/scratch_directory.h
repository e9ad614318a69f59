#ifndef KESTROVE_TESTS_TESTING_SCRATCH_DIRECTORY_H_
#define KESTROVE_TESTS_TESTING_SCRATCH_DIRECTORY_H_

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace kestrove {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes. While it lives it is also the
// current directory, as the program's own directory is during a run.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes `bytes` to `relative` below the directory, creating the
  // directories on the way.
  void Write(std::string_view relative, std::string_view bytes) const;
  // The bytes of `relative`; fails the test when it cannot be read.
  std::string Read(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  void MakeDirectory(std::string_view relative) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// A directory of its own on /dev/shm, a file system apart from the disk
// that holds the scratch directories; removed with everything in it.
class ShmDirectory {
 public:
  ShmDirectory();
  ~ShmDirectory();
  ShmDirectory(const ShmDirectory&) = delete;
  ShmDirectory& operator=(const ShmDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Every plain file and link below the scratch directory with its content (a
// link as "-> " and its target), by relative path, so that a test can show
// that nothing was created, changed or removed.
std::map<std::string, std::string> Snapshot(const ScratchDirectory& scratch);

// Clears the owner-write bit of `path`, which makes it read-only to the
// program whoever runs it.
void MakeReadOnly(const std::filesystem::path& path);

}  // namespace kestrove

#endif  // KESTROVE_TESTS_TESTING_SCRATCH_DIRECTORY_H_
