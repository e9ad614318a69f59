#ifndef KESTROVE_RUN_HAVE_LIST_H_
#define KESTROVE_RUN_HAVE_LIST_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/file_system.h"
#include "run/fixed_table.h"
#include "support/calendar.h"
#include "support/field_widths.h"
#include "support/text_helpers.h"

namespace kestrove {

// A file the program has seen: its 8.3 name, its stamp, and the day of the
// run that first saw it.
struct HaveEntry {
  std::string name;
  PackedStamp stamp = 0;
  DayNumber day = 0;

  bool operator==(const HaveEntry&) const = default;
};

// The received-files table, in order of first sight. The look-ups answer
// what a scan from the first entry would, through indexes, so that a large
// inbound directory is not quadratic in the ledger's size.
class HaveList {
 public:
  static constexpr size_t kCapacity = kHaveListCapacity;

  HaveList() : entries_(kCapacity) {}

  // False, with nothing stored, when the table is full.
  [[nodiscard]] bool Add(HaveEntry entry);

  bool ContainsName(std::string_view name) const;
  bool Contains(std::string_view name, PackedStamp stamp) const;

  bool full() const { return entries_.full(); }
  size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  FixedTable<HaveEntry> entries_;
  // The stamps of the entries by name, which a name finds as it is, without
  // a key made for each look-up. The names of a directory's files differ, so
  // a pass over them looks at each entry at most once.
  std::unordered_multimap<std::string, PackedStamp, TextHash, std::equal_to<>>
      stamps_by_name_;
};

}  // namespace kestrove

#endif  // KESTROVE_RUN_HAVE_LIST_H_
