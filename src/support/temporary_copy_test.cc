#include "support/temporary_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/system_file_system.h"
#include "support/listed_names.h"
#include "support/run_failure.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

class TemporaryCopyTest : public ::testing::Test {
 protected:
  RawFile OpenSource(std::string_view path) {
    Result<RawFile> source = files_.Open(path, {OpenPurpose::kUpdating});
    EXPECT_TRUE(source.ok());
    return source.ok() ? source.value() : RawFile{};
  }

  ScratchDirectory scratch_;
  SystemFileSystem files_;
};

// Until it is committed the copy has no name that a listing shows; then it
// has the name asked for, and nothing is left beside it.
TEST_F(TemporaryCopyTest, ACopyIsUnseenUntilCommitted) {
  scratch_.Write("in/foo.zip", "payload");
  scratch_.MakeDirectory("out");
  const RawFile source = OpenSource("IN\\FOO.ZIP");
  Result<TemporaryCopy> copy = StartCopy(files_, "OUT\\foo.zip", source);
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(copy.value().path, "OUT\\.foo.zip.kestrove-copy");
  EXPECT_EQ(
      files_.WriteBlock(copy.value().file, std::string_view("abc")).value(),
      3u);
  EXPECT_TRUE(ListedNames(files_, "OUT\\*.*").empty());
  EXPECT_TRUE(files_.Flush(copy.value().file).ok());
  EXPECT_TRUE(CommitCopy(files_, copy.value()).ok());
  EXPECT_TRUE(files_.CloseRaw(copy.value().file).ok());
  EXPECT_TRUE(files_.CloseRaw(source).ok());
  EXPECT_EQ(scratch_.Read("out/foo.zip"), "abc");
  EXPECT_EQ(files_.ListLeftOut("OUT\\"), std::vector<LeftOutEntry>{});
}

// A copy that is discarded leaves nothing; one that something else took
// the name of in the meantime is not committed over it.
TEST_F(TemporaryCopyTest, ACopyNeverTakesTheNameOfAnother) {
  scratch_.Write("in/foo.zip", "payload");
  scratch_.MakeDirectory("out");
  const RawFile source = OpenSource("IN\\FOO.ZIP");
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "name taken" : "discarded");
    Result<TemporaryCopy> copy = StartCopy(files_, "OUT\\FOO.ZIP", source);
    ASSERT_TRUE(copy.ok());
    if (taken) {
      scratch_.Write("out/FOO.ZIP", "theirs");
      const Status committed = CommitCopy(files_, copy.value());
      ASSERT_FALSE(committed.ok());
      EXPECT_EQ(committed.error().code, 5);
    }
    DiscardCopy(files_, copy.value());
    EXPECT_TRUE(files_.CloseRaw(copy.value().file).ok());
    EXPECT_EQ(files_.ListLeftOut("OUT\\"), std::vector<LeftOutEntry>{});
  }
  EXPECT_TRUE(files_.CloseRaw(source).ok());
  EXPECT_EQ(scratch_.Read("out/FOO.ZIP"), "theirs");
}

TEST_F(TemporaryCopyTest, RefusesToStartWhereAFileWouldBeLost) {
  scratch_.Write("in/foo.zip", "source");
  scratch_.Write("out/locked.zip", "kept");
  scratch_.Write("out/Earlier.zip", "earlier delivery");
  scratch_.MakeDirectory("out/dir.zip");
  MakeReadOnly(scratch_.path() / "out/locked.zip");
  const RawFile source = OpenSource("IN\\FOO.ZIP");
  struct Case {
    std::string final_path;
    int code;
  };
  const std::vector<Case> cases = {
      {"OUT\\EARLIER.ZIP", 5},  // an earlier file of another spelling
      {"OUT\\DIR.ZIP", 5},     {"OUT\\LOCKED.ZIP", 5},
      {"in\\foo.zip", 5},  // the source itself
      {"NOPE\\FOO.ZIP", 3},    {"D:\\FOO.ZIP", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.final_path);
    const Result<TemporaryCopy> copy = StartCopy(files_, c.final_path, source);
    ASSERT_FALSE(copy.ok());
    EXPECT_EQ(copy.error().code, c.code);
    EXPECT_EQ(copy.error().place, "create " + c.final_path);
  }
  EXPECT_TRUE(files_.CloseRaw(source).ok());
  EXPECT_EQ(scratch_.Read("in/foo.zip"), "source");
  EXPECT_EQ(scratch_.Read("out/locked.zip"), "kept");
  EXPECT_EQ(scratch_.Read("out/Earlier.zip"), "earlier delivery");
  EXPECT_EQ(files_.ListLeftOut("OUT\\").size(), 1u);  // DIR.ZIP alone
}

// What stopped runs left is removed, and a copy of the same name taken
// over; a copy that is being made, by this process or another that shares
// the directory, stays whatever its name.
TEST_F(TemporaryCopyTest, RemovesOnlyCopiesThatNobodyMakes) {
  scratch_.Write("in/foo.zip", "x");
  scratch_.Write("in/bar.zip", "y");
  scratch_.Write("out/.FOO.ZIP.kestrove-copy", "left by a stopped run");
  scratch_.Write("out/.GONE.ZIP.kestrove-copy", "its source is gone");
  scratch_.MakeDirectory("out/.DIR.ZIP.kestrove-copy");
  const RawFile foo = OpenSource("IN\\FOO.ZIP");
  const RawFile bar = OpenSource("IN\\BAR.ZIP");
  Result<TemporaryCopy> in_flight = StartCopy(files_, "OUT\\BAR.ZIP", bar);
  ASSERT_TRUE(in_flight.ok());

  RemoveAbandonedCopies(files_, "OUT\\");
  EXPECT_FALSE(scratch_.Exists("out/.GONE.ZIP.kestrove-copy"));
  EXPECT_FALSE(scratch_.Exists("out/.FOO.ZIP.kestrove-copy"));
  EXPECT_TRUE(scratch_.Exists("out/.BAR.ZIP.kestrove-copy"));
  EXPECT_TRUE(fs::is_directory(scratch_.path() / "out/.DIR.ZIP.kestrove-copy"));
  // Another run's copy of the same name is no leftover.
  const Result<TemporaryCopy> second = StartCopy(files_, "OUT\\BAR.ZIP", foo);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().code, kErrorFileExists);

  scratch_.Write("out/.FOO.ZIP.kestrove-copy", "left again");
  Result<TemporaryCopy> copy = StartCopy(files_, "OUT\\FOO.ZIP", foo);
  ASSERT_TRUE(copy.ok());
  // The new copy, empty, in the leftover's place.
  EXPECT_EQ(files_.PlainFileIdentity(copy.value().path).value().length, 0);
  for (const TemporaryCopy* made : {&copy.value(), &in_flight.value()}) {
    DiscardCopy(files_, *made);
    EXPECT_TRUE(files_.CloseRaw(made->file).ok());
  }
  EXPECT_TRUE(files_.CloseRaw(foo).ok());
  EXPECT_TRUE(files_.CloseRaw(bar).ok());
}

}  // namespace
}  // namespace kestrove
