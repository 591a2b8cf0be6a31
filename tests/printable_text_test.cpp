// SPDX-License-Identifier: MIT
// What a terminal is shown of a text taken from a file or the command line: make_printable, run
// in-process on the program's own objects. Valid UTF-8 stays; controls and every byte outside a
// well-formed sequence become one '?' each.
#include <gtest/gtest.h>

#include <string>

#include "report.h"

namespace {

struct PrintableCase {
  const char* name;
  std::string given;
  std::string shown;
};

void PrintTo(const PrintableCase& c, std::ostream* os) { *os << c.name; }

class Printable : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(Printable, ShowsWhatATerminalMayDraw) {
  const PrintableCase& c = GetParam();
  // One byte more than the text, as a reader would not leave room, with a guard behind it that
  // must survive: the text can only get shorter.
  std::string buffer = c.given + '\0' + '#';
  make_printable(buffer.data());
  EXPECT_EQ(std::string(buffer.c_str()), c.shown);
  EXPECT_EQ(buffer.back(), '#');
}

INSTANTIATE_TEST_SUITE_P(
    Rule, Printable,
    ::testing::Values(
        // Single bytes at the edges of the C0 controls, DEL and the ASCII range.
        PrintableCase{"FirstC0Control", "a\x01z", "a?z"},
        PrintableCase{"LastC0Control", "a\x1fz", "a?z"}, PrintableCase{"Space", "a z", "a z"},
        PrintableCase{"Tilde", "a~z", "a~z"}, PrintableCase{"Delete", "a\x7fz", "a?z"},
        PrintableCase{"EscapeSequence", "\x1b[2K", "?[2K"},
        // Bytes 0x80 to 0xC1 never start a sequence: continuation bytes and overlong leads.
        PrintableCase{"StrayContinuation80", "a\x80z", "a?z"},
        PrintableCase{"StrayContinuation9F", "a\x9fz", "a?z"},
        PrintableCase{"StrayContinuationA0", "a\xa0z", "a?z"},
        PrintableCase{"StrayContinuationBF", "a\xbfz", "a?z"},
        PrintableCase{"OverlongLeadC0", "\xc0\xafz", "??z"},
        PrintableCase{"OverlongLeadC1", "\xc1\xbfz", "??z"},
        // Two-byte forms: the C1 controls U+0080 to U+009F, then the first printable one.
        PrintableCase{"FirstC1Control", "a\xc2\x80z", "a?z"},
        PrintableCase{"LastC1Control", "a\xc2\x9fz", "a?z"},
        PrintableCase{"NoBreakSpace", "a\xc2\xa0z", "a\xc2\xa0z"},
        // Longer forms: overlong, surrogate, the last code point and the first past it.
        PrintableCase{"OverlongThreeBytes", "\xe0\x80\x80", "???"},
        PrintableCase{"Surrogate", "\xed\xa0\x80", "???"},
        PrintableCase{"LastBeforeSurrogates", "\xed\x9f\xbf", "\xed\x9f\xbf"},
        PrintableCase{"LastCodePoint", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        PrintableCase{"PastLastCodePoint", "\xf4\x90\x80\x80", "????"},
        PrintableCase{"OverlongFourBytes", "\xf0\x8f\xbf\xbf", "????"},
        PrintableCase{"LeadF5", "a\xf5z", "a?z"}, PrintableCase{"LeadFF", "a\xffz", "a?z"},
        // A lead byte whose sequence is cut short, by the end or by another byte.
        PrintableCase{"TwoByteLeadAtTheEnd", "ab\xc3", "ab?"},
        PrintableCase{"ThreeByteSequenceCutAtTheEnd", "a\xe2\x82", "a??"},
        PrintableCase{"FourByteSequenceCutAtTheEnd", "\xf0\x9f\x8e", "???"},
        PrintableCase{"LeadFollowedByAscii",
                      "\xe2"
                      "A\xac",
                      "?A?"},
        // Whole names as their owners wrote them, and one in Latin-1.
        PrintableCase{"Cyrillic", "привет.wav", "привет.wav"},
        PrintableCase{"Euro", "€uro.wav", "€uro.wav"},
        PrintableCase{"German", "Grüße.wav", "Grüße.wav"},
        PrintableCase{"Japanese", "音声.wav", "音声.wav"},
        PrintableCase{"Emoji", "\xf0\x9f\x8e\xb5.wav", "\xf0\x9f\x8e\xb5.wav"},
        PrintableCase{"Latin1", "\xe9t\xe9.wav", "?t?.wav"}, PrintableCase{"Empty", "", ""}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
