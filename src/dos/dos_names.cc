#include "dos/dos_names.h"

#include <algorithm>
#include <array>

namespace kestrove {
namespace {

constexpr size_t kBaseLength = 8;
constexpr size_t kExtensionLength = 3;
constexpr std::string_view kDosPunctuation = "!#$%&'()-@^_`{}~";

// Looked up rather than worked out: a listing asks for every character of
// every name in its directory.
constexpr std::array<bool, 256> kDosNameCharacters = [] {
  std::array<bool, 256> allowed{};
  for (char c = 'A'; c <= 'Z'; ++c)
    allowed[static_cast<unsigned char>(c)] = true;
  for (char c = '0'; c <= '9'; ++c)
    allowed[static_cast<unsigned char>(c)] = true;
  for (char c : kDosPunctuation) allowed[static_cast<unsigned char>(c)] = true;
  return allowed;
}();

bool IsDosNameCharacter(char c) {
  return kDosNameCharacters[static_cast<unsigned char>(c)];
}

bool IsDosField(std::string_view field, size_t max_length) {
  if (field.empty() || field.size() > max_length) return false;
  for (char c : field) {
    if (!IsDosNameCharacter(c)) return false;
  }
  return true;
}

// A name or mask in the fixed 11-character form of a DOS directory entry:
// base and extension filled with blanks, a * turned into ? to the end of its
// field, characters beyond a field's length dropped.
using FixedName = std::array<char, kBaseLength + kExtensionLength>;

void FillField(std::string_view text, char* field, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (i >= text.size()) {
      field[i] = ' ';
    } else if (text[i] == '*') {
      for (; i < length; ++i) field[i] = '?';
    } else {
      field[i] = text[i];
    }
  }
}

FixedName ToFixedName(std::string_view text) {
  const size_t dot = text.find('.');
  std::string_view base = text.substr(0, dot);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  FixedName fixed;
  FillField(base, fixed.data(), kBaseLength);
  FillField(extension, fixed.data() + kBaseLength, kExtensionLength);
  return fixed;
}

}  // namespace

bool IsDosName(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return IsDosField(name, kBaseLength);
  return IsDosField(name.substr(0, dot), kBaseLength) &&
         IsDosField(name.substr(dot + 1), kExtensionLength);
}

bool HasWildcard(std::string_view mask) {
  return mask.find_first_of("*?") != std::string_view::npos;
}

bool MatchesDosMask(std::string_view name, std::string_view mask) {
  return DosMask(mask).Matches(name);
}

DosMask::DosMask(std::string_view mask)
    : fixed_(ToFixedName(mask)),
      matches_every_name_(
          std::ranges::all_of(fixed_, [](char c) { return c == '?'; })) {}

// The inbound directory is listed with *.*, which has no name to be taken
// apart for.
bool DosMask::Matches(std::string_view name) const {
  if (matches_every_name_) return true;
  const FixedName fixed_name = ToFixedName(name);
  for (size_t i = 0; i < fixed_.size(); ++i) {
    if (fixed_[i] != '?' && fixed_[i] != fixed_name[i]) return false;
  }
  return true;
}

}  // namespace kestrove
