#ifndef KESTROVE_DOS_ASCII_CASE_H_
#define KESTROVE_DOS_ASCII_CASE_H_

#include <string>
#include <string_view>

namespace kestrove {

// The one case folding of the program, for file names, keywords and
// patterns alike: only the ASCII letters have a case; every other byte,
// those from 0x80 up included, stays as it is.
inline char UpperAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string UpperAsciiName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = UpperAsciiLetter(c);
  return upper;
}

inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAsciiLetter(a[i]) != UpperAsciiLetter(b[i])) return false;
  }
  return true;
}

}  // namespace kestrove

#endif  // KESTROVE_DOS_ASCII_CASE_H_
