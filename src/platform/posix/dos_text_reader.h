#ifndef KESTROVE_PLATFORM_POSIX_DOS_TEXT_READER_H_
#define KESTROVE_PLATFORM_POSIX_DOS_TEXT_READER_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/result.h"

namespace kestrove {

// Reads text lines from an open file: a line ends at CR LF, at CR alone or at
// LF alone, so that files saved by DOS and by Linux editors read alike; a
// Ctrl-Z ends the line it stands in and the file. Failures carry the DOS
// number of the read error and no place.
class DosTextReader {
 public:
  explicit DosTextReader(int fd) : fd_(fd) {}

  // True at the end of the file or in front of a Ctrl-Z.
  Result<bool> AtEnd();
  // The next line, cut to `max_length` characters; the rest of it is
  // skipped. At the end of the file, the empty line.
  Result<std::string> ReadLine(size_t max_length);

 private:
  static constexpr int kEnd = -1;

  // The next byte, not yet taken, or kEnd.
  Result<int> Peek();

  int fd_;
  // Taken on the first read, so that files opened for writing need none.
  std::vector<char> buffer_;
  size_t next_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_POSIX_DOS_TEXT_READER_H_
