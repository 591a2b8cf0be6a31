// SPDX-License-Identifier: MIT
#include "report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace {

// Whether standard output is a terminal: -1 while the system has not been asked. The answer
// cannot change during a run, and the report asks for every identifier. A plain variable, not a
// function-local static, whose guard would pull in libstdc++.
int terminal_state = -1;

// The errno of the first write of the report that failed, 0 while none has. Only the first one
// is kept: later calls may leave any errno behind.
int first_report_error = 0;

void note_report_failure(int error_number) {
  if (first_report_error == 0) {
    first_report_error = error_number != 0 ? error_number : EIO;
  }
}

#ifdef _WIN32
// A console line is formatted here whole before it is converted: the longest is the "file:"
// line, whose path the Windows command line limits to 32,767 UTF-16 units, at most 3 UTF-8 bytes
// each.
char console_line[100 * 1024];
#endif

unsigned byte_at(const char* text, int index) { return static_cast<unsigned char>(text[index]); }

// The length of the well-formed UTF-8 sequence that starts at text, or 0 when none starts there.
// Stops at the text's terminating zero, which is no continuation byte.
int utf8_sequence_length(const char* text) {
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

// C0 controls and DEL as single bytes, C1 controls as their two-byte form C2 80 to C2 9F.
bool is_control(const char* sequence, int length) {
  if (length == 1) {
    return byte_at(sequence, 0) < 0x20U || byte_at(sequence, 0) == 0x7FU;
  }
  return length == 2 && byte_at(sequence, 0) == 0xC2U && byte_at(sequence, 1) <= 0x9FU;
}

}  // namespace

void make_printable(char* text) {
  const char* from = text;
  char* to = text;
  while (*from != '\0') {
    const int length = utf8_sequence_length(from);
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

bool report_goes_to_terminal() {
  if (terminal_state < 0) {
    terminal_state = stdout_is_terminal() ? 1 : 0;
  }
  return terminal_state == 1;
}

namespace {

// Report lines go to standard output through the C runtime's printf, which keeps the stream's
// buffering: line by line on a terminal, in full buffers into a file or a pipe. On Windows,
// mingw's C99 printf (what <cstdio> gives C++ there) writes every call through at once, so the
// report goes to the Windows C runtime's own printf instead; on a console each report call, whole
// lines, goes to the console's wide-character interface. Error messages use std::fprintf on
// stderr, which is unbuffered on POSIX systems and written through at once by mingw's fprintf.
// Returns a negative value when the output failed, with errno telling why where it can.
__attribute__((format(QUENDAL_REPORT_STYLE, 1, 0))) int write_report(const char* format,
                                                                     va_list arguments) {
#ifdef _WIN32
  if (report_goes_to_terminal()) {
    const int size = _vsnprintf(console_line, sizeof console_line, format, arguments);
    if (size < 0 || !write_console(console_line, size)) {
      errno = EIO;
      return -1;
    }
    return size;
  }
  return __ms_vprintf(format, arguments);
#else
  // clang-tidy's analyzer takes a va_list parameter for one never started (report starts it).
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  return std::vprintf(format, arguments);
#endif
}

}  // namespace

// NOLINTNEXTLINE(cert-dcl50-cpp): a printf-style function is the report's output interface
void report(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = write_report(format, arguments);
  va_end(arguments);
  if (written < 0) {
    note_report_failure(errno);
  }
}

int finish_report() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    note_report_failure(errno);
  }
  return first_report_error;
}
