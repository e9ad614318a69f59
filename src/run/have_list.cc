#include "run/have_list.h"

namespace kestrove {

bool HaveList::Add(HaveEntry entry) {
  if (entries_.full()) return false;
  names_.insert(entry.name);
  stamped_names_.insert(StampKey(entry.name, entry.stamp));
  return entries_.Append(std::move(entry));
}

bool HaveList::ContainsName(std::string_view name) const {
  return names_.contains(std::string(name));
}

bool HaveList::Contains(std::string_view name, PackedStamp stamp) const {
  return stamped_names_.contains(StampKey(name, stamp));
}

std::string HaveList::StampKey(std::string_view name, PackedStamp stamp) {
  // A name never holds a NUL, so the key is unambiguous.
  std::string key(name);
  key.push_back('\0');
  key += std::to_string(stamp);
  return key;
}

}  // namespace kestrove
