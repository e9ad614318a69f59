#ifndef KESTROVE_TESTS_TESTING_TREE_LISTING_H_
#define KESTROVE_TESTS_TESTING_TREE_LISTING_H_

#include <filesystem>
#include <string>

namespace kestrove {

// One line for every entry under `root`, in name order: its relative path,
// type, permissions, size, modification time in nanoseconds and a checksum
// of its bytes (a link shows its target). Two listings are equal only when
// nothing under `root` was created, removed, written, renamed, re-stamped
// or re-permitted in between; a file created and removed again still
// changes the time of its directory.
std::string TreeListing(const std::filesystem::path& root);

}  // namespace kestrove

#endif  // KESTROVE_TESTS_TESTING_TREE_LISTING_H_
