#ifndef KESTROVE_RUN_COMPARISON_H_
#define KESTROVE_RUN_COMPARISON_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dos/field_widths.h"
#include "run/path_list_names.h"
#include "run/run_context.h"
#include "support/dos_text_file.h"
#include "support/file_copy.h"
#include "support/run_failure.h"

namespace kestrove {

// Audits the expected-files list when it is current (dated today, or
// yesterday before the NEWDAY time) and reports the outcome; otherwise
// reports that it was not current. Sets the exit code either way; a name
// found in a PATHLST directory enters the HaveList.
void AuditUpList(RunServices& run, const RunClock& clock,
                 const AuditSettings& settings, HaveList& have_list,
                 AuditOutcome& outcome);

// Whether the list dated `list_date` is current at the run's date and time.
bool IsListCurrent(const RunClock& clock, uint16_t new_day_minutes,
                   const DateTimeParts& list_date);

// What the judging of the lines of one list reads and changes: a name
// found in a PATHLST directory enters the HaveList, and each directory is
// listed once for all the lines.
struct ListSearch {
  RunServices& run;
  const RunClock& clock;
  const AuditSettings& settings;
  HaveList& have_list;
  PathListNames path_list_names;
};

// Looks for a file named exactly `name` in the PATHLST directories and
// records one that is found in the HaveList (when it has room). Gives the
// index in the PathList of the directory that holds it.
std::optional<size_t> SearchPathList(ListSearch& search, std::string_view name);

// The stamp of the expected list, or nothing when there is no list to look
// up or the look-up finds no plain file under its path.
std::optional<PackedStamp> ListStamp(RunServices& run,
                                     const AuditSettings& settings);

// What a run makes of one line of the expected list.
enum class ListVerdict {
  kNoName,          // the line holds no dot
  kReceived,        // the HaveList holds the name
  kNotAudited,      // no audit pattern matches it
  kFoundElsewhere,  // in a PATHLST directory, now in the HaveList
  kMissing,         // to be entered in the MissingList
};

struct ListLineVerdict {
  ListVerdict verdict = ListVerdict::kNoName;
  std::string name;       // upper case, trailing blanks dropped
  size_t path_index = 0;  // the PATHLST directory, for kFoundElsewhere
};

// Judges one line of the list as read, searching the PATHLST directories
// for an audited name that was not received; a missing name is not yet
// entered in the MissingList.
ListLineVerdict JudgeListLine(ListSearch& search, std::string line);

// Enters the missing `name`, cut to 12 characters, in the MissingList; the
// failure the run stops with when the table is full.
std::optional<RunFailure> RecordMissing(AuditOutcome& outcome,
                                        const std::string& name);

// Told of each line of the expected list once it is judged, a missing name
// entered in the MissingList.
using ListLineObserver = std::function<void(const ListLineVerdict&)>;

// Reads the open expected list to its end, judging each line and entering
// each missing name in `outcome`, and tells `observe` of each; the failure
// the run stops with when the MissingList is full, the line that found it
// full told to nobody. The list stays open.
std::optional<RunFailure> ReadExpectedList(ListSearch& search, TextFile& list,
                                           AuditOutcome& outcome,
                                           const ListLineObserver& observe);

}  // namespace kestrove

#endif  // KESTROVE_RUN_COMPARISON_H_
