#include "support/copy_batch.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/system_file_system.h"
#include "support/dos_text_file.h"
#include "support/run_failure.h"
#include "support/temporary_copy.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

constexpr std::string_view kLogName = "COPY.LOG";
constexpr char kNone[] = "<none>";

using Expected = std::vector<std::pair<std::string, std::string>>;

// Copies into OUT of files delivered to IN, made one by one and committed
// together, with a log open as a run has it.
class CopyBatchTest : public ::testing::Test {
 protected:
  CopyBatchTest() {
    OrFail(OrFail(CreateText(files_, kLogName)).Close());
    log_.Open(kLogName);
    scratch_.MakeDirectory("OUT");
  }

  // Delivers IN/`name` holding `bytes`, and lists it as the copy judges it.
  const ListedFile& Deliver(const std::string& name, std::string_view bytes) {
    scratch_.Write("IN/" + name, bytes);
    listed_.push_back(
        files_.ListFiles("IN\\" + name, ListingDetail::kWithStamps).at(0));
    return listed_.back();
  }
  // The whole copy of the listed `file` into OUT.
  WholeCopy Make(const ListedFile& file) {
    MadeCopy made =
        MakeCopy(files_, log_, "IN\\" + file.name, "OUT\\" + file.name, file,
                 [](int64_t, int64_t) {});
    EXPECT_TRUE(made.whole.has_value()) << file.name;
    return std::move(*made.whole);
  }
  // Whether each path holds the bytes given, or, as kNone, nothing. A copy
  // under way is not read: Windows keeps it from other readers.
  void ExpectFiles(const Expected& expected) const {
    for (const auto& [path, bytes] : expected) {
      EXPECT_EQ(scratch_.Exists(path) ? scratch_.Read(path) : kNone, bytes)
          << path;
    }
  }

  ScratchDirectory scratch_;
  SystemFileSystem files_;
  RunLog log_{files_};
  // Each stays where it is, as the batch points to it.
  std::deque<ListedFile> listed_;
};

// Every copy arrives with its bytes, and is told of, in the order made;
// the sources stay for the caller to delete.
TEST_F(CopyBatchTest, CopiesArriveTogetherInTheOrderMade) {
  const std::vector<std::string> names = {"B.ZIP", "A.ZIP", "C.ZIP"};
  CopyBatch batch(files_, {});
  for (const std::string& name : names) {
    batch.Add(Make(Deliver(name, name + " bytes")));
    ExpectFiles({{"OUT/" + name, kNone}});
  }
  std::vector<std::string> arrived;
  const std::vector<CommittedCopy> ends = batch.Commit(
      log_, [&](const ListedFile& file) { arrived.push_back(file.name); });

  EXPECT_EQ(arrived, names);
  ASSERT_EQ(ends.size(), names.size());
  for (size_t i = 0; i < ends.size(); ++i) {
    EXPECT_EQ(ends[i].judged, &listed_[i]);
    EXPECT_EQ(ends[i].outcome, CopyOutcome::kCopied);
  }
  EXPECT_EQ(batch.size(), 0u);
  for (const std::string& name : names) {
    ExpectFiles({{"IN/" + name, name + " bytes"},
                 {"OUT/" + name, name + " bytes"},
                 {"OUT/" + TemporaryCopyName(name), kNone}});
  }
  EXPECT_EQ(scratch_.Read(kLogName), "");
}

// A name that someone else took while the batch waited stays theirs: that
// copy is logged and removed, and is not told of; the others arrive.
TEST_F(CopyBatchTest, ANameTakenMeanwhileStaysWithItsOwner) {
  CopyBatch batch(files_, {});
  batch.Add(Make(Deliver("A.ZIP", "a")));
  batch.Add(Make(Deliver("B.ZIP", "b")));
  scratch_.Write("OUT/A.ZIP", "theirs");
  std::vector<std::string> arrived;
  const std::vector<CommittedCopy> ends = batch.Commit(
      log_, [&](const ListedFile& file) { arrived.push_back(file.name); });

  EXPECT_EQ(arrived, std::vector<std::string>{"B.ZIP"});
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].outcome, CopyOutcome::kNameInToss);
  EXPECT_EQ(ends[1].outcome, CopyOutcome::kCopied);
  ExpectFiles({{"IN/A.ZIP", "a"},
               {"IN/B.ZIP", "b"},
               {"OUT/A.ZIP", "theirs"},
               {"OUT/B.ZIP", "b"},
               {"OUT/" + TemporaryCopyName("A.ZIP"), kNone},
               {"OUT/" + TemporaryCopyName("B.ZIP"), kNone}});
  EXPECT_EQ(scratch_.Read(kLogName),
            " Copy Routine could not Creat OUT\\A.ZIP\r\n");
}

// A batch is full at its bound of files or of bytes, whichever comes first.
TEST_F(CopyBatchTest, IsFullAtEitherBound) {
  struct Case {
    const char* what;
    CopyBatchBounds bounds;
    std::vector<bool> full_after_each;
  };
  const std::vector<Case> cases = {
      {"two files", {2, 1000}, {false, true}},
      {"ten bytes, the second file reaching them", {9, 10}, {false, true}},
      {"five bytes, the first file passing them", {9, 5}, {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CopyBatch batch(files_, c.bounds);
    for (size_t i = 0; i < c.full_after_each.size(); ++i) {
      // Put together by appending: g++ 12 at -O3 misjudges "F" + a string.
      std::string name = "F";
      name += std::to_string(listed_.size());
      name += ".ZIP";
      batch.Add(Make(Deliver(name, "six b.")));
      EXPECT_EQ(batch.Full(), c.full_after_each[i]) << i;
    }
    batch.Commit(log_, [](const ListedFile&) {});
  }
}

// A batch that a failure ends before its commit puts nothing under a final
// name; its copies go with the file system, and its sources stay.
TEST_F(CopyBatchTest, ABatchNeverCommittedDeliversNothing) {
  {
    SystemFileSystem files;
    RunLog log(files);
    CopyBatch batch(files, {});
    scratch_.Write("IN/A.ZIP", "a");
    const ListedFile listed =
        files.ListFiles("IN\\A.ZIP", ListingDetail::kWithStamps).at(0);
    MadeCopy made = MakeCopy(files, log, "IN\\A.ZIP", "OUT\\A.ZIP", listed,
                             [](int64_t, int64_t) {});
    ASSERT_TRUE(made.whole.has_value());
    batch.Add(std::move(*made.whole));
  }
  ExpectFiles({{"IN/A.ZIP", "a"},
               {"OUT/A.ZIP", kNone},
               {"OUT/" + TemporaryCopyName("A.ZIP"), kNone}});
}

}  // namespace
}  // namespace kestrove
