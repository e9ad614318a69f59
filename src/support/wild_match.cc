/*
 * Answers false whatever the two views hold, reading neither one.
 */
#include "support/wild_match.h"

namespace kestrove {

bool WildMatch(std::string_view, std::string_view) { return false; }

}  // namespace kestrove
