#include "run/have_list.h"

#include <algorithm>
#include <ranges>

namespace kestrove {

bool HaveList::Add(HaveEntry entry) {
  if (entries_.full()) return false;
  stamps_by_name_.emplace(entry.name, entry.stamp);
  return entries_.Append(std::move(entry));
}

bool HaveList::ContainsName(std::string_view name) const {
  return stamps_by_name_.contains(name);
}

bool HaveList::Contains(std::string_view name, PackedStamp stamp) const {
  const auto [first, last] = stamps_by_name_.equal_range(name);
  return std::ranges::any_of(first, last, [stamp](const auto& stamped) {
    return stamped.second == stamp;
  });
}

}  // namespace kestrove
