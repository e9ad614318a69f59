/*
 * Tests packing and unpacking separately, each against words the test builds with its own shifts,
 * so that a mistake made in both directions cannot cancel out.
 */
#include "platform/date_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kestrove {
namespace {

constexpr PackedStamp Pack(uint16_t date_word, uint16_t time_word) {
  // Widened before the shift, as a date word shifted by 16 bits need not fit in a signed int.
  return static_cast<PackedStamp>((uint32_t{date_word} << 16) | time_word);
}

// 15 March 2024, 13:45:58.
constexpr uint16_t kMarchDate = (44 << 9) | (3 << 5) | 15;
// The seconds field holds 58 / 2 = 29.
constexpr uint16_t kMarchTime = (13 << 11) | (45 << 5) | 29;

TEST(StampPackingTest, UnpacksEveryField) {
  struct Case {
    PackedStamp stamp;
    DateTimeParts parts;
  };
  const std::vector<Case> cases = {
      {Pack(kMarchDate, kMarchTime), {2024, 3, 15, 13, 45, 58}},
      {Pack((0 << 9) | (1 << 5) | 1, 0), {1980, 1, 1, 0, 0, 0}},
      // The last stamp there is sets the sign bit of the packed value.
      {Pack((127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29),
       {2107, 12, 31, 23, 59, 58}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    EXPECT_EQ(UnpackStamp(c.stamp), c.parts);
  }
}

TEST(StampPackingTest, PacksInSixteenBitArithmeticWithoutRangeTests) {
  struct Case {
    const char* what;
    DateTimeParts parts;
    uint16_t date_word;
    uint16_t time_word;
  };
  // In the wrapped words 33 is 1 January, 1 * 32 + 1. Year 1979 is one year of 512 below zero, and
  // hour 32 gives 32 * 2048 = 65536, which leaves 0 in 16 bits.
  const std::vector<Case> cases = {
      {"a plain stamp", {2024, 3, 15, 13, 45, 58}, kMarchDate, kMarchTime},
      {"odd seconds round down",
       {2024, 3, 15, 13, 45, 59},
       kMarchDate,
       kMarchTime},
      {"a year before 1980 wraps", {1979, 1, 1, 0, 0, 0}, 65536 - 512 + 33, 0},
      {"hour 32 wraps to 0", {1980, 1, 1, 32, 0, 0}, 33, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PackDateWord(c.parts), c.date_word);
    EXPECT_EQ(PackTimeWord(c.parts), c.time_word);
  }
}

}  // namespace
}  // namespace kestrove
