#ifndef KESTROVE_CHECK_CHECK_CONFIGURATION_H_
#define KESTROVE_CHECK_CHECK_CONFIGURATION_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_report.h"
#include "run/configuration.h"

namespace kestrove {

// Reads Kestrove.Cfg to its end with the run's reader, storing every line
// into the run's settings and tables and mapping its drives, also past the
// line a run would stop at, and notes the problems of each line and that
// stop. Gives the DRIVE lines that were mapped. A read that fails raises
// RunFailure.
std::vector<DriveMapping> CheckConfigLines(CheckState& check);

// The problems of one configuration line, as read with its whole length
// (a run reads only its first 80 characters): a line cut with words in its
// rest, a word one letter away from a keyword or the beginning of one, a
// keyword without value, a value cut at its limit.
std::vector<std::string> ConfigLineProblems(std::string_view whole_line);

// The keyword that `word`, no keyword itself, is one letter away from (one
// letter more, less, other, or two neighbours swapped) or the beginning of.
std::optional<std::string_view> NearKeyword(std::string_view word);

}  // namespace kestrove

#endif  // KESTROVE_CHECK_CHECK_CONFIGURATION_H_
