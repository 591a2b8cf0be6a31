// SPDX-License-Identifier: MIT
// quendal-layout as a process: its exact text for a file the walk follows and one it leaves, its
// exit statuses, and a clear answer with no crash for input that is no WAVE file at all.
#include <gtest/gtest.h>

#include <string>

#include "program_runner.h"
#include "riff_bytes.h"

namespace {

constexpr const char* no_node_build = "quendal-layout has no node build; the page runs its reader";

TEST(LayoutProgram, PrintsTheLayoutOfAFileTheWalkFollows) {
  if (program_runs_under_node()) {
    GTEST_SKIP() << no_node_build;
  }
  TempDir dir;
  dir.write("x.wav", riff::worked_example());
  const RunResult result = run_layout({"x.wav"}, in_dir(dir.path()));
  EXPECT_EQ(result.out, as_printed("file:     x.wav\n"
                                   "size:     144 bytes\n"
                                   "riff:     at 0, \"RIFF\", length 136, form type \"WAVE\"\n"
                                   "chunk:    at 12, \"fmt \", length 16\n"
                                   "chunk:    at 36, \"data\", length 100\n"
                                   "verdict:  the walk follows every chunk of the file\n"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 0);
}

TEST(LayoutProgram, NamesWhereAndWhyTheWalkLeavesTheChunks) {
  if (program_runs_under_node()) {
    GTEST_SKIP() << no_node_build;
  }
  TempDir dir;
  riff::Format format;
  format.length = 18;
  const riff::Bytes chunks = riff::format_chunk(format) + riff::Bytes(2, '\0') +
                             riff::chunk("odd ", 3, riff::Bytes("abc") + '\0') +
                             riff::chunk("data", 4, "wxyz");
  dir.write("x.wav", riff::main_header(static_cast<std::uint32_t>(4 + chunks.size())) + chunks);
  const RunResult result = run_layout({"x.wav"}, in_dir(dir.path()));
  EXPECT_EQ(result.out,
            as_printed("file:     x.wav\n"
                       "size:     62 bytes\n"
                       "riff:     at 0, \"RIFF\", length 54, form type \"WAVE\"\n"
                       "chunk:    at 12, \"fmt \", length 18\n"
                       "chunk:    at 38, \"odd \", length 3, pad byte at 49\n"
                       "chunk:    at 50, \"data\", length 4\n"
                       "walk:     frame 1 at 36 (26 bytes): not a chunk of the file\n"
                       "verdict:  the walk leaves the file's chunks at offset 36: the format chunk "
                       "declares 18 body bytes, more than the 16 the walk reads, so the rest of "
                       "its body is read as the next chunk header\n"));
  EXPECT_EQ(result.exit_status, 1);
}

struct StatusCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* in_out;  // a part of standard output, or of standard error when out is empty
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class LayoutStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(LayoutStatus, TellsWhatHappenedInItsExitStatus) {
  if (program_runs_under_node()) {
    GTEST_SKIP() << no_node_build;
  }
  const StatusCase& c = GetParam();
  TempDir dir;
  dir.write("empty.wav", "");
  dir.write("rifx.wav", riff::main_header(136, "WAVE", "RIFX") + riff::format_chunk());
  dir.write("huge.wav", riff::main_header(92) + riff::format_chunk() +
                            riff::chunk("data", 0xFFFFFFFFU) + riff::Bytes(56, 'x'));
  dir.write("text.txt", "root:x:0:0:root:/root:/bin/bash\n");
  const RunResult result = run_layout(c.args, in_dir(dir.path()));
  EXPECT_EQ(result.exit_status, c.status) << result.out << result.err;
  EXPECT_NE((result.out.empty() ? result.err : result.out).find(c.in_out), std::string::npos)
      << result.out << result.err;
  EXPECT_EQ(result.signal, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutStatus,
    ::testing::Values(
        StatusCase{"NoArgument", {}, 2, "usage: quendal-layout wav_file"},
        StatusCase{"TwoArguments", {"a.wav", "b.wav"}, 2, "usage: quendal-layout wav_file"},
        StatusCase{"MissingFile", {"missing.wav"}, 3, "quendal-layout: missing.wav: cannot open"},
        StatusCase{"Directory", {"."}, 3, "quendal-layout: .: cannot "},
        StatusCase{"Empty", {"empty.wav"}, 1, "it holds 0 bytes, fewer than the 12"},
        StatusCase{"Rifx", {"rifx.wav"}, 1, "it is RIFX"},
        StatusCase{"FourGibibytesClaimed", {"huge.wav"}, 1, "runs 4294967239 bytes past the end"},
        StatusCase{"Text", {"text.txt"}, 1, "it is not RIFF: it starts with \"root\""}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
