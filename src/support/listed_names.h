#ifndef KESTROVE_SUPPORT_LISTED_NAMES_H_
#define KESTROVE_SUPPORT_LISTED_NAMES_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kestrove {

// The names of the files that a names-only listing of `mask` gives, in its
// order.
std::vector<std::string> ListedNames(FileSystem& files, std::string_view mask);

}  // namespace kestrove

#endif  // KESTROVE_SUPPORT_LISTED_NAMES_H_
