// SPDX-License-Identifier: MIT
// A tiny builder of RIFF bytes for the tests' fixtures: every field little-endian, every chunk
// written exactly as asked, consistent or not.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace riff {

using Bytes = std::string;

inline Bytes u16(std::uint16_t value) {
  return Bytes{static_cast<char>(value & 0xFFU), static_cast<char>(value >> 8U)};
}

inline Bytes u32(std::uint32_t value) {
  return u16(static_cast<std::uint16_t>(value & 0xFFFFU)) +
         u16(static_cast<std::uint16_t>(value >> 16U));
}

// Four identifier bytes as given, so zero, control and high bytes can be written too. A string
// with a zero byte must come as Bytes(text, 4): a plain literal would stop at the zero.
inline Bytes id(std::string_view four) {
  if (four.size() != 4) {
    throw std::invalid_argument("an identifier has four bytes");
  }
  return Bytes(four);
}

inline Bytes main_header(std::uint32_t length, std::string_view form = "WAVE",
                         std::string_view tag = "RIFF") {
  return id(tag) + u32(length) + id(form);
}

// An 8-byte chunk header and the data that follows it; length need not match the data.
inline Bytes chunk(std::string_view tag, std::uint32_t length, const Bytes& data = {}) {
  return id(tag) + u32(length) + data;
}

struct Format {
  std::string_view tag = "fmt ";
  std::uint32_t length = 16;
  std::uint16_t format_tag = 1;
  std::uint16_t channels = 1;
  std::uint32_t sample_rate = 8000;
  std::uint32_t byte_rate = 16000;
  std::uint16_t block_align = 2;
  std::uint16_t bits_per_sample = 16;
};

// The 24 bytes that the format reader takes: the chunk header and 16 body bytes.
inline Bytes format_chunk(const Format& format = {}) {
  return id(format.tag) + u32(format.length) + u16(format.format_tag) + u16(format.channels) +
         u32(format.sample_rate) + u32(format.byte_rate) + u16(format.block_align) +
         u16(format.bits_per_sample);
}

inline Bytes u64(std::uint64_t value) {
  return u32(static_cast<std::uint32_t>(value & 0xFFFFFFFFU)) +
         u32(static_cast<std::uint32_t>(value >> 32U));
}

inline Bytes u32_big(std::uint32_t value) {
  return Bytes{static_cast<char>(value >> 24U), static_cast<char>((value >> 16U) & 0xFFU),
               static_cast<char>((value >> 8U) & 0xFFU), static_cast<char>(value & 0xFFU)};
}

// A RIFF file around these chunks, its length right for them unless given.
inline Bytes riff_of(const Bytes& chunks, std::string_view form = "WAVE",
                     std::string_view tag = "RIFF") {
  return main_header(static_cast<std::uint32_t>(4 + chunks.size()), form, tag) + chunks;
}

// A chunk whose length is its data's, with the pad byte after odd data.
inline Bytes padded_chunk(std::string_view tag, const Bytes& data) {
  return chunk(tag, static_cast<std::uint32_t>(data.size()), data) +
         (data.size() % 2 != 0 ? Bytes(1, '\0') : Bytes());
}

// The fields of a format chunk beyond WAVEFORMAT's 16 bytes: cbSize and WAVE_FORMAT_EXTENSIBLE's
// extension, whose sub-format is the standard GUID of a format tag.
struct Extension {
  std::uint16_t cb_size = 22;
  std::uint16_t valid_bits = 24;
  std::uint32_t channel_mask = 0x3;
  std::uint16_t sub_format = 1;  // PCM
};

inline Bytes extension_bytes(const Extension& extension) {
  return u16(extension.cb_size) + u16(extension.valid_bits) + u32(extension.channel_mask) +
         u16(extension.sub_format) +
         Bytes("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
}

// A 24-bit stereo WAVE_FORMAT_EXTENSIBLE format chunk of 40 bytes, as sox writes it.
inline Bytes extensible_format(const Extension& extension = {}, std::uint16_t channels = 2) {
  Format format;
  format.length = 40;
  format.format_tag = 0xFFFE;
  format.channels = channels;
  format.sample_rate = 48000;
  format.block_align = static_cast<std::uint16_t>(channels * 3);
  format.byte_rate = 48000U * format.block_align;
  format.bits_per_sample = 24;
  return format_chunk(format) + extension_bytes(extension);
}

// 144 bytes: RIFF header (length 136), a 16-byte format chunk, a 100-byte data chunk.
inline Bytes worked_example() {
  return main_header(136) + format_chunk() + chunk("data", 100, Bytes(100, '\0'));
}

}  // namespace riff
