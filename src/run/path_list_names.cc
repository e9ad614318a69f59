#include "run/path_list_names.h"

#include <algorithm>

#include "support/listed_names.h"

namespace kestrove {

const std::vector<std::string>& PathListNames::In(
    FileSystem& files, size_t index, const std::string& directory) {
  if (names_.size() <= index) names_.resize(index + 1);
  std::optional<std::vector<std::string>>& names = names_[index];
  if (!names) {
    // The names alone: asking each file for its stamp would cost a search
    // of many directories dearly.
    names = ListedNames(files, directory + "*.*");
    // A binary search needs byte order. A listing gives its names in that
    // order, and is sorted here only where it does not.
    if (!std::ranges::is_sorted(*names)) std::ranges::sort(*names);
  }
  return *names;
}

}  // namespace kestrove
