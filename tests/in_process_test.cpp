// SPDX-License-Identifier: MIT
// The walk called twice in one process, as the page and the fuzzer call it: each call is a run of
// its own, so the second report is the first one again, and a failed run leaves nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "in_process_walk.h"
#include "program_runner.h"
#include "riff_bytes.h"

namespace {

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
