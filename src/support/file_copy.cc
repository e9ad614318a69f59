#include "support/file_copy.h"

#include <span>
#include <string>
#include <vector>

#include "support/run_failure.h"
#include "support/text_helpers.h"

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

// Everything up to and including the last separator, or the "X:" of a
// relative path on a drive: the directory that will hold `path`.
std::string_view DirectoryPart(std::string_view path) {
  const size_t separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) return path.substr(0, separator + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  return {};
}

// The free bytes of the drive that `dest` lands on. A drive letter is the
// character's code minus 64 after upper-casing; codes that give no drive
// number (below "@") or a number past Z name no drive.
int64_t FreeBytesFor(FileSystem& files, std::string_view dest) {
  if (dest.size() < 2 || dest[1] != ':') {
    return files.FreeBytes(DirectoryPart(dest));
  }
  std::string letter(1, dest[0]);
  UpperCaseAscii(letter);
  const int drive = static_cast<unsigned char>(letter[0]) - '@';
  if (drive < kCurrentDrive || drive > kLastDrive) return -1;
  if (drive == kCurrentDrive) return files.FreeBytes("");
  return files.FreeBytes(DirectoryPart(dest));
}

// Moves every byte, piece by piece; false when the destination took only
// part of them, which is how a full disk or a file-size limit shows.
bool CopyAllBytes(FileSystem& files, RawFile source, RawFile dest, int64_t size,
                  const CopyProgressHook& progress) {
  std::vector<char> buffer(kCopyBlockSize);
  int64_t copied = 0;
  while (true) {
    const CopiedBytes piece =
        OrFail(files.CopyPiece(source, dest, buffer, kProgressPiece));
    if (piece.written != piece.read) return false;
    if (piece.read < kProgressPiece) return true;
    copied += static_cast<int64_t>(piece.written);
    progress(copied, size);
  }
}

}  // namespace

DateTimeParts UnpackStamp(PackedStamp stamp) {
  const uint32_t bits = static_cast<uint32_t>(stamp);
  const uint16_t date = static_cast<uint16_t>(bits >> 16);
  const uint16_t time = static_cast<uint16_t>(bits & 0xFFFF);
  DateTimeParts parts;
  parts.year = static_cast<uint16_t>((date >> 9) + 1980);
  parts.month = (date >> 5) & 0x0F;
  parts.day = date & 0x1F;
  parts.hour = time >> 11;
  parts.minute = (time >> 5) & 0x3F;
  parts.second = static_cast<uint16_t>((time & 0x1F) * 2);
  return parts;
}

uint16_t PackDateWord(const DateTimeParts& parts) {
  return static_cast<uint16_t>((parts.year - 1980u) * 512u + parts.month * 32u +
                               parts.day);
}

uint16_t PackTimeWord(const DateTimeParts& parts) {
  return static_cast<uint16_t>(parts.hour * 2048u + parts.minute * 32u +
                               parts.second / 2u);
}

bool CopyFileChecked(FileSystem& files, RunLog& log, std::string_view source,
                     std::string_view dest, const CopyProgressHook& progress) {
  // Asking for write access keeps read-only sources out, as DOS did.
  Result<RawFile> opened_source = files.OpenRawForUpdate(source);
  if (!opened_source.ok()) {
    log.Append(" Copy Routine could not find " + std::string(source));
    return false;
  }
  const RawFile from = opened_source.value();

  // Nothing is created on a disk that cannot take the whole file.
  const int64_t size = OrFail(files.Length(from));
  if (FreeBytesFor(files, dest) < size) {
    OrFail(files.CloseRaw(from));
    log.Append(" Not enough Space On Disk, Only " +
               std::to_string(FreeBytesFor(files, dest)));
    return false;
  }

  Result<RawFile> created = files.CreateRawCopyOf(dest, from);
  if (!created.ok()) {
    OrFail(files.CloseRaw(from));
    log.Append(" Copy Routine could not Creat " + std::string(dest));
    return false;
  }
  const RawFile to = created.value();

  if (!CopyAllBytes(files, from, to, size, progress)) {
    OrFail(files.CloseRaw(from));
    OrFail(files.CloseRaw(to));
    // A truncated copy must never wait in the destination to be taken for
    // the whole file.
    DeleteFileQuiet(files, dest);
    log.Append(" Copy Routine could not write " + std::string(dest));
    return false;
  }
  // The caller deletes the source next; the copy must be on disk first, so
  // that a power cut can leave two copies but never none.
  OrFail(files.Flush(to));
  OrFail(files.CloseRaw(from));
  OrFail(files.CloseRaw(to));
  return true;
}

void SetFileStamp(FileSystem& files, std::string_view path,
                  const DateTimeParts& parts) {
  Result<RawFile> opened = files.OpenRawReadOnly(path);
  if (!opened.ok()) return;
  // The stamp is a courtesy to the next reader: neither outcome below may
  // stop a run whose file has already arrived.
  (void)files.SetStamp(opened.value(), PackDateWord(parts),
                       PackTimeWord(parts));
  (void)files.CloseRaw(opened.value());
}

}  // namespace kestrove
