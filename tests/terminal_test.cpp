// SPDX-License-Identifier: MIT
// A file's bytes shown on a terminal: valid UTF-8 in identifiers and in the path shows as itself,
// control characters and malformed bytes as '?', so a hostile file cannot move the cursor or
// erase the report. Into a pipe every byte goes out. Under wine the pseudo-terminal becomes a
// Windows console, which the program writes through its wide-character interface.
#include <gtest/gtest.h>

#include <algorithm>

#include "program_runner.h"
#include "report_text.h"
#include "riff_bytes.h"

using namespace report;
using riff::Bytes;

namespace {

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

// The program on a terminal that decodes UTF-8 (wine's console converts for the terminal by the
// locale; the program itself reads none).
RunResult run_on_utf8_terminal(const std::vector<std::string>& args, const std::string& dir) {
  RunOptions options = in_dir(dir);
  options.environment = {{"LANG", "C.UTF-8"}};
  return run_quendal_on_terminal(args, options);
}

void expect_terminal_shows(const RunResult& result, const std::string& expected) {
  if (program_runs_on_windows()) {
    EXPECT_EQ(without_console_sequences(result.out),
              without_console_sequences(as_printed(expected)));
  } else {
    EXPECT_EQ(result.out, expected);
  }
}

// Names as their owners wrote them, in the "file:" line on a terminal.
struct NameCase {
  const char* name;
  std::string file_name;
  std::string shown;
  bool posix_only;  // Windows names are UTF-16: a Latin-1 byte name cannot be made there
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class TerminalNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(TerminalNames, ShowAsTheirOwnersWroteThem) {
  const NameCase& c = GetParam();
  if (c.posix_only && program_runs_on_windows()) {
    GTEST_SKIP() << "a Windows name cannot hold bytes that are not UTF-8";
  }
  if (c.posix_only && program_runs_under_node()) {
    GTEST_SKIP() << "node decodes the command line as UTF-8: other bytes never reach the program";
  }
  TempDir dir;
  dir.write(c.file_name, riff::worked_example());
  const RunResult result = run_on_utf8_terminal({c.file_name}, dir.path());
  expect_terminal_shows(result, worked_example_report(c.shown));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TerminalNames,
    ::testing::Values(NameCase{"Cyrillic", "привет.wav", "привет.wav", false},
                      NameCase{"Euro", "€uro.wav", "€uro.wav", false},
                      NameCase{"German", "Grüße.wav", "Grüße.wav", false},
                      NameCase{"Japanese", "音声.wav", "音声.wav", false},
                      // As ls shows it in a UTF-8 locale.
                      NameCase{"Latin1", "\xe9t\xe9.wav", "?t?.wav", true},
                      // Escape sequences that would move the cursor up and erase a line, and the
                      // 8-bit CSI byte 0x9B, which is no UTF-8 at all.
                      NameCase{"Hostile",
                               "x\x1b[1A\x9b"
                               "2K.wav",
                               "x?[1A?2K.wav", true}),
    [](const auto& test) { return std::string(test.param.name); });

// Identifiers made to attack a terminal or to cut a character in two, and one in UTF-8.
Bytes hostile_file() {
  return riff::main_header(136, "W\aVE") + riff::format_chunk() + riff::chunk("\x1b[2K", 0) +
         riff::chunk(Bytes("\x7f\x85\x01\0", 4), 0) + riff::chunk("\xe9t\xe9\xa0", 0) +
         riff::chunk("\xc3\xa9\xc2\x9b", 0) + riff::chunk("ab\xe2\x82", 0);
}

// The report of hostile_file() with the identifiers' texts shown as given.
std::string hostile_report(const std::string& form, const std::string& escape,
                           const std::string& controls, const std::string& latin1,
                           const std::string& csi, const std::string& cut) {
  return file_line("x.wav") + main_lines("46464952 RIFF", "136", "45560757 " + form) +
         after("main chunk", "12 0xC") + default_format_lines() + after("format chunk", "36 0x24") +
         frame_lines("1", "4b325b1b " + escape, "0") + after("frame=1", "44 0x2C") +
         frame_lines("2", "0001857f " + controls, "0") + after("frame=2", "52 0x34") +
         frame_lines("3", "a0e974e9 " + latin1, "0") + after("frame=3", "60 0x3C") +
         frame_lines("4", "9bc2a9c3 " + csi, "0") + after("frame=4", "68 0x44") +
         frame_lines("5", "82e26261 " + cut, "0") + after("frame=5", "76 0x4C") +
         closing("76", "1");
}

TEST(Terminal, IdentifiersShowValidUtf8AndQuestionMarksForTheRest) {
  TempDir dir;
  dir.write("x.wav", hostile_file());
  const RunResult result = run_on_utf8_terminal({"x.wav"}, dir.path());
  // The values keep every byte; only the text forms change.
  expect_terminal_shows(result, hostile_report("W?VE", "?[2K", "???", "?t??", "\u00e9?", "ab??"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 1);
}

TEST(Terminal, PipeGetsEveryByteUnchanged) {
  TempDir dir;
  dir.write("x.wav", hostile_file());
  const RunResult result = run_quendal({"x.wav"}, in_dir(dir.path()));
  EXPECT_EQ(result.out,
            as_printed(hostile_report("W\aVE", "\x1b[2K", "\x7f\x85\x01", "\xe9t\xe9\xa0",
                                      "\xc3\xa9\xc2\x9b", "ab\xe2\x82")));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 1);
}

// NUL is a character device but no console: a run into it is a run into a file, whose bytes
// go out as they are. Taken for a console, its writes would fail and the run with them.
TEST(WindowsConsole, NulIsNoConsole) {
  if (!program_runs_on_windows()) {
    GTEST_SKIP() << "NUL is a Windows device";
  }
  TempDir dir;
  dir.write("x.wav", hostile_file());
  // The program by its Windows path (wine maps / to drive Z:), started by Windows' own shell.
  std::string windows_path = "Z:" + program_path();
  std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
  std::vector<std::string> command;
  if (!program_launcher().empty()) {
    command.push_back(program_launcher());
  }
  command.insert(command.end(), {"cmd", "/c", windows_path + " x.wav > NUL"});
  const RunResult result = run_command(command, in_dir(dir.path()));
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 1);
}

}  // namespace
