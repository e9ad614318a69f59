#ifndef KESTROVE_RUN_HAVE_LIST_H_
#define KESTROVE_RUN_HAVE_LIST_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/field_widths.h"
#include "dos/text_helpers.h"
#include "platform/file_system.h"
#include "run/fixed_table.h"
#include "support/calendar.h"

namespace kestrove {

// A file the program has seen: its 8.3 name, its stamp, and the day of the
// run that first saw it.
struct HaveEntry {
  std::string name;
  PackedStamp stamp = 0;
  DayNumber day = 0;

  bool operator==(const HaveEntry&) const = default;
};

// The received-files table, loaded from the ledger (Kestrove.Hav) and saved
// back to it, in order of first sight. The look-ups answer what a scan from
// the first entry would, through an index, so that a large inbound
// directory is not quadratic in the table's size.
class HaveList {
 public:
  static constexpr size_t kCapacity = kHaveListCapacity;

  HaveList() : entries_(kCapacity), slots_(kSlotCount, kNoEntry) {}

  // False, with nothing stored, when the table is full.
  [[nodiscard]] bool Add(HaveEntry entry);

  bool ContainsName(std::string_view name) const;
  bool Contains(std::string_view name, PackedStamp stamp) const;

  bool full() const { return entries_.full(); }
  size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  // A power of two, more than twice the capacity, so that a look-up soon
  // meets a free slot.
  static constexpr size_t kSlotCount = std::bit_ceil(2 * kCapacity);
  static constexpr uint16_t kNoEntry = UINT16_MAX;
  static_assert(kCapacity < kNoEntry);

  size_t FirstSlot(std::string_view name) const;
  static size_t NextSlot(size_t slot) { return (slot + 1) % kSlotCount; }
  // Whether an entry of `name` satisfies `matches`.
  template <typename Matches>
  bool AnyNamed(std::string_view name, const Matches& matches) const;

  FixedTable<HaveEntry> entries_;
  // The position in `entries_` of each entry, in the slot its name's hash
  // gives or in the first free one after it: a name finds its entries as it
  // is, without a key made for it, and an entry takes no allocation of its
  // own. The names of a directory's files differ, so a pass over them looks
  // at each entry at most once.
  std::vector<uint16_t> slots_;
};

}  // namespace kestrove

#endif  // KESTROVE_RUN_HAVE_LIST_H_
