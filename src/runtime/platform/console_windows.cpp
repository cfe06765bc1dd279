#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>

#include "runtime/console.h"
#include "windows.h"

namespace runtime {

namespace {

UINT g_saved_output_cp = 0;

void GiveBackCodePage() {
  if (g_saved_output_cp != 0) SetConsoleOutputCP(g_saved_output_cp);
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < n; ++i) args.push_back(platform::Narrow(wide[i]));
  LocalFree(wide);
  return args;
}

void UseUtf8Console() {
  DWORD mode = 0;
  if (g_saved_output_cp != 0 || !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return;
  // The console's code page is its own, shared with the shell that runs
  // us: it is given back.
  g_saved_output_cp = GetConsoleOutputCP();
  if (SetConsoleOutputCP(CP_UTF8)) {
    std::atexit(GiveBackCodePage);
  } else {
    g_saved_output_cp = 0;
  }
}

const char* TextCodeset() {
  return "UTF-8";
}

}  // namespace runtime
