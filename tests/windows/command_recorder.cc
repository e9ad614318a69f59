// command_recorder: appends the command line it was started with, as
// Windows hands it over, and a line end, to the file that the environment
// variable KESTROVE_RECORDED_COMMANDS names, and exits 0 (1 when it cannot).
// Copied under the name of a command that a batch file runs
// (eventcreate.exe), it shows how the batch file ran it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int wmain() {
  const wchar_t* file = _wgetenv(L"KESTROVE_RECORDED_COMMANDS");
  if (file == nullptr) return 1;
  FILE* out = _wfopen(file, L"ab");
  if (out == nullptr) return 1;
  // The command line in the ANSI code page, as a batch file's text is.
  const wchar_t* line = GetCommandLineW();
  const int size =
      WideCharToMultiByte(CP_ACP, 0, line, -1, nullptr, 0, nullptr, nullptr);
  char* bytes = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
  WideCharToMultiByte(CP_ACP, 0, line, -1, bytes, size, nullptr, nullptr);
  std::fprintf(out, "%s\n", bytes);
  std::free(bytes);
  return std::fclose(out) == 0 ? 0 : 1;
}
