#include "run/have_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrove {
namespace {

std::string NameOf(size_t i) { return 'F' + std::to_string(i) + ".ZIP"; }

// A full table whose every name was received twice, with two stamps: each
// entry is found by its name and stamp, no other stamp passes for it, and
// the table keeps the order the entries came in.
TEST(HaveListTest, FullTableFindsEveryEntryAndNothingElse) {
  HaveList have_list;
  std::vector<HaveEntry> added;
  for (size_t i = 0; i < HaveList::kCapacity / 2; ++i) {
    const PackedStamp stamp = static_cast<PackedStamp>(i);
    for (const PackedStamp received : {stamp, stamp + 100000}) {
      added.push_back({NameOf(i), received, 7});
      ASSERT_TRUE(have_list.Add(added.back()));
    }
  }
  ASSERT_TRUE(have_list.full());
  EXPECT_FALSE(have_list.Add({"LATE.ZIP", 1, 7}));
  EXPECT_FALSE(have_list.ContainsName("LATE.ZIP"));

  EXPECT_EQ(std::vector<HaveEntry>(have_list.begin(), have_list.end()), added);
  for (size_t i = 0; i < HaveList::kCapacity / 2; ++i) {
    const PackedStamp stamp = static_cast<PackedStamp>(i);
    EXPECT_TRUE(have_list.ContainsName(NameOf(i)));
    EXPECT_TRUE(have_list.Contains(NameOf(i), stamp));
    EXPECT_TRUE(have_list.Contains(NameOf(i), stamp + 100000));
    EXPECT_FALSE(have_list.Contains(NameOf(i), stamp + 1));
    EXPECT_FALSE(have_list.Contains(NameOf(i) + "X", stamp));
  }
  EXPECT_FALSE(have_list.ContainsName(""));
}

}  // namespace
}  // namespace kestrove
