// SPDX-License-Identifier: MIT
// quendal-layout's entry point. On Windows the arguments come in UTF-16 and go on as UTF-8, so
// that names in any script reach the program whole, whatever the console's code page.
#include "layout_run.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>

#include "output.h"

extern "C" {
// Arguments arrive as typed: the C runtime must not expand wildcards in them.
int _dowildcard = 0;
}

// cppcheck-suppress unusedFunction ; Windows starts the program here
int wmain(int argc, wchar_t** argv) {
  out_buffer text;
  out_buffer starts;  // where each argument starts in text
  for (int i = 0; i < argc; ++i) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    const std::size_t start = text.size();
    starts.add(reinterpret_cast<const char*>(&start), sizeof start);
    char* at = text.extend(bytes > 0 ? static_cast<std::size_t>(bytes) : 1);
    if (bytes <= 0 ||
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, at, bytes, nullptr, nullptr) <= 0) {
      *at = '\0';
    }
  }
  out_buffer pointers;
  for (int i = 0; i < argc; ++i) {
    std::size_t start = 0;
    std::memcpy(&start, starts.data() + i * sizeof start, sizeof start);
    char* argument = const_cast<char*>(text.data()) + start;
    pointers.add(reinterpret_cast<const char*>(&argument), sizeof argument);
  }
  char* end = nullptr;
  pointers.add(reinterpret_cast<const char*>(&end), sizeof end);
  return layout_main(argc, reinterpret_cast<char**>(const_cast<char*>(pointers.data())));
}
#else
int main(int argc, char** argv) { return layout_main(argc, argv); }
#endif
