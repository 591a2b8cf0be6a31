// SPDX-License-Identifier: MIT
#include "report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

void note_report_failure(report_state& state, int error_number) {
  if (state.first_error == 0) {
    state.first_error = error_number != 0 ? error_number : EIO;
  }
}

#ifdef _WIN32
// A console, as GetConsoleMode tells: NUL and other character devices are none, and get the
// report's bytes as they are.
bool console_is_stdout() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// A console line is formatted here whole before it is converted: the longest is the "file:"
// line, whose path the Windows command line limits to 32,767 UTF-16 units, at most 3 UTF-8 bytes
// each. Scratch space only: nothing in it outlives the call that fills it.
char console_line[100 * 1024];

// Writes UTF-8 text to the console through its wide-character interface, so that every character
// shows whatever the console's code page; the code page itself is never changed. Each line feed
// goes out as CR LF, as the runtime's text streams write it. Returns false when a write failed.
bool write_console(const char* text, int size) {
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
bool console_is_stdout() { return isatty(STDOUT_FILENO) != 0; }
#endif

unsigned byte_at(const char* text, int index) { return static_cast<unsigned char>(text[index]); }

// C0 controls and DEL as single bytes, C1 controls as their two-byte form C2 80 to C2 9F.
bool is_control(const char* sequence, int length) {
  if (length == 1) {
    return byte_at(sequence, 0) < 0x20U || byte_at(sequence, 0) == 0x7FU;
  }
  return length == 2 && byte_at(sequence, 0) == 0xC2U && byte_at(sequence, 1) <= 0x9FU;
}

}  // namespace

int utf8_sequence_length(const char* text, std::size_t left) {
  const unsigned lead = byte_at(text, 0);
  if (lead < 0x80U) {
    return 1;
  }
  int length = 0;
  unsigned second_low = 0x80U;   // the second byte's range excludes overlong forms, surrogates
  unsigned second_high = 0xBFU;  // and code points past U+10FFFF
  if (lead >= 0xC2U && lead <= 0xDFU) {
    length = 2;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    length = 3;
    second_low = lead == 0xE0U ? 0xA0U : 0x80U;
    second_high = lead == 0xEDU ? 0x9FU : 0xBFU;
  } else if (lead >= 0xF0U && lead <= 0xF4U) {
    length = 4;
    second_low = lead == 0xF0U ? 0x90U : 0x80U;
    second_high = lead == 0xF4U ? 0x8FU : 0xBFU;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(length) > left) {
    return 0;
  }
  if (byte_at(text, 1) < second_low || byte_at(text, 1) > second_high) {
    return 0;
  }
  for (int i = 2; i < length; ++i) {
    if (byte_at(text, i) < 0x80U || byte_at(text, i) > 0xBFU) {
      return 0;
    }
  }
  return length;
}

// cppcheck-suppress unusedFunction ; the fuzzer holds the reports' terminal text to it
bool is_control_character(const char* sequence, int length) { return is_control(sequence, length); }

void make_printable(char* text) {
  const char* from = text;
  const char* const end = text + std::strlen(text);
  char* to = text;
  while (from != end) {
    const int length = utf8_sequence_length(from, static_cast<std::size_t>(end - from));
    if (length == 0 || is_control(from, length)) {
      *to++ = '?';
      from += length == 0 ? 1 : length;
    } else {
      for (int i = 0; i < length; ++i) {
        *to++ = *from++;
      }
    }
  }
  *to = '\0';
}

bool stdout_is_terminal() { return console_is_stdout(); }

#ifdef _WIN32
bool write_console_text(const char* text, int size) { return write_console(text, size); }
#endif

void ask_whether_terminal(report_state& state) { state.terminal = stdout_is_terminal() ? 1 : 0; }

void begin_report(report_state& state) {
  state = report_state{};
  std::clearerr(stdout);
#ifdef __EMSCRIPTEN__
  // Emscripten's C library buffers standard output by lines whatever it is, and writes each line
  // in two pieces. The buffering the report keeps elsewhere, by lines on a terminal and in full
  // buffers into a file or a pipe, is set here: the stream is empty between runs, as each run's
  // report ends with a flush. The page and node run many walks in one process; the buffer serves
  // them all.
  static char buffer[64 * 1024];
  std::setvbuf(stdout, buffer, report_goes_to_terminal(state) ? _IOLBF : _IOFBF, sizeof buffer);
#endif
}

namespace {

// Report lines go to standard output through the C runtime's printf, which keeps the stream's
// buffering: line by line on a terminal, in full buffers into a file or a pipe. On Windows,
// mingw's C99 printf (what <cstdio> gives C++ there) writes every call through at once, so the
// report goes to the Windows C runtime's own printf instead; on a console each report call, whole
// lines, goes to the console's wide-character interface. Error messages use std::fprintf on
// stderr, which is unbuffered on POSIX systems and written through at once by mingw's fprintf.
// Returns a negative value when the output failed, with errno telling why where it can.
__attribute__((format(QUENDAL_REPORT_STYLE, 2, 0))) int write_report(report_state& state,
                                                                     const char* format,
                                                                     va_list arguments) {
#ifdef _WIN32
  if (report_goes_to_terminal(state)) {
    const int size = _vsnprintf(console_line, sizeof console_line, format, arguments);
    if (size < 0 || !write_console(console_line, size)) {
      errno = EIO;
      return -1;
    }
    return size;
  }
  return __ms_vprintf(format, arguments);
#else
  static_cast<void>(state);
  // clang-tidy's analyzer takes a va_list parameter for one never started (report starts it).
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  return std::vprintf(format, arguments);
#endif
}

}  // namespace

// NOLINTNEXTLINE(cert-dcl50-cpp): a printf-style function is the report's output interface
void report(report_state& state, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = write_report(state, format, arguments);
  va_end(arguments);
  if (written < 0) {
    note_report_failure(state, errno);
  }
}

int finish_report(report_state& state) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    note_report_failure(state, errno);
  }
  return state.first_error;
}
