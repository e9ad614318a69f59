// Parses the input as a ledger line on a day that its first two bytes give,
// and checks that what the save writes for the entry reads back as the same
// entry while its day is in the window.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "run/have_list.h"
#include "run/ledger.h"

namespace kestrove {
namespace {

constexpr size_t kLedgerLineLength = 34;

// The load keeps lines of yesterday or later: a day above Today - 2, taken
// in 16-bit day arithmetic and compared as signed numbers.
bool InWindow(DayNumber day, DayNumber today) {
  return static_cast<int32_t>(day) >
         static_cast<int32_t>(static_cast<DayNumber>(today - 2));
}

int FuzzOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto today = static_cast<DayNumber>(data[0] | data[1] << 8);
  const std::optional<HaveEntry> entry =
      ParseLedgerLine(BytesOf(data + 2, size - 2), today);
  if (!entry) return 0;
  Require(!entry->name.empty() && entry->name.size() <= 12,
          "a name has 1 to 12 characters");

  const std::string line = FormatLedgerLine(*entry);
  Require(line.size() == kLedgerLineLength, "a ledger line has 34 columns");
  const std::optional<HaveEntry> again = ParseLedgerLine(line, today);
  Require(again.has_value() == InWindow(entry->day, today),
          "a saved line is dropped only for its day");
  Require(!again || *again == *entry, "a saved entry reads back as itself");
  return 0;
}

}  // namespace
}  // namespace kestrove

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kestrove::FuzzOneInput(data, size);
}
