/*
 * Builds text with chosen line ends for tests and takes CR LF text apart again. SplitDosLines
 * gives back the lines that DosLines joined, as long as no line itself holds CR LF.
 */
#include "testing/dos_lines.h"

namespace kestrove {

std::string DosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

const std::vector<LineEnds>& EveryLineEnd() {
  static const std::vector<LineEnds> ends = {
      {"CR LF", {"\r\n"}},
      {"LF only", {"\n"}},
      {"CR only", {"\r"}},
      {"mixed", {"\n", "\r\n", "\r"}},
  };
  return ends;
}

std::string LinesEndingIn(const std::vector<std::string>& lines,
                          const std::vector<std::string>& ends) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    // `ends` must not be empty when there are lines; with three ends, lines[3] takes ends[0]
    // again.
    text += lines[i] + ends[i % ends.size()];
  }
  return text;
}

std::vector<std::string> SplitDosLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  return lines;
}

}  // namespace kestrove
