/*
 * Checks what is left on a real file system after a simulated power cut. A table of cases drives
 * the main test: each case gets its own scratch directory, runs its file operations through a
 * PowerCutFileSystem laid over the real one, cuts the power, and compares the files left behind
 * with the expected bytes. The starting files are written, and the results read, through the
 * scratch directory and not through the double, so the double sees only the operations under test.
 * A second test checks the time stamp of a file that the cut restores.
 */
#include "platform/testing/power_cut_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/system_file_system.h"
#include "support/dos_text_file.h"
#include "support/temporary_copy.h"
#include "testing/linux_only_tests.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

// Stands in an expected result for "no such file", which differs from the empty string: that means
// a file that exists without any bytes.
constexpr char kNone[] = "<none>";

// The file is closed without a Flush, so its bytes stay in the cache as far as the double knows.
// The line gets a CR LF ending: "new" leaves five bytes in the file. An ASSERT that fails here
// leaves only this helper, and the caller goes on.
void WriteText(FileSystem& files, std::string_view path,
               std::string_view line) {
  TextFile file = std::move(CreateText(files, path).value());
  ASSERT_TRUE(file.WriteLine(line).ok());
  ASSERT_TRUE(file.Close().ok());
}

struct PowerCutCase {
  const char* name;
  // Paths given to the file system here are DOS paths with a backslash, while those in `after_cut`
  // are host paths with a slash, as the scratch directory reads them.
  std::function<void(FileSystem&)> before_cut;
  // Files below the scratch directory and their bytes after the cut.
  std::vector<std::pair<std::string, std::string>> after_cut;
  PowerCutFileSystem::Stores stores = PowerCutFileSystem::Stores::kLost;
};

// Makes a copy of KEEP.TXT named `final_path` that holds `bytes`, not
// flushed.
TemporaryCopy WrittenCopy(FileSystem& files, RawFile source,
                          std::string_view final_path, std::string_view bytes) {
  const TemporaryCopy copy = StartCopy(files, final_path, source).value();
  EXPECT_TRUE(files.WriteBlock(copy.file, bytes).ok());
  return copy;
}

// The same copy, flushed but not yet in place.
TemporaryCopy FlushedCopy(FileSystem& files, RawFile source,
                          std::string_view final_path, std::string_view bytes) {
  const TemporaryCopy copy = WrittenCopy(files, source, final_path, bytes);
  // For a copy still under its temporary name the flush records only the content. Its entry, and
  // the changes deferred before it, go on waiting, which several cases below depend on.
  EXPECT_TRUE(files.Flush(copy.file).ok());
  return copy;
}

// Opens KEEP.TXT as the source of a copy.
RawFile OpenKeep(FileSystem& files) {
  // Opening for an update makes the double track the file and remember the handle. An open for
  // reading would be passed on unseen, and neither a mapping's stores nor the close at the cut
  // would then be followed through this handle.
  return files.Open("KEEP.TXT", {OpenPurpose::kUpdating}).value();
}

// Creates `path` holding `bytes`, flushed.
void WriteFlushed(FileSystem& files, std::string_view path,
                  std::string_view bytes) {
  const RawFile file = files.CreateOrTruncate(path).value();
  ASSERT_TRUE(files.WriteBlock(file, bytes).ok());
  // This file was made by a plain create, so its flush puts its entry on disk as well, along with
  // every change deferred until then.
  ASSERT_TRUE(files.Flush(file).ok());
  ASSERT_TRUE(files.CloseRaw(file).ok());
}

// Stores "new" into KEEP.TXT through a mapping, and closes it.
void StoreThroughMapping(FileSystem& files) {
  const RawFile keep = OpenKeep(files);
  // Three bytes are the whole length of "old", so the stores replace the content without changing
  // the file's size.
  const std::span<char> mapped = files.MapForWriting(keep, 3).value();
  std::ranges::copy(std::string_view("new"), mapped.begin());
  // There is no Flush before the close. CloseRaw first takes down the bytes the mapping left in
  // the file, and CutPower later uses or ignores them according to the case's `stores`.
  ASSERT_TRUE(files.CloseRaw(keep).ok());
}

// Linux only: what the Linux file system puts on disk at a power cut.
LINUX_TEST(PowerCutFileSystemTest, CutKeepsOnlyWhatReachedTheDisk) {
  const std::vector<PowerCutCase> cases = {
      {"lines of a new text file are lost",
       [](FileSystem& files) { WriteText(files, "NEW.TXT", "new"); },
       {{"NEW.TXT", kNone}}},
      {"lines appended to a file are cut off",
       [](FileSystem& files) {
         TextFile log =
             std::move(OpenTextForAppending(files, "KEEP.TXT").value());
         ASSERT_TRUE(log.WriteLine("more").ok());
         ASSERT_TRUE(log.Close().ok());
       },
       {{"KEEP.TXT", "old"}}},
      {"a file created over another gets the old bytes back",
       [](FileSystem& files) { WriteText(files, "KEEP.TXT", "new"); },
       {{"KEEP.TXT", "old"}}},
      {"a copy keeps what was flushed and loses what was not",
       [](FileSystem& files) {
         const RawFile source = OpenKeep(files);
         const TemporaryCopy copy =
             FlushedCopy(files, source, "COPY.TXT", "abc");
         ASSERT_TRUE(CommitCopy(files, copy).ok());
         ASSERT_TRUE(files.SyncDirectoryOf(copy.final_path).ok());
         // The host file now holds "abcdef", but the last flush recorded "abc" and the sync put
         // the entry on disk with that, so the cut trims the file back to three bytes.
         ASSERT_TRUE(files.WriteBlock(copy.file, std::string_view("def")).ok());
         ASSERT_TRUE(files.CloseRaw(copy.file).ok());
         ASSERT_TRUE(files.CloseRaw(source).ok());
       },
       {{"COPY.TXT", "abc"}, {"KEEP.TXT", "old"}}},
      {"an uncommitted copy is never under its name",
       [](FileSystem& files) {
         // Both handles are left open on purpose of the case: CutPower closes the handles it
         // remembers before it restores any file.
         FlushedCopy(files, OpenKeep(files), "COPY.TXT", "abc");
       },
       {{"COPY.TXT", kNone}, {".COPY.TXT.kestrove-copy", kNone}}},
      {"a commit leaves a deferred deletion elsewhere deferred",
       [](FileSystem& files) {
         ASSERT_TRUE(files.Delete("OTHER.TXT", Durability::kWithNextSync).ok());
         const TemporaryCopy copy =
             FlushedCopy(files, OpenKeep(files), "SUB\\COPY.TXT", "abc");
         ASSERT_TRUE(CommitCopy(files, copy).ok());
         // The sync reaches only changes deferred in SUB. The deletion of OTHER.TXT lies in the
         // directory above, so the cut brings that file back.
         ASSERT_TRUE(files.SyncDirectoryOf(copy.final_path).ok());
       },
       {{"SUB/COPY.TXT", "abc"}, {"OTHER.TXT", "other"}}},
      {"a commit is undone until the directory is synced",
       [](FileSystem& files) {
         const TemporaryCopy copy =
             FlushedCopy(files, OpenKeep(files), "COPY.TXT", "abc");
         ASSERT_TRUE(CommitCopy(files, copy).ok());
       },
       {{"COPY.TXT", kNone}, {".COPY.TXT.kestrove-copy", kNone}}},
      {"copies flushed together keep their bytes once in place",
       [](FileSystem& files) {
         const RawFile source = OpenKeep(files);
         const TemporaryCopy first = WrittenCopy(files, source, "A.TXT", "a");
         const TemporaryCopy second = WrittenCopy(files, source, "B.TXT", "b");
         const RawFile both[] = {first.file, second.file};
         ASSERT_TRUE(files.FlushTogether(both).ok());
         ASSERT_TRUE(CommitCopy(files, first).ok());
         ASSERT_TRUE(CommitCopy(files, second).ok());
         // Naming A.TXT is enough for both copies: B.TXT's entry was deferred in the same
         // directory and goes to disk with it, carrying the content that FlushTogether recorded.
         ASSERT_TRUE(files.SyncDirectoryOf("A.TXT").ok());
       },
       {{"A.TXT", "a"}, {"B.TXT", "b"}}},
      {"stores into a mapping are lost",
       StoreThroughMapping,
       {{"KEEP.TXT", "old"}}},
      {"stores into a mapping that were written out stay",
       StoreThroughMapping,
       {{"KEEP.TXT", "new"}},
       PowerCutFileSystem::Stores::kWrittenOut},
      {"a deletion at once stays",
       [](FileSystem& files) {
         ASSERT_TRUE(files.Delete("KEEP.TXT", Durability::kAtOnce).ok());
       },
       {{"KEEP.TXT", kNone}}},
      {"a deferred deletion alone is undone",
       [](FileSystem& files) {
         ASSERT_TRUE(files.Delete("KEEP.TXT", Durability::kWithNextSync).ok());
       },
       {{"KEEP.TXT", "old"}}},
      {"a rename alone is undone",
       [](FileSystem& files) {
         ASSERT_TRUE(files.Rename("KEEP.TXT", "SUB\\KEEP.TXT").ok());
       },
       {{"KEEP.TXT", "old"}, {"SUB/KEEP.TXT", kNone}}},
      {"a rename stays once a deletion at once follows",
       [](FileSystem& files) {
         ASSERT_TRUE(files.Rename("KEEP.TXT", "SUB\\KEEP.TXT").ok());
         // The deletion drains the whole deferred set, so both halves of the rename reach the
         // disk: the old name gone, and the new one with the "old" bytes that moved along.
         ASSERT_TRUE(files.Delete("OTHER.TXT", Durability::kAtOnce).ok());
       },
       {{"KEEP.TXT", kNone}, {"SUB/KEEP.TXT", "old"}, {"OTHER.TXT", kNone}}},
      {"a replace stays and its source is gone",
       [](FileSystem& files) {
         WriteText(files, "TMP.TXT", "new");
         // TMP.TXT was never flushed, yet its bytes survive, because a Replace records the
         // target's full content as being on disk.
         ASSERT_TRUE(files.Replace("TMP.TXT", "KEEP.TXT").ok());
       },
       {{"KEEP.TXT", "new\r\n"}, {"TMP.TXT", kNone}}},
      {"a file whose entry got to disk before its content comes back empty",
       [](FileSystem& files) {
         WriteText(files, "NEW.TXT", "new");
         // The deletion carries NEW.TXT's entry to disk while its recorded content is still empty,
         // so the file exists after the cut with no bytes.
         ASSERT_TRUE(files.Delete("OTHER.TXT", Durability::kAtOnce).ok());
       },
       {{"NEW.TXT", ""}, {"OTHER.TXT", kNone}, {"KEEP.TXT", "old"}}},
      // What the contract's Durability says of changes deferred: they wait
      // for the next change that must reach the disk, in whatever directory
      // they lie, and a sync of one directory takes only its own.
      {"a flush puts every change deferred before on disk, in any directory",
       [](FileSystem& files) {
         ASSERT_TRUE(files.Rename("KEEP.TXT", "SUB\\KEEP.TXT").ok());
         ASSERT_TRUE(files.Delete("OTHER.TXT", Durability::kWithNextSync).ok());
         // The flushed file lies in SUB, but its flush also takes the deletion and the rename's
         // old name, which were deferred in the directory above.
         WriteFlushed(files, "SUB\\NEW.TXT", "new");
       },
       {{"KEEP.TXT", kNone},
        {"SUB/KEEP.TXT", "old"},
        {"OTHER.TXT", kNone},
        {"SUB/NEW.TXT", "new"}}},
      {"the flush of a copy not yet in place leaves deferred changes deferred",
       [](FileSystem& files) {
         ASSERT_TRUE(files.Rename("KEEP.TXT", "SUB\\KEEP.TXT").ok());
         // The source has to be opened under its new name, since the rename has already taken
         // effect on the real files and only its way to the disk is pending.
         const RawFile source =
             files.Open("SUB\\KEEP.TXT", {OpenPurpose::kUpdating}).value();
         const TemporaryCopy copy =
             FlushedCopy(files, source, "COPY.TXT", "abc");
       },
       {{"KEEP.TXT", "old"}, {"SUB/KEEP.TXT", kNone}, {"COPY.TXT", kNone}}},
      {"a replace puts every change deferred before on disk",
       [](FileSystem& files) {
         ASSERT_TRUE(files.Rename("KEEP.TXT", "SUB\\KEEP.TXT").ok());
         WriteText(files, "TMP.TXT", "new");
         ASSERT_TRUE(files.Replace("TMP.TXT", "OTHER.TXT").ok());
       },
       {{"KEEP.TXT", kNone},
        {"SUB/KEEP.TXT", "old"},
        {"OTHER.TXT", "new\r\n"},
        {"TMP.TXT", kNone}}},
      {"a deletion of an abandoned file waits for the next sync",
       [](FileSystem& files) {
         // This deletion takes no Durability and is deferred. The value must be true: false would
         // mean that nothing was deleted, and the expected result would then hold for the wrong
         // reason.
         ASSERT_TRUE(files.DeleteIfAbandoned("OTHER.TXT").value());
       },
       {{"OTHER.TXT", "other"}}},
      {"a deletion of an abandoned file goes with a deletion at once",
       [](FileSystem& files) {
         ASSERT_TRUE(files.DeleteIfAbandoned("OTHER.TXT").value());
         ASSERT_TRUE(files.Delete("KEEP.TXT", Durability::kAtOnce).ok());
       },
       {{"OTHER.TXT", kNone}, {"KEEP.TXT", kNone}}},
      {"a created file's entry goes with the next sync in another directory",
       [](FileSystem& files) {
         WriteText(files, "SUB\\NEW.TXT", "new");
         ASSERT_TRUE(files.Delete("OTHER.TXT", Durability::kAtOnce).ok());
       },
       {{"SUB/NEW.TXT", ""}, {"OTHER.TXT", kNone}}},
      {"a directory's sync leaves the other side of a move deferred",
       [](FileSystem& files) {
         ASSERT_TRUE(files.Rename("KEEP.TXT", "SUB\\KEEP.TXT").ok());
         ASSERT_TRUE(files.Delete("OTHER.TXT", Durability::kWithNextSync).ok());
         // The sync takes the removal of KEEP.TXT and of OTHER.TXT, but the new entry in SUB stays
         // deferred. The moved file is therefore under neither name after the cut.
         ASSERT_TRUE(files.SyncDirectoryOf("OTHER.TXT").ok());
       },
       {{"KEEP.TXT", kNone}, {"SUB/KEEP.TXT", kNone}, {"OTHER.TXT", kNone}}},
      {"a directory's sync puts the entry it names on disk",
       [](FileSystem& files) {
         WriteText(files, "SUB\\NEW.TXT", "new");
         ASSERT_TRUE(files.Rename("KEEP.TXT", "SUB\\KEEP.TXT").ok());
         // This is the reverse of the case before: SUB gains both of its entries while the removal
         // of the old KEEP.TXT stays deferred, so "old" is found under both names.
         ASSERT_TRUE(files.SyncDirectoryOf("SUB\\NEW.TXT").ok());
       },
       {{"SUB/NEW.TXT", ""}, {"SUB/KEEP.TXT", "old"}, {"KEEP.TXT", "old"}}},
  };
  for (const PowerCutCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    // Written past the double, these files count as being on disk already: it takes its first
    // image of each when an operation first touches it.
    scratch.Write("KEEP.TXT", "old");
    scratch.Write("OTHER.TXT", "other");
    scratch.MakeDirectory("SUB");
    SystemFileSystem real;
    PowerCutFileSystem power(real);
    // A failed ASSERT inside a case ends only that function, so the cut and the comparisons below
    // still run.
    c.before_cut(power);
    power.CutPower(c.stores);
    for (const auto& [path, bytes] : c.after_cut) {
      SCOPED_TRACE(path);
      EXPECT_EQ(scratch.Exists(path) ? scratch.Read(path) : kNone, bytes);
    }
  }
}

TEST(PowerCutFileSystemTest, FileBroughtBackKeepsItsStamp) {
  ScratchDirectory scratch;
  scratch.Write("KEEP.TXT", "old");
  const fs::path keep = scratch.path() / "KEEP.TXT";
  // Two days back is far enough from the present that a stamp left by the rewriting at the cut
  // could not be mistaken for the old one.
  const fs::file_time_type long_ago =
      fs::last_write_time(keep) - std::chrono::hours(48);
  // The stamp must be set before WriteText, since the double takes down bytes and time together
  // just before the file's first change.
  fs::last_write_time(keep, long_ago);
  SystemFileSystem real;
  PowerCutFileSystem power(real);
  WriteText(power, "KEEP.TXT", "new");
  power.CutPower();
  EXPECT_EQ(scratch.Read("KEEP.TXT"), "old");
  // Writing the old bytes back gives the file a fresh stamp, so this holds only because CutPower
  // sets the recorded time after the write.
  EXPECT_EQ(fs::last_write_time(keep), long_ago);
}

}  // namespace
}  // namespace kestrove
