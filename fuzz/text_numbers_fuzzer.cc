// Checks SplitWords and TextToIntOrZero against plain models written from
// their rules, and that IntToText reads back through TextToIntOrZero.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/text_helpers.h"
#include "fuzz/fuzz_support.h"

namespace kestrove {
namespace {

// Words are runs of bytes above the blank within the first 100 bytes.
std::vector<std::string> ModelWords(std::string_view line) {
  line = line.substr(0, 100);
  std::vector<std::string> words;
  std::string word;
  for (const char c : line) {
    if (static_cast<unsigned char>(c) > ' ') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::optional<uint32_t> DigitValue(char c, uint32_t base) {
  uint32_t value = 99;
  if (c >= '0' && c <= '9') value = static_cast<uint32_t>(c - '0');
  if (c >= 'A' && c <= 'F') value = static_cast<uint32_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') value = static_cast<uint32_t>(c - 'a' + 10);
  if (value >= base) return std::nullopt;
  return value;
}

// The number's rule, step by step: blanks, a sign, "$" for hexadecimal,
// digits to the end; leading zeros are dropped before the length test, so
// the value is taken from at most 10 decimal or 8 hexadecimal digits.
int32_t ModelNumber(std::string_view text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  const bool hex = text.starts_with('$');
  if (hex) text.remove_prefix(1);
  const uint32_t base = hex ? 16 : 10;
  if (text.empty()) return 0;
  for (const char c : text) {
    if (!DigitValue(c, base)) return 0;
  }
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  if (text.size() > (hex ? 8u : 10u)) return 0;
  int64_t value = 0;
  for (const char c : text) value = value * base + *DigitValue(c, base);
  if (hex) {
    const auto pattern = static_cast<uint32_t>(value);
    return static_cast<int32_t>(negative ? 0u - pattern : pattern);
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max()) {
    return 0;
  }
  return static_cast<int32_t>(value);
}

int FuzzOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = BytesOf(data, size);
  const std::vector<std::string> words = SplitWords(text);
  Require(words == ModelWords(text), "SplitWords splits by the rule");
  Require(WordAt(words, 0).empty() && WordAt(words, words.size() + 1).empty(),
          "a word beyond the count is empty");

  Require(TextToIntOrZero(text) == ModelNumber(text),
          "TextToIntOrZero reads by the rule");

  if (size >= 4) {
    int32_t n;
    std::memcpy(&n, data, sizeof n);
    Require(TextToIntOrZero(IntToText(n)) == n, "IntToText reads back");
  }
  return 0;
}

}  // namespace
}  // namespace kestrove

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kestrove::FuzzOneInput(data, size);
}
