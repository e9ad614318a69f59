/*
 * Replays a run's reading of the ledger and of a stopped run's record of moves into the run's
 * HaveList. A callback notes bad lines while the reader goes through the file, and the totals
 * follow once it is closed. CheckLedger comes first, so that the recorded moves join the entries
 * already loaded.
 */
#include "check/check_ledger.h"

#include <cstddef>
#include <optional>
#include <string>

#include "dos/text_helpers.h"
#include "run/ledger.h"
#include "run/move_record.h"
#include "run/program_files.h"
#include "support/dos_text_file.h"
#include "support/run_failure.h"

namespace kestrove {
namespace {

std::string Number(size_t count) {
  return IntToText(static_cast<int32_t>(count));
}

void NoteProblem(CheckState& check, const LedgerLineRead& read) {
  // Of the drops, only this one is a problem line by line; the others appear as totals in
  // ShowCount.
  if (read.drop != LedgerDrop::kTooFewWords) return;
  check.Problem(std::string(kLedgerFile) + " line " + Number(read.number) +
                ": not a name, a stamp and a day, a run drops it");
}

void ShowCount(CheckState& check, const LedgerCount& count) {
  check.Plan("ledger: lines=" + Number(count.lines) +
             " kept=" + Number(count.kept) +
             " past-their-day=" + Number(count.past_its_day) +
             " not-parsed=" + Number(count.not_parsed) +
             " beyond-limit=" + Number(count.beyond_limit));
  // Entries past their day are only counted, but current ones beyond the limit are a problem too,
  // since a save would lose them.
  if (count.beyond_limit > 0) {
    check.Problem(std::string(kLedgerFile) + ": " + Number(count.beyond_limit) +
                  " current entries past the first " +
                  Number(kLoadedEntriesLimit) +
                  " that a run keeps, they vanish at its save");
  }
}

}  // namespace

void CheckLedger(CheckState& check) {
  RunContext& run = check.run;
  std::optional<TextFile> ledger = OpenLedger(run.services.files);
  if (!ledger) {
    check.Plan("ledger: none, a run creates " + std::string(kLedgerFile) +
               " empty");
    return;
  }
  const LedgerCount count = ReadLedgerLines(
      *ledger, run.clock.today, run.have_list,
      [&](const LedgerLineRead& read) { NoteProblem(check, read); });
  OrFail(ledger->Close());
  ShowCount(check, count);
}

void CheckRecordedMoves(CheckState& check) {
  const std::optional<RecoveredMoves> recovered =
      AddRecordedMoves(check.run.services, check.run.clock, check.run.settings,
                       check.run.have_list);
  // Without a value there is no plan line at all; a value with added 0 still gives
  // recorded-moves=0.
  if (!recovered) return;
  check.Plan("ledger: recorded-moves=" + IntToText(recovered->added) +
             " of a stopped run, a run adds them first");
}

}  // namespace kestrove
