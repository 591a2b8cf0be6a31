// SPDX-License-Identifier: MIT
// The file's own chunk layout, as its lengths declare it, and the walk's steps held against it:
// whether the walk follows every chunk of the file, and if not, where it leaves them and why.
// Unlike the walk, this reader seeks: it reads each chunk header where the lengths put it. It
// keeps no list: the chunks and the steps go to a sink one at a time, so a file of any number
// of chunks takes the same memory.
#pragma once

#include <cstdint>

// Where the bytes come from: read_at reads up to size bytes at offset into `into` and returns how
// many it read (fewer only at the end of the file), or -1 with errno telling why.
struct byte_source {
  int (*read_at)(void* context, std::int64_t offset, unsigned char* into, int size);
  void* context;
  std::int64_t size;
};

enum class item_kind : std::uint8_t {
  riff_header,  // the file's first 12 bytes: identifier, length, form type
  chunk,        // an 8-byte chunk header and the data its length declares
  after_riff,   // bytes after the end that the RIFF length gives, at a chunk boundary
  fragment,     // fewer than 8 bytes left where a chunk header would start
};

struct declared_item {
  item_kind kind;
  std::int64_t offset;
  unsigned char id[4];   // riff_header and chunk: the identifier
  std::uint32_t length;  // riff_header and chunk: the declared length
  // riff_header: the form type; a chunk of a list ("LIST"): its list type when it has one.
  bool has_type;
  unsigned char type[4];
  std::int64_t bytes;     // after_riff and fragment: how many bytes are left
  bool padded;            // chunk: an odd length, followed by a pad byte
  std::int64_t past_end;  // chunk: how far its data (pad byte aside) runs past the end of the file
  bool pad_missing;       // chunk: the file ends where its pad byte should stand
};

// One step of the walk: the RIFF header (frame 0 and kind riff_header), the format chunk's 24
// bytes, then every frame.
struct walk_step {
  std::uint32_t frame;  // 0 for the RIFF header and the format chunk
  bool is_format;
  std::int64_t offset;
  std::int64_t end;  // one past the last byte the step reads
  bool is_chunk;     // the step starts where a chunk of the file starts
};

enum class verdict_kind : std::uint8_t { follows, leaves, rejected };

// Why the walk leaves the file's chunks: the closed list of what can make it do so.
enum class leave_reason : std::uint8_t {
  none,
  format_longer,    // the format chunk declares more than the 16 body bytes the walk reads
  format_shorter,   // ... or fewer
  odd_length,       // the walk reads a pad byte as the start of the next header
  negative_length,  // a length with its top bit set: the walk skips nothing
  trailing_bytes,   // bytes after the last whole chunk, read as a header
};

// Why the walk rejects the file.
enum class rejection : std::uint8_t {
  none,
  too_short,         // fewer than the 12 bytes of a RIFF header
  rifx,              // big-endian RIFF
  rf64,              // 64-bit RIFF
  not_riff,          // anything else
  format_cut_short,  // fewer than the 24 bytes the walk reads of the format chunk
  format_not_first,  // the chunk after the RIFF header is not "fmt "
};

struct layout_verdict {
  verdict_kind kind = verdict_kind::follows;
  leave_reason reason = leave_reason::none;
  rejection rejected = rejection::none;
  std::int64_t size = 0;
  // leaves: the first header the walk reads that is not a chunk header of the file.
  std::int64_t offset = -1;
  // The chunk whose length makes the walk leave (the format chunk for format_longer and
  // format_shorter), or the chunk found where the format chunk should be.
  std::int64_t chunk_offset = -1;
  unsigned char chunk_id[4] = {};
  std::uint32_t chunk_length = 0;
  std::int64_t trailing = 0;          // trailing_bytes: how many
  int format_tag = -1;                // the format chunk's tag, when the file holds one
  std::int64_t format_offset = -1;    // format_not_first: where "fmt " is, -1 when nowhere
  unsigned char first_bytes[4] = {};  // not_riff: the file's first bytes
  int first_byte_count = 0;
  // Notes where the walk still follows.
  bool riff_length_differs = false;
  std::int64_t riff_end = 0;          // 8 + the RIFF length
  bool last_chunk_truncated = false;  // the last chunk runs past the end of the file
  std::int64_t truncated_offset = -1;
  std::int64_t truncated_by = 0;
  bool pad_missing = false;  // the last chunk's pad byte is not in the file
};

struct layout_sink {
  void (*item)(void* context, const declared_item& item);
  void (*step)(void* context, const walk_step& step);
  void* context;
};

// Lists the declared layout to sink.item, then the walk's steps to sink.step, and fills verdict.
// Returns 0, or the errno of a read that failed (the verdict then stands as far as it got).
int read_layout(const byte_source& source, const layout_sink& sink, layout_verdict& verdict);

// The verdict in words, one line without its line feed, into text (cut to fit, always ended
// with a zero). Identifiers show printable ASCII as it is and every other byte as \xHH.
void describe_verdict(const layout_verdict& verdict, char* text, int size);

// The name of a known format tag (1 PCM, 3 IEEE float, 6 A-law, 7 mu-law, 0xFFFE
// WAVE_FORMAT_EXTENSIBLE), or nullptr.
const char* format_tag_name(int tag);

// An identifier as the layout's text shows it, in double quotes, into a buffer of at least
// identifier_text_size bytes.
constexpr int identifier_text_size = 4 * 4 + 3;
void identifier_text(const unsigned char* id, char* text);
