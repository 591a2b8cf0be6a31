// SPDX-License-Identifier: MIT
// A file's bytes shown on a terminal: control bytes in identifiers and in the path show as '?',
// so a hostile file cannot move the cursor or erase the report. Into a pipe every byte goes out.
#include <gtest/gtest.h>

#include "program_runner.h"
#include "report_text.h"
#include "riff_bytes.h"

using namespace report;
using riff::Bytes;

namespace {

// Escape sequences that would move the cursor up and erase a line, the C1 control CSI (0x9B),
// DEL, a bell and bytes above 0x9F, which stay as they are. Windows allows no control bytes in a
// file name, so there the name is plain.
std::string hostile_name() {
  return program_runs_on_windows() ? "x.wav"
                                   : "x\x1b[1A\x9b"
                                     "2K.wav";
}

Bytes hostile_file() {
  return riff::main_header(136, "W\aVE") + riff::format_chunk() + riff::chunk("\x1b[2K", 0) +
         riff::chunk(Bytes("\x7f\x85\x01\0", 4), 0) + riff::chunk("\xe9t\xe9\xa0", 0);
}

// The report with the identifiers and the path shown as given.
std::string report_showing(const std::string& path, const std::string& form,
                           const std::string& escape, const std::string& controls,
                           const std::string& high) {
  return file_line(path) + main_lines("46464952 RIFF", "136", "45560757 " + form) +
         after("main chunk", "12 0xC") + default_format_lines() + after("format chunk", "36 0x24") +
         frame_lines("1", "4b325b1b " + escape, "0") + after("frame=1", "44 0x2C") +
         frame_lines("2", "0001857f " + controls, "0") + after("frame=2", "52 0x34") +
         frame_lines("3", "a0e974e9 " + high, "0") + after("frame=3", "60 0x3C") +
         closing("60", "1");
}

// Under wine a pseudo-terminal becomes a Windows console, which adds sequences of its own: it
// hides and shows the cursor around each write and erases to the line's end in place of
// trailing blanks. Those are taken out, and the blanks before line ends with them.
std::string without_console_sequences(std::string text) {
  for (const std::string sequence : {"\x1b[?25l", "\x1b[?25h", "\x1b[K"}) {
    for (std::size_t at = text.find(sequence); at != std::string::npos; at = text.find(sequence)) {
      text.erase(at, sequence.size());
    }
  }
  for (std::size_t at = text.find(" \r\n"); at != std::string::npos; at = text.find(" \r\n")) {
    text.erase(at, 1);
  }
  return text;
}

TEST(Terminal, ControlBytesOfIdentifiersAndPathShowAsQuestionMarks) {
  TempDir dir;
  dir.write(hostile_name(), hostile_file());
  const RunResult result = run_quendal_on_terminal({hostile_name()}, in_dir(dir.path()));
  // The values keep every byte; only the text forms change.
  // Bytes above 0x9F stay as they are; a Windows console shows them as the characters of its
  // code page (1252 under wine: e acute, t, e acute, no-break space), here in UTF-8.
  const bool console = program_runs_on_windows();
  const std::string expected =
      report_showing(console ? hostile_name() : "x?[1A?2K.wav", "W?VE", "?[2K", "???",
                     console ? "\u00e9t\u00e9\u00a0" : "\xe9t\xe9\xa0");
  if (console) {
    EXPECT_EQ(without_console_sequences(result.out),
              without_console_sequences(as_printed(expected)));
  } else {
    EXPECT_EQ(result.out, expected);
  }
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 1);
}

TEST(Terminal, PipeGetsEveryByteUnchanged) {
  TempDir dir;
  dir.write(hostile_name(), hostile_file());
  const RunResult result = run_quendal({hostile_name()}, in_dir(dir.path()));
  EXPECT_EQ(result.out, as_printed(report_showing(hostile_name(), "W\aVE", "\x1b[2K",
                                                  "\x7f\x85\x01", "\xe9t\xe9\xa0")));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 1);
}

}  // namespace
