/*
 * Forwards file operations to a wrapped file system and lets one hook, Pass, watch each forwarded
 * operation or fail it. An operation describes itself in a ForwardedOperation (name, kind, words,
 * paths) and gives Forward a closure that makes the real call; Forward runs Pass and turns the
 * outcome into the operation's own return type. Opens go through ForwardOpen, which remembers the
 * path under the new handle's id, so that later operations on the handle can name their file until
 * CloseRaw forgets it. MapDrive, the break holds and UnlockCurrentDirectory go straight to the
 * wrapped object, unseen by Pass.
 */
#include "platform/file_system_wrapper.h"

#include <utility>

namespace kestrove {
namespace {

constexpr OperationKind kLooks = OperationKind::kLooks;
constexpr OperationKind kChanges = OperationKind::kChanges;

// What an operation that fails with `error` gives: the error, or for an
// operation without one its failure value.
template <typename Value>
Value FailureOf([[maybe_unused]] IoError error) {
  // The return type picks the branch at compile time. Result<bool> is not bool, so DeleteIfSame
  // and its like keep the error; only SameDirectory, which returns a plain bool, lands here.
  if constexpr (std::is_same_v<Value, bool>) {
    // The error number is lost: the caller reads a failed comparison as two different directories.
    return false;
  } else if constexpr (std::is_constructible_v<Value, IoError>) {
    return Value(std::move(error));
  } else {
    return Value{};  // an empty listing
  }
}

}  // namespace

// Builds the text that says what was being done and to what. Rename from A.TXT to B.TXT gives
// "rename A.TXT to B.TXT"; with place_reversed, as in Replace, the second path comes first.
std::string ForwardedOperation::Place() const {
  std::string place(words);
  // CurrentDirectory and LockCurrentDirectory have no path, and FlushTogether has none for an
  // empty span: the words stand alone, without a trailing space.
  if (paths.empty()) return place;
  // A second path is shown only with a word to join it. FlushTogether may carry many paths but no
  // joint, so its place stops after the first.
  const bool two = !joint.empty() && paths.size() > 1;
  const size_t first = two && place_reversed ? 1 : 0;
  place += ' ';
  place += paths[first];
  if (two) {
    place += ' ';
    place += joint;
    place += ' ';
    // With two paths shown, first is 0 or 1, so 1 - first is the index of the other one.
    place += paths[1 - first];
  }
  return place;
}

// Makes the call and adds nothing. An error returned from a Pass takes precedence in Forward over
// whatever the call gave, so a Pass can fail an operation before the call or after it.
std::optional<IoError> FileSystemWrapper::Pass(
    const ForwardedOperation&, const std::function<void()>& call) {
  call();
  // Says only that Pass has no failure of its own; an error of the wrapped operation travels
  // inside the value that the call stored.
  return std::nullopt;
}

// The view points into the string kept in handle_paths_, so it holds only until CloseRaw erases
// the entry or an open that gets the same id overwrites it. An id that is not recorded gives an
// empty view.
std::string_view FileSystemWrapper::PathOf(RawFile file) const {
  const auto found = handle_paths_.find(file.id);
  return found == handle_paths_.end() ? std::string_view() : found->second;
}

// Keeps one entry per file in the order given, an empty one for an unrecorded handle, so positions
// in the result match those in files. The views depend on handle_paths_ as those of PathOf do.
std::vector<std::string_view> FileSystemWrapper::PathsOf(
    std::span<const RawFile> files) const {
  std::vector<std::string_view> paths;
  for (const RawFile file : files) paths.push_back(PathOf(file));
  return paths;
}

// A Pass that fails the operation without making the call, and without
// saying so, leaves it to be made here: every operation is made or failed.
template <typename Call>
std::invoke_result_t<Call> FileSystemWrapper::Forward(
    const ForwardedOperation& operation, Call call) {
  using Value = std::invoke_result_t<Call>;
  // Stays empty until the call has run, which is how Forward knows whether Pass made it.
  std::optional<Value> value;
  // The closure refers to locals of this function, so Pass must not keep it beyond its return.
  // Running it twice would perform the operation twice and keep only the second result.
  std::optional<IoError> failure =
      Pass(operation, [&] { value.emplace(call()); });
  // Tested before the value: when Pass made the call and still reports a failure, the call's
  // result is dropped and the caller sees only the failure.
  if (failure) return FailureOf<Value>(std::move(*failure));
  if (!value) value.emplace(call());
  return std::move(*value);
}

// Forwards an open and, on success, records the path as the caller spelled it. Every operation
// that opens a handle must come through here, or later places for that handle would lack their
// path.
template <typename Call>
Result<RawFile> FileSystemWrapper::ForwardOpen(
    const ForwardedOperation& operation, std::string_view path, Call call) {
  Result<RawFile> opened = Forward(operation, call);
  // The text is copied, as the caller's view may end before the handle does. Assigning through the
  // index replaces what an earlier file with the same id left behind.
  if (opened.ok()) handle_paths_[opened.value().id] = std::string(path);
  return opened;
}

// Returns void, which Forward cannot carry: it needs a value to store or to build from an error.
void FileSystemWrapper::MapDrive(char letter, std::string host_directory) {
  wrapped_.MapDrive(letter, std::move(host_directory));
}

// A failure from Pass comes back as an empty listing, which the caller cannot tell from a
// directory that is missing or holds no match.
std::vector<ListedFile> FileSystemWrapper::ListFiles(std::string_view mask,
                                                     ListingDetail detail) {
  return Forward({"ListFiles", kLooks, "list", {mask}},
                 [&] { return wrapped_.ListFiles(mask, detail); });
}

std::vector<LeftOutEntry> FileSystemWrapper::ListLeftOut(
    std::string_view prefix) {
  return Forward({"ListLeftOut", kLooks, "list", {prefix}},
                 [&] { return wrapped_.ListLeftOut(prefix); });
}

Result<FileAttributes> FileSystemWrapper::Attributes(std::string_view path) {
  return Forward({"Attributes", kLooks, "get the attributes of", {path}},
                 [&] { return wrapped_.Attributes(path); });
}

Result<FileIdentity> FileSystemWrapper::PlainFileIdentity(
    std::string_view path) {
  return Forward({"PlainFileIdentity", kLooks, "get the identity of", {path}},
                 [&] { return wrapped_.PlainFileIdentity(path); });
}

bool FileSystemWrapper::SameDirectory(std::string_view first,
                                      std::string_view second) {
  return Forward({"SameDirectory", kLooks, "compare", {first, second}, "with"},
                 [&] { return wrapped_.SameDirectory(first, second); });
}

Result<bool> FileSystemWrapper::SameFileSystem(std::string_view first,
                                               std::string_view second) {
  return Forward({"SameFileSystem",
                  kLooks,
                  "compare the file systems of",
                  {first, second},
                  "and"},
                 [&] { return wrapped_.SameFileSystem(first, second); });
}

// The recorded handle paths stay as they are: a handle that is open across the rename goes on
// being reported under the path it was opened with.
Status FileSystemWrapper::Rename(std::string_view from, std::string_view to) {
  return Forward({"Rename", kChanges, "rename", {from, to}, "to"},
                 [&] { return wrapped_.Rename(from, to); });
}

Status FileSystemWrapper::Replace(std::string_view from, std::string_view to) {
  // The paths keep the order of the arguments, from and then to, for Pass; only the place is
  // turned round. Replacing OLD.DAT by NEW.DAT reads "replace OLD.DAT with NEW.DAT".
  return Forward({"Replace", kChanges, "replace", {from, to}, "with", true},
                 [&] { return wrapped_.Replace(from, to); });
}

Status FileSystemWrapper::Delete(std::string_view path, Durability durability) {
  return Forward({"Delete", kChanges, "delete", {path}},
                 [&] { return wrapped_.Delete(path, durability); });
}

// Shares its words with Delete and DeleteIfAbandoned, so the place reads alike for all three and
// only the operation's name tells them apart. Pass sees neither the judged identity nor the
// durability.
Result<bool> FileSystemWrapper::DeleteIfSame(std::string_view path,
                                             const FileIdentity& judged,
                                             Durability durability) {
  return Forward({"DeleteIfSame", kChanges, "delete", {path}}, [&] {
    return wrapped_.DeleteIfSame(path, judged, durability);
  });
}

Status FileSystemWrapper::RestoreSetAsideFiles(std::string_view prefix) {
  return Forward({"RestoreSetAsideFiles", kChanges, "restore in", {prefix}},
                 [&] { return wrapped_.RestoreSetAsideFiles(prefix); });
}

Result<std::optional<bool>> FileSystemWrapper::OpenElsewhere(
    std::string_view path) {
  return Forward({"OpenElsewhere", kLooks, "look at", {path}},
                 [&] { return wrapped_.OpenElsewhere(path); });
}

// Holds nest and must pair up. As no Pass can fail either half, the wrapped object sees exactly
// the pairs its callers made.
void FileSystemWrapper::BeginBreakHold() { wrapped_.BeginBreakHold(); }

void FileSystemWrapper::EndBreakHold() { wrapped_.EndBreakHold(); }

Result<std::string> FileSystemWrapper::CurrentDirectory() {
  return Forward({"CurrentDirectory", kLooks, "get the current directory"},
                 [&] { return wrapped_.CurrentDirectory(); });
}

// The lock changes no file, but it keeps every other run out.
Result<bool> FileSystemWrapper::LockCurrentDirectory() {
  return Forward(
      {"LockCurrentDirectory", kChanges, "lock the current directory"},
      [&] { return wrapped_.LockCurrentDirectory(); });
}

void FileSystemWrapper::UnlockCurrentDirectory() {
  wrapped_.UnlockCurrentDirectory();
}

Result<int64_t> FileSystemWrapper::FreeBytes(std::string_view directory) {
  return Forward({"FreeBytes", kLooks, "get the free space of", {directory}},
                 [&] { return wrapped_.FreeBytes(directory); });
}

Result<std::string> FileSystemWrapper::HostPath(std::string_view path) {
  return Forward({"HostPath", kLooks, "find the host path of", {path}},
                 [&] { return wrapped_.HostPath(path); });
}

Result<RawFile> FileSystemWrapper::CreateOrTruncate(std::string_view path) {
  return ForwardOpen({"CreateOrTruncate", kChanges, "create", {path}}, path,
                     [&] { return wrapped_.CreateOrTruncate(path); });
}

Result<RawFile> FileSystemWrapper::CreateNew(std::string_view path,
                                             const NewFileOptions& options) {
  return ForwardOpen({"CreateNew", kChanges, "create", {path}}, path,
                     [&] { return wrapped_.CreateNew(path, options); });
}

Result<bool> FileSystemWrapper::DeleteIfAbandoned(std::string_view path) {
  return Forward({"DeleteIfAbandoned", kChanges, "delete", {path}},
                 [&] { return wrapped_.DeleteIfAbandoned(path); });
}

Status FileSystemWrapper::SyncDirectoryOf(std::string_view path) {
  return Forward({"SyncDirectoryOf", kChanges, "sync the directory of", {path}},
                 [&] { return wrapped_.SyncDirectoryOf(path); });
}

// A handle that only reads or looks changes nothing by its open; setting a
// stamp through it is a change of its own.
Result<RawFile> FileSystemWrapper::Open(std::string_view path,
                                        const OpenOptions& options) {
  // Starts out as an open for reading; the switch changes only what differs for the other
  // purposes.
  ForwardedOperation operation{
      "OpenForReading", kLooks, "open for reading", {path}};
  switch (options.purpose) {
    case OpenPurpose::kReading:
      break;
    case OpenPurpose::kLooking:
      // Keeps the kind and the words of an open for reading, so its place is the same and only the
      // name differs.
      operation.name = "OpenForLooking";
      break;
    case OpenPurpose::kAppending:
      operation.name = "OpenForAppending";
      // Counted as a change at the open already, before anything is written, because the handle
      // allows writing.
      operation.kind = kChanges;
      operation.words = "open for appending";
      break;
    case OpenPurpose::kUpdating:
      operation.name = "OpenForUpdating";
      operation.kind = kChanges;
      operation.words = "open for reading and writing";
      break;
  }
  return ForwardOpen(operation, path,
                     [&] { return wrapped_.Open(path, options); });
}

Result<size_t> FileSystemWrapper::ReadBlock(RawFile file,
                                            std::span<char> buffer) {
  return Forward({"ReadBlock", kLooks, "read", {PathOf(file)}},
                 [&] { return wrapped_.ReadBlock(file, buffer); });
}

Result<size_t> FileSystemWrapper::ReadAt(RawFile file, int64_t offset,
                                         std::span<char> buffer) {
  return Forward({"ReadAt", kLooks, "read", {PathOf(file)}},
                 [&] { return wrapped_.ReadAt(file, offset, buffer); });
}

Result<size_t> FileSystemWrapper::WriteBlock(RawFile file,
                                             std::span<const char> bytes) {
  return Forward({"WriteBlock", kChanges, "write", {PathOf(file)}},
                 [&] { return wrapped_.WriteBlock(file, bytes); });
}

Result<CopiedBytes> FileSystemWrapper::CopyPiece(RawFile source, RawFile dest,
                                                 std::span<char> buffer,
                                                 size_t most) {
  // One operation on two files, counted as a change for the sake of the destination. The place
  // reads like "copy IN\A.ZIP to OUT\A.ZIP".
  return Forward(
      {"CopyPiece", kChanges, "copy", {PathOf(source), PathOf(dest)}, "to"},
      [&] { return wrapped_.CopyPiece(source, dest, buffer, most); });
}

Result<FileIdentity> FileSystemWrapper::IdentityOf(RawFile file) {
  return Forward({"IdentityOf", kLooks, "get the identity of", {PathOf(file)}},
                 [&] { return wrapped_.IdentityOf(file); });
}

Result<int64_t> FileSystemWrapper::Length(RawFile file) {
  return Forward({"Length", kLooks, "get the length of", {PathOf(file)}},
                 [&] { return wrapped_.Length(file); });
}

Status FileSystemWrapper::Truncate(RawFile file, int64_t length) {
  return Forward({"Truncate", kChanges, "truncate", {PathOf(file)}},
                 [&] { return wrapped_.Truncate(file, length); });
}

// Pass sees the mapping only. What is stored through the returned span afterwards reaches the file
// without any further operation, unlike the bytes of a WriteBlock.
Result<std::span<char>> FileSystemWrapper::MapForWriting(RawFile file,
                                                         int64_t length) {
  return Forward({"MapForWriting", kChanges, "map", {PathOf(file)}},
                 [&] { return wrapped_.MapForWriting(file, length); });
}

// Counted as a look, since the file's content stays as it is, although the first call may begin a
// watch that holds up other processes' opens.
Result<WriteSigns> FileSystemWrapper::WriteSignsOf(RawFile file) {
  return Forward({"WriteSignsOf", kLooks, "look at", {PathOf(file)}},
                 [&] { return wrapped_.WriteSignsOf(file); });
}

Status FileSystemWrapper::Flush(RawFile file) {
  return Forward({"Flush", kChanges, "flush", {PathOf(file)}},
                 [&] { return wrapped_.Flush(file); });
}

// One operation on the paths of all the files; its place is the first's.
Status FileSystemWrapper::FlushTogether(std::span<const RawFile> files) {
  return Forward({"FlushTogether", kChanges, "flush", PathsOf(files)},
                 [&] { return wrapped_.FlushTogether(files); });
}

Status FileSystemWrapper::SetStamp(RawFile file, uint16_t date_word,
                                   uint16_t time_word) {
  return Forward({"SetStamp", kChanges, "set the time of", {PathOf(file)}},
                 [&] { return wrapped_.SetStamp(file, date_word, time_word); });
}

Status FileSystemWrapper::CloseRaw(RawFile file) {
  // An own copy, so that the operation's path does not depend on the map entry that is erased
  // below.
  const std::string path(PathOf(file));
  Status closed =
      Forward({"CloseRaw", kLooks, "close", {path}, {}, false, true},
              [&] { return wrapped_.CloseRaw(file); });
  // Done after a failed close too, since CloseRaw lets go of the handle whatever its result and
  // the id may then stand for another file.
  handle_paths_.erase(file.id);
  return closed;
}

}  // namespace kestrove
