// SPDX-License-Identifier: MIT
// What the layout reader knows of WAVE files: the chunks it decodes and their fields, the chunk
// identifiers and list types it knows, and the names of format tags and sub-formats. One table
// per chunk drives the decoding, the JSON keys and the words of the text output.
#pragma once

#include <cstdint>

enum class field_kind : std::uint8_t {
  number,      // unsigned, shown in decimal
  hex,         // unsigned, shown as 0x and lowercase hex digits
  format_tag,  // unsigned 16-bit, shown in hex and named where known
  guid,        // 16 bytes, shown in the usual form and named where known
  text,        // bytes up to the first zero, as the file holds them
};

struct chunk_field {
  const char* key = nullptr;    // the JSON key
  const char* shown = nullptr;  // the text output's words: '%' stands for the value
  int offset = 0;               // in the chunk's data
  int width = 0;                // in bytes: 2, 4 or 8 for numbers, 16 for a GUID, any for text
  field_kind kind = field_kind::number;
  bool extensible_only = false;  // a field of WAVE_FORMAT_EXTENSIBLE's extension
};

struct known_chunk {
  const char* id;
  const char* meaning;        // what the chunk holds, for the documentation
  const chunk_field* fields;  // nullptr: nothing is decoded
  int field_count;
  bool text_value;  // a LIST INFO value: its data is text
};

// The bytes of a chunk's data that the reader keeps for decoding: the largest fixed part of a
// known chunk (bext's 602 bytes) and some text.
constexpr int decoded_bytes_max = 640;

// The format tags that name themselves in the sub-format of WAVE_FORMAT_EXTENSIBLE.
constexpr int format_tag_pcm = 1;
constexpr int format_tag_float = 3;
constexpr int format_tag_alaw = 6;
constexpr int format_tag_mulaw = 7;
constexpr int format_tag_extensible = 0xFFFE;

// The format chunk's sizes: 16 bytes of WAVEFORMAT, 18 with cbSize, 40 for EXTENSIBLE.
constexpr int format_base_bytes = 16;
constexpr int format_ex_bytes = 18;
constexpr int format_extensible_bytes = 40;
constexpr int format_extensible_cb_size = 22;
constexpr int ds64_min_bytes = 24;          // RIFF size, data size and sample count, 64 bits each
constexpr int ds64_table_entry_bytes = 12;  // an identifier and a 64-bit size
constexpr int bext_version_max = 2;

// The known chunk with this identifier, nullptr when there is none. Sub-chunks of a LIST are
// looked up among that list type's own.
const known_chunk* find_known_chunk(const unsigned char* id);
const known_chunk* find_known_info(const unsigned char* id);
bool is_known_list_type(const unsigned char* type);

// The field of known with this key, nullptr when there is none.
const chunk_field* find_field(const known_chunk& known, const char* key);

// The format chunk's fields, by their place in its table: looked up for every file, so not by
// name.
enum class format_field : std::uint8_t {
  format_tag,
  channels,
  sample_rate,
  byte_rate,
  block_align,
  bits_per_sample,
  cb_size,
  valid_bits,
  channel_mask,
  sub_format,
};
const chunk_field& field_of(format_field which);

// The name of a known format tag (1 PCM, 3 IEEE float, 6 A-law, 7 mu-law, 0xFFFE
// WAVE_FORMAT_EXTENSIBLE, and a few more), or nullptr.
const char* format_tag_name(int tag);

// A sub-format GUID of WAVE_FORMAT_EXTENSIBLE: its format tag when it is the standard one built
// on a tag (the KSDATAFORMAT_SUBTYPE_* of PCM, IEEE float, A-law, mu-law, ...), or -1.
int sub_format_tag(const unsigned char* guid);

// Whether the chunk holds the field: its bytes are within the chunk's size and kept, and an
// extension field belongs to WAVE_FORMAT_EXTENSIBLE. tag is the chunk's format tag, if any.
bool field_present(const chunk_field& field, std::uint64_t chunk_size, int kept, int tag);

// Reads a number field of data (kept bytes, count of them) in the file's byte order; false when
// the data is too short to hold it.
bool field_number(const chunk_field& field, const unsigned char* data, int count, bool big_endian,
                  std::uint64_t& value);

// The GUID as text, "00000001-0000-0010-8000-00aa00389b71", into a buffer of guid_text_size.
constexpr int guid_text_size = 37;
void guid_text(const unsigned char* guid, bool big_endian, char* text);
