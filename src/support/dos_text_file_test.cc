// DOS text files: reading, writing and appending, on the Linux file system.
#include "support/dos_text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system_wrapper.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/system_file_system.h"
#include "testing/linux_only_tests.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

using Lines = std::vector<std::string>;

class DosTextFileTest : public ::testing::Test {
 protected:
  // Every line of `path` as ReadLine gives them until AtEnd.
  Lines ReadAll(std::string_view path, size_t max_length) {
    Result<TextFile> file = OpenTextForReading(files_, path, Links::kFollowed);
    EXPECT_TRUE(file.ok());
    if (!file.ok()) return {};
    Lines lines;
    while (!file.value().AtEnd().value()) {
      lines.push_back(file.value().ReadLine(max_length).value());
    }
    // Reading on at the end gives empty lines, and the end stays.
    EXPECT_EQ(file.value().ReadLine(max_length).value(), "");
    EXPECT_TRUE(file.value().AtEnd().value());
    EXPECT_TRUE(file.value().Close().ok());
    return lines;
  }

  // Declared before files_, so it is destroyed after it: handles that a failed test left open are
  // closed while the directory still stands.
  ScratchDirectory scratch_;
  SystemFileSystem files_;
};

TEST_F(DosTextFileTest, ReadsLinesByTheDosRules) {
  struct Case {
    std::string what;
    std::string bytes;
    size_t max_length;
    Lines lines;
  };
  // 70000 characters are more than the 65536 of a 64 KiB block, so this line has to be put
  // together from two reads.
  const std::string long_line(70000, 'x');
  // At 65535 characters, one short of 64 KiB, the next byte appended is the last of the first
  // block. With CR LF the CR ends that block and the LF opens the second, where it must still
  // count as part of the same line end; with "Y" and LF, the LF alone opens the second block.
  const std::string first_buffer(64 * 1024 - 1, 'y');
  // The literals are split after \x1A because a hex escape takes in every hex digit that follows,
  // and C, D and A are such digits. The bytes with a NUL are given a length, as the string would
  // otherwise stop at the NUL. With a maximum of 0 both lines come back empty, yet still count as
  // two, since the rest of each is skipped.
  const std::vector<Case> cases = {
      {"CR LF", "A\r\nB\r\n", 80, {"A", "B"}},
      {"CR alone", "A\rB\r", 80, {"A", "B"}},
      // Linux editors end lines in LF alone.
      {"LF alone", "A\nB\nC\n", 80, {"A", "B", "C"}},
      {"CR LF, LF and CR mixed", "A\r\nB\nC\rD", 80, {"A", "B", "C", "D"}},
      // Only an LF right after a CR belongs to it.
      {"LF CR ends two lines", "A\n\rB", 80, {"A", "", "B"}},
      {"empty lines", "\r\n\r\r\n\n\nB", 80, {"", "", "", "", "", "B"}},
      {"last line without CR LF", "A\r\nB", 80, {"A", "B"}},
      {"Ctrl-Z mid-line",
       "AB\x1A"
       "CD\r\nEF",
       80,
       {"AB"}},
      {"Ctrl-Z after a line", "A\r\n\x1A\r\nB", 80, {"A"}},
      {"Ctrl-Z after an LF line", "A\n\x1A\nB", 80, {"A"}},
      {"Ctrl-Z first",
       "\x1A"
       "A",
       80,
       {}},
      {"empty file", "", 80, {}},
      {"cut and rest skipped", "ABCDEFGHIJ\r\nK\r\n", 4, {"ABCD", "K"}},
      {"cut and rest skipped to an LF", "ABCDEFGHIJ\nK\n", 4, {"ABCD", "K"}},
      {"zero length", "AB\r\nC", 0, {"", ""}},
      {"longer than the buffer", long_line + "\r\nY", 80000, {long_line, "Y"}},
      {"CR LF across buffers",
       first_buffer + "\r\nZ",
       70000,
       {first_buffer, "Z"}},
      {"LF across buffers", first_buffer + "\nZ", 70000, {first_buffer, "Z"}},
      {"LF at the start of the next buffer",
       first_buffer + "Y\nZ",
       70000,
       {first_buffer + "Y", "Z"}},
      {"bytes above 0x7F and NUL",
       std::string("\xE9\xFF\0\r\n", 5),
       80,
       {std::string("\xE9\xFF\0", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_.Write("LIST.TXT", c.bytes);
    EXPECT_EQ(ReadAll("LIST.TXT", c.max_length), c.lines);
  }
}

// Each line of the log is in the file as soon as it is written, so a stop
// leaves it behind; a created file is complete when it is closed.
// Only the three bytes of the mark that begin the file are passed over,
// and only by a reader that asks for it.
TEST_F(DosTextFileTest, ASkippedByteOrderMarkIsOnlyTheOneThatBeginsTheFile) {
  struct Case {
    std::string what;
    std::string bytes;
    ByteOrderMark mark;
    Lines lines;
    bool skipped;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const std::string block_of_a(64 * 1024 - 3, 'a');
  const std::vector<Case> cases = {
      {"mark kept",
       bom + "FILES IN\r\n",
       ByteOrderMark::kRead,
       {bom + "FILES IN"},
       false},
      {"mark skipped",
       bom + "FILES IN\r\nTOSS\r\n",
       ByteOrderMark::kSkip,
       {"FILES IN", "TOSS"},
       true},
      {"no mark", "FILES IN\r\n", ByteOrderMark::kSkip, {"FILES IN"}, false},
      {"the mark alone", bom, ByteOrderMark::kSkip, {}, true},
      {"a mark, then Ctrl-Z",
       bom + "\x1A" + "A",
       ByteOrderMark::kSkip,
       {},
       true},
      {"part of a mark", "\xEF\xBB", ByteOrderMark::kSkip, {"\xEF\xBB"}, false},
      {"a mark on the second line",
       "A\r\n" + bom + "B",
       ByteOrderMark::kSkip,
       {"A", bom + "B"},
       false},
      {"two marks", bom + bom + "A", ByteOrderMark::kSkip, {bom + "A"}, true},
      // The first block is the mark and all but its last bytes.
      {"a first block full",
       bom + block_of_a + "\r\nB",
       ByteOrderMark::kSkip,
       {block_of_a, "B"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_.Write("A.TXT", c.bytes);
    Result<TextFile> file =
        OpenTextForReading(files_, "A.TXT", Links::kFollowed, c.mark);
    ASSERT_TRUE(file.ok());
    Lines lines;
    while (!file.value().AtEnd().value()) {
      lines.push_back(file.value().ReadLine(70000).value());
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(file.value().skipped_byte_order_mark(), c.skipped);
    EXPECT_TRUE(file.value().Close().ok());
  }
}

// Each line of the log is in the file as soon as it is written, so a stop
// leaves it behind; a created file is complete when it is closed.
TEST_F(DosTextFileTest, WritesLinesEndingInCrLf) {
  // Opening for appending does not create a file, so an empty one must be there first.
  scratch_.Write("Kestrove.Log", "");
  Result<TextFile> log = OpenTextForAppending(files_, "Kestrove.Log");
  Result<TextFile> report = CreateText(files_, "Kestrove.Mis");
  ASSERT_TRUE(log.ok() && report.ok());
  for (const char* line : {"FOO.ZIP", ""}) {
    ASSERT_TRUE(log.value().WriteLine(line).ok());
    ASSERT_TRUE(report.value().WriteLine(line).ok());
  }
  // Both files are still open here. The 11 bytes are far below a block, so the report holds them
  // back while the log has already passed them on.
  EXPECT_EQ(scratch_.Read("Kestrove.Log"), "FOO.ZIP\r\n\r\n");
  EXPECT_EQ(scratch_.Read("Kestrove.Mis"), "");
  ASSERT_TRUE(log.value().Close().ok());
  ASSERT_TRUE(report.value().Close().ok());
  EXPECT_EQ(scratch_.Read("Kestrove.Mis"), "FOO.ZIP\r\n\r\n");
}

// Text of another convention keeps its own line ends, and goes out held
// with the lines, at the close.
TEST_F(DosTextFileTest, WritesTextAsItStands) {
  Result<TextFile> file = CreateText(files_, "K.PROM");
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE(file.value().WriteLine("LINE").ok());
  ASSERT_TRUE(file.value().WriteText("a 1\nb 2\n").ok());
  EXPECT_EQ(scratch_.Read("K.PROM"), "");
  ASSERT_TRUE(file.value().Close().ok());
  EXPECT_EQ(scratch_.Read("K.PROM"), "LINE\r\na 1\nb 2\n");
}

// Linux only: a disk that tells names apart by their case.
LINUX_TEST_F(DosTextFileTest, CreateTruncatesTheFileItFindsIgnoringCase) {
  scratch_.Write("kestrove.hav", "old content\r\n");
  Result<TextFile> file = CreateText(files_, "Kestrove.Hav");
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE(file.value().WriteLine("new").ok());
  ASSERT_TRUE(file.value().Close().ok());
  EXPECT_EQ(scratch_.Read("kestrove.hav"), "new\r\n");
  EXPECT_FALSE(scratch_.Exists("Kestrove.Hav"));
}

TEST_F(DosTextFileTest, AppendingCutsAtTheFirstCtrlZOfTheLast128Bytes) {
  struct Case {
    std::string what;
    std::string before;
    std::string after;
  };
  // In 200 bytes the last 128 start at index 200 - 128 = 72. Index 71 is thus the nearest place
  // that must be left alone, and 72 the farthest that must be found.
  std::string far_ctrl_z(200, 'a');
  far_ctrl_z[71] = '\x1A';
  std::string edge_ctrl_z(200, 'a');
  edge_ctrl_z[72] = '\x1A';
  // A second Ctrl-Z further on tells the first from the last: the cut must leave 72 bytes, not
  // 100.
  edge_ctrl_z[100] = '\x1A';
  std::string both_ctrl_z(200, 'a');
  both_ctrl_z[71] = '\x1A';
  both_ctrl_z[150] = '\x1A';
  const std::vector<Case> cases = {
      {"empty", "", "NEW\r\n"},
      {"no Ctrl-Z", "OLD\r\n", "OLD\r\nNEW\r\n"},
      {"Ctrl-Z at the end", "OLD\r\n\x1A", "OLD\r\nNEW\r\n"},
      {"the first of two", "OLD\x1AJUNK\x1A", "OLDNEW\r\n"},
      {"before the last 128 bytes", far_ctrl_z, far_ctrl_z + "NEW\r\n"},
      {"first of the last 128 bytes", edge_ctrl_z,
       edge_ctrl_z.substr(0, 72) + "NEW\r\n"},
      {"one before and one within", both_ctrl_z,
       both_ctrl_z.substr(0, 150) + "NEW\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_.Write("Kestrove.Log", c.before);
    Result<TextFile> file = OpenTextForAppending(files_, "KESTROVE.LOG");
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file.value().WriteLine("NEW").ok());
    ASSERT_TRUE(file.value().Close().ok());
    EXPECT_EQ(scratch_.Read("Kestrove.Log"), c.after);
  }
}

// The cut belongs to the open: a failure of its length, its read or its
// truncation fails the open with that number, changes nothing, and lets go
// of the file.
TEST_F(DosTextFileTest, AFailedCutFailsTheOpen) {
  struct Case {
    int operation;
    int code;
    std::string step;
  };
  // The open of the file is operation 1, so the steps of the cut count from 2.
  const std::vector<Case> cases = {
      {2, 100, "2 Length Kestrove.Log"},
      {3, 100, "3 ReadAt Kestrove.Log"},
      {4, 101, "4 Truncate Kestrove.Log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // The Ctrl-Z at the end gives the cut something to do; without it there would be no truncation
    // to fail.
    scratch_.Write("Kestrove.Log", "OLD\r\n\x1A");
    // A new wrapper for each case starts the count of operations and the trace afresh.
    FaultyFileSystem faulty(files_);
    faulty.FailOperation(c.operation, c.code);
    Result<TextFile> file = OpenTextForAppending(faulty, "Kestrove.Log");
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().code, c.code);
    EXPECT_EQ(file.error().place, "open for appending Kestrove.Log");
    EXPECT_EQ(scratch_.Read("Kestrove.Log"), "OLD\r\n\x1A");
    // The failed step and the close after it must both be in the trace before it is indexed. When
    // operation 3 fails, the close is "4 CloseRaw Kestrove.Log".
    ASSERT_GE(faulty.trace().size(), static_cast<size_t>(c.operation) + 1);
    EXPECT_EQ(faulty.trace()[c.operation - 1], c.step);
    EXPECT_EQ(faulty.trace().back(),
              std::to_string(c.operation + 1) + " CloseRaw Kestrove.Log");
  }
}

// A file longer than one block is read block by block: a failure of a
// later block reaches the line being read, with the place of the read.
TEST_F(DosTextFileTest, AFailedLaterBlockFailsTheLineBeingRead) {
  std::string ledger;
  while (ledger.size() < 100 * 1024) ledger += "20260101 0900 FOO.ZIP\r\n";
  scratch_.Write("Kestrove.Hav", ledger);
  FaultyFileSystem faulty(files_);
  faulty.FailOperation(3, 30);  // open, first block, second block
  Result<TextFile> file =
      OpenTextForReading(faulty, "Kestrove.Hav", Links::kRefused);
  ASSERT_TRUE(file.ok());
  Status failed = Ok();
  size_t lines = 0;
  while (failed.ok() && lines < ledger.size()) {
    Result<std::string> line = file.value().ReadLine(80);
    if (!line.ok()) failed = line.error();
    ++lines;
  }
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, 30);
  EXPECT_EQ(failed.error().place, "read Kestrove.Hav");
  EXPECT_EQ(faulty.trace()[2], "3 ReadBlock Kestrove.Hav");
  EXPECT_TRUE(file.value().Close().ok());
}

// A text file that was moved holds no handle: closing it cannot close the
// file it went to.
TEST_F(DosTextFileTest, AMovedFileGivesUpItsHandle) {
  Result<TextFile> created = CreateText(files_, "MOVED.TXT");
  ASSERT_TRUE(created.ok());
  TextFile moved = std::move(created.value());
  // The moved-from object still has its file system pointer but only an empty handle, so its Close
  // fails with the same code as a second Close on one file.
  EXPECT_EQ(created.value().Close().error().code, 6);
  ASSERT_TRUE(moved.WriteLine("kept").ok());
  EXPECT_TRUE(moved.Close().ok());
  EXPECT_EQ(scratch_.Read("MOVED.TXT"), "kept\r\n");
}

// A disk with no room left: every write takes no byte. The program's own
// files are never opened through a link, so a link to /dev/full cannot
// stand in for it.
class FullDisk : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  Result<size_t> WriteBlock(RawFile, std::span<const char>) override {
    return size_t{0};
  }
};

// A created file's lines wait for its close, so a full disk shows there.
// Linux only: its expectations of a full disk are those of Linux.
LINUX_TEST_F(DosTextFileTest, ACreatedFileTellsOfAFullDiskAtItsClose) {
  FullDisk full_disk(files_);
  Result<TextFile> full = CreateText(full_disk, "FULL.TXT");
  ASSERT_TRUE(full.ok());
  ASSERT_TRUE(full.value().WriteLine("line").ok());
  const Status closed = full.value().Close();
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().code, 101);
  EXPECT_EQ(closed.error().place, "write FULL.TXT");
}

// Linux only: a link to /dev/zero, a read-only file refused to root and a
// full disk as Linux reports one.
LINUX_TEST_F(DosTextFileTest, FailuresCarryTheirNumberAndPlace) {
  scratch_.Write("Kestrove.Log", "kept\r\n");
  MakeReadOnly(scratch_.path() / "Kestrove.Log");
  scratch_.MakeDirectory("Kestrove.Dir");
  std::filesystem::create_symlink("/dev/zero", scratch_.path() / "zero.cfg");
  struct Case {
    std::string what;
    Result<TextFile> result;
    int code;
    std::string place;
  };
  // The read-only file is refused although the tests run as root.
  std::vector<Case> cases;
  cases.push_back({"missing",
                   OpenTextForReading(files_, "Kestrove.Cfg", Links::kFollowed),
                   2, "open for reading Kestrove.Cfg"});
  cases.push_back(
      {"missing directory",
       OpenTextForReading(files_, "NOPE\\Kestrove.Cfg", Links::kFollowed), 3,
       "open for reading NOPE\\Kestrove.Cfg"});
  cases.push_back({"a directory",
                   OpenTextForReading(files_, "Kestrove.Dir", Links::kFollowed),
                   5, "open for reading Kestrove.Dir"});
  // A device would be read for ever, its lines never ending.
  cases.push_back({"a device",
                   OpenTextForReading(files_, "ZERO.CFG", Links::kFollowed), 5,
                   "open for reading ZERO.CFG"});
  cases.push_back({"append to a missing file",
                   OpenTextForAppending(files_, "Kestrove.New"), 2,
                   "open for appending Kestrove.New"});
  cases.push_back({"append to a read-only file",
                   OpenTextForAppending(files_, "Kestrove.Log"), 5,
                   "open for appending Kestrove.Log"});
  cases.push_back({"create over a read-only file",
                   CreateText(files_, "KESTROVE.LOG"), 5,
                   "create KESTROVE.LOG"});
  cases.push_back({"create in a missing directory",
                   CreateText(files_, "NOPE\\X.TXT"), 3, "create NOPE\\X.TXT"});
  cases.push_back({"create on a missing drive", CreateText(files_, "Q:X.TXT"),
                   15, "create Q:X.TXT"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.result.ok());
    EXPECT_EQ(c.result.error().code, c.code);
    EXPECT_EQ(c.result.error().place, c.place);
  }
  EXPECT_EQ(scratch_.Read("Kestrove.Log"), "kept\r\n");

  scratch_.Write("full.txt", "");
  FullDisk full_disk(files_);
  Result<TextFile> full = OpenTextForAppending(full_disk, "FULL.TXT");
  ASSERT_TRUE(full.ok());
  const Status written = full.value().WriteLine("line");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, 101);
  EXPECT_EQ(written.error().place, "write FULL.TXT");
  EXPECT_TRUE(full.value().Close().ok());
  EXPECT_EQ(full.value().Close().error().code, 6);
}

}  // namespace
}  // namespace kestrove
