#include "run/ledger.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dos/text_helpers.h"
#include "run/run_output.h"
#include "support/dos_text_file.h"
#include "support/file_presence.h"
#include "support/file_replacement.h"
#include "support/run_failure.h"

namespace kestrove {
namespace {

// The temporary file that takes the place of the ledger or of the record of
// moves is made under a name of the ledger's family, Kestrove.Hav.new and
// on, none of them a valid 8.3 name, so it is never collected or listed,
// even when the inbound directory is the current one.
Replacement InLedgerFamily(std::string_view target) {
  return {target, kLedgerFile};
}

void CreateEmptyLedger(RunServices& run) {
  OrFail(OrFail(CreateText(run.files, kLedgerFile)).Close());
}

void AddEntry(HaveList& have_list, HaveEntry entry) {
  if (have_list.Add(std::move(entry))) return;
  throw TableFullFailure(kLedgerFile, HaveList::kCapacity, "entries");
}

// Keeps the entry of a line while the HaveList has fewer than the entries a
// run keeps, or tells why the line is dropped.
std::optional<LedgerDrop> TakeLine(std::string_view text, DayNumber today,
                                   HaveList& have_list) {
  std::variant<HaveEntry, LedgerDrop> read = ReadLedgerLine(text, today);
  if (const LedgerDrop* drop = std::get_if<LedgerDrop>(&read)) return *drop;
  if (have_list.size() >= kLoadedEntriesLimit) return LedgerDrop::kBeyondLimit;
  AddEntry(have_list, std::move(std::get<HaveEntry>(read)));
  return std::nullopt;
}

void Count(LedgerCount& count, std::optional<LedgerDrop> drop) {
  ++count.lines;
  if (!drop) {
    ++count.kept;
    return;
  }
  switch (*drop) {
    case LedgerDrop::kTooFewWords:
      ++count.not_parsed;
      return;
    case LedgerDrop::kPastItsDay:
      ++count.past_its_day;
      return;
    case LedgerDrop::kBeyondLimit:
      ++count.beyond_limit;
      return;
  }
}

// A second delivery that the current entries behind the kept ones would
// have recognised passes again, and the log must say so.
void ReportDroppedEntries(RunServices& run, size_t dropped) {
  if (dropped == 0) return;
  AppendLogLine(run, " Dropped " + IntToText(static_cast<int32_t>(dropped)) +
                         " ledger entries beyond the " +
                         IntToText(static_cast<int32_t>(kLoadedEntriesLimit)) +
                         " a run keeps");
}

}  // namespace

LedgerCount LoadHaveList(RunServices& run, const RunClock& clock,
                         HaveList& have_list) {
  ShowLine(run, "Read .Hav");
  std::optional<TextFile> ledger = OpenLedger(run.files);
  // Only a ledger that is not there is made anew: one that is there but
  // cannot be read would be emptied, and every second delivery it knows of
  // passed on again.
  if (!ledger) {
    CreateEmptyLedger(run);
    return {};
  }
  const LedgerCount count = ReadLedgerLines(*ledger, clock.today, have_list);
  ReportDroppedEntries(run, count.beyond_limit);
  OrFail(ledger->Close());
  return count;
}

std::optional<TextFile> OpenLedger(FileSystem& files) {
  Result<TextFile> opened =
      OpenTextForReading(files, kLedgerFile, Links::kRefused);
  if (!opened.ok() && opened.error().code == kErrorFileNotFound) {
    return std::nullopt;
  }
  return OrFail(std::move(opened));
}

// The lines behind the kept entries are read all the same, so that the
// current entries among them are counted.
LedgerCount ReadLedgerLines(TextFile& ledger, DayNumber today,
                            HaveList& have_list,
                            const LedgerObserver& observe) {
  LedgerCount count;
  for (size_t number = 1; !OrFail(ledger.AtEnd()); ++number) {
    const std::string text = OrFail(ledger.ReadLine(kLedgerLineLength));
    const std::optional<LedgerDrop> drop = TakeLine(text, today, have_list);
    Count(count, drop);
    if (observe) observe(LedgerLineRead{number, text, drop});
  }
  return count;
}

void SaveHaveList(RunServices& run, const HaveList& have_list) {
  RefuseReadOnlyLedger(run);
  ReplaceWithLines(run, kLedgerFile, [&have_list](TextFile& ledger) {
    for (const HaveEntry& entry : have_list) {
      OrFail(ledger.WriteLineBuiltBy(
          [&entry](std::string& line) { AppendLedgerLine(line, entry); }));
    }
  });
  // A record of moves that stays is read again by the next run, which finds
  // its entries in the ledger already.
  DeleteFileQuiet(run.files, kMoveRecordFile);
}

void RefuseReadOnlyLedger(RunServices& run) {
  if (std::optional<RunFailure> failure = ReadOnlyLedgerFailure(run)) {
    throw *failure;
  }
}

std::optional<RunFailure> ReadOnlyLedgerFailure(RunServices& run) {
  Result<FileAttributes> attributes = run.files.Attributes(kLedgerFile);
  if (!attributes.ok() && attributes.error().code == kErrorFileNotFound) {
    return std::nullopt;
  }
  if (!attributes.ok()) return RunFailure(attributes.error());
  if (!attributes.value().read_only) return std::nullopt;
  return RunFailure(kErrorAccessDenied, "create " + std::string(kLedgerFile));
}

std::optional<RunFailure> ForeseeReplaceWithLines(RunServices& run,
                                                  HostLooks& host,
                                                  std::string_view target) {
  return ForeseeReplaceFile(run.files, host, InLedgerFamily(target));
}

FileIdentity ReplaceWithLines(
    RunServices& run, std::string_view target,
    const std::function<void(TextFile&)>& write_lines) {
  return ReplaceFile(run.files, InLedgerFamily(target), write_lines);
}

std::variant<HaveEntry, LedgerDrop> ReadLedgerLine(std::string_view line,
                                                   DayNumber today) {
  std::string upper(line);
  UpperCaseAscii(upper);
  const std::vector<std::string> words = SplitWords(upper);
  if (words.size() < 3) return LedgerDrop::kTooFewWords;
  // A name without a dot is a file without extension (README), whose
  // second delivery is one like any other.
  const std::string_view name = WordAt(words, 1).substr(0, kLedgerWordLength);
  const int32_t day =
      TextToIntOrZero(WordAt(words, 3).substr(0, kLedgerWordLength));
  // Lines of the day before yesterday or earlier are dropped. The day is
  // found in 16-bit day arithmetic, so on day 1 it wraps to 65535 and every
  // line is dropped.
  const DayNumber day_before_yesterday = static_cast<DayNumber>(today - 2);
  if (day <= static_cast<int32_t>(day_before_yesterday)) {
    return LedgerDrop::kPastItsDay;
  }
  HaveEntry entry;
  entry.name = std::string(name.substr(0, kFileNameLength));
  entry.stamp = TextToIntOrZero(WordAt(words, 2).substr(0, kLedgerWordLength));
  // A day above 65535 is kept, taken modulo 65536 like every day number.
  entry.day = static_cast<DayNumber>(day);
  return entry;
}

std::optional<HaveEntry> ParseLedgerLine(std::string_view line,
                                         DayNumber today) {
  std::variant<HaveEntry, LedgerDrop> read = ReadLedgerLine(line, today);
  if (HaveEntry* entry = std::get_if<HaveEntry>(&read))
    return std::move(*entry);
  return std::nullopt;
}

std::string FormatLedgerLine(const HaveEntry& entry) {
  std::string line;
  line.reserve(kLedgerLineWidth);
  AppendLedgerLine(line, entry);
  return line;
}

void AppendLedgerLine(std::string& line, const HaveEntry& entry) {
  std::array<char, kLedgerLineWidth> columns;
  const std::span<char> fields(columns);
  FillPaddedRight(fields.first(kFileNameLength), entry.name);
  FillNumberPaddedLeft(fields.subspan(kFileNameLength, kLedgerStampColumnWidth),
                       entry.stamp);
  FillNumberPaddedLeft(fields.last(kLedgerDayColumnWidth), entry.day);
  line.append(columns.data(), columns.size());
}

}  // namespace kestrove
