#include "check/check_ledger.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "run/ledger.h"
#include "run/move_journal.h"
#include "run/program_files.h"
#include "support/dos_text_file.h"
#include "support/run_failure.h"
#include "support/text_helpers.h"

namespace kestrove {
namespace {

struct LedgerCount {
  size_t lines = 0;
  size_t kept = 0;
  size_t past_its_day = 0;
  size_t not_parsed = 0;
  size_t beyond_limit = 0;
};

std::string Number(size_t count) {
  return IntToText(static_cast<int32_t>(count));
}

void Keep(CheckState& check, LedgerCount& count, HaveEntry entry) {
  if (check.run.have_list.size() >= kLoadedEntriesLimit) {
    ++count.beyond_limit;
    return;
  }
  static_cast<void>(check.run.have_list.Add(std::move(entry)));
  ++count.kept;
}

void CountDropped(CheckState& check, LedgerCount& count, LedgerDrop drop) {
  switch (drop) {
    case LedgerDrop::kTooFewWords:
      ++count.not_parsed;
      check.Problem(std::string(kLedgerFile) + " line " + Number(count.lines) +
                    ": not a name, a stamp and a day, a run drops it");
      return;
    case LedgerDrop::kPastItsDay:
      ++count.past_its_day;
      return;
  }
}

void ShowCount(CheckState& check, const LedgerCount& count) {
  check.Plan("ledger: lines=" + Number(count.lines) +
             " kept=" + Number(count.kept) +
             " past-their-day=" + Number(count.past_its_day) +
             " not-parsed=" + Number(count.not_parsed) +
             " beyond-limit=" + Number(count.beyond_limit));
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
  Result<TextFile> opened =
      OpenTextForReading(run.services.files, kLedgerFile, Links::kRefused);
  if (!opened.ok() && opened.error().code == kErrorFileNotFound) {
    check.Plan("ledger: none, a run creates " + std::string(kLedgerFile) +
               " empty");
    return;
  }
  TextFile ledger = OrFail(std::move(opened));
  LedgerCount count;
  while (!OrFail(ledger.AtEnd())) {
    ++count.lines;
    std::variant<HaveEntry, LedgerDrop> read = ReadLedgerLine(
        OrFail(ledger.ReadLine(kLedgerLineLength)), run.clock.today);
    if (HaveEntry* entry = std::get_if<HaveEntry>(&read)) {
      Keep(check, count, std::move(*entry));
    } else {
      CountDropped(check, count, std::get<LedgerDrop>(read));
    }
  }
  OrFail(ledger.Close());
  ShowCount(check, count);
}

void CheckRecordedMoves(CheckState& check) {
  const std::optional<RecoveredMoves> recovered =
      AddRecordedMoves(check.run.services, check.run.clock, check.run.settings,
                       check.run.have_list);
  if (!recovered) return;
  check.Plan("ledger: recorded-moves=" + IntToText(recovered->added) +
             " of a stopped run, a run adds them first");
}

}  // namespace kestrove
