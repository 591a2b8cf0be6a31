// SPDX-License-Identifier: MIT
// Failures of the platform under a walk: a read of the input that fails (made to fail by the
// preload library read_fault.c), and a report that cannot be written. Neither may end as a
// success.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "program_runner.h"
#include "report_text.h"
#include "riff_bytes.h"

using namespace report;
using riff::Bytes;

namespace {

const char* const io_error = "ERROR: cannot read file: Input/output error\n";

// 756 bytes: the standard head, a data chunk of 700 bytes and an empty-bodied LIST chunk.
Bytes two_frames() {
  return riff::main_header(748) + riff::format_chunk() +
         riff::chunk("data", 700, Bytes(700, '\x11')) + riff::chunk("LIST", 4, "INFO");
}

struct ReadFaultCase {
  const char* name;
  int fail_after;  // bytes the file delivers before its reads fail
  int error_number;
  std::string out;
  std::string err;
  int exit_status;
  std::string requests;  // the fault library's log: what was asked of the file, and its close
  int fail_times = -1;   // how many reads fail before the file reads again (-1: all)
};

std::string read_log(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

void PrintTo(const ReadFaultCase& c, std::ostream* os) { *os << c.name; }

class ReadFaults : public ::testing::TestWithParam<ReadFaultCase> {};

TEST_P(ReadFaults, StopTheWalkWhereTheyHappen) {
  if (!can_preload()) {
    GTEST_SKIP() << cannot_preload;
  }
  const ReadFaultCase& c = GetParam();
  TempDir dir;
  dir.write("x.wav", two_frames());
  RunOptions options = with_read_faults(dir.path(), "x.wav");
  const std::string log = dir.path() + "/calls.log";
  options.environment.emplace_back("READ_FAULT_AFTER", std::to_string(c.fail_after));
  options.environment.emplace_back("READ_FAULT_ERRNO", std::to_string(c.error_number));
  options.environment.emplace_back("READ_FAULT_TIMES", std::to_string(c.fail_times));
  options.environment.emplace_back("READ_FAULT_LOG", log);
  const RunResult result = run_quendal({"x.wav"}, options);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.exit_status, c.exit_status);
  // Nothing more is asked of the file after a failed read, and the file is closed once.
  EXPECT_EQ(read_log(log), "open rdonly\n" + c.requests + "close file\n");
}

std::vector<ReadFaultCase> read_fault_cases() {
  const std::string head = standard_head("x.wav", "748");
  const std::string data_frame = frame_lines("1", "61746164 data", "700");
  const std::string riff_lines = main_lines("46464952 RIFF", "748", "45564157 WAVE");
  // The requests of a walk that gets through the first frame's data.
  const std::string first_frame_read = "12 12\n24 24\n8 8\n512 512\n188 188\n";
  // The second header gets "LI"; the rest of the buffer still holds the first header's bytes.
  const std::string cut_in_second_header = head + data_frame + after("frame=1", "744 0x2E8") +
                                           frame_lines("2", "6174494c LIta", "700") +
                                           after("frame=2", "746 0x2EA") + closing("746", "-4");
  return {
      // Before the format chunk is accepted, a failed read rejects the header as a short one
      // does, with its reason told first.
      {"InsideTheRiffHeader", 5, EIO,
       file_line("x.wav") + "ERROR: cannot read header of main chunk\n" + closing("0", "-2"),
       std::string(io_error) + "main chunk error - we terminate!\n", 254, "12 5\n7 -1\n"},
      {"InsideTheFormatChunk", 20, EIO,
       file_line("x.wav") + riff_lines + after("main chunk", "12 0xC") + closing("12", "-3"),
       std::string(io_error) + "Fehler Dateiunterkennung\n", 253, "12 12\n24 8\n16 -1\n"},
      // After it, the report stands as far as the file was read, and the run fails with -4.
      {"AtTheStartOfAFrameHeader", 36, EIO, head + closing("36", "-4"), io_error, 252,
       "12 12\n24 24\n8 -1\n"},
      // A failure that leaves errno at 0 is a failure all the same.
      {"WithErrnoLeftAtZero", 36, 0, head + closing("36", "-4"), io_error, 252,
       "12 12\n24 24\n8 -1\n"},
      {"InsideAFrameHeader", 746, EIO, cut_in_second_header, io_error, 252,
       first_frame_read + "8 2\n6 -1\n"},
      // A read that fails once and would then work again still ends the walk there.
      {"OnceInsideAFrameHeader", 746, EIO, cut_in_second_header, io_error, 252,
       first_frame_read + "8 2\n6 -1\n", 1},
      {"InsideTheData", 144, EIO,
       head + data_frame + after("frame=1", "144 0x90") + closing("144", "-4"), io_error, 252,
       "12 12\n24 24\n8 8\n512 100\n512 -1\n"},
      {"AfterAWholeDataRequest", 556, ETIMEDOUT,
       head + data_frame + after("frame=1", "556 0x22C") + closing("556", "-4"),
       "ERROR: cannot read file: Connection timed out\n", 252,
       "12 12\n24 24\n8 8\n512 512\n188 -1\n"},
      {"JustAtTheEndOfTheFile", 756, EIO,
       head + data_frame + after("frame=1", "744 0x2E8") + frame_lines("2", "5453494c LIST", "4") +
           after("frame=2", "756 0x2F4") + closing("756", "-4"),
       io_error, 252, first_frame_read + "8 8\n4 4\n8 -1\n"},
  };
}

INSTANTIATE_TEST_SUITE_P(Matrix, ReadFaults, ::testing::ValuesIn(read_fault_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

// The output cannot show how the file was asked for; the fault library's log can. The file is
// opened read-only, each header is one request of its full size, data goes in requests of
// exactly 512 bytes and a rest, and the file is closed once.
TEST(ReadRequests, OneRequestPerHeaderAndDataInPiecesOf512) {
  if (!can_preload()) {
    GTEST_SKIP() << cannot_preload;
  }
  TempDir dir;
  dir.write("x.wav", riff::main_header(1324) + riff::format_chunk() +
                         riff::chunk("data", 1300, Bytes(1300, 'd')) + riff::chunk("LIST", 0));
  RunOptions options = with_read_faults(dir.path(), "x.wav");
  const std::string log = dir.path() + "/calls.log";
  options.environment.emplace_back("READ_FAULT_LOG", log);
  const RunResult result = run_quendal({"x.wav"}, options);
  EXPECT_EQ(result.exit_status, 1);
  // "asked delivered" per request: the RIFF header, the format chunk, the data chunk's header and
  // data, the LIST header, and the request that finds the end of the file.
  EXPECT_EQ(read_log(log),
            "open rdonly\n12 12\n24 24\n8 8\n512 512\n512 512\n276 276\n8 8\n8 0\nclose file\n");
}

// The one descriptor the program opens is closed exactly once on every path where it was opened,
// and no other is closed: not standard input, and no close(-1) where nothing was opened.
struct CloseCase {
  const char* name;
  std::vector<std::string> args;
  riff::Bytes file;
  bool stdin_closed;
  std::string closes;  // the close lines of the fault library's log
  int exit_status;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class Closes : public ::testing::TestWithParam<CloseCase> {};

TEST_P(Closes, TheOpenedFileOnceAndNothingElse) {
  if (!can_preload()) {
    GTEST_SKIP() << cannot_preload;
  }
  const CloseCase& c = GetParam();
  TempDir dir;
  dir.write("x.wav", c.file);
  RunOptions options = with_read_faults(dir.path(), "x.wav");
  const std::string log = dir.path() + "/calls.log";
  options.environment.emplace_back("READ_FAULT_LOG", log);
  options.stdin_closed = c.stdin_closed;
  const RunResult result = run_quendal(c.args, options);
  EXPECT_EQ(result.exit_status, c.exit_status) << result.out << result.err;
  std::string closes;
  std::istringstream lines(read_log(log));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("close")) {
      closes += line + "\n";
    }
  }
  EXPECT_EQ(closes, c.closes);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Closes,
    ::testing::Values(
        CloseCase{"Walk", {"x.wav"}, riff::worked_example(), false, "close file\n", 1},
        CloseCase{
            "RejectedRiffHeader", {"x.wav"}, Bytes("RIFX0000WAVE"), false, "close file\n", 254},
        CloseCase{
            "RejectedFormatChunk", {"x.wav"}, riff::main_header(4), false, "close file\n", 253},
        CloseCase{"Usage", {}, riff::worked_example(), false, "", 0},
        CloseCase{"MissingFile", {"missing.wav"}, riff::worked_example(), false, "", 255},
        // With no standard input, the file opens as descriptor 0, and that is a file like any.
        CloseCase{"FileOpenedAsDescriptorZero",
                  {"x.wav"},
                  riff::worked_example(),
                  true,
                  "close file\n",
                  1},
        CloseCase{"UsageWithoutStandardInput", {}, riff::worked_example(), true, "", 0}),
    [](const auto& test) { return std::string(test.param.name); });

// Where the report goes, and what standard error and the exit status then say.
struct WriteFaultCase {
  const char* name;
  std::vector<std::string> args;
  RunOptions options;
  std::string err;
  int exit_status;
  int signal;
  // The Windows runtime's text where it differs: it reports a closed pipe as EINVAL.
  std::optional<std::string> windows_err = std::nullopt;
  // Errnos for the report's output calls to fail with, through the fault library (see
  // read_fault.c); empty: the output itself decides.
  std::string report_faults = "";
  // Why the case cannot apply under node, if it cannot.
  const char* not_under_node = nullptr;
};

void PrintTo(const WriteFaultCase& c, std::ostream* os) { *os << c.name; }

class WriteFaults : public ::testing::TestWithParam<WriteFaultCase> {};

TEST_P(WriteFaults, NeverEndAsSuccess) {
  const WriteFaultCase& c = GetParam();
  const bool windows = program_runs_on_windows();
  if (windows && c.signal != 0) {
    GTEST_SKIP() << "Windows has no SIGPIPE";
  }
  if (!c.report_faults.empty() && !can_preload()) {
    GTEST_SKIP() << cannot_preload;
  }
  if (c.not_under_node != nullptr && program_runs_under_node()) {
    GTEST_SKIP() << c.not_under_node;
  }
  TempDir dir;
  // Many frames, so the report fills the output buffer several times during the walk.
  Bytes file = riff::main_header(136) + riff::format_chunk();
  for (int i = 0; i < 400; ++i) {
    file += riff::chunk("tiny", 2, "ab");
  }
  dir.write("many.wav", file);
  dir.write("x.wav", riff::worked_example());
  RunOptions options = c.options;
  if (!c.report_faults.empty()) {
    options.environment = with_read_faults(dir.path(), "x.wav").environment;
    options.environment.emplace_back("REPORT_FAULT_ERRNOS", c.report_faults);
  }
  options.working_dir = dir.path();
  const RunResult result = run_quendal(c.args, options);
  EXPECT_EQ(result.err, as_printed(windows && c.windows_err ? *c.windows_err : c.err));
  EXPECT_EQ(result.exit_status, c.exit_status);
  EXPECT_EQ(result.signal, c.signal);
}

RunOptions to_file(const char* path) {
  RunOptions options;
  options.stdout_file = path;
  return options;
}

RunOptions to_closed_stdout() {
  RunOptions options;
  options.stdout_closed = true;
  return options;
}

RunOptions to_closed_pipe(bool default_sigpipe) {
  RunOptions options;
  options.stdout_reader_gone = true;
  options.default_sigpipe = default_sigpipe;
  return options;
}

const char* const no_space = "ERROR: cannot write report: No space left on device\n";

INSTANTIATE_TEST_SUITE_P(
    Matrix, WriteFaults,
    ::testing::Values(
        WriteFaultCase{"WalkToDevFull", {"x.wav"}, to_file("/dev/full"), no_space, 251, 0},
        // The first write fails long before the closing flush.
        WriteFaultCase{"LongWalkToDevFull", {"many.wav"}, to_file("/dev/full"), no_space, 251, 0},
        // Whatever the walk's own code, a lost report fails the run.
        WriteFaultCase{
            "MissingFileToDevFull", {"missing.wav"}, to_file("/dev/full"), no_space, 251, 0},
        WriteFaultCase{"UsageToDevFull",
                       {},
                       to_file("/dev/full"),
                       std::string("usage: quendal wav_file\n") + no_space,
                       251,
                       0},
        WriteFaultCase{"ClosedPipeWithSigpipeIgnored",
                       {"many.wav"},
                       to_closed_pipe(false),
                       "ERROR: cannot write report: Broken pipe\n",
                       251,
                       0,
                       "ERROR: cannot write report: Invalid argument\n"},
        // No handler is installed: at its default, SIGPIPE ends the program as before.
        WriteFaultCase{"ClosedPipeWithSigpipeAtItsDefault",
                       {"x.wav"},
                       to_closed_pipe(true),
                       "",
                       -1,
                       SIGPIPE,
                       std::nullopt,
                       "",
                       "node ignores SIGPIPE: there the run ends with -5, as the row above shows"},
        WriteFaultCase{"StandardOutputClosed",
                       {"x.wav"},
                       to_closed_stdout(),
                       "ERROR: cannot write report: Bad file descriptor\n",
                       251,
                       0,
                       std::nullopt,
                       "",
                       "node opens /dev/null in place of a closed standard stream"},
        // The first failure is the one told, whatever the later ones say.
        WriteFaultCase{"FirstOfSeveralFailuresIsTold",
                       {"many.wav"},
                       {},
                       "ERROR: cannot write report: File too large\n",
                       251,
                       0,
                       std::nullopt,
                       std::to_string(EFBIG) + "," + std::to_string(ENOSPC)},
        // A failure that leaves errno at 0 is a failure all the same.
        WriteFaultCase{"FailureWithErrnoLeftAtZero",
                       {"x.wav"},
                       {},
                       "ERROR: cannot write report: Input/output error\n",
                       251,
                       0,
                       std::nullopt,
                       "0"},
        // A healthy run into a file still succeeds.
        WriteFaultCase{"WalkToDevNull", {"x.wav"}, to_file("/dev/null"), "", 1, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// A read that fails and a report that cannot be written: both are told, the write failure last.
TEST(Failures, ReadAndWriteFailureBothReported) {
  if (!can_preload()) {
    GTEST_SKIP() << cannot_preload;
  }
  TempDir dir;
  dir.write("x.wav", two_frames());
  RunOptions options = with_read_faults(dir.path(), "x.wav");
  options.environment.emplace_back("READ_FAULT_AFTER", "100");
  options.stdout_file = "/dev/full";
  const RunResult result = run_quendal({"x.wav"}, options);
  EXPECT_EQ(result.err, std::string(io_error) + no_space);
  EXPECT_EQ(result.exit_status, 251);
}

}  // namespace
