/*
 * Wraps a final name in a leading dot and a fixed ending, and recognises such names.
 */
#include "support/temporary_copy_name.h"

namespace kestrove {
namespace {

constexpr std::string_view kTemporaryCopyEnd = ".kestrove-copy";

}  // namespace

std::string TemporaryCopyName(std::string_view final_name) {
  std::string name = ".";
  name += final_name;
  name += kTemporaryCopyEnd;
  return name;
}

bool IsTemporaryCopyName(std::string_view name) {
  // The size test rejects the bare ending, which passes both other tests.
  return name.starts_with('.') && name.ends_with(kTemporaryCopyEnd) &&
         name.size() > kTemporaryCopyEnd.size() + 1;
}

}  // namespace kestrove
