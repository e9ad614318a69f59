#ifndef KESTROVE_DOS_FIELD_WIDTHS_H_
#define KESTROVE_DOS_FIELD_WIDTHS_H_

#include <cstddef>
#include <cstdint>

namespace kestrove {

// The widths of the program's text fields and the capacities of its tables,
// in one table. A longer line or value is cut to its width; a table that
// cannot take one more entry stops the run (TableFullFailure).

// The most characters of a line that a run reads from each of its text
// files; the rest of a longer line is skipped.
inline constexpr size_t kConfigLineLength = 80;
inline constexpr size_t kListLineLength = 80;
inline constexpr size_t kLedgerLineLength = 80;
// A mark of the record of moves holds four 64-bit numbers.
inline constexpr size_t kMoveRecordLineLength = 160;

// The longest text that the trimming and padding routines give back.
inline constexpr size_t kFieldLength = 80;

// A file name in its upper-case 8.3 form, as the ledger and the missing
// lists keep it.
inline constexpr size_t kFileNameLength = 12;

// The values of the configuration, as stored.
inline constexpr size_t kDirectoryLength = 40;  // FILES and TOSS
inline constexpr size_t kNewDayValueLength = 40;
inline constexpr size_t kUpListLength = 255;
inline constexpr size_t kPathListEntryLength = 35;
inline constexpr size_t kPatternLength = 12;  // AUDIT and CRITICAL

// The most characters of a word of a ledger line that are read.
inline constexpr size_t kLedgerWordLength = 40;
// The columns of a ledger line as written: the name padded to
// kFileNameLength, then the stamp and the day aligned right.
inline constexpr int16_t kLedgerStampColumnWidth = 12;
inline constexpr int16_t kLedgerDayColumnWidth = 10;

// The capacities of the run's tables.
inline constexpr size_t kPathListCapacity = 50;
inline constexpr size_t kAuditListCapacity = 20;
inline constexpr size_t kCriticalListCapacity = 20;
inline constexpr size_t kMissingListCapacity = 1500;
inline constexpr size_t kCriticalMissingListCapacity = 1500;
inline constexpr size_t kHaveListCapacity = 2500;
// Loading the ledger stops at this many entries, so that at least 1000
// places of the HaveList stay free for the entries a run adds.
inline constexpr size_t kLoadedEntriesLimit = 1500;

}  // namespace kestrove

#endif  // KESTROVE_DOS_FIELD_WIDTHS_H_
