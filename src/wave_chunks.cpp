// SPDX-License-Identifier: MIT
#include "wave_chunks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "riff_fields.h"

namespace {

// The offsets and widths of the format chunk's fields in its data. The entries' order must follow
// format_field, because field_of indexes this table by that enum's value. The three entries marked
// extensible_only end at offsets 20, 24 and 40, so field_present reports them only under the tag
// 0xFFFE. The last of them ends at format_extensible_bytes (40). cb_size ends at 18
// (format_ex_bytes) and the first six fields end at 16 (format_base_bytes).
constexpr chunk_field format_fields[] = {
    {"format_tag", "format %", 0, 2, field_kind::format_tag},
    {"channels", "channels %", 2, 2, field_kind::number},
    {"sample_rate", "sample rate % Hz", 4, 4, field_kind::number},
    {"byte_rate", "byte rate % bytes/s", 8, 4, field_kind::number},
    {"block_align", "block align %", 12, 2, field_kind::number},
    {"bits_per_sample", "bits per sample %", 14, 2, field_kind::number},
    {"cb_size", "cbSize %", 16, 2, field_kind::number},
    {"valid_bits", "valid bits %", 18, 2, field_kind::number, true},
    {"channel_mask", "channel mask %", 20, 4, field_kind::hex, true},
    {"sub_format", "sub-format %", 24, 16, field_kind::guid, true},
};

// A single 32-bit field at offset 0.
constexpr chunk_field fact_fields[] = {
    {"sample_frames", "sample frames %", 0, 4, field_kind::number},
};

// Three 64-bit sizes fill the first 24 bytes (ds64_min_bytes). The 32-bit table length follows at
// 24, so a ds64 chunk with no table is 28 bytes long.
constexpr chunk_field ds64_fields[] = {
    {"riff_size", "RIFF size %", 0, 8, field_kind::number},
    {"data_size", "data size %", 8, 8, field_kind::number},
    {"sample_count", "sample count %", 16, 8, field_kind::number},
    {"table_length", "table entries %", 24, 4, field_kind::number},
};

// Fixed-width text fields back to back, from offset 0 to 338, then the 64-bit time reference and
// the 16-bit version. The version ends at byte 348 of the chunk's data.
constexpr chunk_field bext_fields[] = {
    {"description", "description %", 0, 256, field_kind::text},
    {"originator", "originator %", 256, 32, field_kind::text},
    {"originator_reference", "reference %", 288, 32, field_kind::text},
    {"origination_date", "date %", 320, 10, field_kind::text},
    {"origination_time", "time %", 330, 8, field_kind::text},
    {"time_reference", "time reference %", 338, 8, field_kind::number},
    {"version", "version %", 346, 2, field_kind::number},
};

// Only the count at the start of the chunk is decoded; the cue points that follow it are not.
constexpr chunk_field cue_fields[] = {
    {"cue_points", "cue points %", 0, 4, field_kind::number},
};

// The array reference lets the template deduce count, so field_count always matches the table it
// is given. text_value is false for each decoded chunk.
template <std::size_t count>
constexpr known_chunk decoded(const char* id, const char* meaning,
                              const chunk_field (&fields)[count]) {
  return {id, meaning, fields, static_cast<int>(count), false};
}

// With fields nullptr and field_count 0, find_field's loop runs no times and never dereferences
// fields.
constexpr known_chunk plain(const char* id, const char* meaning) {
  return {id, meaning, nullptr, 0, false};
}

// The top-level identifiers, searched in order by find_known_chunk. Identifiers are compared as
// exactly four bytes, case and blanks included, so "JUNK" and "junk", and "id3 " and "ID3 ", each
// need their own entry.
constexpr known_chunk chunks[] = {
    decoded("fmt ", "the format of the samples", format_fields),
    plain("data", "the samples"),
    decoded("fact", "the number of sample frames", fact_fields),
    decoded("ds64", "RF64's 64-bit sizes", ds64_fields),
    plain("LIST", "a list of sub-chunks"),
    decoded("bext", "the Broadcast Wave description", bext_fields),
    decoded("cue ", "cue points", cue_fields),
    plain("JUNK", "filler"),
    plain("junk", "filler"),
    plain("PAD ", "filler"),
    plain("FLLR", "filler"),
    plain("fake", "filler"),
    plain("smpl", "sampler settings"),
    plain("inst", "instrument settings"),
    plain("acid", "ACID loop settings"),
    plain("plst", "a playlist of cue points"),
    plain("id3 ", "an ID3 tag"),
    plain("ID3 ", "an ID3 tag"),
    plain("iXML", "production metadata in XML"),
    plain("axml", "XML metadata"),
    plain("bxml", "compressed XML metadata"),
    plain("cart", "broadcast cart metadata"),
    plain("PEAK", "the peak envelope"),
    plain("levl", "the peak envelope (EBU)"),
    plain("umid", "a unique material identifier"),
    plain("chna", "channel assignments (ADM)"),
    plain("dbmd", "Dolby metadata"),
    plain("r64m", "RF64 marker chunk"),
    plain("MD5 ", "an MD5 checksum of the samples"),
    plain("DISP", "a display title or picture"),
    plain("wavl", "a wave list"),
    plain("slnt", "silence"),
    plain("afsp", "AFsp metadata"),
    plain("minf", "Pro Tools metadata"),
    plain("elm1", "Pro Tools metadata"),
    plain("regn", "Pro Tools regions"),
    plain("SyLp", "Sony loop metadata"),
};

// Like plain, but text_value marks the sub-chunk's data as text.
constexpr known_chunk info_text(const char* id, const char* meaning) {
  return {id, meaning, nullptr, 0, true};
}

// The INFO list's text values; labl, note and ltxt are the adtl list's.
constexpr known_chunk info_chunks[] = {
    info_text("IART", "artist"),         info_text("ICMT", "comments"),
    info_text("ICOP", "copyright"),      info_text("ICRD", "creation date"),
    info_text("IENG", "engineer"),       info_text("IGNR", "genre"),
    info_text("IKEY", "keywords"),       info_text("IMED", "medium"),
    info_text("INAM", "title"),          info_text("IPRD", "product"),
    info_text("ISBJ", "subject"),        info_text("ISFT", "software"),
    info_text("ISRC", "source"),         info_text("ISRF", "source form"),
    info_text("ITCH", "technician"),     info_text("ITRK", "track number"),
    info_text("IPRT", "part"),           info_text("ICMS", "commissioned by"),
    info_text("ICRP", "cropped"),        info_text("IDIM", "dimensions"),
    info_text("IDPI", "dots per inch"),  info_text("ILGT", "lightness"),
    info_text("IPLT", "palette"),        info_text("ISHP", "sharpness"),
    info_text("ILNG", "language"),       plain("labl", "a cue point's label"),
    plain("note", "a cue point's note"), plain("ltxt", "a labelled text range"),
};

// Each entry is four characters, matched byte for byte by is_known_list_type.
constexpr const char* list_types[] = {"INFO", "adtl", "wavl", "exif"};

// A linear scan that returns the first entry whose four bytes equal id's, or nullptr. id must
// point at four readable bytes; each table's identifiers are four characters long, so memcmp stays
// within them.
const known_chunk* find_in(const known_chunk* begin, const known_chunk* end,
                           const unsigned char* id) {
  for (const known_chunk* known = begin; known != end; ++known) {
    if (riff::has_identifier(id, known->id)) {
      return known;
    }
  }
  return nullptr;
}

// The standard sub-format GUIDs: a format tag in the first two bytes, then these 14 bytes
// (KSDATAFORMAT_SUBTYPE_*, {0000xxxx-0000-0010-8000-00aa00389b71}), in little-endian order.
constexpr unsigned char standard_guid_rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                  0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

}  // namespace

// Only the top-level table is searched. The INFO and adtl sub-chunks (IART, labl, ...) are found
// through find_known_info instead.
const known_chunk* find_known_chunk(const unsigned char* id) {
  return find_in(std::begin(chunks), std::end(chunks), id);
}

const known_chunk* find_known_info(const unsigned char* id) {
  return find_in(std::begin(info_chunks), std::end(info_chunks), id);
}

// True when type's four bytes equal one of the four list types.
bool is_known_list_type(const unsigned char* type) {
  return std::any_of(std::begin(list_types), std::end(list_types),
                     [type](const char* known) { return riff::has_identifier(type, known); });
}

// A linear search by key with strcmp. For a plain chunk, field_count is 0, so it returns nullptr
// without touching the null fields pointer.
const chunk_field* find_field(const known_chunk& known, const char* key) {
  for (int i = 0; i < known.field_count; ++i) {
    if (std::strcmp(known.fields[i].key, key) == 0) {
      return &known.fields[i];
    }
  }
  return nullptr;
}

// The enum's value is the index. For example, format_field::sub_format is 9, the tenth entry, at
// offset 24 with width 16.
const chunk_field& field_of(format_field which) { return format_fields[static_cast<int>(which)]; }

// A small table searched linearly; a tag not listed, such as 0x9999, gives nullptr.
const char* format_tag_name(int tag) {
  struct named_tag {
    int tag;
    const char* name;  // cppcheck-suppress unusedStructMember ; read through find_if's result
  };
  // Static and constexpr, so it is built once, not on each call.
  static constexpr named_tag names[] = {
      {format_tag_pcm, "PCM"},
      {2, "Microsoft ADPCM"},
      {format_tag_float, "IEEE float"},
      {format_tag_alaw, "A-law"},
      {format_tag_mulaw, "mu-law"},
      {0x11, "IMA ADPCM"},
      {0x50, "MPEG"},
      {0x55, "MPEG Layer III"},
      {format_tag_extensible, "WAVE_FORMAT_EXTENSIBLE"},
  };
  const auto* found = std::find_if(std::begin(names), std::end(names),
                                   [tag](const named_tag& named) { return named.tag == tag; });
  // find_if returns end(names) when no entry matches; that case becomes nullptr.
  return found != std::end(names) ? found->name : nullptr;
}

// The last 14 bytes must equal the standard suffix; only then do the first two bytes, read
// little-endian, give the tag. A GUID that starts 01 00 and ends with the suffix gives 1, PCM. Any
// other GUID gives -1.
int sub_format_tag(const unsigned char* guid) {
  if (std::memcmp(guid + 2, standard_guid_rest, sizeof standard_guid_rest) != 0) {
    return -1;
  }
  return riff::unsigned16(guid);
}

// The end is summed in 64 bits, so offset plus width cannot overflow next to a large chunk size.
bool field_present(const chunk_field& field, std::uint64_t chunk_size, int kept, int tag) {
  const auto end =
      static_cast<std::uint64_t>(field.offset) + static_cast<std::uint64_t>(field.width);
  // A text field counts as present once its first byte is kept, even when the rest of it is not.
  if (field.kind == field_kind::text) {
    return field.offset < kept;  // as much of the text as the chunk holds
  }
  // Any other field must fit wholly within both the declared size and the kept bytes. For example,
  // cb_size (offset 16, width 2) in a 16-byte format chunk ends at 18 > 16, so it is absent.
  return end <= chunk_size && end <= static_cast<std::uint64_t>(kept) &&
         (!field.extensible_only || tag == format_tag_extensible);
}

// value is written only when the result is true.
bool field_number(const chunk_field& field, const unsigned char* data, int count, bool big_endian,
                  std::uint64_t& value) {
  // The table's offsets and widths are small, so this int sum cannot overflow.
  if (field.offset + field.width > count) {
    return false;
  }
  const unsigned char* at = data + field.offset;
  // The width picks the reader. A GUID (16) or a text width falls to default and reads as false.
  switch (field.width) {
    case 2:
      value = big_endian ? riff::unsigned16_big(at) : riff::unsigned16(at);
      return true;
    case 4:
      value = big_endian ? riff::unsigned32_big(at) : riff::unsigned32(at);
      return true;
    case 8:
      value = big_endian ? riff::unsigned64_big(at) : riff::unsigned64(at);
      return true;
    default:
      return false;
  }
}

// The first three groups follow the file's byte order. The last eight bytes are printed as stored.
// That makes 36 characters plus the terminator, which is guid_text_size (37), so text must hold 37
// bytes.
void guid_text(const unsigned char* guid, bool big_endian, char* text) {
  // unsigned long matches the %08lx conversion.
  const auto data1 =
      static_cast<unsigned long>(big_endian ? riff::unsigned32_big(guid) : riff::unsigned32(guid));
  const unsigned data2 = big_endian ? riff::unsigned16_big(guid + 4) : riff::unsigned16(guid + 4);
  const unsigned data3 = big_endian ? riff::unsigned16_big(guid + 6) : riff::unsigned16(guid + 6);
  std::snprintf(text, guid_text_size, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", data1,
                data2, data3, guid[8], guid[9], guid[10], guid[11], guid[12], guid[13], guid[14],
                guid[15]);
}
