// Reads the input as a DOS text file, as the expected-files list is read,
// through the real file system, and checks every text rule against a plain
// model: a line ends at CR LF, at CR alone or at LF alone, a Ctrl-Z ends the
// file, and a line is cut to the length asked for with the rest of it
// skipped.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/posix/posix_file_system.h"
#include "support/dos_text_file.h"

namespace kestrove {
namespace {

constexpr char kCtrlZ = 0x1A;
// The reader fills a buffer of this size at a time; a filler in front of
// the input puts the input's bytes across the buffer's edge.
constexpr size_t kReaderBuffer = 64 * 1024;

std::vector<std::string> ModelLines(std::string_view text, size_t max_length) {
  text = text.substr(0, text.find(kCtrlZ));
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    lines.emplace_back(text.substr(start, std::min(end - start, max_length)));
    start = end + 1;
    if (end < text.size() && text[end] == '\r' && start < text.size() &&
        text[start] == '\n') {
      ++start;
    }
  }
  return lines;
}

std::vector<std::string> ReadLines(PosixFileSystem& files,
                                   const std::string& path, size_t max_length) {
  Result<TextFile> file = OpenTextForReading(files, path, Links::kFollowed);
  Require(file.ok(), "the list opens");
  std::vector<std::string> lines;
  while (true) {
    const Result<bool> at_end = file.value().AtEnd();
    Require(at_end.ok(), "the end test works");
    if (at_end.value()) break;
    const Result<std::string> line = file.value().ReadLine(max_length);
    Require(line.ok(), "a line reads");
    lines.push_back(line.value());
  }
  Require(file.value().Close().ok(), "the list closes");
  return lines;
}

// Byte 1 is the line length asked for. An input whose length is 15 modulo
// 16 has a filler line in front that ends 0 to 15 bytes (byte 2) short of
// the buffer's edge. Few mutations keep that length, which keeps the filler
// rare: it makes an input a thousand times longer.
int FuzzOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t max_length = data[0] & 0x7F;
  std::string text;
  if (size % 16 == 15) text.assign(kReaderBuffer - (data[1] & 0x0F), 'x');
  text.append(BytesOf(data + 2, size - 2));

  const InputFile list("EXPECTED.LST", text);
  PosixFileSystem files;
  const std::vector<std::string> lines =
      ReadLines(files, list.path(), max_length);

  for (const std::string& line : lines) {
    Require(line.size() <= max_length, "no line is longer than asked");
    Require(line.find_first_of("\r\n") == std::string::npos,
            "no line holds a CR or an LF");
    Require(line.find(kCtrlZ) == std::string::npos, "no line holds a Ctrl-Z");
  }
  Require(lines == ModelLines(text, max_length),
          "the lines are those of the DOS text rules, none after a Ctrl-Z");
  return 0;
}

}  // namespace
}  // namespace kestrove

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kestrove::FuzzOneInput(data, size);
}
