// SPDX-License-Identifier: MIT
// Every check on a file made to fail it: each case lists all it must find, in order, with code,
// severity and offset, so that a check that goes missing, finds too much or changes its severity
// fails its case. Every check has a case; sound files find nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "checks.h"
#include "memory_file.h"
#include "riff_bytes.h"

namespace {

using riff::Bytes;

// One expected or seen finding. The defaulted == lets EXPECT_EQ compare whole vectors of them,
// element by element and in order.
struct Found {
  std::string code;
  std::string level;
  std::int64_t offset;
  bool operator==(const Found&) const = default;
};

// Google Test calls this to show a Found in a failure message.
void PrintTo(const Found& found, std::ostream* os) {
  *os << found.code << " (" << found.level << ") at " << found.offset;
}

// Records every finding, in the order inspect reports it, as a Found and as its words. A case can
// then compare the whole sequence, and the words of the first finding.
class FindingList : public inspection_listener {
 public:
  void found(const finding& found) override {
    // The code and severity come from the finding's rule, so a severity changed in the rule table
    // shows up here.
    const check_rule& rule = rule_of(found.which);
    list.push_back({rule.code, severity_name(rule.level), found.offset});
    // describe_finding gets the buffer's size, so long words are cut to fit rather than written
    // past it.
    char text[finding_text_size];
    describe_finding(found, text, sizeof text);
    words.emplace_back(text);
  }
  std::vector<Found> list;
  std::vector<std::string> words;
};

// name becomes the test's name through the lambda in INSTANTIATE_TEST_SUITE_P. It must therefore
// be unique and use only characters Google Test accepts in a name.
struct CheckCase {
  const char* name;
  Bytes bytes;
  std::vector<Found> expected;
  const char* words = nullptr;  // the first finding's words, whole, where the case checks them
};

// Prints only the name, so a failure message does not dump the case's bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Builders for the expected findings; the level strings must match what severity_name returns.
const Found error(const char* code, std::int64_t offset) { return {code, "error", offset}; }
const Found warning(const char* code, std::int64_t offset) { return {code, "warning", offset}; }
const Found info(const char* code, std::int64_t offset) { return {code, "info", offset}; }

Bytes fmt(riff::Format format) { return riff::format_chunk(format); }

// block_align and byte_rate are derived from channels and bits, so the format checks pass unless a
// case changes one. (bits + 7) / 8 rounds up to whole bytes. For example, pcm(6) with 16 bits
// gives block align 6 x 2 = 12, and pcm(1, 8) gives 1.
riff::Format pcm(std::uint16_t channels = 1, std::uint16_t bits = 16) {
  riff::Format format;
  format.channels = channels;
  format.bits_per_sample = bits;
  format.block_align = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
  format.byte_rate = format.sample_rate * format.block_align;
  return format;
}

// data100's 100 bytes are even. The sound cases therefore find no partial block, where
// PartialBlock's 99 bytes make one.
const Bytes fmt16 = riff::format_chunk();
const Bytes data100 = riff::chunk("data", 100, Bytes(100, '\0'));

// A format chunk of length bytes: the 16 of WAVEFORMAT and what follows them.
Bytes format_of_length(std::uint32_t length, const Bytes& after_16, riff::Format format = {}) {
  // The declared length is set on its own, apart from the bytes appended. For example, length 20
  // with u16(0) + "xy" adds four bytes after the 16, and length 14 cut to 22 bytes of chunk leaves
  // 14 bytes of data.
  format.length = length;
  return riff::format_chunk(format) + after_16;
}

// 28 bytes: three 64-bit values, then a table length of 0, so no table entries follow.
Bytes ds64(std::uint64_t riff_size, std::uint64_t data_size, std::uint64_t samples) {
  return riff::chunk(
      "ds64", 28, riff::u64(riff_size) + riff::u64(data_size) + riff::u64(samples) + riff::u32(0));
}

// 602 zero bytes, with a description at 0 and the version at 346, the offset of bext_fields's
// version.
Bytes bext(std::uint16_t version) {
  Bytes body(602, '\0');
  const Bytes fields = "a description";
  body.replace(0, fields.size(), fields);
  body.replace(346, 2, riff::u16(version));
  return riff::chunk("bext", 602, body);
}

// Built afresh on each call. Both the parameterised suite and EveryCheckHasACase use it, so a case
// added here counts for both.
std::vector<CheckCase> check_cases() {
  const Bytes example = riff::worked_example();
  const Bytes extensible = riff::extensible_format();
  const Bytes data24 = riff::chunk("data", 12, Bytes(12, '\0'));
  // Pairs with data24 in the extensible cases, which are expected to be sound.
  const Bytes fact2 = riff::chunk("fact", 4, riff::u32(2));
  // An 8-bit mono format with tag 6. ALawWithoutFact uses it, with no fact chunk, to draw NO_FACT.
  riff::Format alaw = pcm(1, 8);
  alaw.format_tag = 6;
  // Built by hand with big-endian lengths. The RIFF length 36 is 4 for "WAVE" + 8 + 16 for the
  // format chunk + 8 for the empty data chunk's header. The case expects only the RIFX warning.
  Bytes rifx = Bytes("RIFX", 4) + riff::u32_big(36) + "WAVE" + "fmt " + riff::u32_big(16) +
               Bytes("\0\x01\0\x01\0\0\x1f\x40\0\0\x3e\x80\0\x02\0\x10", 16) + "data" +
               riff::u32_big(0);
  // Within a case, the expected findings are listed in the order inspect reports them, since
  // FindExactlyWhatIsWrong compares the sequences.
  return {
      {"WorkedExampleIsSound", example, {}},
      {"ExtensibleWithFactIsSound", riff::riff_of(extensible + fact2 + data24), {}},
      {"Rf64WithDs64IsSound",
       riff::main_header(0xFFFFFFFFU, "WAVE", "RF64") + ds64(4 + 36 + 24 + 108, 100, 50) + fmt16 +
           riff::chunk("data", 0xFFFFFFFFU, Bytes(100, '\0')),
       {}},
      {"NotRiff",
       Bytes("OggS\0\x02\0\0", 8),
       {error("NOT_RIFF", 0)},
       "not a RIFF file: it starts with \"OggS\""},
      {"EmptyIsNotRiff", "", {error("NOT_RIFF", 0)}, "not a RIFF file: it starts with \"\""},
      {"NotWave",
       riff::riff_of(riff::chunk("JUNK", 4, "abcd"), "AVI "),
       {error("NOT_WAVE", 8)},
       "the form type is \"AVI \", not \"WAVE\""},
      {"Truncated",
       example.substr(0, 100),
       {error("CHUNK_TRUNCATED", 36), error("RIFF_TRUNCATED", 0)},
       "the chunk \"data\" runs 44 bytes past the end of the file"},
      {"TruncatedInAHeader",
       riff::main_header(200) + fmt16 + riff::chunk("LIST", 4, "INFO") + "dat",
       {error("CHUNK_TRUNCATED", 48), error("RIFF_TRUNCATED", 0), error("NO_DATA", 0)},
       "the chunk \"dat\" runs 5 bytes past the end of the file"},
      {"RiffHeaderCutShort", Bytes("RIFF\x04\0\0\0WAV", 11), {error("RIFF_TRUNCATED", 0)}},
      {"ChunkPastRiff",
       riff::main_header(130) + fmt16 + data100,
       {error("CHUNK_PAST_RIFF", 36)},
       "the chunk \"data\" runs 6 bytes past the end of the RIFF chunk"},
      {"BadIdentifier",
       riff::riff_of(fmt16 + Bytes(8, '\0') + data100),
       {error("BAD_ID", 36), error("NO_DATA", 0)},
       "\"\\x00\\x00\\x00\\x00\" is no chunk identifier: 116 bytes to the end of the RIFF chunk "
       "are not read as chunks"},
      {"BlankThenLetterIsNoIdentifier",
       riff::riff_of(fmt16 + riff::chunk("a bc", 0) + data100),
       {error("BAD_ID", 36), error("NO_DATA", 0)}},
      {"ShortTail",
       riff::riff_of(fmt16 + data100 + "tail"),
       {error("SHORT_TAIL", 144)},
       "4 bytes before the end of the RIFF chunk, too few for a chunk header"},
      {"NoFormat", riff::riff_of(data100), {error("NO_FMT", 0)}},
      {"NoData", riff::riff_of(fmt16), {error("NO_DATA", 0)}},
      {"DataBeforeFormat", riff::riff_of(data100 + fmt16), {error("DATA_BEFORE_FMT", 12)}},
      {"TwoFormatChunks",
       riff::riff_of(fmt16 + fmt16 + data100),
       {error("DUPLICATE", 36)},
       "a second \"fmt \" chunk; the first is at 12"},
      {"TwoDataChunks", riff::riff_of(fmt16 + data100 + data100), {error("DUPLICATE", 144)}},
      {"FormatShort",
       riff::riff_of(format_of_length(14, "").substr(0, 22) + data100),
       {error("FMT_SHORT", 12)},
       "the format chunk holds 14 bytes, fewer than the 16 its format needs"},
      // 20 bytes of WAVE_FORMAT_EXTENSIBLE's 40, whose cbSize of 22 cannot fit either.
      {"ExtensibleShort",
       riff::riff_of(extensible.substr(0, 24) + riff::u16(22) + riff::u16(24) + fact2 + data24)
           .replace(16, 4, riff::u32(20)),
       {error("FMT_SHORT", 12), error("FMT_CBSIZE", 12)}},
      {"CbSizePastTheChunk",
       riff::riff_of(format_of_length(18, riff::u16(4)) + data100),
       {error("FMT_CBSIZE", 12)}},
      {"ExtensibleCbSizeTooSmall",
       riff::riff_of(riff::extensible_format({.cb_size = 20}) + fact2 + data24),
       {error("FMT_CBSIZE", 12)}},
      {"ZeroChannels",
       riff::riff_of(fmt([] {
                       // Only the channels change, so block align and byte rate keep the values
                       // pcm() computed for one channel, and FMT_ZERO is the only finding.
                       riff::Format format = pcm();
                       format.channels = 0;
                       return format;
                     }()) +
                     data100),
       {error("FMT_ZERO", 12)},
       "the format declares zero channels"},
      {"BlockAlignWrong",
       riff::riff_of(fmt([] {
                       // The byte rate is changed together with the block align, so that only
                       // FMT_BLOCK_ALIGN fires and not FMT_BYTE_RATE too.
                       riff::Format format = pcm();
                       format.block_align = 4;
                       format.byte_rate = 32000;
                       return format;
                     }()) +
                     data100),
       {error("FMT_BLOCK_ALIGN", 12)},
       "block align 4 is not channels x bytes per sample = 2"},
      {"ByteRateWrong",
       riff::riff_of(fmt([] {
                       // Channels and block align stay consistent, so the byte rate is the only
                       // thing wrong.
                       riff::Format format = pcm();
                       format.byte_rate = 1;
                       return format;
                     }()) +
                     data100),
       {error("FMT_BYTE_RATE", 12)}},
      {"ValidBitsPastTheContainer",
       riff::riff_of(riff::extensible_format({.valid_bits = 32}) + fact2 + data24),
       {error("FMT_VALID_BITS", 12)}},
      {"PadByteMissing",
       riff::riff_of(fmt16 + riff::chunk("JUNK", 3, "abc") + data100),
       {error("PAD_MISSING", 36)},
       "the chunk \"JUNK\" has the odd length 3 and no pad byte: the next chunk starts right after "
       "its data"},
      {"SubChunkOverrunsItsList",
       riff::riff_of(fmt16 +
                     riff::chunk("LIST", 16, Bytes("INFO") + riff::chunk("INAM", 10, "abcd")) +
                     data100),
       {error("SUB_OVERRUN", 48)},
       "the sub-chunk \"INAM\" runs 6 bytes past the end of its list"},
      {"OddSubChunkWithoutItsPad",
       riff::riff_of(fmt16 +
                     riff::padded_chunk("LIST", Bytes("INFO") + riff::chunk("INAM", 3, "abc") +
                                                    riff::chunk("ISFT", 4, "wxyz")) +
                     data100),
       {error("PAD_MISSING", 48)}},
      {"Rf64WithoutDs64",
       riff::main_header(0xFFFFFFFFU, "WAVE", "RF64") + fmt16 + data100,
       {warning("STREAMED", 0), error("RF64_NO_DS64", 12)}},
      {"Rf64WithAShortDs64",
       riff::riff_of(riff::chunk("ds64", 16, Bytes(16, '\0')) + fmt16 + data100, "WAVE", "RF64"),
       {error("RF64_NO_DS64", 12)},
       "an RF64 file whose first chunk is \"ds64\", not a \"ds64\" chunk of 24 bytes or more"},
      {"PadByteNotZero",
       riff::riff_of(fmt16 + riff::chunk("JUNK", 3, Bytes("abc") + '\x01') + data100),
       {warning("PAD_NONZERO", 36)},
       "the pad byte after the chunk \"JUNK\" is 0x1, not zero"},
      {"AppendedId3Chunk",
       example + riff::chunk("id3 ", 4, "ID3\x03"),
       {warning("TRAILING", 144)},
       "12 bytes after the end of the RIFF chunk, beginning with the whole chunk \"id3 \""},
      {"BytesAfterTheRiffChunk",
       example + Bytes("\xff\xfb\x90\x00", 4),
       {warning("TRAILING", 144)},
       "4 bytes after the end of the RIFF chunk, not a chunk"},
      {"LastPadByteMissing",
       riff::main_header(4 + 24 + 11) + fmt16 + riff::chunk("data", 3, "abc"),
       {warning("PAD_MISSING_END", 36), warning("DATA_PARTIAL_BLOCK", 36)}},
      {"StreamedToAPipe",
       riff::main_header(0xFFFFFFFFU) + fmt16 + riff::chunk("data", 0xFFFFFFFFU, Bytes(100, '\0')),
       {warning("STREAMED", 0), warning("STREAMED", 36)},
       "the length 0xffffffff of \"RIFF\" was not filled in (written to a stream): read to the end "
       "of the file"},
      {"StreamedBySox",
       riff::main_header(0x7FFFF024U) + fmt16 + riff::chunk("data", 0x7FFFF000U, Bytes(100, '\0')),
       {warning("STREAMED", 0), warning("STREAMED", 36)}},
      {"DataLengthZeroToTheEnd",
       riff::main_header(0) + fmt16 + riff::chunk("data", 0, Bytes(100, '\x7f')),
       {warning("STREAMED", 0), warning("STREAMED", 36)}},
      {"PartialBlock",
       riff::riff_of(fmt16 + riff::padded_chunk("data", Bytes(99, '\0'))),
       {warning("DATA_PARTIAL_BLOCK", 36)},
       "the data chunk's 99 bytes are not a whole number of 2-byte sample frames"},
      {"FormatLonger",
       riff::riff_of(format_of_length(20, riff::u16(0) + "xy") + data100),
       {warning("FMT_LONG", 12)}},
      {"SeventeenByteFormat",
       riff::riff_of(format_of_length(17, Bytes(2, '\0')) + data100),
       {warning("FMT_LONG", 12)}},
      {"ChannelMaskDisagrees",
       riff::riff_of(riff::extensible_format({.channel_mask = 0x3F}) + fact2 + data24),
       {warning("CHANNEL_MASK", 12)},
       "the channel mask 0x3f names 6 speakers for 2 channels"},
      {"ALawWithoutFact",
       riff::riff_of(fmt(alaw) + data100),
       {warning("NO_FACT", 12)},
       "a A-law file without a \"fact\" chunk"},
      {"FactDisagrees",
       riff::riff_of(fmt16 + riff::chunk("fact", 4, riff::u32(10)) + data100),
       {warning("FACT_MISMATCH", 36)},
       "the fact chunk counts 10 sample frames, the data chunk holds 50"},
      {"BextVersion3",
       riff::riff_of(fmt16 + bext(3) + data100),
       {warning("BEXT_VERSION", 36)},
       "the Broadcast Wave chunk has version 3, newer than the 2 this reader knows"},
      {"Rifx", rifx, {warning("RIFX", 0)}},
      {"UnknownChunk",
       riff::riff_of(fmt16 + riff::chunk("abcd", 0) + data100),
       {info("UNKNOWN_CHUNK", 36)}},
      {"UnknownList",
       riff::riff_of(fmt16 + riff::chunk("LIST", 4, "zzzz") + data100),
       {info("UNKNOWN_LIST", 36)}},
      {"SixChannelsPlain",
       riff::riff_of(fmt(pcm(6)) + riff::chunk("data", 12, Bytes(12, '\0'))),
       {info("NOT_EXTENSIBLE", 12)},
       "6 channels of 16 bits without WAVE_FORMAT_EXTENSIBLE"},
      {"BadListType",
       riff::riff_of(fmt16 + riff::chunk("LIST", 4, Bytes("IN\x01O", 4)) + data100),
       {error("BAD_ID", 36)}},
  };
}

class Checks : public ::testing::TestWithParam<CheckCase> {};

// inspect must return 0 for a broken file too; what it finds reaches the listener and the verdict
// instead.
TEST_P(Checks, FindExactlyWhatIsWrong) {
  const CheckCase& c = GetParam();
  FindingList findings;
  inspection result;
  ASSERT_EQ(inspect(memory_source(c.bytes), test_cache(), findings, result), 0);
  EXPECT_EQ(findings.list, c.expected);
  // The words are checked only where a case gives them. When nothing was found, the list
  // comparison above has already failed.
  if (c.words != nullptr && !findings.words.empty()) {
    EXPECT_EQ(findings.words.front(), c.words);
  }
  // The expected errors and warnings are counted from the case's own list. Info findings count as
  // neither.
  int errors = 0;
  int warnings = 0;
  for (const Found& found : c.expected) {
    errors += found.level == "error" ? 1 : 0;
    warnings += found.level == "warning" ? 1 : 0;
  }
  EXPECT_EQ(result.file.errors, errors);
  EXPECT_EQ(result.file.warnings, warnings);
  // A file is sound exactly when it has no errors; warnings and info findings leave it sound.
  EXPECT_EQ(result.file.sound(), errors == 0);
}

// The lambda gives each instance its case's name, so a failure names the case that failed.
INSTANTIATE_TEST_SUITE_P(Cases, Checks, ::testing::ValuesIn(check_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

// A new check comes with a case here.
TEST(Checks, EveryCheckHasACase) {
  // The codes of all the cases' expected findings, gathered in a set.
  std::set<std::string> found;
  for (const CheckCase& c : check_cases()) {
    for (const Found& expected : c.expected) {
      found.insert(expected.code);
    }
  }
  // Walks the check enum from 0 to check_count - 1 and requires each rule's code to appear in some
  // case.
  for (int i = 0; i < check_count; ++i) {
    EXPECT_TRUE(found.count(rule_of(static_cast<check>(i)).code) == 1)
        << rule_of(static_cast<check>(i)).code << " has no case";
  }
}

// The verdict words use the singular for exactly one and the plural otherwise, 0 included: "1
// warning", but "0 warnings" and "2 warnings".
TEST(Checks, VerdictWords) {
  const struct {
    int errors;
    int warnings;
    const char* words;
  } cases[] = {
      {0, 0, "sound"},
      {0, 1, "sound, with 1 warning"},
      {0, 2, "sound, with 2 warnings"},
      {1, 0, "not sound: 1 error, 0 warnings"},
      {3, 1, "not sound: 3 errors, 1 warning"},
  };
  for (const auto& c : cases) {
    // Only the two counts are set; the words depend on them alone.
    file_verdict verdict;
    verdict.errors = c.errors;
    verdict.warnings = c.warnings;
    char text[file_verdict_text_size];
    describe_file_verdict(verdict, text, sizeof text);
    EXPECT_STREQ(text, c.words);
  }
}

}  // namespace
