#ifndef KESTROVE_TESTS_TESTING_DOS_LINES_H_
#define KESTROVE_TESTS_TESTING_DOS_LINES_H_

#include <string>
#include <vector>

namespace kestrove {

// CR LF lines, as every text file of the program holds them.
std::string DosLines(const std::vector<std::string>& lines);

// The CR LF lines of `bytes`; a last line without CR LF is left out.
std::vector<std::string> SplitDosLines(const std::string& bytes);

}  // namespace kestrove

#endif  // KESTROVE_TESTS_TESTING_DOS_LINES_H_
