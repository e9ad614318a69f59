// Names between the wide strings of Windows and the program's bytes, in
// the ANSI code page the tests run with: Windows-1252 as Wine sets it up,
// or UTF-8 (LC_ALL=hi_IN.UTF-8, a locale without an ANSI code page of its
// own, for which Wine takes UTF-8, as Windows 10 does with its option).
#include "platform/windows/windows_io.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrove {
namespace {

struct Case {
  const char* what;
  std::wstring name;
  // What the name is in Windows-1252 and in UTF-8, exactly and for
  // showing; no value where it has none.
  std::optional<std::string> exact_1252;
  std::string shown_1252;
  std::optional<std::string> exact_utf8;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"an 8.3 name", L"FOO.ZIP", "FOO.ZIP", "FOO.ZIP", "FOO.ZIP"},
      {"a letter of Windows-1252", L"\u00C4.ZIP", "\xC4.ZIP", "\xC4.ZIP",
       "\xC3\x84.ZIP"},
      // Best fit would make these ABC.ZIP and a.ZIP.
      {"full-width letters", L"\uFF21\uFF22\uFF23.ZIP", std::nullopt, "???.ZIP",
       "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3.ZIP"},
      {"a Greek letter", L"\u03B1.ZIP", std::nullopt, "?.ZIP", "\xCE\xB1.ZIP"},
      // Half of a surrogate pair, which NTFS takes in a name.
      {"a lone surrogate", L"\xD800.ZIP", std::nullopt, "?.ZIP", std::nullopt},
  };
  return cases;
}

TEST(WindowsIoTest, NamesConvertExactlyOrNotAtAll) {
  const UINT code_page = GetACP();
  if (code_page != 1252 && code_page != CP_UTF8) {
    GTEST_SKIP() << "ANSI code page " << code_page;
  }
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> exact = NarrowExactly(c.name);
    if (code_page == CP_UTF8) {
      EXPECT_EQ(exact, c.exact_utf8);
      EXPECT_EQ(Narrow(c.name), c.exact_utf8.value_or("\xEF\xBF\xBD.ZIP"));
    } else {
      EXPECT_EQ(exact, c.exact_1252);
      EXPECT_EQ(Narrow(c.name), c.shown_1252);
    }
    if (exact) {
      EXPECT_EQ(Widen(*exact), c.name);
    }
  }
}

// Windows refuses WC_NO_BEST_FIT_CHARS in UTF-8, and with it every name of
// every listing; Wine takes it.
TEST(WindowsIoTest, RefusesBestFitsWithTheFlagsEachCodePageTakes) {
  struct FlagCase {
    UINT code_page;
    unsigned long flags;
  };
  const std::vector<FlagCase> cases = {
      {1252, WC_NO_BEST_FIT_CHARS},
      {932, WC_NO_BEST_FIT_CHARS},
      {1251, WC_NO_BEST_FIT_CHARS},
      {CP_UTF8, WC_ERR_INVALID_CHARS},
  };
  for (const FlagCase& c : cases) {
    EXPECT_EQ(NoBestFitFlags(c.code_page), c.flags) << c.code_page;
  }
}

}  // namespace
}  // namespace kestrove
