#include "platform/testing/power_cut_file_system.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "dos/dos_path.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

bool IsFile(const std::string& host_path) {
  std::error_code ignored;
  return fs::is_regular_file(fs::symlink_status(host_path, ignored));
}

std::string ReadBytes(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::file_time_type TimeOf(const std::string& host_path) {
  std::error_code ignored;
  return fs::last_write_time(host_path, ignored);
}

}  // namespace

void PowerCutFileSystem::CutPower(Stores stores) {
  // The process goes with the power, and its handles with it: a lease that
  // one of them holds would keep every open below waiting for the process.
  for (const auto& [id, host_path] : raw_host_paths_) {
    NoteStores(id);
    (void)wrapped().CloseRaw(RawFile{id});
  }
  for (auto& [host_path, tracked] : tracked_) {
    std::error_code ignored;
    if (!tracked.on_disk) {
      fs::remove(host_path, ignored);
      continue;
    }
    const auto stored = stored_through_mappings_.find(host_path);
    if (stores == Stores::kWrittenOut &&
        stored != stored_through_mappings_.end()) {
      tracked.on_disk->bytes = stored->second;
    }
    const Image& image = *tracked.on_disk;
    if (IsFile(host_path) && ReadBytes(host_path) == image.bytes) continue;
    std::ofstream(host_path, std::ios::binary | std::ios::trunc)
        .write(image.bytes.data(),
               static_cast<std::streamsize>(image.bytes.size()));
    fs::last_write_time(host_path, image.time, ignored);
  }
}

std::string PowerCutFileSystem::HostFilePath(std::string_view path) const {
  // A path without a last component names a directory, not a file.
  if (SplitDosPath(path).name.empty()) return {};
  Result<std::string> host_path = wrapped().HostPath(path);
  return host_path.ok() ? host_path.value() : std::string();
}

std::string PowerCutFileSystem::Track(std::string_view path) {
  std::string host_path = HostFilePath(path);
  TrackHost(host_path);
  return host_path;
}

void PowerCutFileSystem::TrackHost(const std::string& host_path) {
  if (!host_path.empty() && !tracked_.contains(host_path)) {
    std::optional<Image> now;
    if (IsFile(host_path)) now = Image{ReadBytes(host_path), TimeOf(host_path)};
    tracked_[host_path] = Tracked{now, now};
  }
}

void PowerCutFileSystem::NoteCreated(std::string_view path) {
  const std::string host_path = HostFilePath(path);
  if (host_path.empty()) return;
  // Had it existed before, Track would have found it under this name; a
  // file that was emptied keeps its old content on disk.
  Tracked& tracked = tracked_[host_path];
  if (!tracked.content) tracked.content = Image{"", TimeOf(host_path)};
  Defer(host_path);
}

void PowerCutFileSystem::Defer(const std::string& host_path) {
  if (!host_path.empty()) deferred_.insert(host_path);
}

void PowerCutFileSystem::PutEntryOnDisk(const std::string& host_path) {
  Tracked& tracked = tracked_[host_path];
  tracked.on_disk = tracked.content;
  deferred_.erase(host_path);
}

void PowerCutFileSystem::PutDeferredOnDisk() {
  while (!deferred_.empty()) PutEntryOnDisk(*deferred_.begin());
}

void PowerCutFileSystem::PutDeferredInDirectoryOnDisk(
    const fs::path& directory) {
  for (auto deferred = deferred_.begin(); deferred != deferred_.end();) {
    const std::string host_path = *deferred++;
    if (fs::path(host_path).parent_path() == directory) {
      PutEntryOnDisk(host_path);
    }
  }
}

Result<RawFile> PowerCutFileSystem::RememberRaw(Result<RawFile> opened,
                                                std::string_view path) {
  if (opened.ok()) raw_host_paths_[opened.value().id] = HostFilePath(path);
  return opened;
}

Status PowerCutFileSystem::Rename(std::string_view from, std::string_view to) {
  const std::string from_host = Track(from);
  Track(to);
  Status renamed = wrapped().Rename(from, to);
  if (!renamed.ok()) return renamed;
  const std::string to_host = HostFilePath(to);
  Tracked& target = tracked_[to_host];
  // The file itself was not written: what of it was on disk moves along.
  target.content = std::exchange(tracked_[from_host].content, std::nullopt);
  // A new file moved away from its name is in place, and its handle's
  // flushes put its new name on disk.
  if (armed_new_files_.erase(from_host) > 0) {
    for (auto& [id, host_path] : raw_host_paths_) {
      if (host_path == from_host) host_path = to_host;
    }
  }
  Defer(from_host);
  Defer(to_host);
  return renamed;
}

Status PowerCutFileSystem::Replace(std::string_view from, std::string_view to) {
  const std::string from_host = Track(from);
  Track(to);
  Status replaced = wrapped().Replace(from, to);
  if (!replaced.ok()) return replaced;
  const std::string to_host = HostFilePath(to);
  tracked_[from_host].content = std::nullopt;
  tracked_[to_host].content = Image{ReadBytes(to_host), TimeOf(to_host)};
  PutDeferredOnDisk();
  PutEntryOnDisk(from_host);
  PutEntryOnDisk(to_host);
  return replaced;
}

Status PowerCutFileSystem::Delete(std::string_view path,
                                  Durability durability) {
  const std::string host_path = Track(path);
  Status deleted = wrapped().Delete(path, durability);
  if (!deleted.ok()) return deleted;
  armed_new_files_.erase(host_path);
  tracked_[host_path].content = std::nullopt;
  Defer(host_path);
  if (durability == Durability::kAtOnce) PutDeferredOnDisk();
  return deleted;
}

Result<bool> PowerCutFileSystem::DeleteIfSame(std::string_view path,
                                              const FileIdentity& judged,
                                              Durability durability) {
  const std::string host_path = Track(path);
  Result<bool> deleted = wrapped().DeleteIfSame(path, judged, durability);
  if (!deleted.ok() || !deleted.value()) return deleted;
  tracked_[host_path].content = std::nullopt;
  Defer(host_path);
  if (durability == Durability::kAtOnce) PutDeferredOnDisk();
  return deleted;
}

Result<RawFile> PowerCutFileSystem::CreateOrTruncate(std::string_view path) {
  Track(path);
  Result<RawFile> created = wrapped().CreateOrTruncate(path);
  if (created.ok()) NoteCreated(path);
  return RememberRaw(std::move(created), path);
}

// A new file is no different from a created one: its entry waits for the
// next sync, and its content for a Flush.
Result<RawFile> PowerCutFileSystem::CreateNew(std::string_view path,
                                              const NewFileOptions& options) {
  Track(path);
  Result<RawFile> created = wrapped().CreateNew(path, options);
  if (!created.ok()) return created;
  NoteCreated(path);
  if (options.removed_on_break) armed_new_files_.insert(HostFilePath(path));
  return RememberRaw(std::move(created), path);
}

Result<bool> PowerCutFileSystem::DeleteIfAbandoned(std::string_view path) {
  const std::string host_path = Track(path);
  Result<bool> deleted = wrapped().DeleteIfAbandoned(path);
  if (!deleted.ok() || !deleted.value()) return deleted;
  tracked_[host_path].content = std::nullopt;
  Defer(host_path);
  return deleted;
}

Status PowerCutFileSystem::SyncDirectoryOf(std::string_view path) {
  const std::string host_path = Track(path);
  Status synced = wrapped().SyncDirectoryOf(path);
  if (synced.ok() && !host_path.empty()) {
    PutEntryOnDisk(host_path);
    PutDeferredInDirectoryOnDisk(fs::path(host_path).parent_path());
  }
  return synced;
}

// An open for a change tracks its file; one for reading is passed on
// unseen, as nothing can put its file on disk.
Result<RawFile> PowerCutFileSystem::Open(std::string_view path,
                                         const OpenOptions& options) {
  switch (options.purpose) {
    case OpenPurpose::kReading:
      return wrapped().Open(path, options);
    case OpenPurpose::kAppending:
    case OpenPurpose::kUpdating:
      Track(path);
      break;
    case OpenPurpose::kLooking:
      break;
  }
  return RememberRaw(wrapped().Open(path, options), path);
}

void PowerCutFileSystem::NoteFlushed(RawFile file) {
  const auto host_path = raw_host_paths_.find(file.id);
  if (host_path == raw_host_paths_.end()) return;
  const std::string& flushed_path = host_path->second;
  tracked_[flushed_path].content =
      Image{ReadBytes(flushed_path), TimeOf(flushed_path)};
  // A new file not yet in place gets its name on disk once it is.
  if (armed_new_files_.contains(flushed_path)) return;
  PutDeferredOnDisk();
  PutEntryOnDisk(flushed_path);
}

void PowerCutFileSystem::NoteStores(int id) {
  const auto host_path = raw_host_paths_.find(id);
  if (!mapped_raws_.contains(id) || host_path == raw_host_paths_.end() ||
      !IsFile(host_path->second)) {
    return;
  }
  stored_through_mappings_[host_path->second] = ReadBytes(host_path->second);
}

Result<std::span<char>> PowerCutFileSystem::MapForWriting(RawFile file,
                                                          int64_t length) {
  Result<std::span<char>> mapped = wrapped().MapForWriting(file, length);
  if (mapped.ok()) mapped_raws_.insert(file.id);
  return mapped;
}

Status PowerCutFileSystem::Flush(RawFile file) {
  Status flushed = wrapped().Flush(file);
  if (flushed.ok()) NoteFlushed(file);
  return flushed;
}

// After a failure nothing counts as flushed: of the files before the
// failing one the double keeps less than the contract promises, never more.
Status PowerCutFileSystem::FlushTogether(std::span<const RawFile> files) {
  Status flushed = wrapped().FlushTogether(files);
  if (!flushed.ok()) return flushed;
  for (const RawFile file : files) NoteFlushed(file);
  return flushed;
}

Status PowerCutFileSystem::CloseRaw(RawFile file) {
  NoteStores(file.id);
  mapped_raws_.erase(file.id);
  raw_host_paths_.erase(file.id);
  return wrapped().CloseRaw(file);
}

}  // namespace kestrove
