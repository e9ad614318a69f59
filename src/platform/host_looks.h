#ifndef KESTROVE_PLATFORM_HOST_LOOKS_H_
#define KESTROVE_PLATFORM_HOST_LOOKS_H_

#include <string_view>

#include "platform/file_system.h"
#include "platform/result.h"

namespace kestrove {

// What only the check (`--check`) asks of the system, apart from the file
// system a run uses: whether a change would be allowed, which the check
// foretells without making it. A run never asks: it makes the change, and
// the change's failure tells. Each platform's file system answers it too,
// and the check is given it beside the file system it reads through.
class HostLooks {
 public:
  virtual ~HostLooks() = default;

  // Whether this process may do `access` to what `path` names, as its
  // permissions and its mount allow. For a path that ends in a separator or
  // a drive colon (or is empty), to the directory: list it, or add, rename
  // and remove names in it; else open the entry for reading or writing.
  // Asks only, and opens and creates nothing; the read-only attribute,
  // which refuses writes even to root, is FileSystem::Attributes'.
  virtual Result<bool> Allows(std::string_view path, Access access) = 0;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_HOST_LOOKS_H_
