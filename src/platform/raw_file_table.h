#ifndef KESTROVE_PLATFORM_RAW_FILE_TABLE_H_
#define KESTROVE_PLATFORM_RAW_FILE_TABLE_H_

#include <map>
#include <utility>

#include "platform/file_system.h"

namespace kestrove {

// The files that a platform's file system has open, by their handles: each
// file opened gets the next number, never given before, and a handle is
// found again until its file is removed. What an open file holds (its
// descriptor, its path) is the platform's own.
template <typename Open>
class RawFileTable {
 public:
  RawFile Add(Open open) {
    const RawFile file{next_id_++};
    opens_.emplace(file.id, std::move(open));
    return file;
  }
  // The open file of the handle; nullptr for a handle that is not open.
  Open* Find(RawFile file) {
    const auto found = opens_.find(file.id);
    return found == opens_.end() ? nullptr : &found->second;
  }
  void Remove(RawFile file) { opens_.erase(file.id); }

  // The open files, as pairs of a handle's number and its file.
  auto begin() { return opens_.begin(); }
  auto end() { return opens_.end(); }

 private:
  std::map<int, Open> opens_;
  int next_id_ = 1;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_RAW_FILE_TABLE_H_
