#ifndef KESTROVE_FUZZ_FUZZ_SUPPORT_H_
#define KESTROVE_FUZZ_FUZZ_SUPPORT_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace kestrove {

// Ends the process when a property of a reader does not hold, so that
// libFuzzer keeps the input that broke it.
inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

inline std::string_view BytesOf(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input in a file of the fuzzing process's own, for the readers that
// take their text from a real file; removed when it goes. One file per input
// and no directory: libFuzzer ends without running the destructors of
// statics, and the current directory stays as it is, as libFuzzer reads its
// corpus by the paths it was given while the inputs run.
class InputFile {
 public:
  InputFile(std::string_view name, std::string_view bytes)
      : path_((Base() / (ProcessPrefix() + std::string(name))).string()) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Require(static_cast<bool>(out), "the input file can be written");
  }
  ~InputFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The absolute path, which the program's file system takes as a host
  // path.
  const std::string& path() const { return path_; }

 private:
  // A file rewritten for every input stays in memory on /dev/shm; on a disk
  // each rewrite would be sent to the device.
  static std::filesystem::path Base() {
    std::error_code ignored;
    if (std::filesystem::is_directory("/dev/shm", ignored)) return "/dev/shm";
    return std::filesystem::temp_directory_path();
  }
  static const std::string& ProcessPrefix() {
    static const std::string prefix =
        "kestrove-fuzz-" + std::to_string(std::random_device()()) + "-";
    return prefix;
  }

  std::string path_;
};

}  // namespace kestrove

#endif  // KESTROVE_FUZZ_FUZZ_SUPPORT_H_
