#ifndef KESTROVE_SUPPORT_DOS_TEXT_FILE_H_
#define KESTROVE_SUPPORT_DOS_TEXT_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/result.h"

namespace kestrove {

class TextFile;

// What reading does with a UTF-8 byte-order mark (EF BB BF) that begins a
// file. An editor that saves UTF-8 (Notepad did by default) may put one in
// front of a file that an operator or another system writes; glued onto
// the first word it makes the first keyword, or the first name, unknown.
enum class ByteOrderMark {
  kRead,  // the three bytes are text like any other
  kSkip,  // they are passed over, and the file tells that it had them
};

// Creates `path`, or empties the plain file there; a read-only file, a link
// and anything else that is no plain file are refused. Its lines are
// held and handed to the system in blocks of about 64 KiB, the last when
// the file is closed, whose result then tells whether they were written: a
// created file (a report, a new ledger) is of use only once it is complete.
Result<TextFile> CreateText(FileSystem& files, std::string_view path);
// Creates `path` where nothing stood (FileSystem::CreateNew, error 80 when
// anything stands there), its lines held as CreateText holds them.
Result<TextFile> CreateNewText(FileSystem& files, std::string_view path,
                               const NewFileOptions& options);
// Opens an existing plain file for reading; a link is followed or refused
// as `links` says.
Result<TextFile> OpenTextForReading(
    FileSystem& files, std::string_view path, Links links,
    ByteOrderMark byte_order_mark = ByteOrderMark::kRead);
// Opens an existing plain file for appending, never through a link, after
// cutting it at the first Ctrl-Z among its last 128 bytes, so that appended
// lines are not hidden behind one that an old editor left; only the file
// that was opened is ever cut. Each line is handed to the system in one
// write before WriteLine returns, so that a run that stops later leaves
// every line it wrote in the file.
Result<TextFile> OpenTextForAppending(FileSystem& files, std::string_view path);

// A DOS text file, open through a FileSystem: lines written end in CR LF; a
// read line ends at CR LF, at CR alone or at LF alone, so that files saved
// by DOS and by Linux editors read alike, and a Ctrl-Z ends the line it
// stands in and the file. A failure carries the place "read PATH",
// "write PATH" or "close PATH".
//
// The file system keeps the handle until Close; a text file dropped without
// Close (by a run that stopped on a failure) is closed, its held lines
// unwritten, when the file system ends.
class TextFile {
 public:
  TextFile(TextFile&&) = default;
  TextFile& operator=(TextFile&&) = default;

  // True at the end of the file or in front of a Ctrl-Z.
  Result<bool> AtEnd();
  // The next line, cut to `max_length` characters; the rest of it is
  // skipped. At the end of the file, the empty line.
  Result<std::string> ReadLine(size_t max_length);
  // Whether a byte-order mark that ByteOrderMark::kSkip passes over began
  // the file; known once AtEnd or ReadLine was called.
  bool skipped_byte_order_mark() const { return skipped_byte_order_mark_; }
  Status WriteLine(std::string_view line);
  // Writes `text` as it stands, held as lines are, with no line end added:
  // for a reader with line ends of its own, such as the LF lines of a
  // metrics file.
  Status WriteText(std::string_view text);
  // Writes the line that `append_line` appends to the string it is handed:
  // the line is built where it waits to go out, with no copy of it made.
  // `append_line` must only append; should it throw, nothing of the line
  // stays.
  template <typename AppendLine>
  Status WriteLineBuiltBy(const AppendLine& append_line) {
    const size_t start = held_.size();
    try {
      append_line(held_);
    } catch (...) {
      held_.resize(start);
      throw;
    }
    return EndLine();
  }
  // Hands the held lines to the system and lets go of the file, whatever
  // the result.
  Status Close();
  // Which file is open.
  Result<FileIdentity> Identity() { return files_->IdentityOf(file_.file); }

 private:
  // Whether lines go to the system one by one or are held.
  enum class LineWrites { kEachAtOnce, kHeld };
  static constexpr int kEnd = -1;

  friend Result<TextFile> CreateText(FileSystem&, std::string_view);
  friend Result<TextFile> CreateNewText(FileSystem&, std::string_view,
                                        const NewFileOptions&);
  friend Result<TextFile> OpenTextForReading(FileSystem&, std::string_view,
                                             Links, ByteOrderMark);
  friend Result<TextFile> OpenTextForAppending(FileSystem&, std::string_view);

  TextFile(FileSystem& files, RawFile file, std::string_view path,
           LineWrites line_writes,
           ByteOrderMark byte_order_mark = ByteOrderMark::kRead);

  // The next byte, not yet taken, or kEnd.
  Result<int> Peek();
  // The handle, which a move takes along: a moved-from text file holds
  // none, so that closing it cannot close the file it was moved to.
  struct MovingHandle {
    explicit MovingHandle(RawFile file) : file(file) {}
    MovingHandle(MovingHandle&& other) noexcept
        : file(std::exchange(other.file, RawFile{})) {}
    MovingHandle& operator=(MovingHandle&& other) noexcept {
      file = std::exchange(other.file, RawFile{});
      return *this;
    }

    RawFile file;
  };

  // Reads the next block into the buffer, or notes the end.
  Status FillBuffer();
  // After the first block was read: passes over a byte-order mark that
  // begins it, when the file was opened to skip one.
  void TakeByteOrderMark();
  // Ends the line just held, and hands what is held to the system when the
  // file writes each line at once or a block has gathered.
  Status EndLine();
  Status WriteHeld();

  FileSystem* files_;
  MovingHandle file_;
  std::string path_;  // as the program spelled it, for error places
  LineWrites line_writes_;
  // Taken on the first read, so that files opened for writing need none.
  std::vector<char> buffer_;
  size_t next_ = 0;
  size_t end_ = 0;
  bool last_block_read_ = false;
  bool ended_ = false;
  ByteOrderMark byte_order_mark_;
  bool first_block_read_ = false;
  bool skipped_byte_order_mark_ = false;
  std::string held_;  // lines not yet handed to the system
};

}  // namespace kestrove

#endif  // KESTROVE_SUPPORT_DOS_TEXT_FILE_H_
