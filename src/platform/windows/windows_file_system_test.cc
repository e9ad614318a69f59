// The Windows file system on real files, with the attributes set by the
// Win32 calls themselves.
#include "platform/windows/windows_file_system.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/windows_file_details.h"
#include "platform/windows/windows_run_lock.h"
#include "support/dos_text_file.h"
#include "support/listed_names.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

// Exercises the Windows file system against real files in a scratch directory. Each test prepares
// its files through the scratch directory, std::filesystem or Win32 itself, acts through the
// fixture's file system, then compares contents, listings and DOS error numbers. Relative names
// such as IN\FOO.ZIP are found because the scratch directory is also the current directory, which
// one test checks outright. Several tests run a table of cases over the same files, so a case can
// depend on what the earlier ones left behind.
void SetAttributes(const ScratchDirectory& scratch, const std::string& name,
                   DWORD attributes) {
  const std::wstring path = (scratch.path() / name).wstring();
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), attributes)) << name;
}

// Zero stands for success, so a table of cases can hold its expected outcome as one number; the
// error is read only from a status that has one.
int ErrorOf(const Status& status) {
  return status.ok() ? 0 : status.error().code;
}

// A directory of another volume where one can be had: Wine's drive Z: is
// the host's root, and /dev/shm a file system of its own.
std::optional<std::filesystem::path> OtherVolumeDirectory() {
  const std::filesystem::path shm = "Z:\\dev\\shm";
  std::error_code error;
  // The overload with an error code gives false instead of throwing where there is no drive Z:.
  if (!std::filesystem::is_directory(shm, error)) return std::nullopt;
  // The process id keeps test processes that run at the same time out of each other's directory.
  const std::filesystem::path directory =
      shm / ("kestrove-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(directory, error);
  if (error) return std::nullopt;
  return directory;
}

class WindowsFileSystemTest : public ::testing::Test {
 protected:
  // Declared before the file system, so it is destroyed after it: the handles a failed test leaves
  // open are closed while the directory still stands.
  ScratchDirectory scratch_;
  WindowsFileSystem files_;
};

// Only plain files with 8.3 names are listed, sorted as on Linux; the rest
// is told apart by its real attributes.
TEST_F(WindowsFileSystemTest,
       ListingsGivePlainDosFilesAndTellWhatTheyLeaveOut) {
  for (const char* name : {"in/b.zip", "in/A.ZIP", "in/Long file name.zip",
                           "in/HIDDEN.ZIP", "in/SYSTEM.ZIP", "in/c.txt"}) {
    scratch_.Write(name, "x");
  }
  // The name is an 8.3 name and matches the mask, so only the directory attribute can keep it out
  // of the listing.
  scratch_.MakeDirectory("in/SUB.ZIP");
  SetAttributes(scratch_, "in/HIDDEN.ZIP", FILE_ATTRIBUTE_HIDDEN);
  SetAttributes(scratch_, "in/SYSTEM.ZIP", FILE_ATTRIBUTE_SYSTEM);
  const std::wstring link = (scratch_.path() / "in/LINK.ZIP").wstring();
  const std::wstring target = (scratch_.path() / "in/A.ZIP").wstring();
  // Where the system cannot make one (Wine), the link case is left out.
  const bool linked =
      CreateSymbolicLinkW(link.c_str(), target.c_str(),
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;

  // The file is b.zip on disk: the mask matches whatever the case, and the names come back in
  // upper case.
  EXPECT_EQ(ListedNames(files_, "IN\\*.ZIP"),
            (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
  EXPECT_EQ(ListedNames(files_, "in/*.*"),
            (std::vector<std::string>{"A.ZIP", "B.ZIP", "C.TXT"}));
  const std::vector<ListedFile> stamped =
      files_.ListFiles("IN\\*.ZIP", ListingDetail::kWithStamps);
  ASSERT_EQ(stamped.size(), 2u);
  EXPECT_NE(stamped[0].stamp, 0);
  // Two files of one directory must differ in identity, even when they hold the same single byte.
  EXPECT_NE(stamped[0].identity, stamped[1].identity);
  // One exact name is listed when it is a plain file with an 8.3 name.
  EXPECT_EQ(ListedNames(files_, "IN\\b.zip"),
            (std::vector<std::string>{"B.ZIP"}));
  // Naming a hidden file exactly does not get round the attribute, and a directory that is missing
  // gives an empty listing rather than an error.
  EXPECT_EQ(ListedNames(files_, "IN\\HIDDEN.ZIP"), std::vector<std::string>{});
  EXPECT_EQ(ListedNames(files_, "NOPE\\*.*"), std::vector<std::string>{});

  std::vector<LeftOutEntry> expected = {
      {"HIDDEN.ZIP", LeftOutKind::kHidden},
      {"Long file name.zip", LeftOutKind::kNotDosName},
      {"SUB.ZIP", LeftOutKind::kDirectory},
      {"SYSTEM.ZIP", LeftOutKind::kSystem}};
  if (linked)
    expected.insert(expected.begin(), {"LINK.ZIP", LeftOutKind::kLink});
  EXPECT_EQ(files_.ListLeftOut("IN\\"), expected);
}

// A name that the ANSI code page cannot spell exactly is no DOS name, also
// where a best fit would make one of it; a listing shows it as the code
// page can. The tests run in Windows-1252 and in UTF-8.
TEST_F(WindowsFileSystemTest, NamesWithoutAnExactSpellingAreNoDosNames) {
  std::filesystem::create_directories(scratch_.path() / "in");
  for (const wchar_t* name :
       {L"FOO.ZIP", L"\uFF21\uFF22\uFF23.ZIP", L"\u00C4.ZIP"}) {
    const std::wstring path = (scratch_.path() / "in").wstring() + L"\\" + name;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(file);
  }
  EXPECT_EQ(ListedNames(files_, "IN\\*.*"),
            std::vector<std::string>{"FOO.ZIP"});
  EXPECT_EQ(ListedNames(files_, "IN\\ABC.ZIP"), std::vector<std::string>{});
  // Sorted by their bytes in the code page.
  const std::vector<LeftOutEntry> expected =
      GetACP() == CP_UTF8
          ? std::vector<LeftOutEntry>{{"\xC3\x84.ZIP",
                                       LeftOutKind::kNotDosName},
                                      {"\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3"
                                       ".ZIP",
                                       LeftOutKind::kNotDosName}}
          : std::vector<LeftOutEntry>{{"???.ZIP", LeftOutKind::kNotDosName},
                                      {"\xC4.ZIP", LeftOutKind::kNotDosName}};
  EXPECT_EQ(files_.ListLeftOut("IN\\"), expected);
}

// Another open holds the file unless it only reads and shares everything;
// the wait for it to let go is short, and then the answer is that it holds.
TEST_F(WindowsFileSystemTest, TellsAFileThatAnotherOpenHolds) {
  scratch_.Write("IN/FOO.ZIP", "foo");
  const std::wstring path = (scratch_.path() / "IN/FOO.ZIP").wstring();
  constexpr DWORD kAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  struct Case {
    const char* what;
    DWORD access;
    DWORD sharing;
    bool held;
  };
  const std::vector<Case> cases = {
      {"a reader that shares everything", GENERIC_READ, kAll, false},
      {"a reader that keeps deletes out", GENERIC_READ,
       FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {"a writer that shares everything", GENERIC_WRITE, kAll, true},
      {"a writer that lets others read", GENERIC_WRITE, FILE_SHARE_READ, true},
      {"an open that shares nothing", GENERIC_READ, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HANDLE other = CreateFileW(path.c_str(), c.access, c.sharing, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const Result<std::optional<bool>> elsewhere =
        files_.OpenElsewhere("IN\\FOO.ZIP");
    ASSERT_TRUE(elsewhere.ok());
    EXPECT_EQ(elsewhere.value(), c.held);
    CloseHandle(other);
  }
}

// A copy's source, once open, is held itself: nobody else may write it,
// so nobody else is writing it.
TEST_F(WindowsFileSystemTest, ACopysSourceIsTakenUntilItIsClosed) {
  scratch_.Write("IN/FOO.ZIP", "foo");
  const std::wstring path = (scratch_.path() / "IN/FOO.ZIP").wstring();
  const Result<RawFile> source =
      files_.Open("IN\\FOO.ZIP", {OpenPurpose::kUpdating});
  ASSERT_TRUE(source.ok());
  const Result<WriteSigns> signs = files_.WriteSignsOf(source.value());
  ASSERT_TRUE(signs.ok());
  EXPECT_EQ(signs.value().open_elsewhere, false);
  const HANDLE writer =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
  EXPECT_TRUE(files_.CloseRaw(source.value()).ok());
  // A reader may look meanwhile; the file, once let go of, is free.
  const Result<RawFile> reader =
      files_.Open("IN\\FOO.ZIP", {OpenPurpose::kReading, Links::kRefused});
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(files_.WriteSignsOf(reader.value()).value().open_elsewhere, false);
  EXPECT_TRUE(files_.CloseRaw(reader.value()).ok());
}

// The map makes the file as long as asked, and what is stored there is in
// the file at once, for any other reader, before the handle is closed.
TEST_F(WindowsFileSystemTest, StoresIntoAMapAreInTheFileAtOnce) {
  scratch_.Write("RECORD", "head");
  const RawFile file = files_.Open("RECORD", {OpenPurpose::kUpdating}).value();
  const Result<std::span<char>> mapped = files_.MapForWriting(file, 4096);
  ASSERT_TRUE(mapped.ok());
  ASSERT_EQ(mapped.value().size(), 4096u);
  const std::string mark = "mark";
  std::copy(mark.begin(), mark.end(), mapped.value().begin() + 4);
  EXPECT_EQ(scratch_.Read("RECORD"), "headmark" + std::string(4088, '\0'));
  EXPECT_FALSE(files_.MapForWriting(file, 4096).ok()) << "a second map";
  EXPECT_TRUE(files_.CloseRaw(file).ok());
  EXPECT_EQ(scratch_.Read("RECORD").size(), 4096u);
}

TEST_F(WindowsFileSystemTest, TheReadOnlyAttributeIsTheRealOne) {
  scratch_.Write("LOCKED.TXT", "kept");
  scratch_.Write("NEW.TXT", "new");
  SetAttributes(scratch_, "LOCKED.TXT", FILE_ATTRIBUTE_READONLY);

  Result<FileAttributes> attributes = files_.Attributes("locked.txt");
  ASSERT_TRUE(attributes.ok());
  EXPECT_TRUE(attributes.value().read_only);
  EXPECT_EQ(ErrorOf(files_.Delete("LOCKED.TXT", Durability::kAtOnce)), 5);
  EXPECT_EQ(files_.Open("LOCKED.TXT", {OpenPurpose::kUpdating}).error().code,
            5);
  EXPECT_EQ(files_.CreateOrTruncate("LOCKED.TXT").error().code, 5);
  EXPECT_EQ(ErrorOf(files_.Replace("NEW.TXT", "LOCKED.TXT")), 5);
  EXPECT_EQ(scratch_.Read("LOCKED.TXT"), "kept");
  EXPECT_EQ(scratch_.Read("NEW.TXT"), "new");
  SetAttributes(scratch_, "LOCKED.TXT", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsFileSystemTest, RenameNeverReplacesAndTellsAnotherVolume) {
  scratch_.Write("in/foo.zip", "foo");
  scratch_.Write("out/OLD.ZIP", "old");
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    int code;
  };
  // The order matters: each refused case must leave foo.zip where it is for the next, and the one
  // rename that succeeds comes last.
  const std::vector<Case> cases = {
      {"target exists", "IN\\FOO.ZIP", "OUT\\OLD.ZIP", 5},
      {"onto itself", "IN\\FOO.ZIP", "in\\FOO.zip", 5},
      {"source missing", "IN\\NONE.ZIP", "OUT\\NONE.ZIP", 2},
      {"target directory missing", "IN\\FOO.ZIP", "NOPE\\FOO.ZIP", 3},
      {"drive that names none", "IN\\FOO.ZIP", "Q:\\FOO.ZIP", 15},
      {"moves, keeping the name's spelling", "IN\\FOO.ZIP", "OUT\\FOO.ZIP", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf(files_.Rename(c.from, c.to)), c.code);
  }
  EXPECT_EQ(scratch_.Read("out/OLD.ZIP"), "old");
  const std::vector<LeftOutEntry> none;
  EXPECT_EQ(ListedNames(files_, "OUT\\*.*"),
            (std::vector<std::string>{"FOO.ZIP", "OLD.ZIP"}));
  // Windows ignores case here, so this holds for FOO.ZIP as well, and the listing above
  // upper-cases its names. Only the walk over the directory below compares the spelling on disk,
  // which must still be the source's foo.zip and not the FOO.ZIP of the call.
  EXPECT_TRUE(std::filesystem::exists(scratch_.path() / "out" / "foo.zip"));
  bool spelled_as_source = false;
  for (const auto& entry :
       std::filesystem::directory_iterator(scratch_.path() / "out")) {
    spelled_as_source |= entry.path().filename() == "foo.zip";
  }
  EXPECT_TRUE(spelled_as_source);

  const std::optional<std::filesystem::path> other = OtherVolumeDirectory();
  // All checks within one volume have run by now, so a skip loses only those that need a second
  // one.
  if (!other) GTEST_SKIP() << "no second volume";
  const std::string to = other->string() + "\\FOO.ZIP";
  EXPECT_EQ(ErrorOf(files_.Rename("OUT\\FOO.ZIP", to)), 17);
  // A cut-short copy at the target does not hide that it is another volume.
  std::filesystem::copy_file(scratch_.path() / "out/OLD.ZIP",
                             *other / "OLD.ZIP");
  // Within one volume an existing target gives 5, as in the table above; across volumes 17 has to
  // win.
  EXPECT_EQ(
      ErrorOf(files_.Rename("OUT\\OLD.ZIP", other->string() + "\\OLD.ZIP")),
      17);
  std::filesystem::remove_all(*other);
}

TEST_F(WindowsFileSystemTest, DriveLettersAreRealUnlessMapped) {
  scratch_.Write("data/HELLO.TXT", "hello");
  EXPECT_EQ(
      files_.Open("Q:\\HELLO.TXT", {OpenPurpose::kReading, Links::kFollowed})
          .error()
          .code,
      15);
  files_.MapDrive('q', (scratch_.path() / "data").string());
  EXPECT_EQ(ListedNames(files_, "Q:\\*.*"),
            (std::vector<std::string>{"HELLO.TXT"}));
  EXPECT_EQ(ListedNames(files_, "q:HELLO.TXT"),
            (std::vector<std::string>{"HELLO.TXT"}));
  Result<int64_t> free_bytes = files_.FreeBytes("Q:\\NOT\\YET\\");
  ASSERT_TRUE(free_bytes.ok());
  EXPECT_GT(free_bytes.value(), 0);
  EXPECT_EQ(files_.FreeBytes("R:\\").error().code, 15);

  Result<std::string> current = files_.CurrentDirectory();
  ASSERT_TRUE(current.ok());
  EXPECT_EQ(current.value(), scratch_.path().string());
  EXPECT_EQ(current.value().substr(1, 2), ":\\");
  EXPECT_NE(current.value().back(), '\\');
}

// The stamp is the last-write time in local time in the DOS form, set
// back through SetFileTime; words that name no date set nothing.
TEST_F(WindowsFileSystemTest, StampsGoThroughTheDosDateAndTime) {
  scratch_.Write("A.TXT", "a");
  const DateTimeParts parts = {2026, 12, 22, 8, 0, 2};
  struct Case {
    const char* what;
    uint16_t date;
    uint16_t time;
    PackedStamp expected;
  };
  const PackedStamp stamp = PackStamp(parts);
  const std::vector<Case> cases = {
      {"a real date", PackDateWord(parts), PackTimeWord(parts), stamp},
      {"February 30th", PackDateWord({2026, 2, 30, 0, 0, 0}), 0, stamp},
      {"second 60", PackDateWord(parts), PackTimeWord({0, 0, 0, 8, 0, 60}),
       stamp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<RawFile> file = files_.Open("A.TXT", {OpenPurpose::kLooking});
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(files_.SetStamp(file.value(), c.date, c.time).ok());
    EXPECT_TRUE(files_.CloseRaw(file.value()).ok());
    const std::vector<ListedFile> listed =
        files_.ListFiles("A.TXT", ListingDetail::kWithStamps);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].stamp, c.expected);
  }
}

// A file that this process creates is held while its handle is open: no
// other open can delete it as abandoned, and once closed one can.
TEST_F(WindowsFileSystemTest, ANewFileIsHeldUntilItsHandleIsClosed) {
  Result<RawFile> file = files_.CreateNew(".FOO.ZIP.kestrove-copy", {});
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(files_.DeleteIfAbandoned(".FOO.ZIP.kestrove-copy").value(), false);
  EXPECT_TRUE(files_.CloseRaw(file.value()).ok());
  EXPECT_EQ(files_.DeleteIfAbandoned(".FOO.ZIP.kestrove-copy").value(), true);
  EXPECT_FALSE(scratch_.Exists(".FOO.ZIP.kestrove-copy"));
}

// The ledger's replacement puts the new content in place in one step.
TEST_F(WindowsFileSystemTest, ReplacePutsTheNewFileInTheOldOnesPlace) {
  scratch_.Write("Kestrove.Hav", "old");
  scratch_.Write("Kestrove.Hav.new", "new");
  // Unlike Rename, this takes a target that exists. The source's name has two dots and so is no
  // 8.3 name, which matters only to listings.
  EXPECT_TRUE(files_.Replace("KESTROVE.HAV.NEW", "KESTROVE.HAV").ok());
  EXPECT_EQ(scratch_.Read("Kestrove.Hav"), "new");
  EXPECT_FALSE(scratch_.Exists("Kestrove.Hav.new"));
}

// One holder of the run lock at a time: another thread, as another process
// would, finds it held until it is let go of.
TEST_F(WindowsFileSystemTest, TheRunLockHasOneHolder) {
  Result<bool> first = files_.LockCurrentDirectory();
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(first.value());
  // The lock is let go of when the local file system is destroyed on return, so a successful try
  // does not keep it.
  const auto try_lock = [] {
    WindowsFileSystem other;
    Result<bool> taken = other.LockCurrentDirectory();
    return taken.ok() && taken.value();
  };
  bool taken_elsewhere = true;
  // A Windows mutex belongs to a thread, which may take it again while holding it; a second try on
  // this thread would prove nothing. The flag starts as true, so a false can only come from the
  // thread, and the join makes it ready to read.
  std::thread([&] { taken_elsewhere = try_lock(); }).join();
  EXPECT_FALSE(taken_elsewhere);
  files_.UnlockCurrentDirectory();
  std::thread([&] { taken_elsewhere = try_lock(); }).join();
  EXPECT_TRUE(taken_elsewhere);
}

// A lock that this account may not open, made by another account with
// security that shuts this one out, is another run's: the directory is
// held, which is no failure.
TEST_F(WindowsFileSystemTest, ALockThisAccountMayNotOpenIsHeld) {
  const HANDLE directory = OpenForDetails(L".", true);
  ASSERT_NE(directory, INVALID_HANDLE_VALUE);
  const std::optional<FileDetails> details = DetailsOf(directory);
  CloseHandle(directory);
  ASSERT_TRUE(details.has_value());
  PSECURITY_DESCRIPTOR nobody = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:", SDDL_REVISION_1, &nobody, nullptr));
  SECURITY_ATTRIBUTES security{sizeof security, nobody, FALSE};
  const HANDLE other =
      CreateMutexW(&security, FALSE, RunLockName(details->identity).c_str());
  LocalFree(nobody);
  ASSERT_NE(other, nullptr);

  const Result<bool> taken = files_.LockCurrentDirectory();
  ASSERT_TRUE(taken.ok()) << taken.error().code;
  EXPECT_FALSE(taken.value());
  CloseHandle(other);
  EXPECT_TRUE(files_.LockCurrentDirectory().value());
}

// The DOS text rules work on the Windows primitives.
TEST_F(WindowsFileSystemTest, TextFilesAreDosTextFiles) {
  scratch_.Write("Kestrove.Log", "one\r\n\x1a\x1a");
  Result<TextFile> log = OpenTextForAppending(files_, "KESTROVE.LOG");
  ASSERT_TRUE(log.ok());
  EXPECT_TRUE(log.value().WriteLine(" two").ok());
  EXPECT_TRUE(log.value().Close().ok());
  EXPECT_EQ(scratch_.Read("Kestrove.Log"), "one\r\n two\r\n");
  Result<TextFile> read =
      OpenTextForReading(files_, "kestrove.log", Links::kRefused);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value().ReadLine(80).value(), "one");
  EXPECT_EQ(read.value().ReadLine(2).value(), " t");
  EXPECT_TRUE(read.value().AtEnd().value());
  EXPECT_TRUE(read.value().Close().ok());
}

}  // namespace
}  // namespace kestrove
