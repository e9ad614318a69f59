/*
 * Gives tests directories of their own and the means to fill, read and compare them. A
 * ScratchDirectory makes its directory and enters it, and its destructor goes back and removes the
 * tree; its other methods take paths relative to that directory. Since the current directory
 * belongs to the whole process, nested objects must end in reverse order of their making. Snapshot
 * reads plain files through Read, so one that cannot be opened fails the test.
 */
#include "testing/scratch_directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace kestrove {

// A name nobody else took: create_directory tells whether it made the
// directory or found one there.
ScratchDirectory::ScratchDirectory()
    : previous_(std::filesystem::current_path()) {
  std::random_device random;
  std::uniform_int_distribution<unsigned> digits(0, 0xFFFFFF);
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "kestrove-%06x", digits(random));
    const std::filesystem::path candidate =
        std::filesystem::temp_directory_path() / name;
    std::error_code error;
    // A directory already there gives false without an error, so path_ stays empty and the loop
    // draws another name; a directory that was made ends it.
    if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
  }
  if (path_.empty()) ADD_FAILURE() << "cannot make a scratch directory";
  std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
  // Leaves the directory before it is removed, or the process would be left with a current
  // directory that no longer exists.
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  // Read-only files and directories made by a test must not stop the cleanup.
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(path_, ignored)) {
    std::filesystem::permissions(entry.path(),
                                 std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

ShmDirectory::ShmDirectory() {
  std::random_device random;
  char name[32];
  std::snprintf(name, sizeof name, "/dev/shm/kestrove-%08x", random());
  path_ = name;
  std::filesystem::create_directory(path_);
}

ShmDirectory::~ShmDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::Write(std::string_view relative,
                             std::string_view bytes) const {
  const std::filesystem::path target = path_ / relative;
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << target;
}

std::string ScratchDirectory::Read(std::string_view relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << relative;
    return {};
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool ScratchDirectory::Exists(std::string_view relative) const {
  std::error_code ignored;
  // The status is that of the link itself, so a link whose target is gone still counts as
  // existing.
  return std::filesystem::exists(
      std::filesystem::symlink_status(path_ / relative, ignored));
}

void ScratchDirectory::MakeDirectory(std::string_view relative) const {
  std::filesystem::create_directories(path_ / relative);
}

std::map<std::string, std::string> Snapshot(const ScratchDirectory& scratch) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(scratch.path())) {
    const std::string relative =
        fs::relative(entry.path(), scratch.path()).string();
    // Links are tested first because is_regular_file follows them and would record a link to a
    // file as that file's content.
    if (entry.is_symlink()) {
      files[relative] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[relative] = scratch.Read(relative);
    }
  }
  return files;
}

void MakeReadOnly(const std::filesystem::path& path) {
  // Only the owner's bit goes: 0664 becomes 0464.
  std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
}

}  // namespace kestrove
