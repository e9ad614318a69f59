#include "run/collection.h"

#include <string>
#include <string_view>

#include "run/program_files.h"
#include "run/run_output.h"
#include "support/file_copy.h"
#include "support/run_failure.h"
#include "support/text_helpers.h"

namespace kestrove {
namespace {

// Where the inbound and the destination directory lie, as far as the
// collection must pass files over for it.
struct Surroundings {
  // The configuration, log and ledger live in the current directory; when
  // the inbound directory is that directory they must stay where they are,
  bool inbound_is_current = false;
  // and when the destination is, no inbound file may take their names.
  bool toss_is_current = false;
  // The upper-case name of the expected list when it lies in the inbound
  // directory, where it must stay to be audited; else empty.
  std::string expected_list;
};

// The configuration, log, ledger and reports: names that only the program
// may write in the current directory.
bool IsProgramFile(std::string_view listed_name) {
  for (std::string_view program_file : kProgramFiles) {
    std::string upper(program_file);
    UpperCaseAscii(upper);
    if (upper == listed_name) return true;
  }
  return false;
}

// Prefixes that begin alike lie on one drive and can be renamed into each
// other; two empty prefixes both name the current directory.
bool OnSameDrive(std::string_view first, std::string_view second) {
  return first.substr(0, 1) == second.substr(0, 1);
}

Surroundings SurroundingsOf(RunContext& run) {
  const AuditSettings& settings = run.settings;
  Surroundings around;
  around.inbound_is_current = run.files.SameDirectory(settings.files_dir, "");
  around.toss_is_current = run.files.SameDirectory(settings.toss_dir, "");
  const std::string_view list_directory = DirectoryPart(settings.up_list);
  if (!settings.up_list.empty() &&
      run.files.SameDirectory(list_directory, settings.files_dir)) {
    around.expected_list = settings.up_list.substr(list_directory.size());
    UpperCaseAscii(around.expected_list);
  }
  return around;
}

bool PassedOver(const Surroundings& around, const ListedFile& file) {
  return (around.inbound_is_current && IsProgramFile(file.name)) ||
         file.name == around.expected_list;
}

// Whether the file has stood unchanged for MINAGE seconds. A change time
// ahead of the clock counts as settled, so that a clock set back never
// holds a file for ever.
bool Settled(RunContext& run, const ListedFile& file) {
  if (run.settings.min_age_seconds <= 0) return true;
  const int64_t age = run.wall_clock->Now().epoch_seconds - file.changed;
  return age < 0 || age >= run.settings.min_age_seconds;
}

void DeleteDuplicate(RunContext& run, const std::string& source) {
  AppendLogLine(run, " Deleted Dup   " + source);
  // A duplicate that stays is found again next run and deleted then.
  DeleteFileQuiet(run.files, source);
}

// True when the file was renamed; false when the two directories turned out
// to lie on different file systems, which only a copy can bridge. Any other
// failure ends the run with the file still in the inbound directory.
bool RenameUnlessOtherFileSystem(RunContext& run, const std::string& source,
                                 const std::string& dest) {
  Status renamed = run.files.Rename(source, dest);
  if (renamed.ok()) return true;
  if (renamed.error().code == kErrorNotSameDevice) return false;
  throw RunFailure(renamed.error());
}

// The entry is added only once the file has arrived, so a file whose copy
// failed keeps none and is tried again next run instead of being deleted as
// its own duplicate. On disk this is the same as adding it before the move:
// the ledger is written only at the end of the run. Room for it was checked
// before the move began.
void RecordReceived(RunContext& run, const ListedFile& file) {
  static_cast<void>(
      run.have_list.Add({file.name, file.stamp, run.clock.today}));
}

// Whether what the rename moved is the plain file that was listed. Anything
// else that took its place in the meantime (a link, a FIFO, a directory,
// another file) is not received: it goes back, or, where it cannot, stays
// where it is with a log line.
bool RenamedAsListed(RunContext& run, const ListedFile& file,
                     const std::string& source, const std::string& dest) {
  const Result<FileIdentity> moved = run.files.PlainFileIdentity(dest);
  if (moved.ok() && moved.value() == file.identity) return true;
  if (run.files.Rename(dest, source).ok()) {
    AppendLogLine(run, " Changed since listed, put back " + source);
  } else {
    AppendLogLine(run, " Changed since listed, left at " + dest);
  }
  return false;
}

void MoveNewFile(RunContext& run, const ListedFile& file) {
  const std::string source = run.settings.files_dir + file.name;
  const std::string dest = run.settings.toss_dir + file.name;
  ShowProgress(run, " Move " + source + " to " + dest);

  const bool renamed =
      OnSameDrive(run.settings.files_dir, run.settings.toss_dir) &&
      RenameUnlessOtherFileSystem(run, source, dest);
  if (renamed && !RenamedAsListed(run, file, source, dest)) return;
  // A failed copy has logged its own line and leaves the source in place.
  if (!renamed && !CopyFileChecked(run.files, run.log, source, dest,
                                   UnpackStamp(file.stamp))) {
    return;
  }

  RecordReceived(run, file);
  // A source that stays is found again next run, a duplicate by then.
  if (!renamed) DeleteFileQuiet(run.files, source);
  AppendLogLine(run, " Moved         " + source + " to " + dest);
}

void CollectFile(RunContext& run, const Surroundings& around,
                 const ListedFile& file) {
  const std::string source = run.settings.files_dir + file.name;
  if (!Settled(run, file)) {
    AppendLogLine(run, " Younger than MINAGE, left in place " + source);
  } else if (run.have_list.Contains(file.name, file.stamp)) {
    DeleteDuplicate(run, source);
  } else if (run.have_list.full()) {
    AppendLogLine(run, " Ledger full, left in place " + source);
  } else if (around.toss_is_current && IsProgramFile(file.name)) {
    AppendLogLine(run,
                  " Named like a file of the program, left in place " + source);
  } else {
    MoveNewFile(run, file);
  }
}

}  // namespace

void CollectInbound(RunContext& run) {
  const std::string& files_dir = run.settings.files_dir;
  const std::string mask = files_dir + "*.*";
  ShowLine(run, "Log files in " + mask);
  // Moving a directory into itself would rename each file onto itself, or,
  // through two spellings that differ in their first character, copy each
  // file onto itself and destroy it.
  if (run.files.SameDirectory(files_dir, run.settings.toss_dir)) {
    AppendLogLine(run,
                  " Collection skipped, FILES and TOSS are the same directory");
    return;
  }
  const Surroundings around = SurroundingsOf(run);
  for (const ListedFile& file : run.files.ListFiles(mask)) {
    if (!PassedOver(around, file)) CollectFile(run, around, file);
  }
}

}  // namespace kestrove
