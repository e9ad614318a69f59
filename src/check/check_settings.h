#ifndef KESTROVE_CHECK_CHECK_SETTINGS_H_
#define KESTROVE_CHECK_CHECK_SETTINGS_H_

#include <string_view>
#include <vector>

#include "check/check_report.h"
#include "run/configuration.h"

namespace kestrove {

// Shows the settings a run has after reading the configuration, with the
// host paths they resolve to, and notes the problems of the directories
// and the list they name: a directory missing or no directory, a prefix
// that names would be glued onto, a drive without mapping, FILES and TOSS
// naming one directory, no audit pattern, and an expected list that is
// missing, no plain file or not current; and a look-alike beside a
// directory or the list, with which a run stops.
void CheckSettings(CheckState& check, const std::vector<DriveMapping>& drives);

// Whether file names can be joined to `prefix` as they stand: it is empty
// or ends in a separator or a drive colon.
bool EndsAsDirectoryPrefix(std::string_view prefix);

}  // namespace kestrove

#endif  // KESTROVE_CHECK_CHECK_SETTINGS_H_
