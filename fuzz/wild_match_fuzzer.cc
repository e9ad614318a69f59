// Matches a name against a pattern, both taken from the input into buffers
// of their exact size, so that AddressSanitizer catches a read beyond either
// end; and checks the rules that hold for every name and pattern.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dos/wild_match.h"
#include "fuzz/fuzz_support.h"

namespace kestrove {
namespace {

// A copy of `text` in a heap block of exactly its size.
class ExactBuffer {
 public:
  explicit ExactBuffer(std::string_view text)
      : bytes_(new char[text.size()]), size_(text.size()) {
    text.copy(bytes_.get(), size_);
  }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_;
};

std::string WithCase(std::string_view text, bool upper) {
  std::string changed(text);
  for (char& c : changed) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return changed;
}

// Byte 1 gives the length of the name; the rest of the input after the name
// is the pattern.
int FuzzOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view rest = BytesOf(data + 1, size - 1);
  const size_t name_length = std::min<size_t>(data[0], rest.size());
  const ExactBuffer name(rest.substr(0, name_length));
  const ExactBuffer pattern(rest.substr(name_length));

  const bool matches = WildMatch(name.view(), pattern.view());
  if (name.view() == "*.*") Require(matches, "the name *.* matches all");
  if (pattern.view().find('.') == std::string_view::npos) {
    Require(matches == (name.view() == "*.*"),
            "a pattern without a dot matches only the name *.*");
  }
  const ExactBuffer upper_name(WithCase(name.view(), true));
  const ExactBuffer lower_pattern(WithCase(pattern.view(), false));
  Require(WildMatch(upper_name.view(), lower_pattern.view()) == matches,
          "the match ignores ASCII case");
  return 0;
}

}  // namespace
}  // namespace kestrove

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kestrove::FuzzOneInput(data, size);
}
