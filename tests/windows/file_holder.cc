// file_holder MODE PATH...: another program that holds files open, as an
// uploader still writing, an antivirus scanner or an indexer does. It
// opens every PATH as MODE says, writes "held" and a line end to standard
// output once all of them are open, and holds them until its standard
// input ends; then it closes them and exits 0. It exits 1, writing why on
// standard error, when a file cannot be opened or the mode is unknown.
//
// MODE is what the holder asks for and what it lets others do:
//   read-sharing-all      reads, and lets others read, write and delete
//   read-sharing-no-delete reads, and lets others read and write
//   write-sharing-all     writes, and lets others read, write and delete
//   write-sharing-read    writes, and lets others read
//   exclusive             reads and writes, and lets others do nothing
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

struct Mode {
  const wchar_t* name;
  DWORD access;
  DWORD sharing;
};

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

constexpr Mode kModes[] = {
    {L"read-sharing-all", GENERIC_READ, kShareAll},
    {L"read-sharing-no-delete", GENERIC_READ,
     FILE_SHARE_READ | FILE_SHARE_WRITE},
    {L"write-sharing-all", GENERIC_WRITE, kShareAll},
    {L"write-sharing-read", GENERIC_WRITE, FILE_SHARE_READ},
    {L"exclusive", GENERIC_READ | GENERIC_WRITE, 0},
};

const Mode* ModeNamed(const wchar_t* name) {
  for (const Mode& mode : kModes) {
    if (std::wcscmp(mode.name, name) == 0) return &mode;
  }
  return nullptr;
}

// Reads standard input until it ends.
void WaitForTheEndOfInput() {
  char block[64];
  DWORD read = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), block, sizeof block, &read,
                  nullptr) &&
         read > 0) {
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const Mode* mode = argc >= 3 ? ModeNamed(argv[1]) : nullptr;
  if (mode == nullptr) {
    std::fwprintf(stderr, L"usage: file_holder MODE PATH...\n");
    return 1;
  }
  std::vector<HANDLE> held;
  for (int i = 2; i < argc; ++i) {
    const HANDLE file = CreateFileW(argv[i], mode->access, mode->sharing,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      std::fwprintf(stderr, L"file_holder: cannot open %ls: error %lu\n",
                    argv[i], GetLastError());
      return 1;
    }
    held.push_back(file);
  }
  // Written as it is: the C library's text mode would add a CR.
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &written, nullptr);
  WaitForTheEndOfInput();
  for (const HANDLE file : held) CloseHandle(file);
  return 0;
}
