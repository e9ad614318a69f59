#include "platform/testing/power_cut_file_system.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "support/dos_path.h"
#include "support/temporary_copy_name.h"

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

void PowerCutFileSystem::CutPower() {
  // The process goes with the power, and its handles with it: a lease that
  // one of them holds would keep every open below waiting for the process.
  for (const auto& [id, host_path] : raw_host_paths_) {
    (void)wrapped().CloseRaw(RawFile{id});
  }
  for (const auto& [host_path, tracked] : tracked_) {
    std::error_code ignored;
    if (!tracked.on_disk) {
      fs::remove(host_path, ignored);
      continue;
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
}

void PowerCutFileSystem::NoteChangedDirectory(const std::string& host_path) {
  unsynced_directories_.insert(fs::path(host_path).parent_path());
}

void PowerCutFileSystem::SyncDirectories() {
  while (!unsynced_directories_.empty()) {
    SyncDirectory(*unsynced_directories_.begin());
  }
}

void PowerCutFileSystem::SyncDirectory(const fs::path& directory) {
  for (auto& [host_path, tracked] : tracked_) {
    if (fs::path(host_path).parent_path() == directory) {
      tracked.on_disk = tracked.content;
    }
  }
  unsynced_directories_.erase(directory);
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
  NoteChangedDirectory(from_host);
  NoteChangedDirectory(to_host);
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
  NoteChangedDirectory(from_host);
  NoteChangedDirectory(to_host);
  SyncDirectories();
  return replaced;
}

Status PowerCutFileSystem::Delete(std::string_view path,
                                  Durability durability) {
  const std::string host_path = Track(path);
  Status deleted = wrapped().Delete(path, durability);
  if (!deleted.ok()) return deleted;
  tracked_[host_path].content = std::nullopt;
  NoteChangedDirectory(host_path);
  if (durability == Durability::kAtOnce) SyncDirectories();
  return deleted;
}

Result<bool> PowerCutFileSystem::DeleteIfSame(std::string_view path,
                                              const FileIdentity& judged,
                                              Durability durability) {
  const std::string host_path = Track(path);
  Result<bool> deleted = wrapped().DeleteIfSame(path, judged, durability);
  if (!deleted.ok() || !deleted.value()) return deleted;
  tracked_[host_path].content = std::nullopt;
  NoteChangedDirectory(host_path);
  if (durability == Durability::kAtOnce) SyncDirectories();
  return deleted;
}

Result<RawFile> PowerCutFileSystem::CreateOrTruncate(std::string_view path) {
  Track(path);
  Result<RawFile> created = wrapped().CreateOrTruncate(path);
  if (created.ok()) NoteCreated(path);
  return RememberRaw(std::move(created), path);
}

// A new file is no different from a created one: neither its entry nor
// its content is on disk before a sync.
Result<RawFile> PowerCutFileSystem::CreateNew(std::string_view path,
                                              const NewFileOptions& options) {
  Track(path);
  Result<RawFile> created = wrapped().CreateNew(path, options);
  if (created.ok()) NoteCreated(path);
  return RememberRaw(std::move(created), path);
}

Result<RawFile> PowerCutFileSystem::OpenForAppending(std::string_view path) {
  Track(path);
  return RememberRaw(wrapped().OpenForAppending(path), path);
}

Result<RawFile> PowerCutFileSystem::OpenRawForUpdate(std::string_view path) {
  Track(path);
  return RememberRaw(wrapped().OpenRawForUpdate(path), path);
}

// The copy is made under a temporary name, as the real file system names
// it; its final name is a rename away.
Result<RawFile> PowerCutFileSystem::CreateRawCopyOf(std::string_view path,
                                                    RawFile source) {
  const fs::path final_path = HostFilePath(path);
  const std::string temporary =
      final_path.empty() ? ""
                         : (final_path.parent_path() /
                            TemporaryCopyName(final_path.filename().string()))
                               .string();
  TrackHost(temporary);
  Result<RawFile> created = wrapped().CreateRawCopyOf(path, source);
  if (!created.ok()) return created;
  // A leftover of an earlier run was removed, and the file is new.
  Tracked& tracked = tracked_[temporary];
  tracked.content = Image{"", TimeOf(temporary)};
  NoteChangedDirectory(temporary);
  raw_host_paths_[created.value().id] = temporary;
  uncommitted_copies_[created.value().id] = std::string(path);
  return created;
}

Status PowerCutFileSystem::CommitCopy(RawFile copy) {
  const std::string temporary = raw_host_paths_[copy.id];
  const std::string path = uncommitted_copies_[copy.id];
  Track(path);
  Status committed = wrapped().CommitCopy(copy);
  if (!committed.ok()) return committed;
  const std::string final_host = HostFilePath(path);
  tracked_[final_host].content =
      std::exchange(tracked_[temporary].content, std::nullopt);
  // The copy's name is made beside it, in the one directory that is synced.
  NoteChangedDirectory(final_host);
  SyncDirectory(fs::path(final_host).parent_path());
  raw_host_paths_[copy.id] = final_host;
  uncommitted_copies_.erase(copy.id);
  return committed;
}

Result<RawFile> PowerCutFileSystem::OpenRawReadOnly(std::string_view path) {
  return RememberRaw(wrapped().OpenRawReadOnly(path), path);
}

Status PowerCutFileSystem::Flush(RawFile file) {
  Status flushed = wrapped().Flush(file);
  const auto host_path = raw_host_paths_.find(file.id);
  if (!flushed.ok() || host_path == raw_host_paths_.end()) return flushed;
  const std::string& flushed_path = host_path->second;
  tracked_[flushed_path].content =
      Image{ReadBytes(flushed_path), TimeOf(flushed_path)};
  // A copy not yet committed gets its name on disk when it is committed.
  if (uncommitted_copies_.contains(file.id)) return flushed;
  NoteChangedDirectory(flushed_path);
  SyncDirectories();
  return flushed;
}

Status PowerCutFileSystem::CloseRaw(RawFile file) {
  // Closing a copy that was not committed removes it.
  if (uncommitted_copies_.erase(file.id) > 0) {
    const std::string& temporary = raw_host_paths_[file.id];
    tracked_[temporary].content = std::nullopt;
    NoteChangedDirectory(temporary);
  }
  raw_host_paths_.erase(file.id);
  return wrapped().CloseRaw(file);
}

}  // namespace kestrove
