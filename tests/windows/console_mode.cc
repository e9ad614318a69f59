// console_mode FILE PROGRAM [ARGUMENT...]: runs PROGRAM in this process's
// console and appends to FILE the mode of the console (that of standard
// error) before PROGRAM starts and after it ends, however it ends, each in
// hex on a line of its own: whether it left the console as it found it.
// A Ctrl-C or Ctrl-Break meant for PROGRAM does not end this process; it
// exits with PROGRAM's status, or 1 when it cannot run it.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool AppendMode(const wchar_t* file) {
  FILE* out = _wfopen(file, L"ab");
  if (out == nullptr) return false;
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode)) {
    std::fprintf(out, "%lx\n", mode);
  } else {
    std::fputs("none\n", out);
  }
  return std::fclose(out) == 0;
}

BOOL WINAPI RideOut(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || !AppendMode(argv[1])) return 1;
  SetConsoleCtrlHandler(RideOut, TRUE);
  std::wstring command;
  for (int i = 2; i < argc; ++i) {
    command += (i > 2 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                      nullptr, nullptr, &startup, &started)) {
    return 1;
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(started.hProcess, &status);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return AppendMode(argv[1]) ? static_cast<int>(status) : 1;
}
