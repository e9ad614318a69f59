#ifndef KESTROVE_RUN_RUN_COUNTS_H_
#define KESTROVE_RUN_RUN_COUNTS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrove {

// What a run counts for the metrics of its end. Each number is raised by
// the step that decides it, so that a file costs the run an increment.

// Why the collection leaves an inbound file where it is, for a later run.
enum class LeftInPlace {
  kStillBeingWritten,    // another process has it open, or it changed
  kYoungerThanMinAge,    // changed fewer than MINAGE seconds ago
  kNameInToss,           // something else stands under its name in TOSS
  kChangedSinceListed,   // another file took its name since the listing
  kNoRoom,               // TOSS's drive cannot take the whole copy
  kSourceRefused,        // the copy path cannot open it for writing
  kLedgerFull,           // new, but the HaveList is full
  kProgramFileName,      // TOSS is the current directory, the name the
                         // program's own
  kCopyFails,            // the copy could not be made, or was cut short
  kSameFileInToss,       // TOSS shows the source itself
  kSecondDeliveryStays,  // a second delivery that cannot be deleted
};
inline constexpr size_t kLeftInPlaceReasons = 11;

// The word of each reason, in the order above: the metrics' "reason" label
// and the word of `kestrove --check`'s "file: leave" line, which foretells
// it.
inline constexpr std::array<std::string_view, kLeftInPlaceReasons>
    kLeftInPlaceWords = {"still-being-written",
                         "younger-than-minage",
                         "name-in-toss",
                         "changed-since-listed",
                         "no-room",
                         "source-refused",
                         "ledger-full",
                         "program-file-name",
                         "copy-fails",
                         "same-file-in-toss",
                         "second-delivery-stays"};

inline std::string_view LeftInPlaceWord(LeftInPlace reason) {
  return kLeftInPlaceWords[static_cast<size_t>(reason)];
}

// What the collection did with the files it listed.
struct CollectionCounts {
  int32_t renamed = 0;
  // Copied into TOSS, a copy made before and found whole there included.
  int32_t copied = 0;
  int64_t bytes_copied = 0;
  int32_t second_deliveries_deleted = 0;
  std::array<int32_t, kLeftInPlaceReasons> left_in_place{};

  void Leave(LeftInPlace reason) {
    ++left_in_place[static_cast<size_t>(reason)];
  }
  bool operator==(const CollectionCounts&) const = default;
};

// What reading the ledger made of its lines: the entries kept, and the
// lines dropped as of the day before yesterday or earlier, as no name, a
// stamp and a day, or as current entries behind the 1500 a run keeps.
struct LedgerCount {
  size_t lines = 0;
  size_t kept = 0;
  size_t past_its_day = 0;
  size_t not_parsed = 0;
  size_t beyond_limit = 0;

  bool operator==(const LedgerCount&) const = default;
};

struct RunCounts {
  LedgerCount ledger;
  // Files that a stopped run moved and this run recorded from its record
  // of moves.
  int32_t recovered_moves = 0;
  CollectionCounts collection;
};

}  // namespace kestrove

#endif  // KESTROVE_RUN_RUN_COUNTS_H_
