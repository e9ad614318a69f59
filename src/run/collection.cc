#include "run/collection.h"

#include <string>
#include <string_view>

#include "run/copy_progress.h"
#include "run/program_files.h"
#include "run/run_output.h"
#include "support/file_copy.h"
#include "support/run_failure.h"
#include "support/text_helpers.h"

namespace kestrove {
namespace {

// The configuration, log and ledger live in the current directory; when the
// inbound directory is that directory they must stay where they are.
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

bool CopyShowingProgress(RunContext& run, const std::string& source,
                         const std::string& dest) {
  CopyProgress progress(run);
  return CopyFileChecked(run.files, run.log, source, dest,
                         [&progress](int64_t copied, int64_t size) {
                           progress.Update(copied, size);
                         });
}

void MoveNewFile(RunContext& run, const ListedFile& file) {
  const std::string source = run.settings.files_dir + file.name;
  const std::string dest = run.settings.toss_dir + file.name;
  ShowProgress(run, " Move " + source + " to " + dest);

  const bool renamed =
      OnSameDrive(run.settings.files_dir, run.settings.toss_dir) &&
      RenameUnlessOtherFileSystem(run, source, dest);
  // A failed copy has logged its own line and leaves the source in place.
  if (!renamed && !CopyShowingProgress(run, source, dest)) return;

  RecordReceived(run, file);
  if (!renamed) {
    // The stamp goes on while the source is still there: a stop between the
    // two then leaves the source to be copied again, not a copy whose time
    // no later run would set.
    SetFileStamp(run.files, dest, UnpackStamp(file.stamp));
    // A source that stays is found again next run, a duplicate by then.
    DeleteFileQuiet(run.files, source);
  }
  AppendLogLine(run, " Moved         " + source + " to " + dest);
}

void CollectFile(RunContext& run, const ListedFile& file) {
  const std::string source = run.settings.files_dir + file.name;
  if (run.have_list.Contains(file.name, file.stamp)) {
    DeleteDuplicate(run, source);
  } else if (run.have_list.full()) {
    AppendLogLine(run, " Ledger full, left in place " + source);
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
  const bool inbound_is_current = run.files.SameDirectory(files_dir, "");
  for (const ListedFile& file : run.files.ListFiles(mask)) {
    if (inbound_is_current && IsProgramFile(file.name)) continue;
    CollectFile(run, file);
  }
}

}  // namespace kestrove
