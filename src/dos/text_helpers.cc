#include "dos/text_helpers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>

#include "dos/ascii_case.h"
#include "dos/field_widths.h"

namespace kestrove {
namespace {

// Only this much of a line is split, as the command tail the splitting rule
// comes from holds no more.
constexpr size_t kSplitLength = 100;
constexpr char kBlank = ' ';
constexpr size_t kMaxSignificantHexDigits = 8;
constexpr uint64_t kLargestPositive = 2147483647;
constexpr uint64_t kLargestNegativeMagnitude = 2147483648;

// Unsigned, so that bytes from 0x80 up are word characters.
bool IsWordByte(char c) {
  return static_cast<unsigned char>(c) > static_cast<unsigned char>(kBlank);
}

bool IsControlByte(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

void HideControlBytes(std::span<char> bytes) {
  std::replace_if(bytes.begin(), bytes.end(), IsControlByte, '?');
}

// Whether one of the eight bytes of `word` may be a control byte; false
// only when none is. Taking n from every byte of the word at once sets the
// high bit of a byte that was below n, where that byte's own high bit was
// clear; a borrow into the next byte can only give a false alarm, which the
// look at each byte then clears. DEL is the byte that 0x7F turns into 0.
bool MayHoldControlByte(uint64_t word) {
  constexpr uint64_t kEveryByte = 0x0101010101010101;
  constexpr uint64_t kHighBits = 0x80 * kEveryByte;
  const auto has_byte_below = [](uint64_t bytes, uint64_t n) {
    return ((bytes - n * kEveryByte) & ~bytes & kHighBits) != 0;
  };
  return has_byte_below(word, 0x20) ||
         has_byte_below(word ^ (0x7F * kEveryByte), 1);
}

// Whether `text` may hold a control byte. Every line of the log and the
// console passes here, and a control byte is rare: eight bytes at a time are
// told free of one with a few operations, the last eight taken again where
// the text is not a multiple of eight long.
bool MayHoldControlBytes(std::string_view text) {
  if (text.size() < sizeof(uint64_t)) {
    return std::ranges::any_of(text, IsControlByte);
  }
  const auto word_at = [text](size_t begin) {
    uint64_t word;
    std::memcpy(&word, text.data() + begin, sizeof word);
    return word;
  };
  for (size_t begin = 0; begin + sizeof(uint64_t) <= text.size();
       begin += sizeof(uint64_t)) {
    if (MayHoldControlByte(word_at(begin))) return true;
  }
  return MayHoldControlByte(word_at(text.size() - sizeof(uint64_t)));
}

std::optional<uint32_t> HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

// The magnitude that `digits` spell in decimal, when it fits the signed
// 32-bit range with the given sign.
std::optional<uint32_t> ReadDecimal(std::string_view digits, bool negative) {
  if (digits.empty()) return std::nullopt;
  const uint64_t limit =
      negative ? kLargestNegativeMagnitude : kLargestPositive;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checked at every digit, so the value never grows past 64 bits.
    if (value > limit) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// The 32-bit pattern that `digits` spell in hexadecimal; leading zeros do
// not count towards the eight significant digits.
std::optional<uint32_t> ReadHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint32_t value = 0;
  size_t significant = 0;
  for (char c : digits) {
    const std::optional<uint32_t> digit = HexDigitValue(c);
    if (!digit) return std::nullopt;
    if (significant > 0 || *digit != 0) ++significant;
    if (significant > kMaxSignificantHexDigits) return std::nullopt;
    value = value << 4 | *digit;
  }
  return value;
}

// "-2147483648" is the longest int32_t in decimal.
constexpr size_t kLongestNumber = 11;

// "00", "01", ... "99" one after the other: numbers are spelled two digits
// at a time, as every ledger line holds two of them.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// `number` in decimal, a minus sign in front when negative, in the end of
// `digits`.
std::string_view Spelled(int32_t number,
                         std::array<char, kLongestNumber>& digits) {
  char* const end = digits.data() + digits.size();
  char* first = end;
  // Unsigned, where the magnitude of -2^31 fits.
  uint32_t magnitude = number < 0 ? uint32_t{0} - static_cast<uint32_t>(number)
                                  : static_cast<uint32_t>(number);
  const auto put_pair = [&first](uint32_t two_digits) {
    first -= 2;
    first[0] = kDigitPairs[2 * two_digits];
    first[1] = kDigitPairs[2 * two_digits + 1];
  };
  while (magnitude >= 100) {
    put_pair(magnitude % 100);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    put_pair(magnitude);
  } else {
    *--first = static_cast<char>('0' + magnitude);
  }
  if (number < 0) *--first = '-';
  return std::string_view(first, static_cast<size_t>(end - first));
}

}  // namespace

std::vector<std::string> SplitWords(std::string_view line) {
  line = line.substr(0, kSplitLength);
  std::vector<std::string> words;
  auto cursor = line.begin();
  while (true) {
    const auto start = std::find_if(cursor, line.end(), IsWordByte);
    if (start == line.end()) return words;
    cursor = std::find_if_not(start, line.end(), IsWordByte);
    words.emplace_back(start, cursor);
  }
}

std::string_view WordAt(const std::vector<std::string>& words, size_t index) {
  return index >= 1 && index <= words.size()
             ? std::string_view(words[index - 1])
             : std::string_view();
}

void UpperCaseAscii(std::string& text) {
  for (char& c : text) c = UpperAsciiLetter(c);
}

std::string Printable(std::string_view text) {
  std::string shown;
  AppendPrintable(shown, text);
  return shown;
}

void AppendPrintable(std::string& line, std::string_view text) {
  // Looked at before the append, which may move a `text` that lies in
  // `line`.
  const bool hide = MayHoldControlBytes(text);
  line.append(text);
  if (hide) HideControlBytes(std::span(line).last(text.size()));
}

std::string TrimRight(std::string_view text) {
  text = text.substr(0, kFieldLength);
  const size_t last = text.find_last_not_of(kBlank);
  return std::string(last == std::string_view::npos ? std::string_view()
                                                    : text.substr(0, last + 1));
}

void AppendPaddedLeft(std::string& line, std::string_view text, int16_t width) {
  std::array<char, kFieldLength> field;
  const std::span<char> shown = std::span(field).first(static_cast<size_t>(
      std::clamp<int>(width, 0, static_cast<int>(kFieldLength))));
  FillPaddedLeft(shown, text);
  line.append(shown.data(), shown.size());
}

void AppendNumberPaddedLeft(std::string& line, int32_t number, int16_t width) {
  std::array<char, kLongestNumber> digits;
  AppendPaddedLeft(line, Spelled(number, digits), width);
}

void AppendPaddedRight(std::string& line, std::string_view text,
                       uint8_t width) {
  const size_t start = line.size();
  line.resize(start + width);
  FillPaddedRight(std::span(line).subspan(start), text);
}

void FillPaddedLeft(std::span<char> field, std::string_view text) {
  const size_t kept = std::min(text.size(), field.size());
  const auto text_start = field.end() - static_cast<ptrdiff_t>(kept);
  std::fill(field.begin(), text_start, kBlank);
  std::copy_n(text.begin(), kept, text_start);
}

void FillNumberPaddedLeft(std::span<char> field, int32_t number) {
  std::array<char, kLongestNumber> digits;
  FillPaddedLeft(field, Spelled(number, digits));
}

void FillPaddedRight(std::span<char> field, std::string_view text) {
  const size_t kept = std::min(text.size(), field.size());
  std::fill(std::copy_n(text.begin(), kept, field.begin()), field.end(),
            kBlank);
}

std::string Concatenated(std::initializer_list<std::string_view> parts) {
  std::string joined;
  ConcatenateInto(joined, parts);
  return joined;
}

void ConcatenateInto(std::string& text,
                     std::initializer_list<std::string_view> parts) {
  size_t length = 0;
  for (const std::string_view part : parts) length += part.size();
  text.clear();
  text.reserve(length);
  for (const std::string_view part : parts) text.append(part);
}

std::string IntToText(int32_t n) {
  std::array<char, kLongestNumber> digits;
  return std::string(Spelled(n, digits));
}

int32_t TextToIntOrZero(std::string_view text) {
  const size_t start = text.find_first_not_of(kBlank);
  if (start == std::string_view::npos) return 0;
  text.remove_prefix(start);
  const bool negative = text.front() == '-';
  if (negative || text.front() == '+') text.remove_prefix(1);
  const std::optional<uint32_t> magnitude = text.starts_with('$')
                                                ? ReadHex(text.substr(1))
                                                : ReadDecimal(text, negative);
  if (!magnitude) return 0;
  // Negation modulo 2^32 turns the magnitude 2^31 into -2^31 and lets a
  // minus sign in front of a hexadecimal pattern wrap as the pattern does.
  return static_cast<int32_t>(negative ? uint32_t{0} - *magnitude : *magnitude);
}

}  // namespace kestrove
