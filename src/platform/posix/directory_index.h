#ifndef KESTROVE_PLATFORM_POSIX_DIRECTORY_INDEX_H_
#define KESTROVE_PLATFORM_POSIX_DIRECTORY_INDEX_H_

#include <sys/stat.h>
#include <time.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/posix/host_directory.h"
#include "platform/result.h"

namespace kestrove {

// Finds entries of host directories by names that may differ from theirs in
// the case of ASCII letters. Each directory is read once; its names are kept
// while its device, inode and time of last change stay as they were when
// the names were read, or as they were just after the program's own last
// change to it. That time moves once a tick of the clock that stamps it: a
// directory stamped within the last tick before its names were read may
// change again with the same time, so it is read again at its next use
// (docs/caches.md).
// Where two or more entries equal a name ignoring case, none is chosen: the
// look-up fails with kErrorLookAlikeNames (error 5), as the entry another user
// put beside the one meant would otherwise receive what was meant for it.
class DirectoryIndex {
 public:
  // The name of the entry of `directory` (a canonical host path) that `name`
  // means: `name` itself when an entry is spelled so, otherwise the one
  // entry that equals it ignoring case; nothing when there is none. Fails
  // with kErrorLookAlikeNames when no entry is spelled so and several equal
  // it ignoring case, and with kErrorPathNotFound when `directory` is gone.
  Result<std::optional<std::string>> Find(HostDirectory directory,
                                          std::string_view name);
  // Find for a directory on the way of a path, whose every later look-up
  // goes through the entry found: fails with kErrorLookAlikeNames when
  // several entries equal `name` ignoring case, even when one is spelled
  // so, for an exact spelling of one does not tell which was meant. Reads
  // and keeps the names of `directory` for that.
  Result<std::optional<std::string>> FindOnlySpelling(HostDirectory directory,
                                                      std::string_view name);
  // Find, but a directory whose names are kept answers from them without
  // asking the kernel whether it changed: someone else's change since the
  // program last read or noted the directory's names is not seen.
  Result<std::optional<std::string>> FindKnown(HostDirectory directory,
                                               std::string_view name);

  // Whether the names of `directory` are kept.
  bool Keeps(HostDirectory directory) const {
    return directories_.contains(directory);
  }

  // When the time of a directory that the program changed is taken: at once,
  // so that the next Find still tells someone else's later change from its
  // own; or not at all, which saves a call per change where many follow
  // without a Find in between, and makes the next Find read the names again.
  enum class Timing { kNow, kNever };

  // The program's own changes keep the names of a directory up to date, so
  // that many files moved into one directory do not make it read again for
  // each of them: NoteAdded or NoteRemoved just after an entry is added or
  // removed. The Find that located the entry just before the change has
  // already read the names again if someone else had changed the directory
  // before it; a change of someone else's between that Find and the time
  // taken after the program's own change, or within the tick of that time,
  // is not seen until the directory's time moves again.
  void NoteAdded(HostDirectory directory, const std::string& name,
                 Timing timing);
  void NoteRemoved(HostDirectory directory, const std::string& name);

  // NoteRemoved from one directory and NoteAdded to another, which may be
  // the same, whose time is taken once.
  void NoteMoved(HostDirectory from_directory, const std::string& from_name,
                 HostDirectory to_directory, const std::string& to_name,
                 Timing timing);

 private:
  // The names of a directory, grouped by their spelling ignoring the case
  // of ASCII letters, which is also what they are hashed by. Most names
  // have no other spelling, so each is one entry of its own rather than one
  // of a group.
  struct Names {
    // Not noexcept, so that the set keeps each name's hash for growing.
    struct FoldedHash {
      using is_transparent = void;
      size_t operator()(std::string_view name) const;
    };
    struct FoldedEqual {
      using is_transparent = void;
      bool operator()(std::string_view a, std::string_view b) const;
    };
    using Spellings =
        std::unordered_multiset<std::string, FoldedHash, FoldedEqual>;

    // The entry that `name` means, as Find tells it.
    Result<std::optional<std::string>> Find(std::string_view name) const;
    // The entry that `name` means, as FindOnlySpelling tells it.
    Result<std::optional<std::string>> FindOnly(std::string_view name) const;
    // Adds `name`, in the node of `spare` when it holds one: a name moved
    // from one directory to another then takes no new allocation.
    void Add(std::string_view name, Spellings::node_type spare = {});
    // Removes `name`, handing its node back for an Add.
    Spellings::node_type Remove(std::string_view name);

    Spellings spellings;
  };
  struct Directory {
    // Whether `now`, the directory's status, shows no change since Record.
    bool Unchanged(const struct stat& now) const;
    void Record(const struct stat& now);

    Names names;
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    // False after a change of the program's own whose time was not taken.
    bool time_taken = true;
    // Whether the time of last change lay within the last tick of the
    // clock when the names were read: a change after the reading may then
    // have left the time as it was. The program's own changes keep it.
    bool read_within_tick = false;
  };

  // The names of `directory`, read again when it changed since; nullptr
  // when it is gone.
  Directory* Current(HostDirectory directory);
  // Reads the names of `directory`, whose status is `now`, into `kept`;
  // false when it is gone. A directory that cannot be read has no names to
  // find.
  static bool ReadNames(HostDirectory directory, const struct stat& now,
                        Directory& kept);
  // Notes the time of the program's own change to `directory`.
  void NoteChanged(HostDirectory directory, Directory& kept);
  // The kept names of `directory`, or nullptr when they are not kept.
  Directory* Kept(HostDirectory directory);

  std::unordered_map<HostDirectory, Directory, HostDirectory::Hash>
      directories_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_POSIX_DIRECTORY_INDEX_H_
