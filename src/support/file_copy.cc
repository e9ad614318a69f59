#include "support/file_copy.h"

namespace kestrove {

DateTimeParts UnpackStamp(PackedStamp) { return {}; }
uint16_t PackDateWord(const DateTimeParts&) { return 0; }
uint16_t PackTimeWord(const DateTimeParts&) { return 0; }
bool CopyFileChecked(FileSystem&, TextFile, std::string_view,
                     std::string_view) {
  return false;
}
void SetFileStamp(FileSystem&, std::string_view, const DateTimeParts&) {}

}  // namespace kestrove
