// SPDX-License-Identifier: MIT
// How the report leaves the program: the two streams on one pipe, and input that arrives in
// pieces through a FIFO or a pipe.
#include <gtest/gtest.h>

#include "program_runner.h"
#include "report_text.h"
#include "riff_bytes.h"

using namespace report;
using riff::Bytes;

namespace {

// A walk with an odd chunk, a negative length and a short last header: every kind of header read.
Bytes varied_file() {
  return riff::main_header(200) + riff::format_chunk() + riff::chunk("LIST", 5, "INFOx") +
         riff::chunk("data", 700, Bytes(700, '\x7F')) + riff::chunk("neg ", 0xFFFFFFF0) + "end";
}

TEST(Streams, ErrorLineComesBeforeReportLinesPrintedEarlierOnOnePipe) {
  if (program_runs_under_node()) {
    GTEST_SKIP() << "emscripten's C library buffers standard output by line, into a pipe too";
  }
  TempDir dir;
  dir.write("x.wav", riff::main_header(136, "WAVE", "RIFX"));
  RunOptions merged = in_dir(dir.path());
  merged.merge_streams = true;
  const RunResult result = run_quendal({"x.wav"}, merged);
  // Standard error is unbuffered; standard output into a pipe is held until the end of the run.
  EXPECT_EQ(result.out,
            as_printed("ERROR: wrong file tag (should be RIFF)\n"
                       "main chunk error - we terminate!\n" +
                       file_line("x.wav") + main_lines("58464952 RIFX", "136", "45564157 WAVE") +
                       closing("0", "-2")));
  EXPECT_EQ(result.exit_status, 254);
}

// Input through a FIFO, fed in small pieces with a pause after each, gives the report of the same
// file on disk: every header is gathered whole.
struct FifoCase {
  const char* name;
  Bytes file;
  std::size_t piece;
};

void PrintTo(const FifoCase& c, std::ostream* os) { *os << c.name; }

class Fifo : public ::testing::TestWithParam<FifoCase> {};

TEST_P(Fifo, FedInPiecesGivesTheReportOfTheFileOnDisk) {
  if (program_runs_on_windows()) {
    GTEST_SKIP() << "Windows has no FIFOs";
  }
  const FifoCase& c = GetParam();
  TempDir on_disk;
  TempDir through_fifo;
  on_disk.write("x.wav", c.file);
  const RunResult piecewise = run_quendal_on_fifo(through_fifo, "x.wav", c.file, c.piece);
  const RunResult whole = run_quendal({"x.wav"}, in_dir(on_disk.path()));

  EXPECT_EQ(whole.exit_status, 1);
  EXPECT_EQ(piecewise.out, whole.out);
  EXPECT_EQ(piecewise.err, whole.err);
  EXPECT_EQ(piecewise.exit_status, whole.exit_status);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, Fifo,
    ::testing::Values(FifoCase{"WorkedExampleInTwoBytePieces", riff::worked_example(), 2},
                      FifoCase{"VariedFileInThreeBytePieces", varied_file(), 3},
                      FifoCase{"VariedFileByteByByte", varied_file(), 1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Streams, PipeOnStandardInputInPiecesGivesTheReportOfTheFileOnDisk) {
  if (program_runs_on_windows()) {
    GTEST_SKIP() << "Windows has no /dev/stdin";
  }
  TempDir dir;
  const std::string file = dir.write("x.wav", varied_file());
  const RunResult whole = run_quendal({file});
  RunOptions slow_pipe;
  slow_pipe.stdin_data = varied_file();
  slow_pipe.stdin_piece = 5;
  const RunResult piecewise = run_quendal({"/dev/stdin"}, slow_pipe);

  std::string expected = whole.out;
  expected.replace(0, file_line(file).size(), file_line("/dev/stdin"));
  EXPECT_EQ(piecewise.out, expected);
  EXPECT_EQ(piecewise.err, "");
  EXPECT_EQ(piecewise.exit_status, 1);
}

}  // namespace
