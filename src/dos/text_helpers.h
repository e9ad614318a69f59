#ifndef KESTROVE_DOS_TEXT_HELPERS_H_
#define KESTROVE_DOS_TEXT_HELPERS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrove {

// The hash of texts for unordered containers keyed by std::string that
// compare with std::equal_to<>: a std::string_view then finds its key without
// being copied into a string first.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// The words of the first 100 characters of `line`: maximal runs of bytes
// above 0x20 (bytes from 0x80 included); every byte 0x00-0x20 separates.
std::vector<std::string> SplitWords(std::string_view line);

// Word `index` (from 1) of `words`, or the empty text beyond the count.
std::string_view WordAt(const std::vector<std::string>& words, size_t index);

// a-z become A-Z; every other byte stays.
void UpperCaseAscii(std::string& text);

// `text` with each control byte (0x00-0x1F and DEL, 0x7F) shown as '?', so
// that a name or value carrying one can neither move a terminal's cursor nor
// break a line of the program's own files.
std::string Printable(std::string_view text);
// Appends Printable(text) to `line`, with no string made between.
void AppendPrintable(std::string& line, std::string_view text);

// Cut to 80 characters, then trailing blanks (0x20 only) dropped.
std::string TrimRight(std::string_view text);

// Appends `text` cut to 80 characters (a width above 80 counts as 80):
// longer than `width`, its first `width` characters, else with blanks put
// in front. Fixed-column lines are built in one string this way.
void AppendPaddedLeft(std::string& line, std::string_view text, int16_t width);

// Appends `number` as IntToText spells it, padded as AppendPaddedLeft pads.
void AppendNumberPaddedLeft(std::string& line, int32_t number, int16_t width);

// Appends exactly `width` characters: `text` cut, or filled with blanks
// behind.
void AppendPaddedRight(std::string& line, std::string_view text, uint8_t width);

// The same paddings into a field of fixed columns, which they fill wholly:
// a line of several fields is put together in place and appended once.
// `text` aligned right behind blanks; a longer one gives its first
// characters.
void FillPaddedLeft(std::span<char> field, std::string_view text);
// `number` as IntToText spells it, aligned as FillPaddedLeft aligns.
void FillNumberPaddedLeft(std::span<char> field, int32_t number);
// `text` cut, or filled with blanks behind.
void FillPaddedRight(std::span<char> field, std::string_view text);

// The texts one after the other, made in one piece: the lines of a run of
// thousands of files are built without a temporary for each part.
std::string Concatenated(std::initializer_list<std::string_view> parts);
// The same into `text`, which keeps its storage: a string filled anew for
// each file of a directory is allocated once for all of them. No part may
// lie in `text`.
void ConcatenateInto(std::string& text,
                     std::initializer_list<std::string_view> parts);

// Decimal, a minus sign for negative values, no leading zeros.
std::string IntToText(int32_t n);

// The number `text` spells: leading blanks, an optional sign, then decimal
// digits within the signed 32-bit range, or $ and at most 32 significant bits
// of hexadecimal read as a two's-complement pattern; the digits run to the
// end. Every other text gives 0.
int32_t TextToIntOrZero(std::string_view text);

}  // namespace kestrove

#endif  // KESTROVE_DOS_TEXT_HELPERS_H_
