// What kestrove.exe tells Windows before it runs: the version of Windows
// it needs, which older ones refuse to start it below, and the DLLs it
// loads, all of them part of every Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace kestrove {
namespace {

// The executable's bytes, with the little-endian fields of its PE header
// read at offsets of the file.
class Executable {
 public:
  explicit Executable(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    bytes_ = bytes.str();
  }

  uint32_t Field(size_t offset, size_t size) const {
    if (offset + size > bytes_.size()) return 0;
    uint32_t value = 0;
    for (size_t i = size; i-- > 0;) {
      value = value << 8 | static_cast<unsigned char>(bytes_[offset + i]);
    }
    return value;
  }
  std::string TextAt(size_t offset) const {
    if (offset >= bytes_.size()) return "";
    return bytes_.substr(offset, bytes_.find('\0', offset) - offset);
  }

  size_t Header() const { return Field(0x3C, 4); }
  // The optional header, which the 20 bytes of the COFF header precede.
  size_t Optional() const { return Header() + 24; }

  // Where the section that holds the address `rva` keeps it in the file.
  size_t OffsetOf(uint32_t rva) const {
    const size_t sections = Optional() + Field(Header() + 20, 2);
    for (size_t i = 0; i < Field(Header() + 6, 2); ++i) {
      const size_t section = sections + 40 * i;
      const uint32_t start = Field(section + 12, 4);
      const uint32_t size =
          std::max(Field(section + 8, 4), Field(section + 16, 4));
      if (rva >= start && rva < start + size) {
        return rva - start + Field(section + 20, 4);
      }
    }
    return bytes_.size();
  }

  // The names of the DLLs of the import directory, the second entry of
  // the data directories of a 64-bit optional header.
  std::set<std::string> ImportedDlls() const {
    std::set<std::string> names;
    size_t descriptor = OffsetOf(Field(Optional() + 120, 4));
    for (; Field(descriptor + 12, 4) != 0; descriptor += 20) {
      names.insert(TextAt(OffsetOf(Field(descriptor + 12, 4))));
    }
    return names;
  }

 private:
  std::string bytes_;
};

TEST(ExecutableHeader, NeedsWindows7AndOnlyDllsOfEveryWindows) {
  const Executable exe(KESTROVE_BINARY);
  ASSERT_EQ(exe.TextAt(exe.Header()), "PE");
  ASSERT_EQ(exe.Field(exe.Optional(), 2), 0x20Bu) << "a 64-bit header";
  EXPECT_EQ(exe.Field(exe.Optional() + 40, 2), 6u) << "operating system";
  EXPECT_EQ(exe.Field(exe.Optional() + 42, 2), 1u) << "operating system";
  EXPECT_EQ(exe.Field(exe.Optional() + 48, 2), 6u) << "subsystem";
  EXPECT_EQ(exe.Field(exe.Optional() + 50, 2), 1u) << "subsystem";
  EXPECT_EQ(exe.Field(exe.Optional() + 68, 2), 3u) << "a console program";
  for (const std::string& dll : exe.ImportedDlls()) {
    EXPECT_TRUE(dll == "KERNEL32.dll" || dll == "ADVAPI32.dll" ||
                dll == "msvcrt.dll")
        << dll;
  }
  EXPECT_TRUE(exe.ImportedDlls().contains("KERNEL32.dll"));
}

}  // namespace
}  // namespace kestrove
