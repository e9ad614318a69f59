#ifndef KESTROVE_PLATFORM_POSIX_HOST_DIRECTORY_H_
#define KESTROVE_PLATFORM_POSIX_HOST_DIRECTORY_H_

#include <cstddef>
#include <functional>
#include <string>

namespace kestrove {

// A canonical host directory found by HostPaths, which keeps each path once,
// at one address, for as long as it lives (HostPaths::Keep). An entry then
// names its directory without a copy of the path, and what is kept of a
// directory is found by that address rather than by hashing or comparing the
// path again for each file. Two of one HostPaths are equal when their paths
// are.
class HostDirectory {
 public:
  // No directory: the empty path.
  HostDirectory() : path_(&NoPath()) {}
  // `kept` must outlast every copy of the HostDirectory.
  explicit HostDirectory(const std::string& kept) : path_(&kept) {}

  const std::string& path() const { return *path_; }

  bool operator==(const HostDirectory& other) const {
    return path_ == other.path_;
  }

  // The address itself; noexcept, so that maps do not keep it beside each
  // entry but compare the addresses.
  struct Hash {
    size_t operator()(const HostDirectory& directory) const noexcept {
      return std::hash<const std::string*>{}(directory.path_);
    }
  };
  // Orders as the paths do.
  struct ByPath {
    bool operator()(const HostDirectory& a, const HostDirectory& b) const {
      return a.path_ != b.path_ && *a.path_ < *b.path_;
    }
  };

 private:
  static const std::string& NoPath() {
    static const std::string empty;
    return empty;
  }

  const std::string* path_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_POSIX_HOST_DIRECTORY_H_
