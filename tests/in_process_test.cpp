// SPDX-License-Identifier: MIT
// The walk called twice in one process, as the page and the fuzzer call it: each call is a run of
// its own, so the second report is the first one again, and a failed run leaves nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "program_runner.h"
#include "quendal.h"
#include "riff_bytes.h"

namespace {

// Standard output sent to a file for the length of one walk, and put back afterwards.
struct WalkResult {
  int code;
  std::string out;
};

WalkResult walk_into(const std::string& path, const std::string& output) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int target = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (saved < 0 || target < 0 || dup2(target, STDOUT_FILENO) < 0) {
    ADD_FAILURE() << "cannot redirect standard output to " << output;
    return {0, ""};
  }
  close(target);
  std::string argument = path;
  char program[] = "quendal";
  char* argv[] = {program, argument.data(), nullptr};
  const int code = quendal_main(2, argv);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  if (output == "/dev/full") {
    return {code, ""};  // reads as endless zeros
  }
  std::ifstream written(output, std::ios::binary);
  return {code, std::string(std::istreambuf_iterator<char>(written), {})};
}

TEST(InProcess, TwoWalksGiveTheSameReport) {
  TempDir dir;
  // Two frames, the second one a short header: the frame counter and the reused header buffer
  // are both the run's own.
  const std::string file = dir.write("x.wav", riff::main_header(136) + riff::format_chunk() +
                                                  riff::chunk("data", 4, "abcd") + "LI");
  const WalkResult first = walk_into(file, dir.path() + "/first.txt");
  const WalkResult second = walk_into(file, dir.path() + "/second.txt");
  EXPECT_EQ(first.code, 1);
  EXPECT_EQ(second.code, 1);
  EXPECT_NE(first.out.find("frame count=2\nKennung: 6174494c LIta\n"), std::string::npos)
      << first.out;
  EXPECT_EQ(second.out, first.out);
}

TEST(InProcess, AHealthyRunAfterAFailedWriteSucceeds) {
  if (access("/dev/full", W_OK) != 0) {
    GTEST_SKIP() << "no /dev/full";
  }
  TempDir dir;
  const std::string file = dir.write("x.wav", riff::worked_example());
  EXPECT_EQ(walk_into(file, "/dev/full").code, -5);
  const WalkResult healthy = walk_into(file, dir.path() + "/after.txt");
  EXPECT_EQ(healthy.code, 1);
  EXPECT_NE(healthy.out.find("last read pos=144\nreturn code=1\n"), std::string::npos)
      << healthy.out;
}

}  // namespace
