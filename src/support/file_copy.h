#ifndef KESTROVE_SUPPORT_FILE_COPY_H_
#define KESTROVE_SUPPORT_FILE_COPY_H_

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/date_time.h"
#include "platform/file_system.h"
#include "support/run_log.h"

namespace kestrove {

// Told during a copy, each time a piece of it has arrived and more may
// follow, how many bytes have arrived so far and how many the source held
// when the copy began.
using CopyProgressHook = std::function<void(int64_t copied, int64_t size)>;
// Told once the copy stands under its final name, or one made before was
// found there. A break is held back from before the copy takes the name
// until the hook returns: what the hook records of the arrival is one step
// with it for a break.
using ArrivalHook = std::function<void()>;

// Copies the plain file `source`, the file `judged` as a listing saw it,
// to `dest` in 50000-byte blocks, telling `progress` on the way and
// `arrived` at the end: the copy
// appears under `dest` whole, with the listed stamp and on disk, or not at
// all. True when it did, and when a copy made before stands there already.
// False after a failure written to `log` (source not openable or no plain
// file, another file than the one judged under its name, not enough space,
// something else already at dest, the source itself seen there through
// another mount, a short write, a source still being written: open in
// another process, held by one so that it cannot be opened, or its length
// or change time moved during the copy);
// nothing is then left of the copy. The source is never changed. Reads and
// writes that fail outright raise RunFailure.
bool CopyFileChecked(FileSystem& files, RunLog& log, std::string_view source,
                     std::string_view dest, const ListedFile& judged,
                     const CopyProgressHook& progress,
                     const ArrivalHook& arrived);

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
