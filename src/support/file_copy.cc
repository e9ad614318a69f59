#include "support/file_copy.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dos/ascii_case.h"
#include "dos/dos_path.h"
#include "dos/text_helpers.h"
#include "support/foreseen_changes.h"
#include "support/held_file.h"
#include "support/run_failure.h"
#include "support/temporary_copy.h"

namespace kestrove {
namespace {

constexpr size_t kCopyBlockSize = 50000;

// What a copy moves between two reports of its progress: little enough for
// a few reports a second from a device as slow as 4 MB/s, and much enough
// that the kernel still copies in large calls.
constexpr size_t kProgressPiece = size_t{1} << 20;

// Drive numbers as DOS counts them: "@" (0) is the current drive, "A" is 1.
constexpr int kCurrentDrive = 0;
constexpr int kLastDrive = 'Z' - '@';

// What DOS reports for a drive that it cannot tell the free space of.
constexpr int64_t kNoDrive = -1;

int64_t FreeBytesOrNoDrive(Result<int64_t> free) {
  return free.ok() ? free.value() : kNoDrive;
}

// The free bytes of the drive that `dest` lands on. A drive letter is the
// character's code minus 64 after upper-casing; codes that give no drive
// number (below "@") or a number past Z name no drive.
int64_t FreeBytesFor(FileSystem& files, std::string_view dest) {
  if (dest.size() < 2 || dest[1] != ':') {
    return FreeBytesOrNoDrive(files.FreeBytes(DirectoryPrefix(dest)));
  }
  std::string letter(1, dest[0]);
  UpperCaseAscii(letter);
  const int drive = static_cast<unsigned char>(letter[0]) - '@';
  if (drive < kCurrentDrive || drive > kLastDrive) return kNoDrive;
  if (drive == kCurrentDrive) return FreeBytesOrNoDrive(files.FreeBytes(""));
  return FreeBytesOrNoDrive(files.FreeBytes(DirectoryPrefix(dest)));
}

enum class CopyEnd { kWhole, kShort, kSourceMoved };

// Whether the source grew, shrank or changed since `before`, or another
// process has it open still, whose next write would be missing from a copy.
bool SourceMoved(FileSystem& files, RawFile source, const WriteSigns& before) {
  const WriteSigns now = OrFail(files.WriteSignsOf(source));
  return now.open_elsewhere == true || now.length != before.length ||
         now.changed != before.changed;
}

// Moves every byte, piece by piece, telling `progress` after each piece
// that more may follow. Short when the destination took only part of them,
// which is how a full disk or a file-size limit shows. The source is looked
// at after each piece, so that a copy that can no longer be whole stops
// there, and a process that opened the source waits no longer than a piece.
CopyEnd CopyWhole(FileSystem& files, RawFile source, RawFile dest,
                  const WriteSigns& before, const CopyProgressHook& progress) {
  std::vector<char> buffer(kCopyBlockSize);
  int64_t copied = 0;
  while (true) {
    const CopiedBytes piece =
        OrFail(files.CopyPiece(source, dest, buffer, kProgressPiece));
    if (piece.written != piece.read) return CopyEnd::kShort;
    copied += static_cast<int64_t>(piece.read);
    if (SourceMoved(files, source, before)) return CopyEnd::kSourceMoved;
    if (piece.read < kProgressPiece) break;
    progress(copied, before.length);
  }
  return copied == before.length ? CopyEnd::kWhole : CopyEnd::kSourceMoved;
}

// Whether the same bytes are all in `source` and `dest` from their
// positions on.
bool SameBytes(FileSystem& files, RawFile source, RawFile dest) {
  std::vector<char> ours(kCopyBlockSize);
  std::vector<char> theirs(kCopyBlockSize);
  while (true) {
    const size_t read = OrFail(files.ReadBlock(source, ours));
    if (OrFail(files.ReadBlock(dest, theirs)) != read ||
        !std::equal(ours.begin(), ours.begin() + read, theirs.begin())) {
      return false;
    }
    if (read < ours.size()) return true;
  }
}

// Whether `there`, which is not the source's own device and inode, is the
// source itself seen through a second mount, such as an overlay or a FUSE
// view of the inbound directory, which give devices and inode numbers of
// their own: the same length and times of change. Deleting the source would
// take what TOSS shows along with it. A copy that a run made has a change
// time of its own, set when it was made. The same device and inode are
// another name of the file, a hard link, which stays when the source goes.
bool SameFileThroughAnotherMount(const ListedFile& there,
                                 const ListedFile& source) {
  const FileIdentity& a = there.identity;
  const FileIdentity& b = source.identity;
  return !a.SameFileAs(b) && a.length == b.length && a.modified == b.modified &&
         there.status_changed == source.status_changed;
}

}  // namespace

InToss WhatIsInToss(FileSystem& files, RawFile from, const ListedFile& source,
                    std::string_view dest) {
  const std::vector<ListedFile> listed =
      files.ListFiles(dest, ListingDetail::kWithStamps);
  if (listed.size() != 1) return InToss::kSomethingElse;
  if (SameFileThroughAnotherMount(listed.front(), source)) {
    return InToss::kSourceItself;
  }
  if (listed.front().stamp != source.stamp ||
      !files.PlainFileIdentity(dest).ok()) {
    return InToss::kSomethingElse;
  }
  Result<RawFile> opened = files.Open(dest, {OpenPurpose::kLooking});
  if (!opened.ok()) return InToss::kSomethingElse;
  HeldFile copy(files, opened.value());
  const bool same =
      OrFail(files.Length(copy.get())) == source.identity.length &&
      SameBytes(files, from, copy.get());
  OrFail(copy.Close());
  return same ? InToss::kCopiedBefore : InToss::kSomethingElse;
}

namespace {

// What a copy that could not be started ends as, by what stands in TOSS;
// logs why it did not arrive.
CopyOutcome Unstarted(FileSystem& files, RunLog& log, InToss there,
                      std::string_view source, std::string_view dest) {
  switch (there) {
    case InToss::kCopiedBefore:
      return CopyOutcome::kCopiedBefore;
    case InToss::kSourceItself:
      log.Append(" Same file as in TOSS, left in place " + std::string(source));
      return CopyOutcome::kSameFileInToss;
    case InToss::kSomethingElse:
      break;
  }
  LogNotCreated(log, dest);
  return NameTaken(files, dest) ? CopyOutcome::kNameInToss
                                : CopyOutcome::kNotCreated;
}

// What a copy refused at its start ends as; kNone refuses nothing, and the
// copy goes on.
CopyOutcome RefusedAs(CopyRefusal refusal) {
  switch (refusal) {
    case CopyRefusal::kNone:
      break;
    case CopyRefusal::kStillBeingWritten:
      return CopyOutcome::kStillBeingWritten;
    case CopyRefusal::kChangedSinceListed:
      return CopyOutcome::kChangedSinceListed;
    case CopyRefusal::kNoRoom:
      return CopyOutcome::kNoRoom;
  }
  return CopyOutcome::kCopied;
}

// How a copy that was begun and did not come out whole ends; logs why.
CopyOutcome Unfinished(RunLog& log, CopyEnd end, std::string_view source,
                       std::string_view dest) {
  if (end == CopyEnd::kShort) {
    log.Append(" Copy Routine could not write " + std::string(dest));
    return CopyOutcome::kCutShort;
  }
  LogStillBeingWritten(log, source);
  return CopyOutcome::kStillBeingWritten;
}

// `dest` with its name spelled as the source's on disk, when the two
// differ only by case: a delivery keeps the sender's spelling.
std::string SpelledAsOnDisk(std::string_view dest, std::string_view spelled) {
  const std::string_view directory = DirectoryPrefix(dest);
  if (spelled.empty() ||
      !EqualIgnoringAsciiCase(dest.substr(directory.size()), spelled)) {
    return std::string(dest);
  }
  return std::string(directory) + std::string(spelled);
}

}  // namespace

MadeCopy MakeCopy(FileSystem& files, RunLog& log, std::string_view source,
                  std::string_view dest, const ListedFile& judged,
                  const CopyProgressHook& progress) {
  // Asking for write access keeps read-only sources out, as DOS did.
  Result<RawFile> opened_source = files.Open(source, {OpenPurpose::kUpdating});
  if (!opened_source.ok() && IsHeldElsewhere(opened_source.error().code)) {
    LogStillBeingWritten(log, source);
    return {CopyOutcome::kStillBeingWritten, std::nullopt};
  }
  if (!opened_source.ok()) {
    log.Append(" Copy Routine could not find " + std::string(source));
    return {CopyOutcome::kSourceNotOpened, std::nullopt};
  }
  HeldFile from(files, opened_source.value());
  const WriteSigns before = OrFail(files.WriteSignsOf(from.get()));
  const CopyStart start =
      JudgeCopyStart(files, from.get(), before, judged, dest, 0);
  if (start.refusal != CopyRefusal::kNone) {
    OrFail(from.Close());
    LogCopyRefused(log, start, source);
    return {RefusedAs(start.refusal), std::nullopt};
  }
  const DateTimeParts parts = UnpackStamp(judged.stamp);

  Result<TemporaryCopy> started =
      StartCopy(files, SpelledAsOnDisk(dest, judged.spelled), from.get());
  if (!started.ok()) {
    const InToss there = WhatIsInToss(files, from.get(), judged, dest);
    OrFail(from.Close());
    return {Unstarted(files, log, there, source, dest), std::nullopt};
  }
  const TemporaryCopy& copy = started.value();
  HeldFile to(files, copy.file);
  const CopyEnd end = CopyWhole(files, from.get(), to.get(), before, progress);
  if (end != CopyEnd::kWhole) {
    OrFail(from.Close());
    DiscardCopy(files, copy);
    OrFail(to.Close());
    return {Unfinished(log, end, source, dest), std::nullopt};
  }
  // The stamp is given before the flush of the batch puts the copy on disk,
  // so that no copy ever stands under its name with another time.
  SetFileStamp(files, to.get(), parts);
  WholeCopy whole{copy, from.get(), std::string(dest), &judged};
  from.Release();
  to.Release();
  return {CopyOutcome::kCopied, std::move(whole)};
}

CopyStart JudgeCopyStart(FileSystem& files, RawFile from,
                         const WriteSigns& before, const ListedFile& judged,
                         std::string_view dest, int64_t promised_bytes) {
  if (before.open_elsewhere == true) {
    return {CopyRefusal::kStillBeingWritten};
  }
  // What the name stands for now may be another file than the one listed,
  // exchanged in since, or the listed one changed: it would be delivered
  // under the listed stamp.
  if (OrFail(files.IdentityOf(from)) != judged.identity) {
    return {CopyRefusal::kChangedSinceListed};
  }
  // Nothing is created on a disk that cannot take the whole file.
  const int64_t size = OrFail(files.Length(from));
  const int64_t free = FreeBytesFor(files, dest) - promised_bytes;
  if (free < size) return {CopyRefusal::kNoRoom, free};
  return {};
}

void LogCopyRefused(RunLog& log, const CopyStart& start,
                    std::string_view source) {
  switch (start.refusal) {
    case CopyRefusal::kNone:
      return;
    case CopyRefusal::kStillBeingWritten:
      LogStillBeingWritten(log, source);
      return;
    case CopyRefusal::kChangedSinceListed:
      LogChangedSinceListed(log, source);
      return;
    case CopyRefusal::kNoRoom:
      log.Append(" Not enough Space On Disk, Only " +
                 std::to_string(start.free_bytes));
      return;
  }
}

void LogNotCreated(RunLog& log, std::string_view dest) {
  log.Append(" Copy Routine could not Creat " + std::string(dest));
}

void LogStillBeingWritten(RunLog& log, std::string_view path) {
  log.Append(" Still being written, left in place " + std::string(path));
}

void LogChangedSinceListed(RunLog& log, std::string_view path) {
  log.Append(" Changed since listed, left in place " + std::string(path));
}

void SetFileStamp(FileSystem& files, RawFile file, const DateTimeParts& parts) {
  // The stamp is a courtesy to the next reader: its failure may not stop a
  // run whose file has arrived whole.
  (void)files.SetStamp(file, PackDateWord(parts), PackTimeWord(parts));
}

}  // namespace kestrove
