#ifndef KESTROVE_SUPPORT_TEMPORARY_COPY_NAME_H_
#define KESTROVE_SUPPORT_TEMPORARY_COPY_NAME_H_

#include <string>
#include <string_view>

namespace kestrove {

// The name under which a copy that is to be named `final_name` is made,
// beside it: a hidden name that is no 8.3 name, so that no listing of the
// program and no glob of a shell shows it.
std::string TemporaryCopyName(std::string_view final_name);

// Whether `name` is one that TemporaryCopyName gives.
bool IsTemporaryCopyName(std::string_view name);

}  // namespace kestrove

#endif  // KESTROVE_SUPPORT_TEMPORARY_COPY_NAME_H_
