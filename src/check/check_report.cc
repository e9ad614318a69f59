#include "check/check_report.h"

#include "dos/text_helpers.h"

namespace kestrove {

// A name or value read from a file may hold control bytes; shown as '?',
// they can neither break a line of the report nor drive a terminal.
std::string CheckReport::Text() const {
  std::string text;
  for (const std::vector<std::string>* group : {&settings, &problems, &plan}) {
    for (const std::string& line : *group) text += Printable(line) + "\n";
  }
  return text;
}

}  // namespace kestrove
