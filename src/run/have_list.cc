/*
 * Keeps entries in the order they came and finds them by name through a hash index with linear
 * probing: a look-up walks from the name's first slot until a match or a free slot.
 */
#include "run/have_list.h"

namespace kestrove {

bool HaveList::Add(HaveEntry entry) {
  // Checked before a slot is taken, so that the Append below cannot fail and leave a slot without
  // its entry.
  if (entries_.full()) return false;
  size_t slot = FirstSlot(entry.name);
  while (slots_[slot] != kNoEntry) slot = NextSlot(slot);
  // The size before the append is the new entry's position.
  slots_[slot] = static_cast<uint16_t>(entries_.size());
  return entries_.Append(std::move(entry));
}

bool HaveList::ContainsName(std::string_view name) const {
  return AnyNamed(name, [](const HaveEntry&) { return true; });
}

bool HaveList::Contains(std::string_view name, PackedStamp stamp) const {
  return AnyNamed(
      name, [stamp](const HaveEntry& entry) { return entry.stamp == stamp; });
}

size_t HaveList::FirstSlot(std::string_view name) const {
  return TextHash{}(name) % kSlotCount;
}

template <typename Matches>
bool HaveList::AnyNamed(std::string_view name, const Matches& matches) const {
  for (size_t slot = FirstSlot(name); slots_[slot] != kNoEntry;
       slot = NextSlot(slot)) {
    const HaveEntry& entry = entries_[slots_[slot]];
    if (entry.name == name && matches(entry)) return true;
  }
  return false;
}

}  // namespace kestrove
