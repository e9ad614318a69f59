/*
 * Turns a directory tree into text that can be compared as one string. TreeListing walks the tree,
 * EntryLine describes one entry, and Checksum stands in for the content of regular files.
 */
#include "testing/tree_listing.h"

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>

namespace kestrove {
namespace {

// FNV-1a, 64 bits: enough to tell any changed content in a test.
uint64_t Checksum(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  uint64_t hash = 14695981039346656037ull;
  for (char c; in.get(c);) {
    // Without the cast a byte such as 0xFF could widen to a negative number and flip the upper
    // bits of the hash as well.
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return hash;
}

std::string EntryLine(const std::filesystem::path& path,
                      const std::string& relative) {
  struct stat status {};
  std::ostringstream line;
  line << relative;
  // lstat describes a link rather than its target; it fails when the entry vanished after the walk
  // found it.
  if (lstat(path.c_str(), &status) != 0) return line.str() + " gone";
  line << " mode=" << std::oct << status.st_mode << std::dec
       << " size=" << status.st_size << " mtime=" << status.st_mtim.tv_sec
       << "." << status.st_mtim.tv_nsec;
  if (S_ISREG(status.st_mode)) line << " sum=" << std::hex << Checksum(path);
  if (S_ISLNK(status.st_mode)) {
    line << " link=" << std::filesystem::read_symlink(path).string();
  }
  return line.str();
}

}  // namespace

std::string TreeListing(const std::filesystem::path& root) {
  // The walk has no fixed order, so the map sorts the lines.
  std::map<std::string, std::string> lines;
  lines["."] = EntryLine(root, ".");
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative =
        std::filesystem::relative(entry.path(), root).string();
    lines[relative] = EntryLine(entry.path(), relative);
  }
  std::string listing;
  for (const auto& [relative, line] : lines) listing += line + "\n";
  return listing;
}

}  // namespace kestrove
