#ifndef KESTROVE_SUPPORT_FILE_COPY_H_
#define KESTROVE_SUPPORT_FILE_COPY_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/date_time.h"
#include "platform/file_system.h"
#include "support/run_log.h"
#include "support/temporary_copy.h"

namespace kestrove {

// Told during a copy, each time a piece of it has arrived and more may
// follow, how many bytes have arrived so far and how many the source held
// when the copy began.
using CopyProgressHook = std::function<void(int64_t copied, int64_t size)>;

// How a copy ended: with the file in TOSS, or why the source stays.
enum class CopyOutcome {
  kCopied,              // the copy stands under its final name
  kCopiedBefore,        // a copy made before stood there already, whole
  kSourceNotOpened,     // read-only (as DOS refused it), or no plain file
  kStillBeingWritten,   // open or held elsewhere, or its length or time
                        // moved
  kChangedSinceListed,  // another file than the one judged, or changed
  kNoRoom,              // the drive of the copy cannot take the whole file
  kSameFileInToss,      // TOSS shows the source itself, through a mount
  kNameInToss,          // something else stands there, or took the name
  kNotCreated,          // the copy could not be made there
  kCutShort,            // the disk took only part of it
};

// Whether the file is in TOSS after a copy that ended so.
inline bool Arrived(CopyOutcome outcome) {
  return outcome == CopyOutcome::kCopied ||
         outcome == CopyOutcome::kCopiedBefore;
}

// A copy whole under its temporary name, with the listed stamp, that waits
// for its batch (CopyBatch) to put it on disk under its final name. Its
// source stays open until then, as through the commit of a copy made
// alone: a process that opens it meanwhile waits (FileSystem::WriteSignsOf).
struct WholeCopy {
  TemporaryCopy copy;
  RawFile source;
  std::string dest;          // as the caller named it, for the log
  const ListedFile* judged;  // the caller's, which outlives the batch
};

// How a copy ended before its commit: as `outcome` says, its log line
// written, or with a whole copy that waits for its commit.
struct MadeCopy {
  CopyOutcome outcome = CopyOutcome::kCopied;
  std::optional<WholeCopy> whole;
};

// Copies the plain file `source`, the file `judged` as a listing saw it,
// to the temporary name beside `dest` in 50000-byte blocks, telling
// `progress` on the way, and gives the copy the listed stamp: the copy is
// whole, or nothing is left of it. Whatever keeps it from being made is
// written to `log` and told by the outcome, and so is a whole copy that
// stood under `dest` before (kCopiedBefore). The source is never changed.
// Reads and writes that fail outright raise RunFailure.
MadeCopy MakeCopy(FileSystem& files, RunLog& log, std::string_view source,
                  std::string_view dest, const ListedFile& judged,
                  const CopyProgressHook& progress);

// Logs that no copy could take the name `dest`.
void LogNotCreated(RunLog& log, std::string_view dest);

// Why a copy is not begun, judged before anything is created.
enum class CopyRefusal {
  kNone,
  kStillBeingWritten,   // another process has the source open
  kChangedSinceListed,  // the name stands for another file, or it changed
  kNoRoom,              // the drive of the copy cannot take the whole file
};

struct CopyStart {
  CopyRefusal refusal = CopyRefusal::kNone;
  int64_t free_bytes = 0;  // what the drive had room for, for kNoRoom
};

// Whether a copy of the source open as `from`, the file `judged` as a
// listing saw it, to `dest` may begin, by what `from` shows (`before` is its
// first WriteSignsOf) and the free space of the drive of `dest`, of which
// `promised_bytes` count as taken already: copies that a caller foresees
// before this one and that the drive does not show yet.
CopyStart JudgeCopyStart(FileSystem& files, RawFile from,
                         const WriteSigns& before, const ListedFile& judged,
                         std::string_view dest, int64_t promised_bytes);

// Logs why the copy of `source` was not begun; nothing for kNone.
void LogCopyRefused(RunLog& log, const CopyStart& start,
                    std::string_view source);

// What stands in TOSS under a copy's name, when the copy cannot take it.
enum class InToss {
  kSomethingElse,
  // The copy that a run stopped before it deleted its source, or the same
  // file delivered before (another name of it, too): the source may go.
  kCopiedBefore,
  kSourceItself,
};

// What `dest` is to `source`, opened as `from`: a plain file with the
// source's stamp and every byte of it is a copy made before; the source
// itself, seen through another mount, is no copy.
InToss WhatIsInToss(FileSystem& files, RawFile from, const ListedFile& source,
                    std::string_view dest);

// Log that the file under `path` is no longer the one judged, or that
// another process still writes it; either way it stays for a later run.
void LogChangedSinceListed(RunLog& log, std::string_view path);
void LogStillBeingWritten(RunLog& log, std::string_view path);

// Gives the open `file` the date and time of `parts`; a failure is passed
// over without a word.
void SetFileStamp(FileSystem& files, RawFile file, const DateTimeParts& parts);

}  // namespace kestrove

#endif  // KESTROVE_SUPPORT_FILE_COPY_H_
