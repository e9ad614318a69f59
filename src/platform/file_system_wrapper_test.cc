#include "platform/file_system_wrapper.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/change_refusing_file_system.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/power_cut_file_system.h"
#include "platform/testing/system_file_system.h"
#include "support/temporary_copy.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

// Sits between the wrappers under test and the real file system and notes
// how the bytes of a copy reached it: whole, or block by block.
class CopyRouteRecorder : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;

  const std::vector<std::string>& seen() const { return seen_; }

  Result<size_t> ReadBlock(RawFile file, std::span<char> buffer) override {
    seen_.push_back("ReadBlock");
    return FileSystemWrapper::ReadBlock(file, buffer);
  }
  Result<size_t> WriteBlock(RawFile file,
                            std::span<const char> bytes) override {
    seen_.push_back("WriteBlock");
    return FileSystemWrapper::WriteBlock(file, bytes);
  }
  Result<CopiedBytes> CopyPiece(RawFile source, RawFile dest,
                                std::span<char> buffer, size_t most) override {
    seen_.push_back("CopyPiece");
    return FileSystemWrapper::CopyPiece(source, dest, buffer, most);
  }

 private:
  std::vector<std::string> seen_;
};

// Copies SOURCE.TXT to COPY.TXT as the run does.
void CopySource(FileSystem& files) {
  const RawFile source =
      files.Open("SOURCE.TXT", {OpenPurpose::kLooking}).value();
  const TemporaryCopy copy = StartCopy(files, "COPY.TXT", source).value();
  char buffer[4096];
  const Result<CopiedBytes> copied =
      files.CopyPiece(source, copy.file, buffer, size_t{1} << 20);
  ASSERT_TRUE(copied.ok());
  EXPECT_EQ(copied.value().written, 3u);
  ASSERT_TRUE(files.Flush(copy.file).ok());
  ASSERT_TRUE(CommitCopy(files, copy).ok());
  ASSERT_TRUE(files.CloseRaw(copy.file).ok());
  ASSERT_TRUE(files.CloseRaw(source).ok());
}

struct CopyRoute {
  const char* name;
  // Runs CopySource through the wrappers under test, stacked on `below`.
  std::function<void(FileSystem& below)> copy_through;
  // How the copy reached the file system below them.
  std::vector<std::string> seen_below;
};

// The sweeps must try their failures against the copy a run makes, the
// real file system's own (the kernel copy on Linux), unless a wrapper is
// told to copy block by block.
TEST(FileSystemWrapperTest, CopyReachesTheWrappedFileSystemWhole) {
  const std::vector<CopyRoute> routes = {
      {"the plain wrapper",
       [](FileSystem& below) {
         FileSystemWrapper wrapper(below);
         CopySource(wrapper);
       },
       {"CopyPiece"}},
      {"the power-cut wrapper",
       [](FileSystem& below) {
         PowerCutFileSystem power(below);
         CopySource(power);
       },
       {"CopyPiece"}},
      {"the fault wrapper over the power-cut one",
       [](FileSystem& below) {
         PowerCutFileSystem power(below);
         FaultyFileSystem faulty(power);
         CopySource(faulty);
       },
       {"CopyPiece"}},
      {"the fault wrapper copying block by block",
       [](FileSystem& below) {
         FaultyFileSystem faulty(below,
                                 FaultyFileSystem::CopyWay::kBlockByBlock);
         CopySource(faulty);
       },
       {"ReadBlock", "WriteBlock"}},
  };
  for (const CopyRoute& route : routes) {
    SCOPED_TRACE(route.name);
    ScratchDirectory scratch;
    scratch.Write("SOURCE.TXT", "abc");
    SystemFileSystem real;
    CopyRouteRecorder recorder(real);
    route.copy_through(recorder);
    EXPECT_EQ(scratch.Read("COPY.TXT"), "abc");
    EXPECT_EQ(recorder.seen(), route.seen_below);
  }
}

struct RefusalCase {
  const char* what;
  // Makes the call through `files`, with `file` open on KEEP.TXT only for
  // looking; true when it succeeds.
  std::function<bool(FileSystem& files, RawFile file)> call;
  // The refused() entry it leaves; none for a call that is passed on.
  std::string refused;
};

// The check runs on the change-refusing wrapper: each operation that could
// change a file must be refused as the kind the wrapper gives it says,
// and each look passed on, through the one seam.
TEST(ChangeRefusingFileSystemTest, RefusesEachChangeAndPassesEachLookOn) {
  const std::vector<RefusalCase> cases = {
      {"rename",
       [](FileSystem& f, RawFile) {
         return f.Rename("KEEP.TXT", "MOVED.TXT").ok();
       },
       "Rename KEEP.TXT MOVED.TXT"},
      {"replace",
       [](FileSystem& f, RawFile) {
         return f.Replace("KEEP.TXT", "OTHER.TXT").ok();
       },
       "Replace KEEP.TXT OTHER.TXT"},
      {"delete",
       [](FileSystem& f, RawFile) {
         return f.Delete("KEEP.TXT", Durability::kAtOnce).ok();
       },
       "Delete KEEP.TXT"},
      {"empty",
       [](FileSystem& f, RawFile) {
         return f.CreateOrTruncate("KEEP.TXT").ok();
       },
       "CreateOrTruncate KEEP.TXT"},
      {"create",
       [](FileSystem& f, RawFile) { return f.CreateNew("NEW.TXT", {}).ok(); },
       "CreateNew NEW.TXT"},
      {"open for appending",
       [](FileSystem& f, RawFile) {
         return f.Open("KEEP.TXT", {OpenPurpose::kAppending}).ok();
       },
       "OpenForAppending KEEP.TXT"},
      {"open for updating",
       [](FileSystem& f, RawFile) {
         return f.Open("KEEP.TXT", {OpenPurpose::kUpdating}).ok();
       },
       "OpenForUpdating KEEP.TXT"},
      {"write through a handle that looks",
       [](FileSystem& f, RawFile file) {
         return f.WriteBlock(file, std::string_view("x")).ok();
       },
       "WriteBlock KEEP.TXT"},
      {"cut",
       [](FileSystem& f, RawFile file) { return f.Truncate(file, 0).ok(); },
       "Truncate KEEP.TXT"},
      {"set the stamp",
       [](FileSystem& f, RawFile file) {
         return f.SetStamp(file, 0x5021, 0).ok();
       },
       "SetStamp KEEP.TXT"},
      {"flush", [](FileSystem& f, RawFile file) { return f.Flush(file).ok(); },
       "Flush KEEP.TXT"},
      {"lock",
       [](FileSystem& f, RawFile) { return f.LockCurrentDirectory().ok(); },
       "LockCurrentDirectory"},
      {"length",
       [](FileSystem& f, RawFile file) {
         return f.Length(file).ok() && f.Length(file).value() == 3;
       },
       ""},
      {"identity",
       [](FileSystem& f, RawFile) {
         return f.PlainFileIdentity("KEEP.TXT").ok();
       },
       ""},
      {"listing",
       [](FileSystem& f, RawFile) {
         return f.ListFiles("*.TXT", ListingDetail::kNamesOnly).size() == 2;
       },
       ""},
  };
  ScratchDirectory scratch;
  scratch.Write("KEEP.TXT", "abc");
  scratch.Write("OTHER.TXT", "other");
  SystemFileSystem real;
  ChangeRefusingFileSystem refusing(real);
  const RawFile looked =
      refusing.Open("KEEP.TXT", {OpenPurpose::kLooking}).value();
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t refused_before = refusing.refused().size();
    const bool succeeded = c.call(refusing, looked);
    if (c.refused.empty()) {
      EXPECT_TRUE(succeeded);
      EXPECT_EQ(refusing.refused().size(), refused_before);
    } else {
      EXPECT_FALSE(succeeded);
      ASSERT_EQ(refusing.refused().size(), refused_before + 1);
      EXPECT_EQ(refusing.refused().back(), c.refused);
    }
  }
  ASSERT_TRUE(refusing.CloseRaw(looked).ok());
  EXPECT_EQ(scratch.Read("KEEP.TXT"), "abc");
  EXPECT_EQ(scratch.Read("OTHER.TXT"), "other");
  EXPECT_EQ(refusing.ListFiles("*.TXT", ListingDetail::kNamesOnly).size(), 2u);
}

}  // namespace
}  // namespace kestrove
