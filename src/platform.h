// SPDX-License-Identifier: MIT
// The platform's calls behind a few names, so the readers and the driver read the same on POSIX
// systems and on Windows: the input file's open, read and close, whether standard output is a
// terminal, and on Windows the console's own text output.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

// Opens an existing file for reading only, in binary mode, letting others go on reading and
// writing it. Returns a negative value when the file cannot be opened.
inline int open_input(const char* path) {
#ifdef _WIN32
  return _sopen(path, _O_RDONLY | _O_BINARY, _SH_DENYNO);
#else
  return open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
#endif
}

// One read request to the system: the bytes delivered, 0 at the end of the file, negative on a
// failure, with errno telling why. Never retries; a caller that needs a whole header loops itself.
inline int read_input(int fd, unsigned char* buffer, int size) {
#ifdef _WIN32
  return _read(fd, buffer, static_cast<unsigned>(size));
#else
  return static_cast<int>(read(fd, buffer, static_cast<size_t>(size)));
#endif
}

inline void close_input(int fd) {
#ifdef _WIN32
  _close(fd);
#else
  close(fd);
#endif
}

#ifdef _WIN32
// A console, as GetConsoleMode tells: NUL and other character devices are none, and get the
// report's bytes as they are.
inline bool stdout_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// Writes UTF-8 text to the console through its wide-character interface, so that every character
// shows whatever the console's code page; the code page itself is never changed. Each line feed
// goes out as CR LF, as the runtime's text streams write it. Returns false when a write failed.
inline bool write_console(const char* text, int size) {
  const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  constexpr int piece_bytes = 512;
  wchar_t wide[piece_bytes + 2];
  int at = 0;
  while (at < size) {
    // A piece runs to a line feed or for piece_bytes, and a cut by size never splits a code point.
    int end = at;
    while (end < size && text[end] != '\n' && end - at < piece_bytes) {
      ++end;
    }
    if (end < size && text[end] != '\n') {
      int point_start = end;
      while (point_start > at && (static_cast<unsigned char>(text[point_start]) & 0xC0U) == 0x80U) {
        --point_start;
      }
      if (point_start > at) {
        end = point_start;
      }
    }
    int units = 0;
    if (end > at) {
      units = MultiByteToWideChar(CP_UTF8, 0, text + at, end - at, wide, piece_bytes);
      if (units == 0) {
        return false;
      }
    }
    if (end < size && text[end] == '\n') {
      wide[units++] = L'\r';
      wide[units++] = L'\n';
      ++end;
    }
    for (int sent = 0; sent < units;) {
      DWORD written = 0;
      if (WriteConsoleW(console, wide + sent, static_cast<DWORD>(units - sent), &written,
                        nullptr) == 0 ||
          written == 0) {
        return false;
      }
      sent += static_cast<int>(written);
    }
    at = end;
  }
  return true;
}
#else
inline bool stdout_is_terminal() { return isatty(STDOUT_FILENO) != 0; }
#endif
