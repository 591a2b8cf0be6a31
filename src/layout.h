// SPDX-License-Identifier: MIT
// The file's own layout, as its lengths declare it, and quendal's walk held against it.
//
// The reader goes through the file once, front to back, and hands each item it meets to a
// listener as it meets it: the RIFF header, every chunk (the sub-chunks of a LIST after their
// list), and stretches of bytes that are no chunk. It reads RIFF, RIFX (big-endian) and RF64 or
// BW64 (sizes in the ds64 chunk), takes a length that a streaming writer left unfilled as
// running to the end of the file, and decodes the chunks it knows (wave_chunks.h). Beside the
// listing it runs the walk's arithmetic: where each of the walk's steps starts, whether a chunk of
// the file starts there, and so where and why the walk leaves the chunks, if it does.
//
// Unlike the walk, the reader seeks. It reads through small caches of its own, so each header
// costs one read of the file at most, and it keeps no list: memory is the same for a file of
// any number of chunks. Output is bounded by what the file declares, not by its size: after an
// identifier that is no chunk identifier, the bytes to the end of its container are one item.
#pragma once

#include <cstdint>

#include "riff_fields.h"
#include "wave_chunks.h"

// Where the bytes come from: read_at reads up to size bytes at offset into `into` and returns how
// many it read (fewer only at the end of the file), or -1 with errno telling why.
// data_from, where the system can tell, returns where the next byte that may not be zero lies at
// or after offset (size when none does): the bytes before it are a hole, zeros never written. It
// returns offset itself when it cannot tell, and may be nullptr.
struct byte_source {
  int (*read_at)(void* context, std::int64_t offset, unsigned char* into, int size) = nullptr;
  void* context = nullptr;
  std::int64_t size = 0;
  std::int64_t (*data_from)(void* context, std::int64_t offset) = nullptr;
};

enum class item_kind : std::uint8_t {
  riff_header,  // the file's first 12 bytes: identifier, length, form type
  chunk,        // a chunk header and the data its length declares
  rest,         // bytes that are no chunk (see rest_kind)
};

enum class rest_kind : std::uint8_t {
  none,
  not_riff,    // the whole file, which is not RIFF, RIFX, RF64 or BW64: id holds its first bytes
  short_tail,  // 1 to 7 bytes before the end of the RIFF chunk or a list
  cut_header,  // a chunk header cut short by the end of the file
  not_chunks,  // from an identifier that is no chunk identifier to the end of its container
  trailing,    // bytes after the RIFF chunk that do not begin with a whole chunk
};

// What the reader found of one item. Offsets are from the start of the file.
// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): data is read only as far as it is kept
struct declared_item {
  item_kind kind = item_kind::chunk;
  rest_kind rest = rest_kind::none;
  int depth = 0;  // 0: the RIFF header and its chunks; 1: in a LIST; 2: a LIST in that
  std::int64_t offset = 0;
  std::int64_t parent = -1;  // the offset of the list that holds a sub-chunk, -1 at the top
  unsigned char id[riff::identifier_bytes] = {};
  std::uint32_t length = 0;  // the 32-bit length as the file holds it
  std::uint64_t size = 0;    // the length as taken: from ds64 where it says so, or to the end of
                             // the file for a length not filled in
  bool has_type = false;     // the RIFF header's form type, a LIST's list type
  unsigned char type[riff::identifier_bytes] = {};
  bool size_from_ds64 = false;
  bool streamed = false;     // a length not filled in: the chunk runs to the end of the file
  bool after_riff = false;   // a chunk after the end of the RIFF chunk
  bool bad_id = false;       // rest not_chunks: id holds the identifier; chunk: its list type
  bool padded = false;       // an odd size, with its pad byte
  bool pad_missing = false;  // odd, and the next chunk starts right after its data
  bool pad_missing_at_end = false;  // odd, and the file ends right after its data
  int pad_value = -1;               // the pad byte, -1 when there is none in the file
  std::int64_t past_end = 0;        // how far the item runs past the end of the file
  std::int64_t past_container = 0;  // ... past the end of the RIFF chunk or of its list
  std::int64_t bytes = 0;           // rest: how many bytes
  // A known chunk's decoded data: its table entry and the first bytes of its data, as far as the
  // chunk and the file hold them (decoded_bytes_max at most).
  const known_chunk* known = nullptr;
  int kept = 0;
  // Only the first `kept` bytes are set: a file of many chunks does not pay for clearing the rest.
  unsigned char data[decoded_bytes_max];  // only the first kept are read
  bool big_endian = false;                // RIFX: numbers in the data are big-endian
  // data: whole sample frames and the seconds they last, where a format chunk came before.
  std::int64_t frames = -1;
  double seconds = -1;
};

// The walk's steps: the RIFF header, the format chunk's 24 bytes, then every frame.
struct walk_step {
  std::uint32_t frame = 0;  // 0 for the RIFF header and the format chunk
  bool is_format = false;
  std::int64_t offset = 0;
  std::int64_t end = 0;   // one past the last byte the step reads
  bool is_chunk = false;  // a chunk of the file starts where the step does
};

enum class verdict_kind : std::uint8_t { follows, leaves, rejected };

// Why the walk leaves the file's chunks: the closed list of what can make it do so.
enum class leave_reason : std::uint8_t {
  none,
  format_longer,    // the format chunk declares more than the 16 body bytes the walk reads
  format_shorter,   // ... or fewer: the walk reads the next chunk's header as format fields
  odd_length,       // the walk reads a pad byte as the start of the next header
  negative_length,  // a length with its top bit set: the walk skips nothing
  trailing_bytes,   // bytes after the last whole chunk, read as a header
};

// Why the walk rejects the file.
enum class rejection : std::uint8_t {
  none,
  too_short,         // fewer than the 12 bytes of a RIFF header
  rifx,              // big-endian RIFF
  rf64,              // RIFF with 64-bit sizes: RF64 or BW64
  not_riff,          // anything else
  format_cut_short,  // fewer than the 24 bytes the walk reads of the format chunk
  format_not_first,  // the chunk after the RIFF header is not "fmt "
};

struct walk_verdict {
  verdict_kind kind = verdict_kind::follows;
  leave_reason reason = leave_reason::none;
  rejection rejected = rejection::none;
  std::int64_t size = 0;
  // leaves: the first header the walk reads where no chunk of the file starts, or the first
  // chunk whose header the walk never reads as a header.
  std::int64_t offset = -1;
  // The chunk whose length makes the walk leave (the format chunk for format_longer and
  // format_shorter), or the chunk found where the format chunk should be.
  std::int64_t chunk_offset = -1;
  unsigned char chunk_id[riff::identifier_bytes] = {};
  std::uint32_t chunk_length = 0;
  std::int64_t trailing = 0;        // trailing_bytes: how many
  int format_tag = -1;              // the format chunk's tag, when the file holds one
  std::int64_t format_offset = -1;  // format_not_first: where "fmt " is, -1 when nowhere
  unsigned char first_bytes[riff::identifier_bytes] = {};  // rf64 and not_riff: the identifier
  std::int64_t steps = 0;          // the walk's steps, the RIFF header and format chunk too
  std::int64_t steps_outside = 0;  // ... that start where no chunk of the file does
};

// Receives what the reader finds, in the order of the file. A listener that wants only some of
// it overrides only those calls.
class layout_listener {
 public:
  layout_listener() = default;
  layout_listener(const layout_listener&) = default;
  layout_listener& operator=(const layout_listener&) = default;
  layout_listener(layout_listener&&) = default;
  layout_listener& operator=(layout_listener&&) = default;
  virtual void item(const declared_item& /*item*/) {}
  // count steps, the first as given and each further one 8 bytes after the one before (the walk
  // reads a run of zero bytes so), none of them at a chunk.
  virtual void steps(const walk_step& /*first*/, std::int64_t /*count*/) {}

 protected:
  // Never deleted through this class. A virtual destructor would bring operator delete, and with
  // it the C++ library, into programs that load the C library alone.
  ~layout_listener() = default;
};

// Where the reader keeps what it reads: two caches of the file, one for the listing and one for
// the walk's steps, so that neither evicts the other. Made once and lent to every reading; big
// enough that it should not live on a small stack.
struct read_cache {
  static constexpr int block_bytes = 64 * 1024;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): data is read only as far as it holds
  struct block {
    std::int64_t start = -1;
    int bytes = 0;
    int next_read = 0;  // how much the next miss reads: grows while reads go straight on
    unsigned char data[block_bytes];  // only the first bytes are read
  };
  block listing;
  block walking;
};

// How deep lists inside lists are read; deeper lists are listed as chunks, not read inside.
constexpr int list_depth_max = 4;

// Whether the reader reads this chunk inside: a LIST with a list type that is an identifier,
// not too deep. Its sub-chunks follow it, one level deeper.
inline bool is_read_inside(const declared_item& item) {
  return item.kind == item_kind::chunk && item.has_type && !item.bad_id &&
         item.depth < list_depth_max;
}

// Where the listing of a file stands between two items: every level it is in, from the RIFF
// chunk (or the bytes after it) down to the innermost list it reads, and what the RIFF header and
// the first format chunk said. Taken every so many items as a file is read, it lets a caller
// list again from there without reading what came before (relist_layout).
enum class listing_level_kind : std::uint8_t { riff, list, trailing };

struct listing_level {
  std::int64_t at;      // where the next chunk of this level starts
  std::int64_t end;     // where the level ends: the RIFF chunk's, the list's or the file's end
  std::int64_t parent;  // the list's offset, -1 at the top
  int depth;
  listing_level_kind kind;
};

// Where a listing stands: the reader's whole state of it, so that listing again from a copy
// gives the items that came after the copy was taken.
struct layout_snapshot {
  std::int64_t item = 0;  // the index of the next item: the RIFF header is item 0
  listing_level levels[list_depth_max + 2] = {};
  int level_count = 0;
  bool big_endian = false;
  bool sizes_in_ds64 = false;
  bool have_ds64 = false;
  std::uint64_t ds64_riff_size = 0;
  std::uint64_t ds64_data_size = 0;
  std::int64_t ds64_table = -1;  // where the ds64 table starts
  std::uint32_t ds64_table_entries = 0;
  std::int64_t riff_end = 0;
  bool have_format = false;
  int format_tag = -1;
  std::uint64_t block_align = 0;
  std::uint64_t sample_rate = 0;
};

// Takes a snapshot before every `every`th item, from the first chunk on.
struct snapshot_sink {
  void (*taken)(void* context, const layout_snapshot& snapshot);
  void* context;
  std::int64_t every;
};

// Reads the layout of the source: hands every item and the walk's steps to the listener and
// fills verdict; with snapshots, hands them a snapshot every so many items. Returns 0, or the
// errno of a read that failed (the items and the verdict then stand as far as the reader got).
int read_layout(const byte_source& source, read_cache& cache, layout_listener& listener,
                walk_verdict& verdict, const snapshot_sink* snapshots = nullptr);

// Lists again from a snapshot of the same source: the next `items` items, or as many as there
// are; the walk is not held against them. Returns 0 or the errno of a read that failed.
int relist_layout(const byte_source& source, read_cache& cache, layout_listener& listener,
                  const layout_snapshot& from, std::int64_t items);

// The walk's verdict in words, one line without its line feed, into text (cut to fit, always
// ended with a zero). Identifiers show printable ASCII as it is and every other byte as \xHH.
void describe_verdict(const walk_verdict& verdict, char* text, int size);
constexpr int verdict_text_size = 512;

// The names of the walk's verdicts, reasons and rejections, as the JSON output and the page give
// them: "follows", "format_longer", "rifx", ...
const char* verdict_kind_name(verdict_kind kind);
const char* leave_reason_name(leave_reason reason);
const char* rejection_name(rejection rejected);
const char* rest_kind_name(rest_kind rest);

// An identifier as the layout's text shows it, in double quotes, printable ASCII as it is and
// every other byte as \xHH, into a buffer of at least identifier_text_size bytes. count is less
// than 4 where the file ends inside an identifier.
constexpr int identifier_text_size = riff::identifier_bytes * 4 + 3;
void identifier_text(const unsigned char* id, char* text, int count = riff::identifier_bytes);

// An identifier of a chunk: four bytes from 0x20 to 0x7E, and no blank followed by another byte.
bool is_chunk_identifier(const unsigned char* id);
