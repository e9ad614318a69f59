/*
 * Runs a table of deletes, renames and creates, each in a scratch directory of its own that starts
 * with IN/foo.zip, IN/SUB and OUT. A case may first disturb that layout; then the foresight is
 * asked, the real change is made, and the two results are compared. The foresight has to come
 * first, because a change that succeeds alters what it would look at.
 */
#include "support/foreseen_changes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/system_file_system.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

// Each foresight against the change itself, made afterwards on a real file
// system: the two must answer alike, number and place.
TEST(ForeseenChangesTest, EachForesightAnswersAsTheChangeThen) {
  enum class Change { kDelete, kRename, kCreate };
  struct Case {
    const char* what;
    Change change;
    const char* path;  // the file deleted, renamed or created
    // Runs after the common layout is in place, so it can lock or remove parts of it; left empty,
    // it is skipped.
    std::function<void(const ScratchDirectory&)> arrange = {};
  };
  const std::vector<Case> cases = {
      {"delete a file", Change::kDelete, "IN\\FOO.ZIP"},
      {"delete a read-only file", Change::kDelete, "IN\\FOO.ZIP",
       [](const ScratchDirectory& dir) {
         MakeReadOnly(dir.path() / "IN/foo.zip");
       }},
      {"delete nothing", Change::kDelete, "IN\\BAR.ZIP"},
      {"delete a directory", Change::kDelete, "IN\\SUB"},
      {"rename to a free name", Change::kRename, "IN\\FOO.ZIP"},
      {"rename onto a name taken", Change::kRename, "IN\\FOO.ZIP",
       [](const ScratchDirectory& dir) { dir.Write("OUT/FOO.ZIP", "other"); }},
      {"rename onto a link to nothing", Change::kRename, "IN\\FOO.ZIP",
       [](const ScratchDirectory& dir) {
         // Following this link finds nothing, yet its name is taken, so a lookup that only
         // followed links would wrongly foresee success.
         fs::create_symlink("/nonexistent", dir.path() / "OUT/FOO.ZIP");
       }},
      {"rename into a directory that is gone", Change::kRename, "IN\\FOO.ZIP",
       [](const ScratchDirectory& dir) { fs::remove(dir.path() / "OUT"); }},
      {"rename nothing", Change::kRename, "IN\\BAR.ZIP"},
      {"create a file", Change::kCreate, "OUT\\NEW.ZIP"},
      {"create in a directory that is gone", Change::kCreate, "OUT\\NEW.ZIP",
       [](const ScratchDirectory& dir) { fs::remove(dir.path() / "OUT"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    dir.Write("IN/foo.zip", "foo");
    dir.MakeDirectory("IN/SUB");
    dir.MakeDirectory("OUT");
    if (c.arrange) c.arrange(dir);
    SystemFileSystem files;
    // Drops the three characters of "IN\", so "IN\FOO.ZIP" gives "FOO.ZIP" for the rename's
    // destination. For "OUT\NEW.ZIP" it gives "\NEW.ZIP", which the create branch does not use.
    const std::string name = std::string(c.path).substr(3);
    Status foreseen = Ok();
    Status made = Ok();
    switch (c.change) {
      case Change::kDelete:
        // `files` is passed twice because SystemFileSystem serves both as the file system and as
        // the host looks.
        foreseen = ForeseeDelete(files, files, "IN\\", c.path);
        made = files.Delete(c.path, Durability::kAtOnce);
        break;
      case Change::kRename:
        foreseen = ForeseeRename(files, files, "IN\\", c.path, "OUT\\",
                                 "OUT\\" + name);
        made = files.Rename(c.path, "OUT\\" + name);
        break;
      case Change::kCreate:
        foreseen = ForeseeCreate(files, files, "OUT\\", c.path);
        // CreateNew gives a handle rather than a Status, so a success closes it and leaves `made`
        // at Ok.
        if (Result<RawFile> created = files.CreateNew(c.path, {});
            created.ok()) {
          ASSERT_TRUE(files.CloseRaw(created.value()).ok());
        } else {
          made = created.error();
        }
        break;
    }
    // Fatal, because the comparisons below read error() from both results, which takes a failure
    // on both sides.
    ASSERT_EQ(foreseen.ok(), made.ok());
    if (made.ok()) continue;
    EXPECT_EQ(foreseen.error().code, made.error().code);
    EXPECT_EQ(foreseen.error().place, made.error().place);
  }
}

}  // namespace
}  // namespace kestrove
