// SPDX-License-Identifier: MIT
// The report's output on standard output: every report line goes through report(), which notes
// the first write that fails, and finish_report() flushes once at the end and tells whether all of
// it arrived. On a terminal, text taken from the file or the command line is first made safe to
// show with make_printable(). What the report keeps lives in a report_state made for each run.
#pragma once

#include <cinttypes>
#include <cstddef>

// Conversions for a 64-bit position. On Windows the report goes through the Windows C runtime's
// printf (see report.cpp), whose conversion for a 64-bit value is I64.
#ifdef __MINGW32__
#define QUENDAL_REPORT_STYLE ms_printf
#define QUENDAL_PRId64 "I64d"
#define QUENDAL_PRIX64 "I64X"
#else
#define QUENDAL_REPORT_STYLE printf
#define QUENDAL_PRId64 PRId64
#define QUENDAL_PRIX64 PRIX64
#endif

struct report_state {
  // Whether standard output is a terminal: -1 while the system has not been asked. The answer
  // cannot change during a run, and the report asks for every identifier.
  int terminal = -1;
  // The errno of the first write of the report that failed, 0 while none has. Only the first one
  // is kept: later calls may leave any errno behind.
  int first_error = 0;
};

// Starts a run's report: a failed write of an earlier run in the same process is not this one's.
void begin_report(report_state& state);

// Prints one or more whole lines of the report.
// NOLINTNEXTLINE(cert-dcl50-cpp): a printf-style function is the report's output interface
__attribute__((format(QUENDAL_REPORT_STYLE, 2, 3))) void report(report_state& state,
                                                                const char* format, ...);

// Asks the system whether standard output is a terminal, and notes the answer in state.
void ask_whether_terminal(report_state& state);

// True when standard output is a terminal (on Windows, a console). Asked of the system once a run;
// inline, as the walk asks for every identifier.
inline bool report_goes_to_terminal(report_state& state) {
  if (state.terminal < 0) {
    ask_whether_terminal(state);
  }
  return state.terminal == 1;
}

// Flushes the report, the only flush of the run. Returns 0 when all of it reached standard
// output, or the errno of the first write that failed (EIO when the system gave none).
int finish_report(report_state& state);

// Makes a zero-terminated text safe to show on a terminal that decodes UTF-8, in place (it can
// only get shorter): every well-formed UTF-8 sequence of a character that is not a control stays
// as it is; a control character (U+0001 to U+001F, U+007F, U+0080 to U+009F) becomes one '?', and
// so does every byte that is not part of a well-formed sequence (a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate, anything past U+10FFFF).
void make_printable(char* text);

// The length of the well-formed UTF-8 sequence that starts at text, of at most left bytes, or 0
// when none starts there: the rule make_printable follows, for whoever writes text another way.
int utf8_sequence_length(const char* text, std::size_t left);

// A control character, as make_printable takes it: C0, DEL, and C1 (C2 80 to C2 9F).
bool is_control_character(const char* sequence, int length);

// Whether standard output is a terminal (on Windows, a console), as the system says now.
bool stdout_is_terminal();

#ifdef _WIN32
// Writes UTF-8 text to the console through its wide-character interface; false when it failed.
bool write_console_text(const char* text, int size);
#endif
