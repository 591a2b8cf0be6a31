// SPDX-License-Identifier: MIT
// The walk called in this process, as the page and the fuzzer call it: each call is a run of its
// own, so the second report is the first one again, and a failed run leaves nothing behind; and
// the report's lines stand in the order of the field tables that the page maps them with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "chunk_readers.h"
#include "in_process_walk.h"
#include "program_runner.h"
#include "riff_bytes.h"

namespace {

using riff::Bytes;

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

using riff::Bytes;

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

// The report has the shape the page counts on: the path's line, the two headers' lines, the same
// number of lines a frame, and the closing report.
TEST(InProcess, TheReportHasItsNamedShape) {
  TempDir dir;
  const Bytes frames =
      riff::chunk("JUNK", 4, "ab\nc") + riff::chunk("data", 0) + riff::chunk("\n\n\n\n", 0);
  const std::string file = dir.write("x\nname.wav", riff::riff_of(riff::format_chunk() + frames));
  const WalkResult walked = walk_into(file, dir.path() + "/report.txt");
  // In a file the line feeds of a name or an identifier are its own; on a terminal they are not.
  const long lines = static_cast<long>(std::count(walked.out.begin(), walked.out.end(), '\n'));
  EXPECT_EQ(lines - 1 - 4, path_lines + riff_step_lines + format_step_lines + 3 * frame_step_lines +
                               closing_lines);
}

// A walk started again after any frame prints the rest of the whole walk's report, line for
// line: its frames, a short last header with the bytes of the frame before it, and the closing
// report; or only so many frames.
TEST(InProcess, AWalkResumedAfterAFramePrintsTheRestOfTheReport) {
  TempDir dir;
  const Bytes frames = riff::chunk("JUNK", 3, "abc") + riff::chunk("data", 600, Bytes(600, 'd')) +
                       riff::chunk("neg ", 0x80000000U) + riff::chunk("tail", 0).substr(0, 5);
  const Bytes bytes = riff::riff_of(riff::format_chunk() + frames);
  const std::string file = dir.write("x.wav", bytes);
  struct ends {
    std::vector<std::int64_t> list;
  } steps;
  const walk_observer observer{
      [](void* context, walk_step_kind, std::uint32_t, std::int64_t read_pos) {
        static_cast<ends*>(context)->list.push_back(read_pos);
      },
      &steps};
  const WalkResult whole = walk_into(file, dir.path() + "/whole.txt", nullptr, &observer);
  ASSERT_EQ(steps.list.size(), 2U + 4U);  // the headers, and four frames, a short one last
  std::vector<std::string> lines;
  std::istringstream text(whole.out);
  for (std::string line; std::getline(text, line);) {
    lines.push_back(line + "\n");
  }
  const auto first_frame_line =
      static_cast<std::size_t>(path_lines + riff_step_lines + format_step_lines);
  for (std::uint32_t after = 1; after < 4; ++after) {
    for (const std::int64_t max_frames : {std::int64_t{-1}, std::int64_t{1}}) {
      walk_resume resume{};
      resume.read_pos = steps.list[after + 1];
      resume.frames = after;
      std::memcpy(resume.frame_header, bytes.data() + steps.list[after], 8);
      resume.max_frames = max_frames;
      const WalkResult rest = walk_into(file, dir.path() + "/rest.txt", &resume);
      std::string expected;
      const std::size_t from = first_frame_line + after * frame_step_lines;
      const std::size_t to =
          max_frames < 0 ? lines.size() : from + static_cast<std::size_t>(frame_step_lines);
      for (std::size_t line = from; line < to; ++line) {
        expected += lines[line];
      }
      EXPECT_EQ(rest.out, expected) << "after frame " << after << ", " << max_frames;
      EXPECT_EQ(rest.code, max_frames < 0 ? 1 : 0);
    }
  }
}

}  // namespace
