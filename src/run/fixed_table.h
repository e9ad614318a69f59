#ifndef KESTROVE_RUN_FIXED_TABLE_H_
#define KESTROVE_RUN_FIXED_TABLE_H_

#include <cstddef>
#include <utility>
#include <vector>

namespace kestrove {

// A table of at most `capacity` entries in the order they were stored,
// allocated once. Storing into a full table stores nothing.
template <typename T>
class FixedTable {
 public:
  explicit FixedTable(size_t capacity) : capacity_(capacity) {
    entries_.reserve(capacity);
  }

  // False, with nothing stored, when the table is full.
  [[nodiscard]] bool Append(T entry) {
    if (full()) return false;
    entries_.push_back(std::move(entry));
    return true;
  }

  bool full() const { return entries_.size() >= capacity_; }
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  size_t capacity() const { return capacity_; }
  const T& operator[](size_t index) const { return entries_[index]; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  size_t capacity_;
  std::vector<T> entries_;
};

}  // namespace kestrove

#endif  // KESTROVE_RUN_FIXED_TABLE_H_
