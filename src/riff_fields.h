// SPDX-License-Identifier: MIT
// The fields of a RIFF file as the walk and the layout reader take them: little-endian, lengths
// and the sample rate signed, 16-bit fields sign-extended.
#pragma once

#include <cstdint>
#include <cstring>

namespace riff {

inline std::uint32_t unsigned32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8U |
         static_cast<std::uint32_t>(bytes[2]) << 16U | static_cast<std::uint32_t>(bytes[3]) << 24U;
}

// Lengths and the sample rate: a value with its top bit set is negative.
inline long signed32(const unsigned char* bytes) {
  return static_cast<long>(static_cast<std::int32_t>(unsigned32(bytes)));
}

// 16-bit fields are sign-extended before they are printed, in hexadecimal too (0xFFFE shows as
// fffffffe).
inline int widened16(const unsigned char* bytes) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8U));
}

inline bool has_identifier(const unsigned char* bytes, const char* expected) {
  return std::memcmp(bytes, expected, 4) == 0;
}

}  // namespace riff
