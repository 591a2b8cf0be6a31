// SPDX-License-Identifier: MIT
// The layout reader on files made here for every reason the walk leaves the chunks, for every
// kind of file the walk rejects, and for hostile lengths: the verdict's whole words, its offset,
// and the steps. Every file is also walked for real in this process, and the reader's steps must
// be the walk's own, position for position.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "in_process_walk.h"
#include "layout.h"
#include "memory_file.h"
#include "program_runner.h"
#include "riff_bytes.h"

namespace {

using riff::Bytes;

// Everything the reader hands on, steps one by one.
class Collected : public layout_listener {
 public:
  void item(const declared_item& item) override { items.push_back(item); }
  void steps(const walk_step& first, std::int64_t count) override {
    ++calls;
    walk_step step = first;
    for (std::int64_t i = 0; i < count; ++i) {
      list.push_back(step);
      step.frame += 1;
      step.offset = step.end;
      step.end += riff::chunk_header_bytes;
    }
  }
  std::vector<declared_item> items;
  std::vector<walk_step> list;
  int calls = 0;
};

struct LayoutRun {
  Collected collected;
  walk_verdict verdict;
  int error = 0;
  std::string words;
};

LayoutRun read_layout_of(const Bytes& bytes) {
  LayoutRun run;
  run.error = read_layout(memory_source(bytes), test_cache(), run.collected, run.verdict);
  char text[verdict_text_size];
  describe_verdict(run.verdict, text, sizeof text);
  run.words = text;
  return run;
}

const Bytes fmt16 = riff::format_chunk();
const Bytes data4 = riff::chunk("data", 4, "wxyz");

Bytes format_of_length(std::uint32_t length, std::uint16_t tag = 1) {
  riff::Format format;
  format.length = length;
  format.format_tag = tag;
  const Bytes whole = riff::format_chunk(format) + Bytes(64, '\x55');
  return whole.substr(0, 8 + length);
}

struct LayoutCase {
  const char* name;
  Bytes bytes;
  verdict_kind kind;
  std::int64_t offset;  // leaves: where; otherwise -1
  std::string words;    // the verdict's whole words
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

const std::string follows = "the walk follows every chunk of the file";

std::string leaves(std::int64_t offset, const std::string& why) {
  return "the walk leaves the file's chunks at offset " + std::to_string(offset) + ": " + why;
}

std::string rejects(const std::string& why) { return "the walk rejects the file: " + why; }

std::vector<LayoutCase> layout_cases() {
  const Bytes example = riff::worked_example();
  const std::string pad_read = ", and the walk reads its pad byte as the start of the next header";
  std::vector<LayoutCase> cases = {
      {"WorkedExample", example, verdict_kind::follows, -1, follows},
      {"ListBetweenFormatAndData",
       riff::riff_of(fmt16 + riff::chunk("LIST", 8, "INFOabcd") + data4), verdict_kind::follows, -1,
       follows},
      {"Extensible",
       riff::riff_of(format_of_length(40, 0xFFFE) + riff::chunk("fact", 4, "abcd") + data4),
       verdict_kind::leaves, 36,
       leaves(36,
              "the format chunk declares 40 body bytes (WAVE_FORMAT_EXTENSIBLE), more than the "
              "16 the walk reads, so the rest of its body is read as the next chunk header")},
      {"Format18", riff::riff_of(format_of_length(18, 3) + data4), verdict_kind::leaves, 36,
       leaves(36,
              "the format chunk declares 18 body bytes, more than the 16 the walk reads, so "
              "the rest of its body is read as the next chunk header")},
      {"Format14", riff::riff_of(format_of_length(14) + data4 + data4), verdict_kind::leaves, 34,
       leaves(34,
              "the format chunk declares 14 body bytes, fewer than the 16 the walk reads, so "
              "the start of the next chunk is read as format fields")},
      // The walk reads "abcd" as the sample rate and then lands on "data": it never reads the
      // header of "abcd" as a header.
      {"Format4ThenAChunkItSkips",
       riff::riff_of(format_of_length(4) + riff::chunk("abcd", 4, "wxyz") + data4),
       verdict_kind::leaves, 24,
       leaves(24,
              "the format chunk declares 4 body bytes, fewer than the 16 the walk reads, so "
              "the start of the next chunk is read as format fields")},
      {"Format8ThenAnEmptyJunkChunk",
       riff::riff_of(format_of_length(8) + riff::chunk("JUNK", 0) + data4), verdict_kind::leaves,
       28,
       leaves(28,
              "the format chunk declares 8 body bytes, fewer than the 16 the walk reads, so "
              "the start of the next chunk is read as format fields")},
      {"OddChunkWithItsPadByte",
       riff::riff_of(fmt16 + riff::chunk("odd ", 3, Bytes("abc") + '\0') + data4),
       verdict_kind::leaves, 47,
       leaves(47, "the chunk \"odd \" at 36 has the odd length 3" + pad_read)},
      {"OddLastChunkWithItsPadByte",
       riff::riff_of(fmt16 + riff::chunk("data", 3, Bytes("abc") + '\0')), verdict_kind::leaves, 47,
       leaves(47, "the chunk \"data\" at 36 has the odd length 3" + pad_read)},
      {"OddLastChunkWithoutItsPadByte",
       riff::main_header(39) + fmt16 + riff::chunk("data", 3, "abc"), verdict_kind::follows, -1,
       follows},
      {"NegativeLength",
       riff::riff_of(fmt16 + riff::chunk("neg ", 0xFFFFFFF0) + Bytes(16, 'x') + data4),
       verdict_kind::leaves, 44,
       leaves(44,
              "the chunk \"neg \" at 36 has a length with its top bit set (4294967280, "
              "negative to the walk), so the walk skips nothing and reads its data as the next "
              "header")},
      {"FourGibibytesClaimedInAHundredBytes",
       riff::main_header(92) + fmt16 + riff::chunk("data", 0xFFFFFFFFU) + Bytes(56, 'x'),
       verdict_kind::leaves, 44,
       leaves(44,
              "the chunk \"data\" at 36 has a length with its top bit set (4294967295, "
              "negative to the walk), so the walk skips nothing and reads its data as the next "
              "header")},
      {"NegativeLengthAtTheEnd", riff::main_header(36) + fmt16 + riff::chunk("data", 0x80000000U),
       verdict_kind::follows, -1, follows},
      {"BytesAfterTheRiffChunk", example + Bytes("ID3\x03\0\0\0\0\0\x10", 10), verdict_kind::leaves,
       144, leaves(144, "the 10 bytes after the last whole chunk are read as a chunk header")},
      // A whole chunk after the RIFF chunk is a chunk to the walk, wherever the RIFF length ends.
      {"Id3ChunkAfterTheRiffChunk", example + riff::chunk("id3 ", 32, Bytes(32, 'i')),
       verdict_kind::follows, -1, follows},
      {"Id3ChunkAfterARiffLengthOneTooLong",
       riff::main_header(137) + Bytes(example, 12) + riff::chunk("id3 ", 32, Bytes(32, 'i')),
       verdict_kind::follows, -1, follows},
      {"TruncatedData", riff::main_header(40) + fmt16 + riff::chunk("data", 100, "wxyz"),
       verdict_kind::follows, -1, follows},
      {"RiffLengthTooLong", riff::main_header(1000) + fmt16 + data4, verdict_kind::follows, -1,
       follows},
      {"StreamingRiffLengthZero", riff::main_header(0) + fmt16 + data4, verdict_kind::follows, -1,
       follows},
      {"Empty", "", verdict_kind::rejected, -1,
       rejects("it holds 0 bytes, fewer than the 12 of a RIFF header")},
      {"ElevenBytes", Bytes("RIFF\x04\0\0\0WAV", 11), verdict_kind::rejected, -1,
       rejects("it holds 11 bytes, fewer than the 12 of a RIFF header")},
      {"Rifx", Bytes("RIFX\0\0\0\x24WAVE", 12) + fmt16 + data4, verdict_kind::rejected, -1,
       rejects("it is RIFX, a big-endian RIFF file, and the walk reads only RIFF")},
      {"Rf64", riff::main_header(0xFFFFFFFFU, "WAVE", "RF64") + riff::chunk("ds64", 0) + fmt16,
       verdict_kind::rejected, -1,
       rejects("it is \"RF64\", a RIFF file with 64-bit sizes, and the walk reads only RIFF")},
      {"Bw64", riff::main_header(0xFFFFFFFFU, "WAVE", "BW64") + riff::chunk("ds64", 0) + fmt16,
       verdict_kind::rejected, -1,
       rejects("it is \"BW64\", a RIFF file with 64-bit sizes, and the walk reads only RIFF")},
      {"NotRiff", Bytes("OggS\0\x02\0\0\0\0\0\0\0\0\0\0", 16), verdict_kind::rejected, -1,
       rejects("it is not RIFF: it starts with \"OggS\"")},
      {"FormatCutShort", riff::main_header(24) + Bytes(fmt16, 0, 20), verdict_kind::rejected, -1,
       rejects("it ends at 32, before the 24 bytes the walk reads of the format chunk")},
      // RIFF, a 16-byte format chunk's header and one byte: 21 bytes, too few for the walk.
      {"TwentyOneBytes", riff::main_header(13) + riff::chunk("fmt ", 16) + "x",
       verdict_kind::rejected, -1,
       rejects("it ends at 21, before the 24 bytes the walk reads of the format chunk")},
      {"ListBeforeFormat", riff::riff_of(riff::chunk("LIST", 4, "INFO") + fmt16 + data4),
       verdict_kind::rejected, -1,
       rejects(
           "the chunk after the RIFF header is \"LIST\", not \"fmt \"; the format chunk is at 24")},
      {"NoFormatAtAll", riff::riff_of(riff::chunk("JUNK", 28, Bytes(28, '\0'))),
       verdict_kind::rejected, -1,
       rejects("the chunk after the RIFF header is \"JUNK\", not \"fmt \"; the file has no "
               "format chunk")},
      {"ControlBytesInAnIdentifier",
       riff::riff_of(fmt16 + riff::chunk(Bytes("\x1b[2K"), 1, Bytes("x") + '\0') + data4),
       verdict_kind::leaves, 36,
       leaves(36, "the 22 bytes after the last whole chunk are read as a chunk header")},
  };
  // A 16-byte format chunk and 1 to 7 bytes after it: those bytes, not the format chunk, are why.
  for (int tail = 1; tail <= 7; ++tail) {
    static const char* names[] = {"",      "Tail1", "Tail2", "Tail3",
                                  "Tail4", "Tail5", "Tail6", "Tail7"};
    cases.push_back(
        {names[tail], riff::riff_of(fmt16 + Bytes(static_cast<std::size_t>(tail), 't')),
         verdict_kind::leaves, 36,
         leaves(36, "the " + std::to_string(tail) +
                        " bytes after the last whole chunk are read as a chunk header")});
  }
  return cases;
}

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, GivesTheVerdictInWholeWords) {
  const LayoutCase& c = GetParam();
  const LayoutRun run = read_layout_of(c.bytes);
  EXPECT_EQ(run.error, 0);
  EXPECT_EQ(run.words, c.words);
  EXPECT_EQ(run.verdict.kind, c.kind);
  EXPECT_EQ(run.verdict.offset, c.offset);
  // The offset is the first step outside the chunks, or a chunk the walk read over.
  if (c.kind == verdict_kind::leaves) {
    bool outside = false;
    for (const walk_step& step : run.collected.list) {
      if (!step.is_chunk) {
        outside = step.offset == c.offset;
        break;
      }
    }
    bool chunk = false;
    for (const declared_item& item : run.collected.items) {
      chunk = chunk || (item.kind == item_kind::chunk && item.offset == c.offset);
    }
    EXPECT_TRUE(outside || chunk);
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
  for (const walk_step& step : run.collected.list) {
    step_ends.push_back(step.end);
  }
  if (c.kind == verdict_kind::rejected) {
    EXPECT_NE(walked.code, 1);
    EXPECT_TRUE(step_ends.empty());
  } else {
    EXPECT_EQ(walked.code, 1);
    EXPECT_EQ(step_ends, ends);
    EXPECT_EQ(run.verdict.steps, static_cast<std::int64_t>(ends.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Layout, ::testing::ValuesIn(layout_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(LayoutItems, NameEveryChunkWithItsPadListTypeAndEnd) {
  const Bytes bytes = riff::riff_of(
      fmt16 + riff::chunk("LIST", 16, Bytes("INFO") + riff::chunk("INAM", 3, "abc") + '\0') +
      riff::chunk("odd ", 1, Bytes("x") + '\0') + riff::chunk("data", 50, "wxyz"));
  const LayoutRun run = read_layout_of(bytes);
  const auto& items = run.collected.items;
  ASSERT_EQ(items.size(), 6U);
  EXPECT_EQ(items[0].kind, item_kind::riff_header);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(items[0].type), 4), "WAVE");
  EXPECT_EQ(items[2].offset, 36);
  EXPECT_TRUE(items[2].has_type);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(items[2].type), 4), "INFO");
  EXPECT_EQ(items[3].offset, 48);
  EXPECT_EQ(items[3].depth, 1);
  EXPECT_EQ(items[3].parent, 36);
  EXPECT_TRUE(items[3].padded);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(items[3].data), 3), "abc");
  EXPECT_EQ(items[4].offset, 60);
  EXPECT_TRUE(items[4].padded);
  EXPECT_EQ(items[4].pad_value, 0);
  EXPECT_EQ(items[5].offset, 70);
  EXPECT_EQ(items[5].past_end, 46);
}

// RIFX lengths are big-endian: read little-endian, the data chunk would run far past the end.
TEST(LayoutItems, RifxLengthsAreBigEndian) {
  const Bytes bytes = Bytes("RIFX", 4) + riff::u32_big(4 + 24 + 12) + "WAVE" + "fmt " +
                      riff::u32_big(16) + Bytes(16, '\0') + "data" + riff::u32_big(4) + "abcd";
  const LayoutRun run = read_layout_of(bytes);
  const auto& items = run.collected.items;
  ASSERT_EQ(items.size(), 3U);
  EXPECT_EQ(items[0].length, 40U);
  EXPECT_EQ(items[1].length, 16U);
  EXPECT_EQ(items[2].offset, 36);
  EXPECT_EQ(items[2].length, 4U);
  EXPECT_EQ(items[2].past_end, 0);
}

TEST(LayoutItems, AHundredThousandEmptyChunksAreAllListedAndFollowed) {
  Bytes chunks = fmt16;
  for (int i = 0; i < 100000; ++i) {
    chunks += riff::chunk("JUNK", 0);
  }
  const LayoutRun run = read_layout_of(riff::riff_of(chunks));
  EXPECT_EQ(run.words, follows);
  EXPECT_EQ(run.collected.items.size(), 100002U);
  EXPECT_EQ(run.collected.list.size(), 100002U);
  EXPECT_EQ(run.collected.list.back().offset, 36 + 8 * 99999);
}

// Zeros after a chunk whose length the walk takes as negative: a run of empty frames, counted
// in one go, to the end of the file.
TEST(LayoutItems, ARunOfZerosIsCountedNotListedOneByOne) {
  const Bytes bytes = riff::main_header(36 + 8 * 10000) + fmt16 + riff::chunk("data", 0x80000000U) +
                      Bytes(8 * 10000 - 8, '\0');
  Collected calls;
  walk_verdict verdict;
  ASSERT_EQ(read_layout(memory_source(bytes), test_cache(), calls, verdict), 0);
  EXPECT_EQ(verdict.steps, 2 + 10000);
  EXPECT_EQ(verdict.steps_outside, 9999);
  EXPECT_EQ(calls.list.size(), 2U + 10000U);
  EXPECT_EQ(calls.list.back().offset, 36 + 8 * 9999);
  EXPECT_EQ(calls.calls, 4);  // the RIFF header, the format chunk, the data chunk, the zeros
}

TEST(LayoutItems, AReadThatFailsIsReported) {
  const byte_source broken{[](void*, std::int64_t, unsigned char*, int) {
                             errno = EIO;
                             return -1;
                           },
                           nullptr, 144};
  Collected nothing;
  walk_verdict verdict;
  EXPECT_EQ(read_layout(broken, test_cache(), nothing, verdict), EIO);
}

// A file that is shorter than its size said when it was opened: it changed while it was read.
TEST(LayoutItems, AFileThatShrinksIsAFailedRead) {
  const Bytes bytes = riff::worked_example();
  byte_source shrunk = memory_source(bytes);
  shrunk.size = 10000;
  Collected nothing;
  walk_verdict verdict;
  EXPECT_EQ(read_layout(shrunk, test_cache(), nothing, verdict), EIO);
}

}  // namespace

namespace {

// A file of any size that exists only as this: its first bytes, then zeros.
struct synthetic_file {
  Bytes head;
  std::int64_t size;
  mutable std::int64_t bytes_read = 0;
};

int read_synthetic(void* context, std::int64_t offset, unsigned char* into, int size) {
  const auto& file = *static_cast<const synthetic_file*>(context);
  if (offset >= file.size) {
    return 0;
  }
  const int count = static_cast<int>(std::min<std::int64_t>(size, file.size - offset));
  file.bytes_read += count;
  for (int i = 0; i < count; ++i) {
    const std::int64_t at = offset + i;
    into[i] = at < static_cast<std::int64_t>(file.head.size())
                  ? static_cast<unsigned char>(file.head[static_cast<std::size_t>(at)])
                  : 0;
  }
  return count;
}

// What the listener was given, counted, not kept.
class Counted : public layout_listener {
 public:
  void item(const declared_item& item) override {
    ++items;
    last = item;
  }
  void steps(const walk_step& /*first*/, std::int64_t count) override {
    ++calls;
    steps_total += count;
  }
  std::int64_t items = 0;
  std::int64_t calls = 0;
  std::int64_t steps_total = 0;
  declared_item last;
};

// Zeros after a RIFF header: the listing stops at the first identifier that is none, and the
// walk, which wants a format chunk there, rejects the file; nothing counts the zeros one by one.
TEST(HostileLayout, GibibytesOfZerosAfterTheHeaderAreOneItem) {
  const synthetic_file file{riff::main_header(0xFFFFFFF0U), std::int64_t{3} << 30};
  const byte_source source{read_synthetic, const_cast<synthetic_file*>(&file), file.size};
  Counted counted;
  walk_verdict verdict;
  ASSERT_EQ(read_layout(source, test_cache(), counted, verdict), 0);
  EXPECT_EQ(counted.items, 2);  // the RIFF header, and the rest that is no chunk
  EXPECT_EQ(counted.last.rest, rest_kind::not_chunks);
  EXPECT_EQ(counted.last.bytes, file.size - 12);
  EXPECT_EQ(verdict.kind, verdict_kind::rejected);
}

// A walk that leaves into half a gibibyte of zeros counts its 67 million empty steps in a few
// calls: output bounded by what the file declares, not by its size.
TEST(HostileLayout, AWalkIntoZerosIsCountedInRuns) {
  const std::int64_t size = std::int64_t{512} << 20;
  const synthetic_file file{
      riff::main_header(36) + riff::format_chunk() + riff::chunk("data", 0x80000000U), size};
  const byte_source source{read_synthetic, const_cast<synthetic_file*>(&file), file.size};
  Counted counted;
  walk_verdict verdict;
  ASSERT_EQ(read_layout(source, test_cache(), counted, verdict), 0);
  // Eight zero bytes a step, and the last four bytes a short header of their own.
  EXPECT_EQ(verdict.steps_outside, (size - 44 + 7) / 8);
  EXPECT_EQ(verdict.steps, 3 + verdict.steps_outside);
  EXPECT_LT(counted.calls, 16);
}

// A system that knows where a file's holes are: the zeros of a hole are counted unread, to the
// same steps as read. The hole ends at odd places, and a chunk stands after it.
TEST(HostileLayout, HolesCountAsTheirZerosRead) {
  for (const std::int64_t hole_end :
       {std::int64_t{1000}, std::int64_t{4099}, std::int64_t{70001}}) {
    synthetic_file file{
        riff::main_header(36) + riff::format_chunk() + riff::chunk("data", 0x80000000U), 200000};
    const Bytes after = riff::chunk("JUNK", 4, "abcd") + riff::chunk("tail", 0);
    file.head.resize(static_cast<std::size_t>(hole_end), '\0');
    file.head += Bytes(3, '\0') + after;
    const byte_source plain{read_synthetic, &file, file.size};
    byte_source holes = plain;
    holes.data_from = [](void* context, std::int64_t offset) {
      const auto& known = *static_cast<const synthetic_file*>(context);
      // The two chunks after the hole are all that is written past the data chunk's header.
      const auto written = static_cast<std::int64_t>(known.head.size()) - 20;
      return offset < 44 ? offset : std::max(offset, std::min(written, known.size));
    };
    Collected read_steps;
    Collected hole_steps;
    walk_verdict read_verdict;
    walk_verdict hole_verdict;
    ASSERT_EQ(read_layout(plain, test_cache(), read_steps, read_verdict), 0);
    const std::int64_t read_plainly = file.bytes_read;
    ASSERT_EQ(read_layout(holes, test_cache(), hole_steps, hole_verdict), 0);
    if (hole_end > 65536) {
      EXPECT_LT(file.bytes_read - read_plainly, read_plainly) << "a hole larger than a read";
    }
    ASSERT_EQ(hole_steps.list.size(), read_steps.list.size()) << hole_end;
    for (std::size_t i = 0; i < read_steps.list.size(); ++i) {
      EXPECT_EQ(hole_steps.list[i].offset, read_steps.list[i].offset) << hole_end << " " << i;
      EXPECT_EQ(hole_steps.list[i].end, read_steps.list[i].end) << hole_end << " " << i;
    }
    EXPECT_EQ(hole_verdict.steps_outside, read_verdict.steps_outside);
  }
}

// ds64 sizes up to 2^64 - 1, and a table that claims four thousand million entries: sizes past
// any file are taken as running past its end, and the table is searched only so far.
TEST(HostileLayout, Ds64SizesAndTablesOfAnyCount) {
  const Bytes ds64 =
      riff::chunk("ds64", 0xFFFFFFF0U,
                  riff::u64(UINT64_MAX) + riff::u64(UINT64_MAX - 1) + riff::u64(UINT64_MAX) +
                      riff::u32(0xFFFFFFFFU) + Bytes(12 * 100, 'x'));
  const Bytes bytes = riff::main_header(0xFFFFFFFFU, "WAVE", "RF64") + ds64;
  Counted counted;
  walk_verdict verdict;
  ASSERT_EQ(read_layout(memory_source(bytes), test_cache(), counted, verdict), 0);
  EXPECT_EQ(counted.items, 2);
  EXPECT_GT(counted.last.past_end, 0);
}

// Lists inside lists are read to a depth, and deeper ones listed as chunks.
TEST(HostileLayout, ListsInsideListsStopAtADepth) {
  Bytes inner = riff::chunk("INAM", 2, "ab");
  for (int depth = 0; depth < 12; ++depth) {
    inner = riff::chunk("LIST", static_cast<std::uint32_t>(4 + inner.size()), "INFO" + inner);
  }
  Collected collected;
  walk_verdict verdict;
  const Bytes bytes = riff::riff_of(fmt16 + inner + data4);
  ASSERT_EQ(read_layout(memory_source(bytes), test_cache(), collected, verdict), 0);
  int deepest = 0;
  for (const declared_item& item : collected.items) {
    deepest = std::max(deepest, item.depth);
  }
  EXPECT_EQ(deepest, list_depth_max);
  EXPECT_EQ(collected.items.back().offset,
            static_cast<std::int64_t>(12 + fmt16.size() + inner.size()));
}

// A bext chunk cut short: the fields it holds, and none it does not.
TEST(HostileLayout, ABextCutShortHoldsWhatItHas) {
  const Bytes bytes = riff::riff_of(fmt16 + riff::chunk("bext", 300, Bytes(300, 'b')) + data4);
  Collected collected;
  walk_verdict verdict;
  ASSERT_EQ(read_layout(memory_source(bytes), test_cache(), collected, verdict), 0);
  const declared_item& bext = collected.items[2];
  ASSERT_NE(bext.known, nullptr);
  EXPECT_EQ(bext.kept, 300);
  EXPECT_FALSE(field_present(*find_field(*bext.known, "version"), bext.size, bext.kept, -1));
  EXPECT_TRUE(field_present(*find_field(*bext.known, "originator"), bext.size, bext.kept, -1));
}

}  // namespace

namespace {

class Snapshots : public layout_listener {
 public:
  void item(const declared_item& item) override { items.push_back(item); }
  std::vector<declared_item> items;
};

bool same_item(const declared_item& a, const declared_item& b) {
  return a.kind == b.kind && a.rest == b.rest && a.offset == b.offset && a.depth == b.depth &&
         a.parent == b.parent && std::memcmp(a.id, b.id, 4) == 0 && a.size == b.size &&
         a.padded == b.padded && a.pad_missing == b.pad_missing && a.frames == b.frames &&
         a.kept == b.kept && std::memcmp(a.data, b.data, static_cast<std::size_t>(a.kept)) == 0;
}

// A snapshot before every item: listing again from any of them gives the next items exactly as
// the whole listing did, inside lists, after odd chunks and after the RIFF chunk too.
TEST(LayoutSnapshots, ListingAgainFromAnySnapshotGivesTheSameItems) {
  const Bytes inner =
      riff::chunk("LIST", 4 + 9 + 1, Bytes("INFO") + riff::chunk("INAM", 1, "x") + '\0');
  const Bytes bytes =
      riff::riff_of(fmt16 +
                    riff::chunk("LIST", 4 + 12 + static_cast<std::uint32_t>(inner.size()),
                                Bytes("adtl") + riff::chunk("labl", 4, "1234") + inner) +
                    riff::chunk("JUNK", 3, "abc") + riff::chunk("data", 100, Bytes(100, 'd'))) +
      riff::chunk("id3 ", 4, "ID3\x03") + "xyz";
  struct collected_snapshots {
    std::vector<layout_snapshot> list;
  } taken;
  const snapshot_sink sink{[](void* context, const layout_snapshot& snapshot) {
                             static_cast<collected_snapshots*>(context)->list.push_back(snapshot);
                           },
                           &taken, 1};
  Snapshots whole;
  walk_verdict verdict;
  ASSERT_EQ(read_layout(memory_source(bytes), test_cache(), whole, verdict, &sink), 0);
  ASSERT_EQ(whole.items.size(), 10U);  // RIFF, fmt, LIST, labl, LIST, INAM, JUNK, data, id3, rest
  ASSERT_EQ(taken.list.size(), whole.items.size() - 1);  // from the first chunk on
  for (const layout_snapshot& snapshot : taken.list) {
    Snapshots again;
    ASSERT_EQ(relist_layout(memory_source(bytes), test_cache(), again, snapshot, 3), 0);
    const auto from = static_cast<std::size_t>(snapshot.item);
    const std::size_t expected = std::min<std::size_t>(3, whole.items.size() - from);
    ASSERT_EQ(again.items.size(), expected) << "from item " << from;
    for (std::size_t i = 0; i < expected; ++i) {
      EXPECT_TRUE(same_item(again.items[i], whole.items[from + i])) << from << " + " << i;
    }
  }
}

}  // namespace
