#include "dos/wild_match.h"

#include "dos/ascii_case.h"

namespace kestrove {
namespace {

// What a position beyond a text's end holds: it equals no character.
constexpr int kNoCharacter = -1;

// The upper-cased byte at `position` (counted from 1) of `text`, or
// kNoCharacter beyond its end.
int UpperAt(std::string_view text, size_t position) {
  if (position < 1 || position > text.size()) return kNoCharacter;
  return static_cast<unsigned char>(UpperAsciiLetter(text[position - 1]));
}

// The position (from 1) of the first dot in `text`, or 0 without one.
size_t FirstDotPosition(std::string_view text) {
  const size_t index = text.find('.');
  return index == std::string_view::npos ? 0 : index + 1;
}

// Each position in front of the pattern's dot against the same position of
// the name; a * skips the rest of the pattern's base. Runs at least once, so
// a pattern that begins with its dot compares that dot with the name's first
// character.
bool BaseMatches(std::string_view name, std::string_view pattern,
                 size_t pattern_dot) {
  size_t j = 1;
  do {
    const int c = UpperAt(pattern, j);
    if (c == '*') {
      j = pattern_dot - 1;
    } else if (c != '?' && c != UpperAt(name, j)) {
      return false;
    }
    ++j;
  } while (j < pattern_dot);
  return true;
}

// Every character of the name after its first dot (all of it without a dot)
// must be accepted before the pattern's extension runs out; a * accepts all
// the rest at once.
bool ExtensionMatches(std::string_view name, std::string_view pattern,
                      size_t pattern_dot, size_t name_dot) {
  size_t j = pattern_dot + 1;
  size_t i = name_dot + 1;
  do {
    if (j > pattern.size()) return false;
    const int c = UpperAt(pattern, j);
    if (c == '*') {
      i = name.size() + 1;
    } else if (c == '?' || c == UpperAt(name, i)) {
      ++j;
      ++i;
    } else {
      return false;
    }
  } while (i <= name.size());
  return true;
}

}  // namespace

bool WildMatch(std::string_view name, std::string_view pattern) {
  if (name == "*.*") return true;
  const size_t pattern_dot = FirstDotPosition(pattern);
  if (pattern_dot == 0) return false;
  return BaseMatches(name, pattern, pattern_dot) &&
         ExtensionMatches(name, pattern, pattern_dot, FirstDotPosition(name));
}

}  // namespace kestrove
