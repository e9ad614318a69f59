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
#include <type_traits>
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
// So that no operation escapes a sweep, it overrides every one it counts: an
// operation added to the interface is added here too, or it is passed on
// uncounted.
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

  std::vector<ListedFile> ListFiles(std::string_view mask,
                                    ListingDetail detail) override;
  std::vector<LeftOutEntry> ListLeftOut(std::string_view prefix) override;
  Result<FileAttributes> Attributes(std::string_view path) override;
  Result<FileIdentity> PlainFileIdentity(std::string_view path) override;
  bool SameDirectory(std::string_view first, std::string_view second) override;
  Result<bool> SameFileSystem(std::string_view first,
                              std::string_view second) override;
  Result<bool> Allows(std::string_view path, Access access) override;
  Status Rename(std::string_view from, std::string_view to) override;
  Status Replace(std::string_view from, std::string_view to) override;
  Status Delete(std::string_view path, Durability durability) override;
  Result<bool> DeleteIfSame(std::string_view path, const FileIdentity& judged,
                            Durability durability) override;
  Status RestoreSetAsideFiles(std::string_view prefix) override;
  Result<std::string> CurrentDirectory() override;
  Result<bool> LockCurrentDirectory() override;
  Result<int64_t> FreeBytes(std::string_view directory) override;
  Result<std::string> HostPath(std::string_view path) override;
  Result<RawFile> CreateOrTruncate(std::string_view path) override;
  Result<RawFile> CreateNew(std::string_view path,
                            const NewFileOptions& options) override;
  Result<bool> DeleteIfAbandoned(std::string_view path) override;
  Status SyncDirectoryOf(std::string_view path) override;
  Result<RawFile> OpenForReading(std::string_view path, Links links) override;
  Result<RawFile> OpenForAppending(std::string_view path) override;
  Result<RawFile> OpenRawForUpdate(std::string_view path) override;
  Result<RawFile> OpenRawReadOnly(std::string_view path) override;
  Result<size_t> ReadBlock(RawFile file, std::span<char> buffer) override;
  Result<size_t> ReadAt(RawFile file, int64_t offset,
                        std::span<char> buffer) override;
  Result<size_t> WriteBlock(RawFile file, std::span<const char> bytes) override;
  Result<CopiedBytes> CopyPiece(RawFile source, RawFile dest,
                                std::span<char> buffer, size_t most) override;
  Result<FileIdentity> IdentityOf(RawFile file) override;
  Result<std::optional<bool>> OpenElsewhere(std::string_view path) override;
  Result<int64_t> Length(RawFile file) override;
  Status Truncate(RawFile file, int64_t length) override;
  Result<std::span<char>> MapForWriting(RawFile file, int64_t length) override;
  Result<WriteSigns> WriteSignsOf(RawFile file) override;
  Status Flush(RawFile file) override;
  Status FlushTogether(std::span<const RawFile> files) override;
  Status SetStamp(RawFile file, uint16_t date_word,
                  uint16_t time_word) override;
  Status CloseRaw(RawFile file) override;

 private:
  struct Stop {
    int at = 0;
    bool mid_write = false;
  };

  // An operation as its trace entry and its failure name it: "WriteBlock"
  // on {"Kestrove.Log"} at "write Kestrove.Log".
  struct Operation {
    std::string_view name;
    std::string place;
    std::vector<std::string_view> paths;
  };

  // Counts and traces `operation`, stops the process when told to (after
  // `write_first_half`, if given, for a stop in mid-write), and gives the
  // error the operation must fail with, if any.
  std::optional<IoError> Check(
      Operation operation,
      const std::function<void()>& write_first_half = nullptr);
  // Checks `operation` and then calls `forward`, which passes it on, unless
  // it must fail: then it gives the failure instead.
  template <typename Forward>
  std::invoke_result_t<Forward> Pass(
      Operation operation, Forward forward,
      const std::function<void()>& write_first_half = nullptr);
  std::optional<int> InjectedError(const std::vector<std::string_view>& paths);
  void CopyFirstHalfOfPiece(RawFile source, RawFile dest, size_t most);
  std::string_view PathOf(RawFile file) const;

  CopyWay copy_way_;
  int operations_ = 0;
  std::vector<std::string> trace_;
  std::map<int, int> failing_operations_;
  std::optional<std::pair<int, int>> failing_from_;
  std::map<std::string, int, std::less<>> failing_paths_;
  Stop stop_;
  std::function<void()> on_stop_;
  std::map<int, std::string> raw_paths_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_TESTING_FAULTY_FILE_SYSTEM_H_
