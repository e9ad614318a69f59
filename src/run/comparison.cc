/*
 * Audits the list of expected files and records the names that did not arrive. AuditUpList first
 * decides from the list's stamp whether it is current, and reports and stops if not. Otherwise
 * CompareList reads the list line by line; JudgeListLine checks each name against the HaveList,
 * the audit patterns and the PATHLST directories in turn, and missing names gather in the outcome.
 * That outcome is then classified and reported. One ListSearch carries the shared state through
 * the whole comparison.
 */
#include "run/comparison.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/text_helpers.h"
#include "dos/wild_match.h"
#include "run/reports.h"
#include "run/run_output.h"
#include "support/calendar.h"
#include "support/dos_text_file.h"
#include "support/run_failure.h"

namespace kestrove {
namespace {

// With an empty audit list this is false for every name, so nothing can be judged missing.
bool IsAudited(const AuditSettings& settings, const std::string& name) {
  return std::ranges::any_of(
      settings.audit_list,
      [&](const std::string& pattern) { return WildMatch(name, pattern); });
}

// The file `name` in `directory`, asked of the file system itself so that
// the stamp is the file's own. Nothing when it has gone since the listing.
std::optional<ListedFile> FindExactFile(RunServices& run,
                                        const std::string& directory,
                                        std::string_view name) {
  // The directory and name are joined as they stand, so a PATHLST entry has to end with its
  // separator.
  const std::vector<ListedFile> files = run.files.ListFiles(
      directory + std::string(name), ListingDetail::kWithStamps);
  const auto found = std::ranges::find(files, name, &ListedFile::name);
  if (found == files.end()) return std::nullopt;
  return *found;
}

void CompareList(ListSearch& search, AuditOutcome& outcome) {
  RunServices& run = search.run;
  const std::string& up_list = search.settings.up_list;
  AppendLogLine(run, " Compare " + up_list +
                         " with Files Received and Audit/Critical names");
  // A byte-order mark left in front of the first name would keep it from
  // matching its pattern, and a missing critical file from being reported.
  TextFile list = OrFail(OpenTextForReading(
      run.files, up_list, Links::kFollowed, ByteOrderMark::kSkip));
  if (std::optional<RunFailure> full =
          ReadExpectedList(search, list, outcome, {})) {
    // ReadExpectedList returns a full MissingList as a value; throwing it here ends the audit
    // before ClassifyCritical and ReportOutcome are reached.
    throw std::move(*full);
  }
  OrFail(list.Close());
}

}  // namespace

std::optional<PackedStamp> ListStamp(RunServices& run,
                                     const AuditSettings& settings) {
  // An empty path means no list is configured, so the file system is not asked at all.
  if (settings.up_list.empty()) return std::nullopt;
  const std::vector<ListedFile> files =
      run.files.ListFiles(settings.up_list, ListingDetail::kWithStamps);
  if (files.empty()) return std::nullopt;
  return files.front().stamp;
}

// The order of the checks matters: a received name is settled whether or not it is audited, and
// the directories are searched only for an audited name still unaccounted for. "foo.zip  " is
// judged as "FOO.ZIP", but a leading blank stays part of the name and keeps it from matching.
ListLineVerdict JudgeListLine(ListSearch& search, std::string line) {
  if (line.find('.') == std::string::npos) return {};
  UpperCaseAscii(line);
  ListLineVerdict judged;
  judged.name = TrimRight(line);
  if (search.have_list.ContainsName(judged.name)) {
    judged.verdict = ListVerdict::kReceived;
  } else if (!IsAudited(search.settings, judged.name)) {
    judged.verdict = ListVerdict::kNotAudited;
  } else if (const std::optional<size_t> found =
                 SearchPathList(search, judged.name)) {
    judged.verdict = ListVerdict::kFoundElsewhere;
    judged.path_index = *found;
  } else {
    judged.verdict = ListVerdict::kMissing;
  }
  return judged;
}

std::optional<RunFailure> RecordMissing(AuditOutcome& outcome,
                                        const std::string& name) {
  // Only the record is cut, after the search used the full name: "ABCDEFGHI.ZIP" is entered as
  // "ABCDEFGHI.ZI". A name listed twice is entered twice.
  if (outcome.missing_list.Append(name.substr(0, kFileNameLength)))
    return std::nullopt;
  return TableFullFailure("", outcome.missing_list.capacity(), "missing names");
}

bool IsListCurrent(const RunClock& clock, uint16_t new_day_minutes,
                   const DateTimeParts& list_date) {
  const DayNumber list_day =
      DateToDays(list_date.year, list_date.month, list_date.day);
  if (list_day == clock.today) return true;
  const auto yesterday = static_cast<DayNumber>(clock.today - 1);
  const auto minute_of_day =
      static_cast<uint16_t>(clock.now.hour * 60 + clock.now.minute);
  // With new_day_minutes at 180, yesterday's list still counts at 2:59 (minute 179) but no longer
  // at 3:00 (minute 180). At 0 it never counts. A list dated tomorrow fails both day tests.
  return list_day == yesterday && minute_of_day < new_day_minutes;
}

void AuditUpList(RunServices& run, const RunClock& clock,
                 const AuditSettings& settings, HaveList& have_list,
                 AuditOutcome& outcome) {
  const std::optional<PackedStamp> stamp = ListStamp(run, settings);
  // Without a stamp the list is not there: it is reported as not current,
  // dated 0/0/0.
  const DateTimeParts list_date = stamp ? UnpackStamp(*stamp) : DateTimeParts{};
  if (!stamp || !IsListCurrent(clock, settings.new_day_minutes, list_date)) {
    ReportNotCurrent(run, settings, outcome, list_date);
    return;
  }
  outcome.list_current = true;
  ListSearch search{run, clock, settings, have_list, {}};
  // The comparison has to come first, as it fills the missing names in the outcome that the next
  // two calls are given.
  CompareList(search, outcome);
  ClassifyCritical(run, settings, outcome);
  ReportOutcome(run, outcome);
}

std::optional<size_t> SearchPathList(ListSearch& search,
                                     std::string_view name) {
  RunServices& run = search.run;
  const FixedTable<std::string>& path_list = search.settings.path_list;
  ClearScreen(run);
  std::string line;
  for (size_t index = 0; index < path_list.size(); ++index) {
    const std::string& directory = path_list[index];
    // One line a directory and name: built in one buffer, not of temporaries.
    line.assign("Searching ").append(directory).append("  for ").append(name);
    ShowProgress(run, line);
    // binary_search needs the directory's names in ascending order. It spares a file system query
    // for each directory whose listing lacks the name.
    if (!std::ranges::binary_search(
            search.path_list_names.In(run.files, index, directory), name)) {
      continue;
    }
    const std::optional<ListedFile> file = FindExactFile(run, directory, name);
    // A file gone since the listing does not end the search, as a later directory may hold the
    // name too.
    if (!file) continue;
    // A full table only loses the record; the file was found all the same.
    (void)search.have_list.Add({file->name, file->stamp, search.clock.today});
    return index;
  }
  return std::nullopt;
}

std::optional<RunFailure> ReadExpectedList(ListSearch& search, TextFile& list,
                                           AuditOutcome& outcome,
                                           const ListLineObserver& observe) {
  while (!OrFail(list.AtEnd())) {
    const ListLineVerdict judged =
        JudgeListLine(search, OrFail(list.ReadLine(kListLineLength)));
    if (judged.verdict == ListVerdict::kMissing) {
      if (std::optional<RunFailure> full =
              RecordMissing(outcome, judged.name)) {
        return full;
      }
    }
    // CompareList passes an empty observer, and calling an empty std::function would throw.
    if (observe) observe(judged);
  }
  return std::nullopt;
}

}  // namespace kestrove
