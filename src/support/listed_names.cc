/*
 * Moves each name out of its listing entry instead of copying it; an empty listing gives an empty
 * vector.
 */
#include "support/listed_names.h"

#include <utility>

namespace kestrove {

std::vector<std::string> ListedNames(FileSystem& files, std::string_view mask) {
  std::vector<std::string> names;
  for (ListedFile& file : files.ListFiles(mask, ListingDetail::kNamesOnly)) {
    names.push_back(std::move(file.name));
  }
  return names;
}

}  // namespace kestrove
