#ifndef KESTROVE_RUN_LEDGER_H_
#define KESTROVE_RUN_LEDGER_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "dos/field_widths.h"
#include "platform/host_looks.h"
#include "run/have_list.h"
#include "run/program_files.h"
#include "run/run_context.h"
#include "run/run_counts.h"
#include "support/dos_text_file.h"
#include "support/run_failure.h"

namespace kestrove {

// Shows "Read .Hav" and fills the run's HaveList from the ledger, as
// ReadLedgerLines does; the log says how many more current entries the
// ledger held. A ledger that is not there is created empty at once. Gives
// what became of the ledger's lines.
LedgerCount LoadHaveList(RunServices& run, const RunClock& clock,
                         HaveList& have_list);

// Rewrites the ledger from the HaveList: the new content goes to a temporary
// file that then replaces the ledger, so a stop at any moment leaves the old
// ledger or the new one, whole. A read-only ledger fails with error 5 before
// anything is written. The record of moves, now in the ledger, goes.
void SaveHaveList(RunServices& run, const HaveList& have_list);

// Why a ledger line is dropped when the ledger is loaded.
enum class LedgerDrop {
  kTooFewWords,  // not a name, a stamp and a day
  kPastItsDay,   // of the day before yesterday or earlier
  kBeyondLimit,  // current, behind the 1500 entries a run keeps
};

// The entry a ledger line holds, or why it is dropped; the line alone never
// tells kBeyondLimit.
std::variant<HaveEntry, LedgerDrop> ReadLedgerLine(std::string_view line,
                                                   DayNumber today);

// One ledger line as the reader judged it; its text holds only while the
// observer is told of it.
struct LedgerLineRead {
  size_t number = 0;      // counted from 1
  std::string_view text;  // as read, at most kLedgerLineLength characters
  std::optional<LedgerDrop> drop;  // nothing for a line whose entry is kept
};

// Told of every ledger line once it is judged.
using LedgerObserver = std::function<void(const LedgerLineRead&)>;

// The ledger, open for reading, or nothing when there is none; one that is
// there but cannot be opened raises RunFailure. Opening it changes no file.
std::optional<TextFile> OpenLedger(FileSystem& files);

// Reads the open ledger to its end, keeping in `have_list` its entries of
// yesterday or later, at most 1500, and tells `observe`, when given, of
// every line. Gives what became of its lines. The file stays open.
LedgerCount ReadLedgerLines(TextFile& ledger, DayNumber today,
                            HaveList& have_list,
                            const LedgerObserver& observe = {});

// Fails with error 5, as creating the ledger would, when the ledger is
// read-only; a ledger that is not there has nothing to protect.
void RefuseReadOnlyLedger(RunServices& run);
// The failure RefuseReadOnlyLedger raises, if any.
std::optional<RunFailure> ReadOnlyLedgerFailure(RunServices& run);

// The failure a ReplaceWithLines of `target` would stop with, foreseen
// without writing: a current directory that takes no new name, or a
// read-only target.
std::optional<RunFailure> ForeseeReplaceWithLines(RunServices& run,
                                                  HostLooks& host,
                                                  std::string_view target);

// Has `write_lines` write its lines to a temporary file beside `target`, a
// file of the current directory, which then takes its place as ReplaceFile
// says: the temporary files are of the ledger's family (Kestrove.Hav.new),
// which no listing shows. Gives the identity of the file now in the
// target's place.
FileIdentity ReplaceWithLines(
    RunServices& run, std::string_view target,
    const std::function<void(TextFile&)>& write_lines);

// The entry a ledger line holds, or nullopt for a line that is dropped.
std::optional<HaveEntry> ParseLedgerLine(std::string_view line,
                                         DayNumber today);

// The 34-character fixed-column line of `entry`.
std::string FormatLedgerLine(const HaveEntry& entry);
// Appends that line to `line`.
void AppendLedgerLine(std::string& line, const HaveEntry& entry);
// Its length.
inline constexpr size_t kLedgerLineWidth =
    kFileNameLength + kLedgerStampColumnWidth + kLedgerDayColumnWidth;

}  // namespace kestrove

#endif  // KESTROVE_RUN_LEDGER_H_
