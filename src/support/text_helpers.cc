/*
 * Text helpers, and file helpers that reduce a FileSystem result to a bool, dropping the reason
 * for a failure.
 */
#include "support/text_helpers.h"

namespace kestrove {

std::vector<std::string> SplitWords(std::string_view) { return {}; }
// Counts from 1: index 1 gives words[0]; 0 or anything past size() gives an empty view. The view
// points into words, so it must not outlive them.
std::string_view WordAt(const std::vector<std::string>& words, size_t index) {
  return index >= 1 && index <= words.size() ? std::string_view(words[index - 1])
                                             : std::string_view();
}
void UpperCaseAscii(std::string&) {}
std::string TrimRight(std::string_view text) { return std::string(text); }
std::string PadLeft(std::string_view text, int16_t) { return std::string(text); }
std::string PadRight(std::string_view text, uint8_t) {
  return std::string(text);
}
std::string IntToText(int32_t n) { return std::to_string(n); }
int32_t TextToIntOrZero(std::string_view) { return 0; }
// False for a directory too, and when the attributes cannot be read.
bool FileExistsHere(FileSystem& files, std::string_view name) {
  auto attributes = files.Attributes(name);
  return attributes.ok() && !attributes.value().directory;
}
bool DeleteFileQuiet(FileSystem& files, std::string_view path) {
  return files.Delete(path).ok();
}

}  // namespace kestrove
