#include "support/copy_batch.h"

#include <string_view>
#include <utility>

#include "dos/dos_path.h"
#include "support/break_hold.h"
#include "support/run_failure.h"
#include "support/temporary_copy.h"

namespace kestrove {
namespace {

// Whether the copy got its name; false when something took the name while
// the copy was made. Any other failure ends the run.
bool Committed(const Status& committed) {
  if (committed.ok()) return true;
  if (committed.error().code == kErrorAccessDenied ||
      committed.error().code == kErrorFileExists) {
    return false;
  }
  throw RunFailure(committed.error());
}

}  // namespace

CopyBatch::~CopyBatch() {
  for (const WholeCopy& whole : waiting_) {
    for (const RawFile file : {whole.source, whole.copy.file}) {
      if (file.id != RawFile{}.id) (void)files_.CloseRaw(file);
    }
  }
}

void CopyBatch::Add(WholeCopy copy) {
  bytes_ += copy.judged->identity.length;
  waiting_.push_back(std::move(copy));
}

bool CopyBatch::Full() const {
  return waiting_.size() >= bounds_.files || bytes_ >= bounds_.bytes;
}

std::vector<CommittedCopy> CopyBatch::Commit(RunLog& log,
                                             const ArrivalHook& arrived) {
  // The sources are deleted after the commit: every copy must be on disk
  // under its name first, so that a power cut can leave two copies of a
  // file but never none.
  FlushAll();
  std::vector<CommittedCopy> ends;
  ends.reserve(waiting_.size());
  {
    const BreakHold held(files_);
    for (const WholeCopy& whole : waiting_) {
      const bool named = Committed(CommitCopy(files_, whole.copy));
      ends.push_back({whole.judged,
                      named ? CopyOutcome::kCopied : CopyOutcome::kNameInToss});
    }
    SyncNames(ends);
    // A mark on disk tells the next run that the copy arrived: it may be
    // made only once the name is there for good.
    for (const CommittedCopy& end : ends) {
      if (end.outcome == CopyOutcome::kCopied) arrived(*end.judged);
    }
  }
  LetGo(log, ends);
  return ends;
}

void CopyBatch::FlushAll() {
  std::vector<RawFile> copies;
  copies.reserve(waiting_.size());
  for (const WholeCopy& whole : waiting_) copies.push_back(whole.copy.file);
  OrFail(files_.FlushTogether(copies));
}

// The copies of a run go to one directory, synced once; a directory that
// another follows is synced again only when the two differ.
void CopyBatch::SyncNames(const std::vector<CommittedCopy>& ends) {
  std::string_view synced;
  for (size_t i = 0; i < ends.size(); ++i) {
    const std::string& named = waiting_[i].copy.final_path;
    const std::string_view directory = DirectoryPrefix(named);
    if (ends[i].outcome != CopyOutcome::kCopied || directory == synced) {
      continue;
    }
    OrFail(files_.SyncDirectoryOf(named));
    synced = directory;
  }
}

// Each handle is marked let go of as it is closed, so that a failure to
// close one, which ends the run, leaves the destructor only those still
// open.
void CopyBatch::LetGo(RunLog& log, const std::vector<CommittedCopy>& ends) {
  for (size_t i = 0; i < waiting_.size(); ++i) {
    WholeCopy& whole = waiting_[i];
    const bool named = ends[i].outcome == CopyOutcome::kCopied;
    const Status source_closed =
        files_.CloseRaw(std::exchange(whole.source, RawFile{}));
    if (!named) DiscardCopy(files_, whole.copy);
    const Status copy_closed =
        files_.CloseRaw(std::exchange(whole.copy.file, RawFile{}));
    if (!named) LogNotCreated(log, whole.dest);
    OrFail(source_closed);
    OrFail(copy_closed);
  }
  waiting_.clear();
  bytes_ = 0;
}

}  // namespace kestrove
