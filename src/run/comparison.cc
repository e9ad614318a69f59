#include "run/comparison.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/reports.h"
#include "run/run_output.h"
#include "support/calendar.h"
#include "support/run_failure.h"
#include "support/text_helpers.h"
#include "support/wild_match.h"

namespace kestrove {
namespace {

bool IsAudited(const RunContext& run, const std::string& name) {
  return std::ranges::any_of(
      run.settings.audit_list,
      [&](const std::string& pattern) { return WildMatch(name, pattern); });
}

// The names in PATHLST directory `index`, read the first time it is asked
// for. A listing that fails yields no names and is not asked again either.
const std::vector<std::string>& NamesInPathDirectory(RunContext& run,
                                                     size_t index) {
  if (run.path_list_names.size() < run.settings.path_list.size()) {
    run.path_list_names.resize(run.settings.path_list.size());
  }
  std::optional<std::vector<std::string>>& names = run.path_list_names[index];
  if (!names) {
    names = run.files.ListFileNames(run.settings.path_list[index] + "*.*");
    // The binary search below needs byte order, whatever order the listing
    // used.
    std::ranges::sort(*names);
  }
  return *names;
}

// The file `name` in `directory`, asked of the file system itself so that
// the stamp is the file's own. Nothing when it has gone since the listing.
std::optional<ListedFile> FindExactFile(RunContext& run,
                                        const std::string& directory,
                                        std::string_view name) {
  const std::vector<ListedFile> files =
      run.files.ListFiles(directory + std::string(name));
  const auto found = std::ranges::find(files, name, &ListedFile::name);
  if (found == files.end()) return std::nullopt;
  return *found;
}

void AuditListLine(RunContext& run, std::string line) {
  const ListLineVerdict judged = JudgeListLine(run, std::move(line));
  if (judged.verdict != ListVerdict::kMissing) return;
  if (std::optional<RunFailure> full = RecordMissing(run, judged.name)) {
    throw std::move(*full);
  }
}

void CompareList(RunContext& run) {
  const std::string& up_list = run.settings.up_list;
  AppendLogLine(run, " Compare " + up_list +
                         " with Files Received and Audit/Critical names");
  const TextFile list = OrFail(run.files.OpenTextForReading(up_list));
  while (!OrFail(run.files.AtEnd(list))) {
    AuditListLine(run, OrFail(run.files.ReadLine(list, kListLineLength)));
  }
  OrFail(run.files.CloseText(list));
}

}  // namespace

std::optional<PackedStamp> ListStamp(RunContext& run) {
  if (run.settings.up_list.empty()) return std::nullopt;
  const std::vector<ListedFile> files =
      run.files.ListFiles(run.settings.up_list);
  if (files.empty()) return std::nullopt;
  return files.front().stamp;
}

ListLineVerdict JudgeListLine(RunContext& run, std::string line) {
  if (line.find('.') == std::string::npos) return {};
  UpperCaseAscii(line);
  ListLineVerdict judged;
  judged.name = TrimRight(line);
  if (run.have_list.ContainsName(judged.name)) {
    judged.verdict = ListVerdict::kReceived;
  } else if (!IsAudited(run, judged.name)) {
    judged.verdict = ListVerdict::kNotAudited;
  } else if (const std::optional<size_t> found =
                 SearchPathList(run, judged.name)) {
    judged.verdict = ListVerdict::kFoundElsewhere;
    judged.path_index = *found;
  } else {
    judged.verdict = ListVerdict::kMissing;
  }
  return judged;
}

std::optional<RunFailure> RecordMissing(RunContext& run,
                                        const std::string& name) {
  if (run.missing_list.Append(name.substr(0, kFileNameLength)))
    return std::nullopt;
  return TableFullFailure("", run.missing_list.capacity(), "missing names");
}

bool IsListCurrent(const RunClock& clock, uint16_t new_day_minutes,
                   const DateTimeParts& list_date) {
  const DayNumber list_day =
      DateToDays(list_date.year, list_date.month, list_date.day);
  if (list_day == clock.today) return true;
  const auto yesterday = static_cast<DayNumber>(clock.today - 1);
  const auto minute_of_day =
      static_cast<uint16_t>(clock.hour * 60 + clock.minute);
  return list_day == yesterday && minute_of_day < new_day_minutes;
}

void AuditUpList(RunContext& run) {
  const std::optional<PackedStamp> stamp = ListStamp(run);
  // Without a stamp the list is not there: it is reported as not current,
  // dated 0/0/0.
  const DateTimeParts list_date = stamp ? UnpackStamp(*stamp) : DateTimeParts{};
  if (!stamp ||
      !IsListCurrent(run.clock, run.settings.new_day_minutes, list_date)) {
    ReportNotCurrent(run, list_date);
    return;
  }
  CompareList(run);
  ClassifyCritical(run);
  ReportOutcome(run);
}

std::optional<size_t> SearchPathList(RunContext& run, std::string_view name) {
  ClearScreen(run);
  for (size_t index = 0; index < run.settings.path_list.size(); ++index) {
    const std::string& directory = run.settings.path_list[index];
    ShowProgress(run, "Searching " + directory + "  for " + std::string(name));
    if (!std::ranges::binary_search(NamesInPathDirectory(run, index), name)) {
      continue;
    }
    const std::optional<ListedFile> file = FindExactFile(run, directory, name);
    if (!file) continue;
    // A full table only loses the record; the file was found all the same.
    (void)run.have_list.Add({file->name, file->stamp, run.clock.today});
    return index;
  }
  return std::nullopt;
}

}  // namespace kestrove
