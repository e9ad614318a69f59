#ifndef KESTROVE_PLATFORM_FILE_SYSTEM_WRAPPER_H_
#define KESTROVE_PLATFORM_FILE_SYSTEM_WRAPPER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/file_system.h"

namespace kestrove {

// Whether an operation can change a file, or what other processes may do
// (the run lock), or only looks.
enum class OperationKind { kLooks, kChanges };

// An operation on its way through a wrapper (FileSystemWrapper::Pass).
struct ForwardedOperation {
  // Its name as the interface spells it, "WriteBlock", an open's by what it
  // is for: "OpenForReading".
  std::string_view name;
  OperationKind kind = OperationKind::kLooks;
  // The words of its place before its first path: "write".
  std::string_view words;
  // Its paths as the program spelled them, for a handle the path it was
  // opened with (empty for one that this wrapper did not open).
  std::vector<std::string_view> paths = {};
  // The word of its place between its first two paths: "to" in
  // "rename A to B".
  std::string_view joint = {};
  // Whether its place names its two paths in reverse order: "replace TO
  // with FROM" for a Replace from FROM to TO.
  bool place_reversed = false;
  // Whether the handle is let go of whatever the result, as CloseRaw's is:
  // a wrapper that fails the operation makes the call all the same.
  bool lets_go = false;

  // Where it failed, as a failure names it: "write Kestrove.Log".
  std::string Place() const;
};

// A file system that passes every operation on to the one it wraps, so that
// a wrapper (the fault, power-cut and change-refusing doubles) changes only
// what it treats differently and reaches the wrapped one through wrapped().
//
// Every operation with a result passes through one seam, Pass, which is
// told its name, its kind and its paths, and makes the call or fails it: a
// wrapper that treats every operation alike (the fault double counts each
// one, the change-refusing one refuses each change) overrides Pass alone.
// MapDrive, the break holds and UnlockCurrentDirectory, which give nothing
// back and cannot fail, are passed on without it.
//
// CopyPiece is passed on whole, so a copy through a wrapper is the wrapped
// file system's own, the kernel copy of the Linux one included. A wrapper
// that must see each block of a copy instead calls CopyThroughBuffer with
// itself, which moves them through its own ReadBlock and WriteBlock.
//
// A new FileSystem operation is added to the interface, to each platform and
// to this class, which passes it on through Pass with its name, kind and
// paths (C++ cannot forward what it is not told of); no wrapper needs more.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& wrapped) : wrapped_(wrapped) {}

  void MapDrive(char letter, std::string host_directory) override;
  std::vector<ListedFile> ListFiles(std::string_view mask,
                                    ListingDetail detail) override;
  std::vector<LeftOutEntry> ListLeftOut(std::string_view prefix) override;
  Result<FileAttributes> Attributes(std::string_view path) override;
  Result<FileIdentity> PlainFileIdentity(std::string_view path) override;
  bool SameDirectory(std::string_view first, std::string_view second) override;
  Result<bool> SameFileSystem(std::string_view first,
                              std::string_view second) override;
  Status Rename(std::string_view from, std::string_view to) override;
  Status Replace(std::string_view from, std::string_view to) override;
  Status Delete(std::string_view path, Durability durability) override;
  Result<bool> DeleteIfSame(std::string_view path, const FileIdentity& judged,
                            Durability durability) override;
  Status RestoreSetAsideFiles(std::string_view prefix) override;
  Result<std::string> CurrentDirectory() override;
  Result<bool> LockCurrentDirectory() override;
  void UnlockCurrentDirectory() override;
  Result<int64_t> FreeBytes(std::string_view directory) override;
  Result<std::string> HostPath(std::string_view path) override;
  Result<RawFile> CreateOrTruncate(std::string_view path) override;
  Result<RawFile> CreateNew(std::string_view path,
                            const NewFileOptions& options) override;
  Result<bool> DeleteIfAbandoned(std::string_view path) override;
  Status SyncDirectoryOf(std::string_view path) override;
  Result<RawFile> Open(std::string_view path,
                       const OpenOptions& options) override;
  Result<size_t> ReadBlock(RawFile file, std::span<char> buffer) override;
  Result<size_t> ReadAt(RawFile file, int64_t offset,
                        std::span<char> buffer) override;
  Result<size_t> WriteBlock(RawFile file, std::span<const char> bytes) override;
  Result<CopiedBytes> CopyPiece(RawFile source, RawFile dest,
                                std::span<char> buffer, size_t most) override;
  Result<FileIdentity> IdentityOf(RawFile file) override;
  Result<std::optional<bool>> OpenElsewhere(std::string_view path) override;
  void BeginBreakHold() override;
  void EndBreakHold() override;
  Result<int64_t> Length(RawFile file) override;
  Status Truncate(RawFile file, int64_t length) override;
  Result<std::span<char>> MapForWriting(RawFile file, int64_t length) override;
  Result<WriteSigns> WriteSignsOf(RawFile file) override;
  Status Flush(RawFile file) override;
  Status FlushTogether(std::span<const RawFile> files) override;
  Status SetStamp(RawFile file, uint16_t date_word,
                  uint16_t time_word) override;
  Status CloseRaw(RawFile file) override;

 protected:
  FileSystem& wrapped() const { return wrapped_; }

  // Every operation with a result passes here on its way to the wrapped
  // file system, and `call` makes it. Gives nothing once it has made the
  // call, or the failure that the operation gives instead (for one without
  // an error to give, its failure value: an empty listing or false). This
  // one makes every call.
  virtual std::optional<IoError> Pass(const ForwardedOperation& operation,
                                      const std::function<void()>& call);

  // The path that the handle was opened with through this wrapper; empty
  // for one that it did not open.
  std::string_view PathOf(RawFile file) const;

 private:
  // Passes `operation` through Pass with `call`, which makes it, and gives
  // what the call gave or the failure that Pass gave instead.
  template <typename Call>
  std::invoke_result_t<Call> Forward(const ForwardedOperation& operation,
                                     Call call);
  // Forward for an operation that opens `path`, which is remembered as the
  // path of the handle it gives.
  template <typename Call>
  Result<RawFile> ForwardOpen(const ForwardedOperation& operation,
                              std::string_view path, Call call);
  // The paths of the handles `files`.
  std::vector<std::string_view> PathsOf(std::span<const RawFile> files) const;

  FileSystem& wrapped_;
  std::map<int, std::string> handle_paths_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_FILE_SYSTEM_WRAPPER_H_
