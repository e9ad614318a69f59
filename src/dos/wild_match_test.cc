#include "dos/wild_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrove {
namespace {

TEST(WildMatchTest, MatchesByTheProgramsOwnRules) {
  struct Case {
    std::string name;
    std::string pattern;
    bool matches;
  };
  const std::string long_name(80, 'A');
  const std::vector<Case> cases = {
      {"FOO.ZIP", "*.*", true},
      {"X", "*.*", true},
      {"", "*.*", true},
      {"FOO.ZIP", "*.ZIP", true},
      {"FOO.ARC", "*.ZIP", false},
      {"NODEDIFF.A12", "NODE????.*", true},
      // The pattern's base is a prefix test.
      {"ABCD.TXT", "AB.TXT", true},
      {"AX.TXT", "AB.TXT", false},
      // Nothing after a * is compared.
      {"FOO.ZIP", "F*X.ZIP", true},
      {"FOO.ZIP", "*.Z*P", true},
      {"FOO.ZAX", "*.Z*P", true},
      {"FOO.ARC", "*.Z*P", false},
      // The name's extension may be shorter than the pattern's, not longer.
      {"A.TX", "A.TXT", true},
      {"A.TXT", "A.TXT", true},
      {"A.TXTS", "A.TXT", false},
      // A pattern without a dot matches only the name *.*.
      {"README", "README", false},
      {"README.TXT", "README", false},
      {"*.*", "README", true},
      {"*.*", "", true},
      // A name without a dot is compared whole with the pattern's extension.
      {"ZIP", "*.ZIP", true},
      {"ZIPS", "*.ZIP", false},
      {"FOO", "FOO.*", true},
      {"FOO", "FOO.ZIP", false},
      // A name ending in a dot.
      {"ABC.", "ABC.?", true},
      {"ABC.", "ABC.*", true},
      {"ABC.", "ABC.X", false},
      {"ABC.", "ABC.", false},
      {"A.ZIP", "?.ZIP", true},
      {"AB.ZIP", "?.ZIP", true},
      // A ? in the base also accepts the name's dot or a missing character.
      {"FO.X", "FO?.X", true},
      {"NODE.A12", "NODE????.*", true},
      {"F", "F??.*", true},
      // The extension begins after the name's first dot.
      {"FOO.ZIP.BAK", "*.ZIP", false},
      {"FOO.ZIP.BAK", "*.ZIP.BAK", true},
      // A pattern that begins with its dot compares it with the name's first
      // character.
      {".ZIP", ".ZIP", true},
      {"FOO.ZIP", ".ZIP", false},
      {"foo.ZIP", "*.zip", true},
      {"FOO.ZIP", "foo.zip", true},
      // Only a-z are folded.
      {"\xE4.ZIP", "\xC4.ZIP", false},
      // Empty name or pattern.
      {"", "", false},
      {"", "A.B", false},
      {"", "*.B", false},
      {"", "*.*X", true},
      {"FOO.ZIP", "", false},
      // Long names compare no further than the pattern reaches.
      {long_name + ".ZIP", "A.ZIP", true},
      {long_name + ".ZIP", "AAAAAAAA.*", true},
      {"FOO." + long_name, "FOO.A*", true},
      {"FOO." + long_name, "FOO.AAAAAAAA", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\", pattern \"" + c.pattern + "\"");
    EXPECT_EQ(WildMatch(c.name, c.pattern), c.matches);
  }
}

}  // namespace
}  // namespace kestrove
