#ifndef KESTROVE_DOS_DOS_NAMES_H_
#define KESTROVE_DOS_DOS_NAMES_H_

#include <array>
#include <string_view>

namespace kestrove {

// Whether `name` is a DOS 8.3 name as a directory listing shows it: 1 to 8
// characters, optionally a dot and 1 to 3 more, each an upper-case letter,
// a digit or one of ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool IsDosName(std::string_view name);

// Whether the last component of a mask holds * or ?.
bool HasWildcard(std::string_view mask);

// The DOS directory-search match of an upper-case `name` against an
// upper-case `mask`: base (8) and extension (3) are compared field by field,
// a * fills the rest of its field with ?, and a ? stands for any character
// or for none at the end of the field, so *.* matches every name, one
// without a dot included, and * matches only names without an extension.
bool MatchesDosMask(std::string_view name, std::string_view mask);

// An upper-case mask made ready once, for matching many names as
// MatchesDosMask does.
class DosMask {
 public:
  explicit DosMask(std::string_view mask);
  bool Matches(std::string_view name) const;

 private:
  // The mask in the fixed form of a directory entry: base and extension
  // filled with blanks, a * turned into ? to the end of its field.
  std::array<char, 11> fixed_;
  // Whether it is ? throughout, as *.* is, and so matches every name.
  bool matches_every_name_;
};

}  // namespace kestrove

#endif  // KESTROVE_DOS_DOS_NAMES_H_
