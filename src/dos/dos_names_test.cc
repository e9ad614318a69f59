#include "dos/dos_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrove {
namespace {

TEST(DosNamesTest, TellsEightDotThreeNames) {
  struct Case {
    std::string name;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"FOO.ZIP", true},
      {"README", true},
      {"ABCDEFGH.ABC", true},
      {"A.B", true},
      {"#$%&'()-.@^_", true},
      {"{}~`!.A", true},
      {"ABCDEFGHI", false},
      {"ABCDEFGHI.TXT", false},
      {"A.ABCD", false},
      {"A.", false},
      {".ZIP", false},
      {".HIDDEN", false},
      {"", false},
      {"A.B.C", false},
      {"A B.TXT", false},
      {"foo.zip", false},
      {"A+B.TXT", false},
      {"A,B", false},
      {"CAF\xC9.TXT", false},
      {"A*.TXT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsDosName(c.name), c.valid);
  }
}

TEST(DosNamesTest, MatchesMasksFieldByField) {
  struct Case {
    std::string name;
    std::string mask;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"FOO.ZIP", "*.*", true},
      {"README", "*.*", true},
      {"README", "*", true},
      {"FOO.ZIP", "*", false},
      {"FOO.ZIP", "*.ZIP", true},
      {"FOO.ZIP", "*.Z", false},
      {"FOO.Z", "*.Z??", true},
      {"FOO.ZIP", "F?O.*", true},
      {"FO.ZIP", "F?O.*", false},
      {"FOO.ZIP", "FOO?.ZIP", true},
      {"FOO.ZIP", "FOO??.*", true},
      {"FOOD.ZIP", "FOO?.ZIP", true},
      {"FOO.ZIP", "F*.ZIP", true},
      {"BAR.ZIP", "F*.ZIP", false},
      {"FOO.ZIP", "F*X.ZIP", true},  // nothing after a * counts
      {"FOO", "FOO.*", true},
      {"FOO.ZIP", "FOO", false},
      {"FOO.ZIP", "???.???", true},
      {"FOOBAR.ZIP", "???.???", false},
      {"FOOBAR.ZIP", "????????.???", true},
      {"ABCDEFGH.TXT", "ABCDEFGHIJ.TXT", true},  // a field holds 8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " against " + c.mask);
    EXPECT_EQ(MatchesDosMask(c.name, c.mask), c.matches);
  }
}

TEST(DosNamesTest, FindsWildcards) {
  EXPECT_TRUE(HasWildcard("*.*"));
  EXPECT_TRUE(HasWildcard("FOO?.ZIP"));
  EXPECT_FALSE(HasWildcard("FOO.ZIP"));
  EXPECT_FALSE(HasWildcard(""));
}

}  // namespace
}  // namespace kestrove
