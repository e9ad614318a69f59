#ifndef KESTROVE_TESTS_TESTING_DOS_LINES_H_
#define KESTROVE_TESTS_TESTING_DOS_LINES_H_

#include <string>
#include <vector>

namespace kestrove {

// CR LF lines, as every text file of the program holds them.
std::string DosLines(const std::vector<std::string>& lines);

// The line ends a text file read by the program may have: each of CR LF, LF
// and CR alone, and the three taking turns, as in a file edited on both
// DOS and Linux.
struct LineEnds {
  const char* what;
  std::vector<std::string> ends;
};
const std::vector<LineEnds>& EveryLineEnd();

// Each line followed by the next of `ends`, which take turns.
std::string LinesEndingIn(const std::vector<std::string>& lines,
                          const std::vector<std::string>& ends);

// The CR LF lines of `bytes`; a last line without CR LF is left out.
std::vector<std::string> SplitDosLines(const std::string& bytes);

}  // namespace kestrove

#endif  // KESTROVE_TESTS_TESTING_DOS_LINES_H_
