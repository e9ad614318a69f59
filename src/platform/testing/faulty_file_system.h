#ifndef KESTROVE_PLATFORM_TESTING_FAULTY_FILE_SYSTEM_H_
#define KESTROVE_PLATFORM_TESTING_FAULTY_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system_wrapper.h"

namespace kestrove {

// A file system that passes every operation on to a real one, except those a
// test told it to fail or to stop at. Operations are numbered from 1 in the
// order they are called; every operation of the interface counts, MapDrive
// and UnlockCurrentDirectory excepted: letting go of the run lock cannot
// fail, and a stop there is a stop after the run.
//
// An operation that fails does nothing: it returns an IoError with the
// chosen number and a place such as "write Kestrove.Log" (operation words,
// then the path as the program spelled it, for a handle the path it was
// opened with). Operations without a result give their failure value
// instead: an empty listing or false. A failed close still gives the handle
// back, as a failed close(2) does.
//
// Every operation that passes FileSystemWrapper's seam is counted, so that
// none escapes a sweep: an operation added to the wrapper is counted here
// without a word.
class FaultyFileSystem : public FileSystemWrapper {
 public:
  // The exit status of a process ended by StopAt or StopMidWriteAt.
  static constexpr int kStoppedStatus = 86;

  // How CopyPiece moves the bytes: as the real file system does (in the
  // kernel, for the Linux one), as one operation; or block by block through
  // ReadBlock and WriteBlock, each an operation of its own.
  enum class CopyWay { kAsTheRealOne, kBlockByBlock };

  explicit FaultyFileSystem(FileSystem& real,
                            CopyWay copy_way = CopyWay::kAsTheRealOne)
      : FileSystemWrapper(real), copy_way_(copy_way) {}

  // Operation `n` fails with DOS error `error`.
  void FailOperation(int n, int error) { failing_operations_[n] = error; }
  // Operation `n` and every later one fail with `error`.
  void FailFrom(int n, int error) { failing_from_ = {n, error}; }
  // The next operation on `path`, spelled exactly so, fails with `error`;
  // a rename or replace is on both of its paths, a copy on the one it
  // creates.
  void FailNextOn(std::string path, int error) {
    failing_paths_[std::move(path)] = error;
  }
  // The process ends with kStoppedStatus when operation `n` is called,
  // before it has any effect.
  void StopAt(int n) { stop_ = {n, false}; }
  // The same, except that a WriteBlock or CopyPiece first writes the first
  // half of its bytes (rounded down), as a power cut in mid-write would.
  void StopMidWriteAt(int n) { stop_ = {n, true}; }
  // Runs `action` at a stop, right before the process ends: what a power
  // cut at that moment would do on top of the stop.
  void OnStop(std::function<void()> action) { on_stop_ = std::move(action); }
  // Forgets every failure and stop still to come, so that what a test does
  // after the faulty part, such as closing a log, passes through unharmed.
  void ClearFaults() {
    failing_operations_.clear();
    failing_from_.reset();
    failing_paths_.clear();
    stop_ = {};
  }

  // How many operations were called so far.
  int operations() const { return operations_; }
  // One entry per operation called: "3 WriteBlock Kestrove.Log".
  const std::vector<std::string>& trace() const { return trace_; }

  // A stop in mid-write writes the first half of the bytes first; a copy
  // block by block is made through this file system's ReadBlock and
  // WriteBlock.
  Result<size_t> WriteBlock(RawFile file, std::span<const char> bytes) override;
  Result<CopiedBytes> CopyPiece(RawFile source, RawFile dest,
                                std::span<char> buffer, size_t most) override;

 protected:
  std::optional<IoError> Pass(const ForwardedOperation& operation,
                              const std::function<void()>& call) override;

 private:
  struct Stop {
    int at = 0;
    bool mid_write = false;
  };

  // Counts and traces `operation`, stops the process when told to (after
  // writing the first half of a write's bytes, for a stop in mid-write), and
  // gives the error the operation must fail with, if any.
  std::optional<IoError> Check(const ForwardedOperation& operation);
  std::optional<int> InjectedError(const std::vector<std::string_view>& paths);
  void CopyFirstHalfOfPiece(RawFile source, RawFile dest, size_t most);

  CopyWay copy_way_;
  int operations_ = 0;
  std::vector<std::string> trace_;
  std::map<int, int> failing_operations_;
  std::optional<std::pair<int, int>> failing_from_;
  std::map<std::string, int, std::less<>> failing_paths_;
  Stop stop_;
  std::function<void()> on_stop_;
  // What a stop in mid-write of the operation under way writes first.
  std::function<void()> first_half_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_TESTING_FAULTY_FILE_SYSTEM_H_
