#ifndef KESTROVE_SUPPORT_COPY_BATCH_H_
#define KESTROVE_SUPPORT_COPY_BATCH_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/file_system.h"
#include "support/file_copy.h"
#include "support/run_log.h"

namespace kestrove {

// How many copies, and how many of their bytes, a batch takes before it is
// committed: a stop costs at most one batch of copying, and the flush that
// commits a batch keeps the progress line waiting no longer than its bytes
// take to write out. A batch takes no more files than can be armed at once
// (kArmedFilesAtOnce).
struct CopyBatchBounds {
  size_t files = kArmedFilesAtOnce;
  int64_t bytes = int64_t{8} << 20;
};

// Told of each copy of a committed batch that stands under its final name
// on disk. A break is held back from before the first copy takes its name
// until the last hook returns: what the hooks record of the arrivals is one
// step with them for a break.
using ArrivalHook = std::function<void(const ListedFile& judged)>;

// How one copy of a batch ended at its commit: kCopied, or kNameInToss.
struct CommittedCopy {
  const ListedFile* judged;
  CopyOutcome outcome;
};

// Whole copies (MakeCopy) that wait to be put on disk and under their final
// names together: each step of the commit costs one round trip to the disk
// for the batch rather than one for each copy.
class CopyBatch {
 public:
  CopyBatch(FileSystem& files, const CopyBatchBounds& bounds)
      : files_(files), bounds_(bounds) {}
  // Lets go of the copies still waiting, as a failure that ends the run
  // leaves them: each goes with the file system (FileSystem::CreateNew),
  // and its source stays for a later run.
  ~CopyBatch();
  CopyBatch(const CopyBatch&) = delete;
  CopyBatch& operator=(const CopyBatch&) = delete;

  void Add(WholeCopy copy);
  // Whether the batch holds as many files, or as many bytes, as its bounds
  // allow.
  bool Full() const;
  size_t size() const { return waiting_.size(); }

  // Puts every waiting copy on disk under its final name, unless something
  // took the name meanwhile (then " Copy Routine could not Creat " is
  // logged and the copy removed): their content flushed together, then
  // each renamed, then their directory synced once, and only then is
  // `arrived` told of each that got its name, in the order they were
  // added. Gives the end of each copy in that order, and lets go of every
  // copy and source. A flush, rename or sync that fails otherwise raises
  // RunFailure.
  std::vector<CommittedCopy> Commit(RunLog& log, const ArrivalHook& arrived);

 private:
  void FlushAll();
  // Syncs the directory of each copy that got its name.
  void SyncNames(const std::vector<CommittedCopy>& ends);
  // Closes each source and copy, removing a copy that got no name.
  void LetGo(RunLog& log, const std::vector<CommittedCopy>& ends);

  FileSystem& files_;
  CopyBatchBounds bounds_;
  std::vector<WholeCopy> waiting_;
  int64_t bytes_ = 0;
};

}  // namespace kestrove

#endif  // KESTROVE_SUPPORT_COPY_BATCH_H_
