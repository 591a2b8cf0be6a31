// SPDX-License-Identifier: MIT
// The RIFF format's fixed sizes and how its fields are read, shared by the walk and the layout
// reader: little-endian (RIFX: big-endian), lengths and the sample rate signed to the walk,
// 16-bit fields sign-extended.
#pragma once

#include <cstdint>
#include <cstring>

namespace riff {

constexpr int identifier_bytes = 4;
constexpr int chunk_header_bytes = 8;  // identifier, 32-bit length
constexpr int header_bytes = 12;       // the RIFF header: identifier, length, form type
constexpr int list_type_bytes = 4;     // the first bytes of a LIST chunk's data

inline std::uint32_t unsigned32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8U |
         static_cast<std::uint32_t>(bytes[2]) << 16U | static_cast<std::uint32_t>(bytes[3]) << 24U;
}

inline std::uint32_t unsigned32_big(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24U | static_cast<std::uint32_t>(bytes[1]) << 16U |
         static_cast<std::uint32_t>(bytes[2]) << 8U | static_cast<std::uint32_t>(bytes[3]);
}

inline std::uint16_t unsigned16(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8U);
}

inline std::uint16_t unsigned16_big(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] << 8U | bytes[1]);
}

inline std::uint64_t unsigned64(const unsigned char* bytes) {
  return static_cast<std::uint64_t>(unsigned32(bytes)) |
         static_cast<std::uint64_t>(unsigned32(bytes + 4)) << 32U;
}

inline std::uint64_t unsigned64_big(const unsigned char* bytes) {
  return static_cast<std::uint64_t>(unsigned32_big(bytes)) << 32U | unsigned32_big(bytes + 4);
}

// Lengths and the sample rate as the walk takes them: a value with its top bit set is negative.
inline long signed32(const unsigned char* bytes) {
  return static_cast<long>(static_cast<std::int32_t>(unsigned32(bytes)));
}

// 16-bit fields are sign-extended before the walk prints them, in hexadecimal too (0xFFFE shows
// as fffffffe).
inline int widened16(const unsigned char* bytes) {
  return static_cast<std::int16_t>(unsigned16(bytes));
}

inline bool has_identifier(const unsigned char* bytes, const char* expected) {
  return std::memcmp(bytes, expected, identifier_bytes) == 0;
}

}  // namespace riff
