/*
 * Turns the settings already held by the run context into lines of the report: each value together
 * with the host path it resolves to, and a problem line for what would hinder a run. CheckSettings
 * calls the helpers one after another, and the order of its calls is the order of the lines. The
 * helpers share the CheckState and write through it. Two results outlast the lines: a look-alike
 * name sets the stop of the check, and CheckList leaves the date of a current list in
 * current_list.
 */
#include "check/check_settings.h"

#include <algorithm>
#include <optional>
#include <string>

#include "dos/dos_path.h"
#include "dos/text_helpers.h"
#include "run/collection.h"
#include "run/comparison.h"
#include "run/look_alikes.h"
#include "run/reports.h"
#include "support/calendar.h"
#include "support/file_replacement.h"
#include "support/foreseen_changes.h"

namespace kestrove {
namespace {

// A path that does not resolve shows as "-", so the setting line keeps its host field; the reason
// follows as a problem line.
std::string HostText(const Result<std::string>& host) {
  return host.ok() ? host.value() : "-";
}

// "D:" of a path on drive D, for a drive that has no mapping.
std::string DriveOf(std::string_view path) {
  // The callers ask this after kErrorInvalidDrive, when the path begins with a drive letter and
  // its colon: "Q:\ARC\" gives "Q:".
  return std::string(path.substr(0, 2));
}

// A clock time in minutes after midnight as hours:minutes, "3:00".
std::string ClockTimeText(uint32_t minutes) {
  // The minute is padded to two digits and the hour is not: 365 gives 365 / 60 = 6 and 365 % 60 =
  // 5, shown as "6:05".
  const std::string minute = IntToText(static_cast<int32_t>(minutes % 60));
  return IntToText(static_cast<int32_t>(minutes / 60)) + ":" +
         (minute.size() < 2 ? "0" : "") + minute;
}

// Why the directory `prefix` names cannot be resolved.
std::string UnresolvedDirectory(FileSystem& files, std::string_view prefix,
                                const IoError& error) {
  if (error.code == kErrorInvalidDrive) {
    return "drive " + DriveOf(prefix) + " has no DRIVE line";
  }
  // The trailing separators go before the attributes are asked, so that "NOTDIR.TXT\" is looked up
  // as the file NOTDIR.TXT and can be told from a name that is not there. The test for empty comes
  // first because back() needs a character.
  std::string_view bare = prefix;
  while (!bare.empty() && IsPathSeparator(bare.back())) bare.remove_suffix(1);
  const Result<FileAttributes> attributes = files.Attributes(bare);
  if (attributes.ok() && !attributes.value().directory) {
    return "is not a directory";
  }
  return "directory does not exist";
}

// A look-alike stops a run before it collects: the run's own decision
// (LookAlikeFailure), told as the stop. Whether one was found.
bool CheckLookAlike(CheckState& check, std::string_view keyword,
                    const std::string& path) {
  const std::optional<RunFailure> failure =
      LookAlikeFailure(check.run.services.files, keyword, path);
  if (!failure) return false;
  check.Problem(failure->ReportLine() + " A run stops here.");
  // Stop keeps the first failure it is given. A second look-alike, say at TOSS after one at FILES,
  // still gets its problem line but does not change where the run is said to stop.
  check.Stop(failure->code(), failure->ReportLine());
  return true;
}

// Adds one setting line and at most one problem. A prefix without a proper end is told as such and
// looked at no further: "IN" would make the name "INFOO.ZIP". For one that does not resolve,
// CheckLookAlike runs inside the condition and writes its own problem when it finds something, so
// the general reason is added just when it finds nothing.
void CheckDirectory(CheckState& check, std::string_view keyword,
                    const std::string& prefix) {
  FileSystem& files = check.run.services.files;
  const Result<std::string> host = files.HostPath(prefix);
  check.report.settings.push_back("setting: " + std::string(keyword) +
                                  " value=" + prefix +
                                  " host=" + HostText(host));
  const std::string subject = std::string(keyword) + " " + prefix + ": ";
  if (!EndsAsDirectoryPrefix(prefix)) {
    check.Problem(subject +
                  "does not end in \\, / or a drive colon, so names are "
                  "glued onto it (" +
                  prefix + "FOO.ZIP)");
  } else if (!host.ok() && !CheckLookAlike(check, keyword, prefix)) {
    check.Problem(subject + UnresolvedDirectory(files, prefix, host.error()));
  }
}

// FILES, TOSS and the current directory are where a run adds and removes
// names, and every directory it names is one it lists: a read-only mount or
// a sandbox that leaves one out stops it or hides what it looks for.
void CheckAccess(CheckState& check, std::string_view subject,
                 const std::string& prefix, Access access) {
  FileSystem& files = check.run.services.files;
  // A prefix that does not resolve is passed over here, as CheckDirectory has told its problem
  // already; a line about permissions would name a second, misleading cause.
  if (!files.HostPath(prefix).ok() || Allowed(check.host, prefix, access))
    return;
  check.Problem(std::string(subject) +
                (access == Access::kRead
                     ? ": this user may not list it (its permissions)"
                     : ": this user may not add or remove names there (its "
                       "permissions, or a read-only mount)"));
}

void ShowNewDay(CheckState& check) {
  const uint16_t minutes = check.run.settings.new_day_minutes;
  check.report.settings.push_back(
      "setting: NEWDAY minutes=" + IntToText(minutes) +
      " time=" + ClockTimeText(minutes));
}

void ShowMinAge(CheckState& check) {
  check.report.settings.push_back(
      "setting: MINAGE seconds=" +
      IntToText(check.run.settings.min_age_seconds));
}

void ShowPatterns(CheckState& check) {
  for (const std::string& pattern : check.run.settings.audit_list) {
    check.report.settings.push_back("setting: AUDIT value=" + pattern);
  }
  for (const std::string& pattern : check.run.settings.critical_list) {
    check.report.settings.push_back("setting: CRITICAL value=" + pattern);
  }
  // A CRITICAL pattern stands in audit_list as well as in critical_list, so this one list being
  // empty means that neither keyword gave a pattern.
  if (check.run.settings.audit_list.empty()) {
    check.Problem(
        "no AUDIT or CRITICAL pattern: no name is ever reported missing");
  }
}

void ShowDrives(CheckState& check, const std::vector<DriveMapping>& drives) {
  for (const DriveMapping& drive : drives) {
    const std::string root = std::string(1, drive.letter) + ":";
    // The bare drive, such as "D:", is resolved, which tests the mapping itself apart from the
    // directories that other settings name on it.
    const Result<std::string> host = check.run.services.files.HostPath(root);
    check.report.settings.push_back("setting: DRIVE letter=" + root +
                                    " value=" + drive.host_directory +
                                    " host=" + HostText(host));
    if (!host.ok()) {
      check.Problem("DRIVE " + root + " " + drive.host_directory +
                    (host.error().code == kErrorLookAlikeNames
                         ? ": two spellings on disk"
                         : ": directory does not exist"));
    }
  }
}

// Why the directory of the file `path` cannot be reached.
std::string UnreachedDirectoryOf(const std::string& path,
                                 const IoError& error) {
  // Tells the two causes that have a code of their own; every other error counts as a directory
  // that is not there.
  if (error.code == kErrorInvalidDrive) {
    return "drive " + DriveOf(path) + " has no DRIVE line";
  }
  if (error.code == kErrorLookAlikeNames) return "two spellings on disk";
  return "its directory does not exist";
}

// The metrics file, as typed: the textfile collectors of node_exporter and
// windows_exporter read only names that end in ".prom". What keeps a run
// from writing it is the run's own judgement of its replacement.
void CheckMetrics(CheckState& check) {
  const std::string& path = check.run.settings.metrics_file;
  // Without a METRICS setting there is nothing to show, and the report has no line for it.
  if (path.empty()) return;
  FileSystem& files = check.run.services.files;
  const Result<std::string> host = files.HostPath(path);
  check.report.settings.push_back("setting: METRICS value=" + path +
                                  " host=" + HostText(host));
  const std::string subject = "METRICS " + path + ": ";
  // The ending is compared with its case: "out/k.PROM" is a problem, "out/k.prom" is not. The
  // check goes on afterwards, so one file can have this problem and one about writing it.
  if (!path.ends_with(".prom")) {
    check.Problem(subject +
                  "does not end in .prom, so no textfile collector reads it");
  }
  if (!host.ok()) {
    check.Problem(subject + UnreachedDirectoryOf(path, host.error()) +
                  ", a run cannot write it");
  } else if (const std::optional<RunFailure> failure =
                 ForeseeReplaceFile(files, check.host, {path, path})) {
    // This is noted as a problem without calling Stop, so a metrics file that cannot be written
    // leaves the foretold status of the run as it is.
    check.Problem(subject + "a run cannot write it: " + failure->ReportLine());
  }
}

// Why the list file `path` yields no stamp: the listing of one name finds
// only a plain file with an 8.3 name.
std::string MissingList(FileSystem& files, const std::string& path) {
  const Result<FileAttributes> attributes = files.Attributes(path);
  if (!attributes.ok()) {
    const int code = attributes.error().code;
    if (code == kErrorInvalidDrive) {
      return "drive " + DriveOf(path) + " has no DRIVE line";
    }
    if (code == kErrorPathNotFound) return "its directory does not exist";
    return "does not exist";
  }
  if (attributes.value().directory) return "is a directory, not a plain file";
  if (attributes.value().system) return "is not a plain file";
  // The file is there and is neither a directory nor a system file, so its name is what kept the
  // listing from finding it. This holds as long as the caller asks only after ListStamp gave
  // nothing.
  return "its name is not a DOS 8.3 name, so it is never found";
}

// The dates a run now audits, with its NEWDAY turnover.
std::string CurrentDates(const RunClock& clock, const AuditSettings& settings) {
  return "a run at " + IntToText(clock.now.month) + "/" +
         IntToText(clock.now.day) + "/" + IntToText(clock.now.year) + " " +
         ClockTimeText(clock.now.hour * 60u + clock.now.minute) +
         " audits a list dated " + DateText(DaysToDate(clock.today)) + ", or " +
         DateText(DaysToDate(static_cast<DayNumber>(clock.today - 1))) +
         " before NEWDAY " + ClockTimeText(settings.new_day_minutes);
}

// Goes from the coarsest trouble to the finest and returns at the first, so the list gets at most
// one problem line. current_list is set on one path alone, when the run's own rule, IsListCurrent,
// accepts the date; on the others it stays as it was.
void CheckList(CheckState& check) {
  RunContext& run = check.run;
  const std::string& up_list = run.settings.up_list;
  check.report.settings.push_back(
      "setting: UPLIST value=" + up_list +
      " host=" + HostText(run.services.files.HostPath(up_list)));
  if (up_list.empty()) {
    check.Problem("UPLIST is not set: a run finds no list to audit");
    return;
  }
  if (CheckLookAlike(check, "UPLIST", up_list)) return;
  const std::optional<PackedStamp> stamp =
      ListStamp(run.services, run.settings);
  if (!stamp) {
    check.Problem("UPLIST " + up_list + ": " +
                  MissingList(run.services.files, up_list));
    return;
  }
  const DateTimeParts date = UnpackStamp(*stamp);
  if (IsListCurrent(run.clock, run.settings.new_day_minutes, date)) {
    check.current_list = date;
    return;
  }
  check.Problem("UPLIST " + up_list + ": dated " + DateText(date) +
                ", not current: " + CurrentDates(run.clock, run.settings));
}

}  // namespace

// An empty prefix stands for the current directory and is tested first, since back() needs a
// character. The colon counts just in a bare drive of two characters: "C:" passes, while "IN" and
// "C:IN" do not.
bool EndsAsDirectoryPrefix(std::string_view prefix) {
  if (prefix.empty() || IsPathSeparator(prefix.back())) return true;
  return prefix.size() == 2 && prefix[1] == ':';
}

void CheckSettings(CheckState& check, const std::vector<DriveMapping>& drives) {
  RunContext& run = check.run;
  CheckDirectory(check, "FILES", run.settings.files_dir);
  CheckDirectory(check, "TOSS", run.settings.toss_dir);
  // This loop comes after both CheckDirectory calls, so what is wrong with the directories
  // themselves is told before the rights on them. Listing and changing are asked apart, and a
  // directory that allows neither gets two lines.
  for (const auto& [keyword, prefix] :
       {std::pair{"FILES ", &run.settings.files_dir},
        std::pair{"TOSS ", &run.settings.toss_dir}}) {
    CheckAccess(check, keyword + *prefix, *prefix, Access::kRead);
    CheckAccess(check, keyword + *prefix, *prefix, Access::kChange);
  }
  // The empty prefix names the current directory, so the subject is spelled out for the problem
  // line.
  CheckAccess(check, "the current directory", "", Access::kChange);
  CheckList(check);
  ShowNewDay(check);
  ShowMinAge(check);
  for (const std::string& prefix : run.settings.path_list) {
    CheckDirectory(check, "PATHLST", prefix);
    // A run searches these directories without adding or removing names there, so the right to
    // list them is enough.
    CheckAccess(check, "PATHLST " + prefix, prefix, Access::kRead);
  }
  ShowPatterns(check);
  ShowDrives(check, drives);
  CheckMetrics(check);
  // The run's own rule decides this, not a comparison of the two texts: "IN\" and "in/" are one
  // directory.
  if (CollectionSkipped(run.services, run.settings)) {
    check.Problem("FILES and TOSS name one directory: a run moves nothing");
  }
}

}  // namespace kestrove
