// SPDX-License-Identifier: MIT
// make_printable held against a reference written another way, over every input that can reach
// the decoder's bounds: every code point's encoding, every one-, two- and three-byte text, and
// every four-byte text whose first byte is a four-byte lead (F0 to F4). The reference decodes by
// bit patterns, builds the code point and keeps a sequence only when encoding that code point
// again gives the same bytes; the program's decoder checks byte ranges instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "report.h"

namespace {

// The UTF-8 encoding of a code point (any up to U+10FFFF, surrogates too), into out.
int encode(std::uint32_t point, unsigned char* out) {
  if (point < 0x80U) {
    out[0] = static_cast<unsigned char>(point);
    return 1;
  }
  if (point < 0x800U) {
    out[0] = static_cast<unsigned char>(0xC0U | point >> 6U);
    out[1] = static_cast<unsigned char>(0x80U | (point & 0x3FU));
    return 2;
  }
  if (point < 0x10000U) {
    out[0] = static_cast<unsigned char>(0xE0U | point >> 12U);
    out[1] = static_cast<unsigned char>(0x80U | (point >> 6U & 0x3FU));
    out[2] = static_cast<unsigned char>(0x80U | (point & 0x3FU));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0U | point >> 18U);
  out[1] = static_cast<unsigned char>(0x80U | (point >> 12U & 0x3FU));
  out[2] = static_cast<unsigned char>(0x80U | (point >> 6U & 0x3FU));
  out[3] = static_cast<unsigned char>(0x80U | (point & 0x3FU));
  return 4;
}

bool is_control_point(std::uint32_t point) {
  return point < 0x20U || (point >= 0x7FU && point <= 0x9FU);
}

// The code point of the well-formed sequence at text[0..size), or -1 with none there.
long reference_decode(const unsigned char* text, int size, int& length) {
  const unsigned lead = text[0];
  std::uint32_t point = 0;
  if ((lead & 0x80U) == 0) {
    length = 1;
    point = lead;
  } else if ((lead & 0xE0U) == 0xC0U) {
    length = 2;
    point = lead & 0x1FU;
  } else if ((lead & 0xF0U) == 0xE0U) {
    length = 3;
    point = lead & 0x0FU;
  } else if ((lead & 0xF8U) == 0xF0U) {
    length = 4;
    point = lead & 0x07U;
  } else {
    return -1;
  }
  if (length > size) {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if ((text[i] & 0xC0U) != 0x80U) {
      return -1;
    }
    point = point << 6U | (text[i] & 0x3FU);
  }
  unsigned char again[4];
  if (point > 0x10FFFFU || (point >= 0xD800U && point <= 0xDFFFU) ||
      encode(point, again) != length) {
    return -1;
  }
  return static_cast<long>(point);
}

// What a terminal must be shown of the text up to its first zero byte, into shown (at least
// size + 1 bytes). No allocation: this runs a hundred million times, under the sanitizers too.
void reference_printable(const unsigned char* text, int size, char* shown) {
  int end = 0;
  while (end < size && text[end] != 0) {
    ++end;
  }
  char* to = shown;
  for (int at = 0; at < end;) {
    int length = 0;
    const long point = reference_decode(text + at, end - at, length);
    if (point < 0) {
      *to++ = '?';
      ++at;
    } else if (is_control_point(static_cast<std::uint32_t>(point))) {
      *to++ = '?';
      at += length;
    } else {
      std::memcpy(to, text + at, static_cast<std::size_t>(length));
      to += length;
      at += length;
    }
  }
  *to = '\0';
}

// Compares both on the text; counts and reports the first few differences only.
class Agreement {
 public:
  void check(const unsigned char* text, int size) {
    char buffer[8] = {};
    std::memcpy(buffer, text, static_cast<std::size_t>(size));
    make_printable(buffer);
    char expected[8];
    reference_printable(text, size, expected);
    if (std::strcmp(expected, buffer) != 0 && ++differences_ <= 5) {
      std::string hex;
      for (int i = 0; i < size; ++i) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[text[i] >> 4U];
        hex += digits[text[i] & 0xFU];
        hex += ' ';
      }
      ADD_FAILURE() << "bytes " << hex << "shown as \"" << buffer << "\", expected \"" << expected
                    << '"';
    }
  }
  ~Agreement() { EXPECT_EQ(differences_, 0); }
  Agreement() = default;
  Agreement(const Agreement&) = delete;
  Agreement& operator=(const Agreement&) = delete;

 private:
  long differences_ = 0;
};

TEST(Utf8Rule, EveryCodePointShowsAsItselfOrOneMark) {
  for (std::uint32_t point = 1; point <= 0x10FFFFU; ++point) {
    if (point >= 0xD800U && point <= 0xDFFFU) {
      continue;
    }
    char buffer[8] = {};
    const int length = encode(point, reinterpret_cast<unsigned char*>(buffer));
    const std::string encoded(buffer, static_cast<std::size_t>(length));
    make_printable(buffer);
    ASSERT_EQ(std::string(buffer), is_control_point(point) ? "?" : encoded)
        << "U+" << std::hex << point;
  }
}

TEST(Utf8Rule, EveryTextOfUpToThreeBytesAgrees) {
  Agreement agreement;
  unsigned char text[3];
  for (unsigned first = 0; first < 256; ++first) {
    text[0] = static_cast<unsigned char>(first);
    agreement.check(text, 1);
    for (unsigned second = 0; second < 256; ++second) {
      text[1] = static_cast<unsigned char>(second);
      agreement.check(text, 2);
      for (unsigned third = 0; third < 256; ++third) {
        text[2] = static_cast<unsigned char>(third);
        agreement.check(text, 3);
      }
    }
  }
}

TEST(Utf8Rule, EveryFourByteTextAfterAFourByteLeadAgrees) {
  Agreement agreement;
  unsigned char text[4];
  for (unsigned lead = 0xF0; lead <= 0xF4; ++lead) {
    text[0] = static_cast<unsigned char>(lead);
    for (unsigned second = 0; second < 256; ++second) {
      text[1] = static_cast<unsigned char>(second);
      for (unsigned third = 0; third < 256; ++third) {
        text[2] = static_cast<unsigned char>(third);
        for (unsigned fourth = 0; fourth < 256; ++fourth) {
          text[3] = static_cast<unsigned char>(fourth);
          agreement.check(text, 4);
        }
      }
    }
  }
}

// Every lead byte, not only F0 to F4, followed by three bytes from each side of every boundary
// of the rule: so a lead of F5 or 80 taken for a 4-byte sequence, or a 3-byte sequence that
// only passes because a zero follows it, shows.
TEST(Utf8Rule, EveryLeadWithEveryKindOfByteAfterItAgrees) {
  static constexpr unsigned char edges[] = {0x00, 0x01, 0x41, 0x7F, 0x80, 0x8F, 0x90,
                                            0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                            0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  Agreement agreement;
  unsigned char text[4];
  for (unsigned lead = 0; lead < 256; ++lead) {
    text[0] = static_cast<unsigned char>(lead);
    for (const unsigned char second : edges) {
      text[1] = second;
      for (const unsigned char third : edges) {
        text[2] = third;
        for (const unsigned char fourth : edges) {
          text[3] = fourth;
          agreement.check(text, 4);
        }
      }
    }
  }
}

}  // namespace
