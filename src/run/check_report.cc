/*
 * Joins a report's groups of lines into one text.
 */
#include "run/check_report.h"

namespace kestrove {

std::string CheckReport::Text() const {
  std::string text;
  for (const std::vector<std::string>* group : {&settings, &problems, &plan}) {
    // An empty group adds nothing, not even a blank line.
    for (const std::string& line : *group) text += line + "\n";
  }
  return text;
}

}  // namespace kestrove
