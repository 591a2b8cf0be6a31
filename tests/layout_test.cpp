// SPDX-License-Identifier: MIT
// The layout reader on files made here for every reason in its list, for every kind of file the
// walk rejects, and for hostile lengths: the verdict, its offset, and the notes. Every file the
// walk takes is also walked for real in this process, and the reader's steps must be the walk's
// own, position for position.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "in_process_walk.h"
#include "layout.h"
#include "program_runner.h"
#include "riff_bytes.h"

namespace {

using riff::Bytes;

// The file in memory, read at any offset.
int read_bytes_at(void* context, std::int64_t offset, unsigned char* into, int size) {
  const auto& bytes = *static_cast<const Bytes*>(context);
  if (offset >= static_cast<std::int64_t>(bytes.size())) {
    return 0;
  }
  const auto available = static_cast<std::int64_t>(bytes.size()) - offset;
  const int count = available < size ? static_cast<int>(available) : size;
  std::memcpy(into, bytes.data() + offset, static_cast<std::size_t>(count));
  return count;
}

struct Collected {
  std::vector<declared_item> items;
  std::vector<walk_step> steps;
};

struct LayoutRun {
  Collected collected;
  layout_verdict verdict;
  int error;
  std::string text;
};

LayoutRun read_layout_of(const Bytes& bytes) {
  LayoutRun run{};
  const byte_source source{read_bytes_at, const_cast<Bytes*>(&bytes),
                           static_cast<std::int64_t>(bytes.size())};
  const layout_sink sink{[](void* context, const declared_item& item) {
                           static_cast<Collected*>(context)->items.push_back(item);
                         },
                         [](void* context, const walk_step& step) {
                           static_cast<Collected*>(context)->steps.push_back(step);
                         },
                         &run.collected};
  run.error = read_layout(source, sink, run.verdict);
  char text[512];
  describe_verdict(run.verdict, text, sizeof text);
  run.text = text;
  return run;
}

const Bytes fmt16 = riff::format_chunk();

Bytes format_of_length(std::uint32_t length, std::uint16_t tag = 1) {
  riff::Format format;
  format.length = length;
  format.format_tag = tag;
  const Bytes whole = riff::format_chunk(format) + Bytes(64, '\x55');
  return whole.substr(0, 8 + length);
}

// A RIFF file whose length field is right for the chunks given.
Bytes riff_of(const Bytes& chunks) {
  return riff::main_header(static_cast<std::uint32_t>(4 + chunks.size())) + chunks;
}

struct LayoutCase {
  const char* name;
  Bytes bytes;
  verdict_kind kind;
  std::int64_t offset;    // leaves: where; otherwise -1
  const char* words;      // a part of the verdict in words
  const char* note = "";  // "riff", "truncated", "pad", "" for none, "any" to leave unchecked
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

std::vector<LayoutCase> layout_cases() {
  const Bytes data4 = riff::chunk("data", 4, "wxyz");
  return {
      {"WorkedExample", riff::worked_example(), verdict_kind::follows, -1, "follows every chunk"},
      {"ListBetweenFormatAndData", riff_of(fmt16 + riff::chunk("LIST", 8, "INFOabcd") + data4),
       verdict_kind::follows, -1, "follows every chunk"},
      {"Extensible", riff_of(format_of_length(40, 0xFFFE) + riff::chunk("fact", 4, "abcd") + data4),
       verdict_kind::leaves, 36, "declares 40 body bytes (WAVE_FORMAT_EXTENSIBLE)"},
      {"Format18", riff_of(format_of_length(18, 3) + data4), verdict_kind::leaves, 36,
       "declares 18 body bytes, more than the 16"},
      {"Format14", riff_of(format_of_length(14) + data4 + data4), verdict_kind::leaves, 36,
       "declares 14 body bytes, fewer than the 16"},
      {"OddChunkWithItsPadByte",
       riff_of(fmt16 + riff::chunk("odd ", 3, Bytes("abc") + '\0') + data4), verdict_kind::leaves,
       47, "the chunk \"odd \" at 36 has the odd length 3"},
      {"OddLastChunkWithItsPadByte", riff_of(fmt16 + riff::chunk("data", 3, Bytes("abc") + '\0')),
       verdict_kind::leaves, 47, "reads its pad byte as the start of the next header"},
      {"OddLastChunkWithoutItsPadByte",
       riff::main_header(39) + fmt16 + riff::chunk("data", 3, "abc"), verdict_kind::follows, -1,
       "follows every chunk", "pad"},
      {"NegativeLength", riff_of(fmt16 + riff::chunk("neg ", 0xFFFFFFF0) + Bytes(16, 'x') + data4),
       verdict_kind::leaves, 44, "\"neg \" at 36 has a length with its top bit set (4294967280",
       "truncated"},
      {"TwoGibibyteLength", riff_of(fmt16 + riff::chunk("data", 0x80000000U) + data4),
       verdict_kind::leaves, 44, "top bit set (2147483648, negative to the walk)", "truncated"},
      {"FourGibibytesClaimedInAHundredBytes",
       riff::main_header(92) + fmt16 + riff::chunk("data", 0xFFFFFFFFU) + Bytes(56, 'x'),
       verdict_kind::leaves, 44, "top bit set (4294967295", "truncated"},
      {"NegativeLengthAtTheEnd", riff::main_header(36) + fmt16 + riff::chunk("data", 0x80000000U),
       verdict_kind::follows, -1, "follows every chunk", "truncated"},
      {"BytesAfterTheRiffChunk", riff::worked_example() + Bytes("ID3\x03\0\0\0\0\0\x10", 10),
       verdict_kind::leaves, 144,
       "the 10 bytes after the last whole chunk are read as a chunk header", "riff"},
      {"FewerBytesThanAHeaderAtTheEnd", riff_of(fmt16 + data4 + "abcde"), verdict_kind::leaves, 48,
       "the 5 bytes after the last whole chunk"},
      {"TruncatedData", riff::main_header(40) + fmt16 + riff::chunk("data", 100, "wxyz"),
       verdict_kind::follows, -1, "follows every chunk", "truncated"},
      {"RiffLengthTooLong", riff::main_header(1000) + fmt16 + data4, verdict_kind::follows, -1,
       "follows every chunk", "riff"},
      {"StreamingRiffLengthZero", riff::main_header(0) + fmt16 + data4, verdict_kind::follows, -1,
       "follows every chunk", "riff"},
      {"Empty", "", verdict_kind::rejected, -1, "it holds 0 bytes, fewer than the 12"},
      {"ElevenBytes", Bytes("RIFF\x04\0\0\0WAV", 11), verdict_kind::rejected, -1,
       "it holds 11 bytes"},
      {"Rifx", Bytes("RIFX\0\0\0\x24WAVE", 12) + fmt16 + data4, verdict_kind::rejected, -1,
       "it is RIFX, a big-endian RIFF file", "any"},
      {"Rf64", riff::main_header(0xFFFFFFFFU, "WAVE", "RF64") + riff::chunk("ds64", 0) + fmt16,
       verdict_kind::rejected, -1, "it is RF64", "riff"},
      {"NotRiff", Bytes("OggS\0\x02\0\0\0\0\0\0\0\0\0\0", 16), verdict_kind::rejected, -1,
       "it is not RIFF: it starts with \"OggS\""},
      {"FormatCutShort", riff::main_header(24) + Bytes(fmt16, 0, 20), verdict_kind::rejected, -1,
       "it ends at 32, before the 24 bytes", "truncated"},
      {"ListBeforeFormat", riff_of(riff::chunk("LIST", 4, "INFO") + fmt16 + data4),
       verdict_kind::rejected, -1, "is \"LIST\", not \"fmt \"; the format chunk is at 24"},
      {"NoFormatAtAll", riff_of(riff::chunk("JUNK", 28, Bytes(28, '\0'))), verdict_kind::rejected,
       -1, "is \"JUNK\", not \"fmt \"; the file has no format chunk"},
      {"ControlBytesInAnIdentifier",
       riff_of(fmt16 + riff::chunk(Bytes("\x1b[2K"), 1, Bytes("x") + '\0') + data4),
       verdict_kind::leaves, 45, "the chunk \"\\x1b[2K\" at 36 has the odd length 1"},
  };
}

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, GivesTheVerdictAndItsOffset) {
  const LayoutCase& c = GetParam();
  const LayoutRun run = read_layout_of(c.bytes);
  EXPECT_EQ(run.error, 0);
  EXPECT_EQ(run.verdict.kind, c.kind) << run.text;
  EXPECT_EQ(run.verdict.offset, c.offset) << run.text;
  EXPECT_NE(run.text.find(c.words), std::string::npos) << run.text;
  const std::string note = c.note;
  if (note != "any") {
    EXPECT_EQ(run.verdict.riff_length_differs, note == "riff") << run.text;
    EXPECT_EQ(run.verdict.last_chunk_truncated, note == "truncated") << run.text;
    EXPECT_EQ(run.verdict.pad_missing, note == "pad") << run.text;
  }
  // The offset is that of a step of the walk, the first one that is no chunk of the file.
  if (c.kind == verdict_kind::leaves) {
    bool found = false;
    for (const walk_step& step : run.collected.steps) {
      if (!step.is_chunk) {
        EXPECT_EQ(step.offset, c.offset);
        found = true;
        break;
      }
    }
    EXPECT_TRUE(found);
  }
}

// The reader's steps against the walk itself: the positions after each frame in the report.
TEST_P(Layout, StepsAreTheWalksOwn) {
  const LayoutCase& c = GetParam();
  const LayoutRun run = read_layout_of(c.bytes);
  TempDir dir;
  const WalkResult walked = walk_into(dir.write("x.wav", c.bytes), dir.path() + "/report.txt");
  std::vector<std::int64_t> ends;
  std::istringstream lines(walked.out);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find(" read pos=");
    if (line.rfind("after ", 0) == 0 && at != std::string::npos) {
      ends.push_back(std::stoll(line.substr(at + 10)));
    }
  }
  std::vector<std::int64_t> step_ends;
  for (const walk_step& step : run.collected.steps) {
    step_ends.push_back(step.end);
  }
  if (c.kind == verdict_kind::rejected) {
    EXPECT_NE(walked.code, 1);
    EXPECT_TRUE(step_ends.empty());
  } else {
    EXPECT_EQ(walked.code, 1);
    EXPECT_EQ(step_ends, ends);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Layout, ::testing::ValuesIn(layout_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(LayoutItems, NameEveryChunkWithItsPadListTypeAndEnd) {
  const Bytes bytes =
      riff_of(fmt16 + riff::chunk("LIST", 4, "INFO") + riff::chunk("odd ", 1, Bytes("x") + '\0') +
              riff::chunk("data", 50, "wxyz"));
  const LayoutRun run = read_layout_of(bytes);
  ASSERT_EQ(run.collected.items.size(), 5U);
  const auto& items = run.collected.items;
  EXPECT_EQ(items[0].kind, item_kind::riff_header);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(items[0].type), 4), "WAVE");
  EXPECT_EQ(items[2].offset, 36);
  EXPECT_TRUE(items[2].has_type);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(items[2].type), 4), "INFO");
  EXPECT_EQ(items[3].offset, 48);
  EXPECT_TRUE(items[3].padded);
  EXPECT_EQ(items[4].offset, 58);
  EXPECT_EQ(items[4].past_end, 46);
}

TEST(LayoutItems, AHundredThousandEmptyChunksAreAllListedAndFollowed) {
  Bytes chunks = fmt16;
  for (int i = 0; i < 100000; ++i) {
    chunks += riff::chunk("JUNK", 0);
  }
  const LayoutRun run = read_layout_of(riff_of(chunks));
  EXPECT_EQ(run.verdict.kind, verdict_kind::follows) << run.text;
  EXPECT_EQ(run.collected.items.size(), 100002U);
  EXPECT_EQ(run.collected.steps.size(), 100002U);
  EXPECT_EQ(run.collected.steps.back().offset, 36 + 8 * 99999);
}

TEST(LayoutItems, AReadThatFailsIsReported) {
  const byte_source broken{[](void*, std::int64_t, unsigned char*, int) {
                             errno = EIO;
                             return -1;
                           },
                           nullptr, 144};
  const layout_sink sink{[](void*, const declared_item&) {}, [](void*, const walk_step&) {},
                         nullptr};
  layout_verdict verdict;
  EXPECT_EQ(read_layout(broken, sink, verdict), EIO);
}

}  // namespace
