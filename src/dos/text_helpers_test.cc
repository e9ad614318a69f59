#include "dos/text_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrove {
namespace {

TEST(TextHelpersTest, TextToIntOrZeroReadsOnlyTheStatedForm) {
  struct Case {
    std::string text;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"12", 12},
      {"-12", -12},
      {"+5", 5},
      {"0", 0},
      {"007", 7},
      {"   42", 42},
      {"$1F", 31},
      {"$1f", 31},
      {"+$1F", 31},
      {"-$1", -1},
      {"$FFFFFFFF", -1},
      {"-$FFFFFFFF", 1},
      {"$80000000", INT32_MIN},
      {"-$80000000", INT32_MIN},
      {"$7FFFFFFF", INT32_MAX},
      {"$000000001", 1},  // leading zeros are not significant
      {"$0000000000FFFFFFFF", -1},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"00000000002147483647", INT32_MAX},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"99999999999999999999999", 0},  // no overflow on the way
      {"$100000000", 0},               // nine significant digits
      {"12 ", 0},
      {"12A", 0},
      {"\t42", 0},
      {" - 5", 0},
      {"$", 0},
      {"-$", 0},
      {"-", 0},
      {"+", 0},
      {"", 0},
      {"   ", 0},
      {"$G", 0},
      {"$-1", 0},
      {"--1", 0},
      {"1-", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_EQ(TextToIntOrZero(c.text), c.expected);
  }
}

TEST(TextHelpersTest, SplitWordsSeparatesAtEveryControlByteAndBlank) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"FILES C:\\IN", {"FILES", "C:\\IN"}},
      {"FILES\tC:\\IN", {"FILES", "C:\\IN"}},
      {"  \t FILES  \x01\x1F C:\\IN \r\n", {"FILES", "C:\\IN"}},
      {std::string("A\0B", 3), {"A", "B"}},
      {"\x80\xFF \xE4X", {"\x80\xFF", "\xE4X"}},
      {"!~", {"!~"}},
      {"      ", {}},
      {"", {}},
      {std::string(95, ' ') + "ABCDEFGHIJ", {"ABCDE"}},
      {std::string(120, 'W'), {std::string(100, 'W')}},
      {std::string(100, ' ') + "LATE", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line \"" + c.line + "\"");
    EXPECT_EQ(SplitWords(c.line), c.words);
  }
}

TEST(TextHelpersTest, WordAtCountsFromOneAndIsEmptyBeyondTheCount) {
  const std::vector<std::string> words = SplitWords("ONE TWO");
  EXPECT_EQ(WordAt(words, 1), "ONE");
  EXPECT_EQ(WordAt(words, 2), "TWO");
  EXPECT_EQ(WordAt(words, 3), "");
  EXPECT_EQ(WordAt(words, 0), "");
}

TEST(TextHelpersTest, UpperCaseAsciiFoldsOnlyLatinLetters) {
  std::string text = "abz AZ09 {`@[} \xE4\xFF";
  UpperCaseAscii(text);
  EXPECT_EQ(text, "ABZ AZ09 {`@[} \xE4\xFF");
}

// Bytes are looked at eight at a time: each byte, at each place in and
// across those groups and beside bytes of the high half, is shown as it
// should be.
TEST(TextHelpersTest, PrintableShowsEveryControlByteAsQuestionMark) {
  const std::string controls = {'\0',   '\t',   '\n',   '\r',
                                '\x1A', '\x1B', '\x1F', '\x7F'};
  const std::string shown_as_is = {' ',    '~',    'A',   '\x80',
                                   '\x9F', '\xA0', '\xFF'};
  // Texts shorter than eight bytes, of whole eights, and with a rest.
  for (const size_t length : {1, 7, 8, 16, 20}) {
    for (const char beside : {'a', '\x80', '\xFF'}) {
      for (size_t place = 0; place < length; ++place) {
        for (const char byte : controls + shown_as_is) {
          std::string text(length, beside);
          text[place] = byte;
          std::string expected = text;
          if (controls.find(byte) != std::string::npos) expected[place] = '?';
          SCOPED_TRACE(
              "byte " + std::to_string(static_cast<unsigned char>(byte)) +
              " at " + std::to_string(place) + " of " + std::to_string(length));
          EXPECT_EQ(Printable(text), expected);
        }
      }
    }
  }
  EXPECT_EQ(Printable(std::string("\x7F\x80\x1F\x20\0\xFF\x01\x7E\t", 9)),
            "?\x80? ?\xFF?~?");
  EXPECT_EQ(Printable(""), "");
}

// What a line already holds, such as the line ends of the lines before, is
// left as it is; only the appended text is made printable.
TEST(TextHelpersTest, AppendPrintableLeavesWhatWasThere) {
  std::string line = "held\r\n";
  AppendPrintable(line, "next\x1B[2J line\r");
  EXPECT_EQ(line, "held\r\nnext?[2J line?");
}

TEST(TextHelpersTest, TrimRightCutsThenDropsTrailingBlanks) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"FOO.ZIP   ", "FOO.ZIP"},
      {"  A B  ", "  A B"},
      {"A\t", "A\t"},  // only the blank is dropped
      {"     ", ""},
      {"", ""},
      {std::string(79, 'X') + "  Y", std::string(79, 'X')},
      {std::string(85, 'X'), std::string(80, 'X')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_EQ(TrimRight(c.text), c.expected);
  }
}

TEST(TextHelpersTest, PaddedLeftFillsInFrontOrCuts) {
  struct Case {
    std::string text;
    int16_t width;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"1234567", 10, "   1234567"},
      {"12345678901234", 12, "123456789012"},
      {"1234567", 7, "1234567"},
      {"1234567", 0, ""},
      {"1234567", -5, ""},
      {"", 3, "   "},
      {"ABC", 200, std::string(77, ' ') + "ABC"},  // widths count up to 80
      {std::string(90, 'X'), 85, std::string(80, 'X')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\", width " + std::to_string(c.width));
    std::string line = "before";
    AppendPaddedLeft(line, c.text, c.width);
    EXPECT_EQ(line, "before" + c.expected);
  }
}

TEST(TextHelpersTest, NumberPaddedLeftIsSpelledAsIntToText) {
  struct Case {
    int32_t number;
    int16_t width;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, 3, "  0"},
      {-12, 5, "  -12"},
      {65535, 10, "     65535"},
      {INT32_MIN, 12, " -2147483648"},
      {INT32_MAX, 10, "2147483647"},
      {1234567, 3, "123"},
      {INT32_MIN, 10, "-214748364"},
      {INT32_MIN + 1, 11, "-2147483647"},
      {-1, 1, "-"},
      {1000000000, 10, "1000000000"},
      {-10, 4, " -10"},
      {7, 0, ""},
      {7, -3, ""},
      {42, 100, std::string(78, ' ') + "42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(IntToText(c.number) + ", width " + std::to_string(c.width));
    std::string line = "before";
    AppendNumberPaddedLeft(line, c.number, c.width);
    EXPECT_EQ(line, "before" + c.expected);
  }
}

TEST(TextHelpersTest, PaddedRightGivesExactlyTheWidth) {
  struct Case {
    std::string text;
    uint8_t width;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"FOO.ZIP", 12, "FOO.ZIP     "},
      {"LONGERNAME.ZIP", 12, "LONGERNAME.Z"},
      {"FOO", 0, ""},
      {"", 2, "  "},
      {"X", 255, 'X' + std::string(254, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\", width " + std::to_string(c.width));
    std::string line = "before";
    AppendPaddedRight(line, c.text, c.width);
    EXPECT_EQ(line, "before" + c.expected);
  }
}

TEST(TextHelpersTest, IntToTextWritesPlainDecimal) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(5), "5");
  EXPECT_EQ(IntToText(-12), "-12");
  EXPECT_EQ(IntToText(65535), "65535");
  EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
  EXPECT_EQ(IntToText(INT32_MAX), "2147483647");
}

}  // namespace
}  // namespace kestrove
