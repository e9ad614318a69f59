#ifndef KESTROVE_RUN_PATH_LIST_NAMES_H_
#define KESTROVE_RUN_PATH_LIST_NAMES_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kestrove {

// The names in each PATHLST directory, listed the first time the directory
// is searched, so that no directory is read twice while a list is audited.
class PathListNames {
 public:
  // The names in `directory`, PATHLST entry `index`, in byte order. A
  // listing that fails yields no names and is not asked again either.
  const std::vector<std::string>& In(FileSystem& files, size_t index,
                                     const std::string& directory);

 private:
  std::vector<std::optional<std::vector<std::string>>> names_;
};

}  // namespace kestrove

#endif  // KESTROVE_RUN_PATH_LIST_NAMES_H_
