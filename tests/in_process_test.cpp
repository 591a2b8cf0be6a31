// SPDX-License-Identifier: MIT
// The walk called in this process, as the page and the fuzzer call it: each call is a run of its
// own, so the second report is the first one again, and a failed run leaves nothing behind; and
// the report's lines stand in the order of the field tables that the page maps them with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "chunk_readers.h"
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

namespace {

// The table of header fields that the page maps report lines with must be the readers' own:
// their labelled lines in its order, a frame's count line first.
TEST(InProcess, ReportLinesFollowTheFieldTables) {
  TempDir dir;
  const WalkResult walked =
      walk_into(dir.write("x.wav", riff::worked_example()), dir.path() + "/report.txt");
  std::vector<std::string> labels = {"file:"};
  for (const header_field& field : riff_header_fields) {
    labels.emplace_back(field.label);
  }
  labels.insert(labels.end(), {"after main chunk", ""});
  for (const header_field& field : format_fields) {
    if (field.label != nullptr) {
      labels.emplace_back(field.label);
    }
  }
  labels.insert(labels.end(), {"after format chunk", "", frame_count_label});
  for (const header_field& field : frame_fields) {
    labels.emplace_back(field.label);
  }
  labels.insert(labels.end(), {"after frame=", "", "last read pos=", "return code="});
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < walked.out.size();) {
    const std::size_t end = walked.out.find('\n', at);
    lines.push_back(walked.out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), labels.size()) << walked.out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(labels[i], 0), 0U) << "line " << i << ": " << lines[i];
  }
}

}  // namespace
