/*
 * Reduces a listing by mask to its file names, kept in the order ListFiles gives them.
 */
#include "testing/listed_names.h"

namespace kestrove {

std::vector<std::string> ListedNames(FileSystem& files, std::string_view mask) {
  std::vector<std::string> names;
  for (const ListedFile& file :
       files.ListFiles(mask, ListingDetail::kNamesOnly)) {
    names.push_back(file.name);
  }
  return names;
}

}  // namespace kestrove
