// SPDX-License-Identifier: MIT
#include "layout.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "chunk_readers.h"

namespace {

constexpr std::uint32_t top_bit = 0x80000000U;
// The first read of a cache after a jump; reads that go straight on double it up to the block.
constexpr int first_read_bytes = 1024;
// How many entries of a ds64 table are searched for a chunk's size: the table's count is the
// file's word, and must not make every chunk cost a read of millions of entries.
constexpr std::uint32_t ds64_entries_searched = 64;
// A header as the reader takes it: the chunk header, a list type, and the byte after the header
// of a chunk one byte early (for a missing pad byte).
constexpr int header_read_bytes = riff::chunk_header_bytes + riff::list_type_bytes + 1;

// A length that a writer to a pipe leaves in place because it cannot seek back: all ones, or
// what sox and espeak-ng write (0x7FFFF000 and a little more).
bool is_streaming_marker(std::uint64_t length) {
  return length == 0xFFFFFFFFU || length == UINT64_MAX ||
         (length >= 0x7FFFF000U && length <= 0x7FFFF0FFU);
}

// Is the data of this format whole sample frames of block_align bytes?
bool frames_are_blocks(int tag) {
  return tag == format_tag_pcm || tag == format_tag_float || tag == format_tag_alaw ||
         tag == format_tag_mulaw;
}

using level_kind = listing_level_kind;

struct header_bytes {
  int count = 0;  // how many of them the file holds
  unsigned char bytes[header_read_bytes] = {};
};

// One reading of one file; what it holds is in the order of what it is for, which costs a few
// bytes of padding in an object made once a file.
class reader {  // NOLINT(clang-analyzer-optin.performance.Padding)
 public:
  reader(const byte_source& source, read_cache& cache, layout_listener& listener,
         walk_verdict& verdict)
      : source_(source), cache_(cache), listener_(listener), verdict_(verdict) {}

  int run(const snapshot_sink* snapshots);
  int relist(const layout_snapshot& from, std::int64_t items);

 private:
  // Reading through a cache. Returns the bytes read (fewer only at the end of the file), or -1
  // after a failed read, which is kept in read_error_.
  int read(read_cache::block& block, std::int64_t offset, unsigned char* into, int size);
  bool read_header(std::int64_t offset, header_bytes& header);
  std::uint32_t length_at(const unsigned char* bytes) const {
    return listing_.big_endian ? riff::unsigned32_big(bytes) : riff::unsigned32(bytes);
  }
  bool plausible_header(std::int64_t offset, std::int64_t end);
  std::int64_t next_if_header_fits(std::int64_t offset, std::int64_t end);

  bool read_riff_header();
  bool peek_ds64();
  std::uint64_t ds64_size_of(const unsigned char* id);
  bool list(const snapshot_sink* snapshots, std::int64_t items);
  bool list_one(listing_level& level);
  bool take_chunk(const header_bytes& header, listing_level& level);
  declared_item chunk_item(const header_bytes& header, const listing_level& level);
  static std::int64_t taken_size(const declared_item& item);
  void learn_from(declared_item& item);
  void push_level(std::int64_t at, std::int64_t end, std::int64_t parent, int depth,
                  level_kind kind);
  [[nodiscard]] layout_snapshot snapshot() const;
  void restore(const layout_snapshot& from);
  bool settle_pad(declared_item& item, std::int64_t data_end, std::int64_t end, std::int64_t& next);
  bool keep_data(declared_item& item);
  void note_format(const declared_item& item);
  void emit_rest(rest_kind rest, std::int64_t offset, std::int64_t bytes, int depth,
                 std::int64_t parent, const unsigned char* id);

  // The walk beside the listing.
  void start_walk();
  bool walk_declared_chunk(const declared_item& item);
  bool walk_to(std::int64_t limit);
  bool walk_step_at_chunk();
  bool walk_step_outside(std::int64_t limit);
  std::int64_t zero_frames_from(std::int64_t limit, std::int64_t& at);
  [[nodiscard]] std::int64_t zero_frames_in_hole(std::int64_t at, std::int64_t limit) const;
  void leave(std::int64_t offset);
  void take_step(walk_step step, std::int64_t count);

  const byte_source& source_;
  read_cache& cache_;
  layout_listener& listener_;
  walk_verdict& verdict_;
  int read_error_ = 0;

  // Where the listing stands (the levels it is in, the index of the next item, the sizes in ds64,
  // the first format chunk for the data chunk's frames): all that a snapshot keeps, and only that.
  layout_snapshot listing_;

  // The walk: whether it takes the file, where its next step starts, the last declared chunk at
  // or before that, and the step before (a chunk's, for the reason it leaves).
  bool walking_ = false;
  std::int64_t walk_at_ = 0;
  std::uint32_t frame_ = 0;
  std::int64_t declared_at_ = -1;
  std::uint32_t declared_length_ = 0;
  // What the walk needs of a chunk: where it is and what its length makes the walk do.
  struct walk_chunk {
    std::int64_t offset = -1;
    unsigned char id[riff::identifier_bytes] = {};
    std::uint32_t length = 0;
    bool padded = false;
  };
  static walk_chunk walk_chunk_of(const declared_item& item) {
    walk_chunk chunk;
    chunk.offset = item.offset;
    std::memcpy(chunk.id, item.id, riff::identifier_bytes);
    chunk.length = item.length;
    chunk.padded = item.padded;
    return chunk;
  }
  walk_chunk pending_chunk_;  // the chunk at declared_at_
  walk_chunk step_chunk_;     // the chunk of the last step on a chunk, the format chunk's first
  bool last_step_is_format_ = false;
};

int reader::read(read_cache::block& block, std::int64_t offset, unsigned char* into, int size) {
  const std::int64_t file_size = source_.size;
  if (offset >= file_size || size <= 0) {
    return 0;
  }
  const std::int64_t wanted_end = std::min(file_size, offset + size);
  const int wanted = static_cast<int>(wanted_end - offset);
  if (block.start >= 0 && offset >= block.start && wanted_end <= block.start + block.bytes) {
    std::memcpy(into, block.data + (offset - block.start), static_cast<std::size_t>(wanted));
    return wanted;
  }
  // A miss: read a new block from offset, larger while the reads go straight on.
  const bool straight_on = block.start >= 0 && offset >= block.start &&
                           offset <= block.start + block.bytes + block.next_read;
  block.next_read =
      straight_on ? std::min(block.next_read * 2, read_cache::block_bytes) : first_read_bytes;
  const int asked = static_cast<int>(
      std::min<std::int64_t>(std::max(block.next_read, wanted), file_size - offset));
  int gathered = 0;
  while (gathered < asked) {
    errno = 0;
    const int got = source_.read_at(source_.context, offset + gathered, block.data + gathered,
                                    asked - gathered);
    if (got < 0) {
      read_error_ = errno != 0 ? errno : EIO;
      block.start = -1;
      return -1;
    }
    if (got == 0) {
      break;
    }
    gathered += got;
  }
  block.start = offset;
  block.bytes = gathered;
  if (gathered < wanted) {
    // The file is shorter than its size said: it changed while it was read.
    read_error_ = EIO;
    return -1;
  }
  std::memcpy(into, block.data, static_cast<std::size_t>(wanted));
  return wanted;
}

bool reader::read_header(std::int64_t offset, header_bytes& header) {
  header = header_bytes{};
  header.count = read(cache_.listing, offset, header.bytes, header_read_bytes);
  return header.count >= 0;
}

// A chunk header at offset whose identifier is one and whose chunk ends by end, followed by
// another such header or by end itself: where a pad byte may be missing, one look further tells
// a header from bytes that only resemble one ("ata" and the "d" of a length, say).
bool reader::plausible_header(std::int64_t offset, std::int64_t end) {
  const std::int64_t second = next_if_header_fits(offset, end);
  if (second < 0) {
    return false;
  }
  return second == end || second == end + 1 || next_if_header_fits(second, end) >= 0;
}

// Where the chunk after one at offset starts (its pad byte taken), when a chunk header whose
// identifier is one stands at offset and its data ends by end; -1 when none does.
std::int64_t reader::next_if_header_fits(std::int64_t offset, std::int64_t end) {
  unsigned char bytes[riff::chunk_header_bytes];
  if (offset + riff::chunk_header_bytes > end ||
      read(cache_.listing, offset, bytes, riff::chunk_header_bytes) != riff::chunk_header_bytes ||
      !is_chunk_identifier(bytes)) {
    return -1;
  }
  const std::uint32_t length = length_at(bytes + 4);
  const std::int64_t data_end = offset + riff::chunk_header_bytes + std::int64_t{length};
  return data_end <= end ? data_end + (length & 1U) : -1;
}

void reader::emit_rest(rest_kind rest, std::int64_t offset, std::int64_t bytes, int depth,
                       std::int64_t parent, const unsigned char* id) {
  declared_item item;
  item.kind = item_kind::rest;
  item.rest = rest;
  item.offset = offset;
  item.bytes = bytes;
  item.depth = depth;
  item.parent = parent;
  if (id != nullptr) {
    std::memcpy(item.id, id, riff::identifier_bytes);
    item.bad_id = rest == rest_kind::not_chunks;
  }
  ++listing_.item;
  listener_.item(item);
}

// The RIFF header: what the file is. Returns false when nothing more is to be read.
bool reader::read_riff_header() {
  header_bytes header;
  if (!read_header(0, header)) {
    return false;
  }
  const unsigned char* bytes = header.bytes;
  const bool rifx = riff::has_identifier(bytes, "RIFX");
  const bool rf64 = riff::has_identifier(bytes, "RF64") || riff::has_identifier(bytes, "BW64");
  const bool listable = header.count >= riff::identifier_bytes &&
                        (riff::has_identifier(bytes, "RIFF") || rifx || rf64);
  if (!listable) {
    emit_rest(rest_kind::not_riff, 0, source_.size, 0, -1, bytes);
    std::memcpy(verdict_.first_bytes, bytes, riff::identifier_bytes);
    return false;
  }
  listing_.big_endian = rifx;
  listing_.sizes_in_ds64 = rf64;
  declared_item item;
  item.kind = item_kind::riff_header;
  item.big_endian = rifx;
  std::memcpy(item.id, bytes, riff::identifier_bytes);
  if (header.count >= riff::chunk_header_bytes) {
    item.length = length_at(bytes + 4);
  }
  item.has_type = header.count >= riff::header_bytes;
  std::memcpy(item.type, bytes + riff::chunk_header_bytes, riff::list_type_bytes);
  if (!item.has_type) {
    item.past_end = riff::header_bytes - header.count;
    ++listing_.item;
    listener_.item(item);
    return false;
  }
  if (rf64 && !peek_ds64()) {
    return false;
  }
  item.size = item.length;
  if (rf64 && item.length == 0xFFFFFFFFU && listing_.have_ds64) {
    item.size = listing_.ds64_riff_size;
    item.size_from_ds64 = true;
  }
  // A size not filled in: the RIFF chunk runs to the end of the file.
  const std::int64_t file_size = source_.size;
  const bool fits = item.size <= static_cast<std::uint64_t>(file_size);
  if (item.size == 0 ||
      (is_streaming_marker(item.size) &&
       (!fits || static_cast<std::int64_t>(item.size) + riff::chunk_header_bytes != file_size))) {
    item.streamed = true;
    item.size = static_cast<std::uint64_t>(file_size - riff::chunk_header_bytes);
  }
  listing_.riff_end = item.size > static_cast<std::uint64_t>(INT64_MAX / 2)
                          ? INT64_MAX / 2
                          : riff::chunk_header_bytes + static_cast<std::int64_t>(item.size);
  item.past_end = std::max<std::int64_t>(0, listing_.riff_end - file_size);
  ++listing_.item;
  listener_.item(item);
  return true;
}

// An RF64 file's ds64 chunk, which must come first: its sizes stand in for lengths of all ones.
bool reader::peek_ds64() {
  header_bytes header;
  if (!read_header(riff::header_bytes, header)) {
    return false;
  }
  if (header.count < riff::chunk_header_bytes || !riff::has_identifier(header.bytes, "ds64") ||
      length_at(header.bytes + 4) < static_cast<std::uint32_t>(ds64_min_bytes)) {
    return true;
  }
  const std::uint32_t length = length_at(header.bytes + 4);
  unsigned char body[ds64_min_bytes + 4] = {};
  const int wanted = length >= sizeof body ? static_cast<int>(sizeof body) : ds64_min_bytes;
  const int got = read(cache_.listing, riff::header_bytes + riff::chunk_header_bytes, body, wanted);
  if (got < 0) {
    return false;
  }
  if (got < ds64_min_bytes) {
    return true;
  }
  listing_.have_ds64 = true;
  listing_.ds64_riff_size = riff::unsigned64(body);
  listing_.ds64_data_size = riff::unsigned64(body + 8);
  if (got >= ds64_min_bytes + 4) {
    const std::uint32_t room =
        (length - static_cast<std::uint32_t>(ds64_min_bytes) - 4) / ds64_table_entry_bytes;
    listing_.ds64_table_entries = std::min(riff::unsigned32(body + ds64_min_bytes), room);
    listing_.ds64_table = riff::header_bytes + riff::chunk_header_bytes + ds64_min_bytes + 4;
  }
  return true;
}

// The size the ds64 table gives a chunk, or all ones when it gives none.
std::uint64_t reader::ds64_size_of(const unsigned char* id) {
  const std::uint32_t searched = std::min(listing_.ds64_table_entries, ds64_entries_searched);
  for (std::uint32_t entry = 0; entry < searched; ++entry) {
    unsigned char bytes[ds64_table_entry_bytes];
    if (read(cache_.listing, listing_.ds64_table + std::int64_t{entry} * ds64_table_entry_bytes,
             bytes, ds64_table_entry_bytes) != ds64_table_entry_bytes) {
      break;
    }
    if (std::memcmp(bytes, id, riff::identifier_bytes) == 0) {
      return riff::unsigned64(bytes + riff::identifier_bytes);
    }
  }
  return UINT64_MAX;
}

void reader::push_level(std::int64_t at, std::int64_t end, std::int64_t parent, int depth,
                        level_kind kind) {
  listing_.levels[listing_.level_count++] = listing_level{at, end, parent, depth, kind};
}

// Lists the chunks level by level, from the innermost list out: each turn of the loop hands
// on one item, so that a snapshot taken between two turns is all that is needed to go on. When
// the RIFF chunk's level ends, what follows it is listed as a level of its own. Stops after
// `items` items when that is not negative. Returns false when a read failed.
bool reader::list(const snapshot_sink* snapshots, std::int64_t items) {
  std::int64_t next_snapshot = snapshots != nullptr ? listing_.item : -1;
  const std::int64_t stop = items >= 0 ? listing_.item + items : -1;
  while (listing_.level_count > 0) {
    listing_level& level = listing_.levels[listing_.level_count - 1];
    if (level.at >= level.end || level.at >= source_.size) {
      const listing_level done = level;
      --listing_.level_count;
      if (done.kind == level_kind::riff) {
        const std::int64_t trailing =
            std::max(done.at, std::max<std::int64_t>(listing_.riff_end, riff::header_bytes));
        if (trailing < source_.size) {
          push_level(trailing, source_.size, -1, 0, level_kind::trailing);
        }
      }
      continue;
    }
    if (listing_.item == stop) {
      return true;
    }
    if (listing_.item == next_snapshot) {
      snapshots->taken(snapshots->context, snapshot());
      next_snapshot += snapshots->every;
    }
    if (!list_one(level)) {
      return false;
    }
  }
  return true;
}

// The next item of a level: a chunk, or the bytes that end the level because they are none.
bool reader::list_one(listing_level& level) {
  const std::int64_t file_size = source_.size;
  const std::int64_t at = level.at;
  const std::int64_t end = level.end;
  const int depth = level.depth;
  const std::int64_t parent = level.parent;
  header_bytes header;
  if (!read_header(at, header)) {
    return false;
  }
  const std::int64_t left = end - at;
  const bool whole_header = header.count >= riff::chunk_header_bytes;
  const bool identifier =
      header.count >= riff::identifier_bytes && is_chunk_identifier(header.bytes);
  if (level.kind == level_kind::trailing) {
    // After the RIFF chunk only whole chunks count as chunks.
    if (!whole_header || !identifier ||
        at + riff::chunk_header_bytes + std::int64_t{length_at(header.bytes + 4)} > file_size) {
      level.at = file_size;
      emit_rest(rest_kind::trailing, at, file_size - at, depth, parent, nullptr);
      return true;
    }
  } else if (left < riff::chunk_header_bytes) {
    // Too few bytes for a header before the end of the container, unless a whole chunk of the
    // file starts here and runs past that end.
    const bool whole_chunk =
        whole_header && identifier && level.kind == level_kind::riff &&
        at + riff::chunk_header_bytes + std::int64_t{length_at(header.bytes + 4)} <= file_size;
    if (!whole_chunk) {
      const bool in_file = end <= file_size;
      level.at = in_file ? end : file_size;
      emit_rest(in_file ? rest_kind::short_tail : rest_kind::cut_header, at,
                in_file ? left : file_size - at, depth, parent, in_file ? nullptr : header.bytes);
      return true;
    }
  } else if (!whole_header) {
    level.at = file_size;
    emit_rest(rest_kind::cut_header, at, file_size - at, depth, parent, header.bytes);
    return true;
  } else if (!identifier) {
    level.at = std::min(end, file_size);
    emit_rest(rest_kind::not_chunks, at, std::min(end, file_size) - at, depth, parent,
              header.bytes);
    return true;
  }
  return take_chunk(header, level);
}

// The chunk whose header is at the level's position, as its header declares it: its sizes (from
// ds64 where it says so, to the end of the file where a writer could not fill them in), how far it
// runs past the file and its container, its list type, and its table.
declared_item reader::chunk_item(const header_bytes& header, const listing_level& level) {
  declared_item item;
  item.kind = item_kind::chunk;
  item.offset = level.at;
  item.depth = level.depth;
  item.parent = level.parent;
  item.big_endian = listing_.big_endian;
  item.after_riff = level.kind == level_kind::trailing;
  std::memcpy(item.id, header.bytes, riff::identifier_bytes);
  item.length = length_at(header.bytes + 4);
  item.size = item.length;
  const bool is_data = level.depth == 0 && riff::has_identifier(item.id, "data");
  if (listing_.sizes_in_ds64 && level.depth == 0 && item.length == 0xFFFFFFFFU &&
      listing_.have_ds64) {
    const std::uint64_t size = is_data ? listing_.ds64_data_size : ds64_size_of(item.id);
    if (size != UINT64_MAX) {
      item.size = size;
      item.size_from_ds64 = true;
    }
  }
  const std::int64_t data_start = item.offset + riff::chunk_header_bytes;
  const std::int64_t file_left = source_.size - data_start;
  // Sizes past any file are taken as reaching past its end, without overflow.
  const std::int64_t size = item.size > static_cast<std::uint64_t>(INT64_MAX / 4)
                                ? INT64_MAX / 4
                                : static_cast<std::int64_t>(item.size);
  if (is_data && level.kind == level_kind::riff &&
      ((is_streaming_marker(item.size) && size > file_left) ||
       (item.size == 0 && file_left > 0 && !plausible_header(data_start, level.end)))) {
    item.streamed = true;
    item.size = static_cast<std::uint64_t>(file_left);
  }
  const std::int64_t data_end = data_start + taken_size(item);
  item.past_end = std::max<std::int64_t>(0, data_end - source_.size);
  item.past_container =
      level.kind == level_kind::trailing
          ? 0
          : std::max<std::int64_t>(0, std::min(data_end, source_.size) - level.end);
  if (riff::has_identifier(item.id, "LIST") && taken_size(item) >= riff::list_type_bytes &&
      header.count >= riff::header_bytes) {
    item.has_type = true;
    std::memcpy(item.type, header.bytes + riff::chunk_header_bytes, riff::list_type_bytes);
    item.bad_id = !is_chunk_identifier(item.type);
  }
  item.known = level.depth == 0 ? find_known_chunk(item.id) : nullptr;
  if (level.depth > 0 && level.parent >= 0) {
    item.known = find_known_info(item.id);
  }
  return item;
}

// The bytes of a chunk's data taken as in the file: its size, bounded so that no sum overflows.
std::int64_t reader::taken_size(const declared_item& item) {
  return static_cast<std::int64_t>(
      std::min<std::uint64_t>(item.size, static_cast<std::uint64_t>(INT64_MAX / 4)));
}

// What the chunk tells of the file: the data's sample frames and duration, the format's fields.
void reader::learn_from(declared_item& item) {
  if (item.depth != 0) {
    return;
  }
  if (riff::has_identifier(item.id, "data") && listing_.have_format &&
      frames_are_blocks(listing_.format_tag) && listing_.block_align > 0) {
    item.frames = taken_size(item) / static_cast<std::int64_t>(listing_.block_align);
    if (listing_.sample_rate > 0) {
      item.seconds = static_cast<double>(item.frames) / static_cast<double>(listing_.sample_rate);
    }
  }
  if (riff::has_identifier(item.id, "fmt ") && !listing_.have_format) {
    note_format(item);
    verdict_.format_offset = item.offset;
  }
}

// One chunk where the level stands: its item, its data decoded, the walk brought up to it, and
// its list, when it is one to read inside, as the next level. The level goes on after it.
bool reader::take_chunk(const header_bytes& header, listing_level& level) {
  declared_item item = chunk_item(header, level);
  if (item.known != nullptr && (item.known->fields != nullptr || item.known->text_value) &&
      !keep_data(item)) {
    return false;
  }
  learn_from(item);
  const std::int64_t data_start = item.offset + riff::chunk_header_bytes;
  const std::int64_t data_end = data_start + taken_size(item);
  std::int64_t next = item.offset;
  if (!settle_pad(item, data_end, level.kind == level_kind::trailing ? source_.size : level.end,
                  next)) {
    return false;
  }
  if (level.depth == 0 && !walk_declared_chunk(item)) {
    return false;
  }
  level.at = next;
  ++listing_.item;
  listener_.item(item);
  if (is_read_inside(item)) {
    push_level(data_start + riff::list_type_bytes, std::min(data_end, source_.size), item.offset,
               level.depth + 1, level_kind::list);
  }
  return true;
}

// Where the chunk after an odd one starts: a byte after its data, as RIFF pads it, or right
// after its data where a writer left the pad byte out (a header fits there and none a byte later).
bool reader::settle_pad(declared_item& item, std::int64_t data_end, std::int64_t end,
                        std::int64_t& next) {
  const std::int64_t file_size = source_.size;
  next = data_end;
  if ((item.size & 1U) == 0 || item.past_end > 0) {
    return true;
  }
  if (data_end == file_size) {
    item.pad_missing_at_end = true;
    return true;
  }
  // A container that ends right after the data leaves its pad byte outside.
  if (data_end == end || (data_end + 1 < end && plausible_header(data_end, end) &&
                          !plausible_header(data_end + 1, end))) {
    item.pad_missing = true;
    return read_error_ == 0;
  }
  unsigned char pad = 0;
  if (read(cache_.listing, data_end, &pad, 1) != 1) {
    return false;
  }
  item.padded = true;
  item.pad_value = pad;
  next = data_end + 1;
  return true;
}

// Keeps the first bytes of a known chunk's data, for its fields.
bool reader::keep_data(declared_item& item) {
  const std::int64_t wanted = std::min<std::int64_t>(
      static_cast<std::int64_t>(std::min<std::uint64_t>(item.size, decoded_bytes_max)),
      std::max<std::int64_t>(0, source_.size - item.offset - riff::chunk_header_bytes));
  item.kept = read(cache_.listing, item.offset + riff::chunk_header_bytes, item.data,
                   static_cast<int>(wanted));
  return item.kept >= 0;
}

void reader::note_format(const declared_item& item) {
  std::uint64_t value = 0;
  listing_.have_format = true;
  if (field_number(field_of(format_field::format_tag), item.data, item.kept, item.big_endian,
                   value)) {
    listing_.format_tag = static_cast<int>(value);
  }
  if (listing_.format_tag == format_tag_extensible) {
    const chunk_field& sub_format = field_of(format_field::sub_format);
    listing_.format_tag = sub_format.offset + sub_format.width <= item.kept
                              ? sub_format_tag(item.data + sub_format.offset)
                              : -1;
  }
  field_number(field_of(format_field::block_align), item.data, item.kept, item.big_endian,
               listing_.block_align);
  field_number(field_of(format_field::sample_rate), item.data, item.kept, item.big_endian,
               listing_.sample_rate);
}

// ---- The walk -----------------------------------------------------------------------------

// The walk takes the file when it starts with a RIFF header and a format chunk whole.
void reader::start_walk() {
  const std::int64_t file_size = source_.size;
  verdict_.size = file_size;
  // Through the listing's cache: the listing reads the same bytes next.
  unsigned char start[format_read_bytes + riff::header_bytes] = {};
  const int got = read(cache_.listing, 0, start, static_cast<int>(sizeof start));
  if (got < 0) {
    return;
  }
  if (got < riff::header_bytes) {
    verdict_.kind = verdict_kind::rejected;
    verdict_.rejected = rejection::too_short;
    return;
  }
  if (!riff::has_identifier(start, "RIFF")) {
    verdict_.kind = verdict_kind::rejected;
    verdict_.rejected = riff::has_identifier(start, "RIFX")   ? rejection::rifx
                        : riff::has_identifier(start, "RF64") ? rejection::rf64
                        : riff::has_identifier(start, "BW64") ? rejection::rf64
                                                              : rejection::not_riff;
    std::memcpy(verdict_.first_bytes, start, riff::identifier_bytes);
    return;
  }
  const unsigned char* format = start + riff::header_bytes;
  if (got >= riff::header_bytes + riff::identifier_bytes + 2) {
    // The tag as the format chunk holds it, for the words of the verdict.
    verdict_.format_tag = riff::unsigned16(format + riff::chunk_header_bytes);
  }
  if (got < riff::header_bytes + format_read_bytes) {
    verdict_.kind = verdict_kind::rejected;
    verdict_.rejected = rejection::format_cut_short;
    return;
  }
  if (!riff::has_identifier(format, "fmt ")) {
    verdict_.kind = verdict_kind::rejected;
    verdict_.rejected = rejection::format_not_first;
    verdict_.chunk_offset = riff::header_bytes;
    std::memcpy(verdict_.chunk_id, format, riff::identifier_bytes);
    verdict_.format_tag = -1;
    return;
  }
  walking_ = true;
  take_step(walk_step{0, false, 0, riff::header_bytes, true}, 1);
  take_step(walk_step{0, true, riff::header_bytes, riff::header_bytes + format_read_bytes, true},
            1);
  walk_at_ = riff::header_bytes + format_read_bytes;
  last_step_is_format_ = true;
  step_chunk_.offset = riff::header_bytes;
  std::memcpy(step_chunk_.id, format, riff::identifier_bytes);
  step_chunk_.length = riff::unsigned32(format + 4);
}

void reader::take_step(walk_step step, std::int64_t count) {
  verdict_.steps += count;
  if (!step.is_chunk) {
    verdict_.steps_outside += count;
  }
  listener_.steps(step, count);
}

// Why the walk, after the step before, is not where a chunk is.
void reader::leave(std::int64_t offset) {
  if (verdict_.kind != verdict_kind::follows) {
    return;
  }
  verdict_.kind = verdict_kind::leaves;
  verdict_.offset = offset;
  const walk_chunk& previous = step_chunk_;
  if (last_step_is_format_ &&
      previous.length != static_cast<std::uint32_t>(format_body_read_bytes)) {
    verdict_.reason = previous.length > static_cast<std::uint32_t>(format_body_read_bytes)
                          ? leave_reason::format_longer
                          : leave_reason::format_shorter;
  } else if (!last_step_is_format_ && (previous.length & top_bit) != 0) {
    verdict_.reason = leave_reason::negative_length;
  } else if (!last_step_is_format_ && previous.padded) {
    verdict_.reason = leave_reason::odd_length;
  } else {
    verdict_.reason = leave_reason::trailing_bytes;
    verdict_.trailing = source_.size - offset;
    return;
  }
  verdict_.chunk_offset = previous.offset;
  std::memcpy(verdict_.chunk_id, previous.id, riff::identifier_bytes);
  verdict_.chunk_length = previous.length;
}

// A chunk of the file (at the top, or after the RIFF chunk) at item.offset: the walk's steps up
// to it, and whether the walk read past its header.
bool reader::walk_declared_chunk(const declared_item& item) {
  if (item.offset == riff::header_bytes) {
    step_chunk_ = walk_chunk_of(item);  // the format step's chunk, taken in start_walk
    return true;
  }
  if (!walk_to(item.offset)) {
    return false;
  }
  if (walking_ && walk_at_ > item.offset) {
    leave(item.offset);  // a step read over this chunk's header
  }
  declared_at_ = item.offset;
  declared_length_ = item.length;
  pending_chunk_ = walk_chunk_of(item);
  return true;
}

// Takes the walk's steps that start before limit.
bool reader::walk_to(std::int64_t limit) {
  while (walking_ && walk_at_ < limit && walk_at_ < source_.size) {
    const bool ok = walk_at_ == declared_at_ ? walk_step_at_chunk() : walk_step_outside(limit);
    if (!ok) {
      return false;
    }
  }
  return true;
}

// A frame where a chunk of the file starts: its length is the chunk's, as the walk takes it.
bool reader::walk_step_at_chunk() {
  walk_step step;
  step.frame = ++frame_;
  step.offset = walk_at_;
  step.is_chunk = true;
  const std::int64_t header_end = walk_at_ + riff::chunk_header_bytes;
  const auto length = static_cast<std::int32_t>(declared_length_);
  step.end = std::min(source_.size, length > 0 ? header_end + length : header_end);
  step_chunk_ = pending_chunk_;
  last_step_is_format_ = false;
  walk_at_ = step.end;
  take_step(step, 1);
  return true;
}

// Eight zero bytes: an empty frame with an empty identifier.
constexpr unsigned char zero_header[riff::chunk_header_bytes] = {};

// A frame where no chunk of the file starts. A run of zero bytes is a run of empty frames of 8
// bytes, taken in one go.
bool reader::walk_step_outside(std::int64_t limit) {
  const std::int64_t file_size = source_.size;
  unsigned char header[riff::chunk_header_bytes];
  const int got = read(cache_.walking, walk_at_, header, riff::chunk_header_bytes);
  if (got < 0) {
    return false;
  }
  leave(walk_at_);
  last_step_is_format_ = false;
  walk_step step;
  step.frame = frame_ + 1;
  step.offset = walk_at_;
  if (got < riff::chunk_header_bytes) {
    // A short header ends the file, so its length skips nothing whatever the buffer held.
    step.end = file_size;
  } else if (std::memcmp(header, zero_header, sizeof zero_header) == 0) {
    std::int64_t at = 0;
    const std::int64_t count = zero_frames_from(limit, at);
    if (count < 0) {
      return false;
    }
    frame_ += static_cast<std::uint32_t>(count);
    step.end = walk_at_ + riff::chunk_header_bytes;
    walk_at_ = at;
    take_step(step, count);
    return true;
  } else {
    const long length = riff::signed32(header + 4);
    const std::int64_t header_end = walk_at_ + riff::chunk_header_bytes;
    step.end = length > 0 ? std::min(file_size, header_end + length) : header_end;
  }
  ++frame_;
  walk_at_ = step.end;
  take_step(step, 1);
  return true;
}

// The empty frames of zeros from the one at walk_at_ on (it counted), up to limit and the end of
// the file; at takes where they end. -1 when a read failed.
std::int64_t reader::zero_frames_from(std::int64_t limit, std::int64_t& at) {
  const read_cache::block& block = cache_.walking;
  unsigned char header[riff::chunk_header_bytes];
  std::int64_t count = 1;
  at = walk_at_ + riff::chunk_header_bytes;
  while (at < limit && at + riff::chunk_header_bytes <= source_.size) {
    if (at < block.start || at + riff::chunk_header_bytes > block.start + block.bytes) {
      const std::int64_t in_hole = zero_frames_in_hole(at, limit);
      if (in_hole > 0) {
        count += in_hole;
        at += in_hole * riff::chunk_header_bytes;
        continue;
      }
      if (read(cache_.walking, at, header, riff::chunk_header_bytes) < 0) {
        return -1;
      }
    }
    if (std::memcmp(block.data + (at - block.start), zero_header, sizeof zero_header) != 0) {
      break;
    }
    ++count;
    at += riff::chunk_header_bytes;
  }
  return count;
}

// The empty frames in a hole at at that the system knows of (zeros never written), counted
// without a read, up to limit: 0 where no hole starts.
std::int64_t reader::zero_frames_in_hole(std::int64_t at, std::int64_t limit) const {
  const std::int64_t data =
      source_.data_from != nullptr ? source_.data_from(source_.context, at) : at;
  if (data <= at) {
    return 0;
  }
  const std::int64_t hole_end = std::min(data, source_.size);
  return std::min((hole_end - at) / riff::chunk_header_bytes,
                  (limit - at + riff::chunk_header_bytes - 1) / riff::chunk_header_bytes);
}

int reader::run(const snapshot_sink* snapshots) {
  verdict_ = walk_verdict{};
  verdict_.size = source_.size;
  start_walk();
  if (read_error_ != 0) {
    return read_error_;
  }
  if (!read_riff_header()) {
    return read_error_;
  }
  push_level(riff::header_bytes, std::max<std::int64_t>(listing_.riff_end, riff::header_bytes), -1,
             0, level_kind::riff);
  if (!list(snapshots, -1)) {
    return read_error_;
  }
  walk_to(source_.size);
  return read_error_;
}

layout_snapshot reader::snapshot() const { return listing_; }

void reader::restore(const layout_snapshot& from) {
  listing_ = from;
  listing_.level_count = std::min(from.level_count, static_cast<int>(std::size(listing_.levels)));
}

// The walk is not held against the chunks again: walking_ stays false.
int reader::relist(const layout_snapshot& from, std::int64_t items) {
  restore(from);
  list(nullptr, items);
  return read_error_;
}

// Where the next words of a text go, and how much room is left; a text too long is cut and
// always ends with a zero.
class words_buffer {
 public:
  words_buffer(char* text, std::size_t size) : text_(text), size_(size) {}
  // NOLINTNEXTLINE(cert-dcl50-cpp): the words are printf formats, checked by the compiler
  __attribute__((format(printf, 2, 3))) void add(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // clang-tidy's analyzer loses the va_start just above and reports the list as unstarted.
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    const int written = std::vsnprintf(text_ + used_, size_ - used_, format, arguments);
    va_end(arguments);
    if (written > 0) {
      used_ = std::min(size_ - 1, used_ + static_cast<std::size_t>(written));
    }
  }

 private:
  char* text_;
  std::size_t size_;
  std::size_t used_ = 0;
};

}  // namespace

bool is_chunk_identifier(const unsigned char* id) {
  for (int i = 0; i < riff::identifier_bytes; ++i) {
    if (id[i] < 0x20U || id[i] > 0x7EU) {
      return false;
    }
    if (i > 0 && id[i - 1] == ' ' && id[i] != ' ') {
      return false;
    }
  }
  return true;
}

void identifier_text(const unsigned char* id, char* text, int count) {
  char* at = text;
  *at++ = '"';
  for (int i = 0; i < count && i < riff::identifier_bytes; ++i) {
    if (id[i] >= 0x20U && id[i] < 0x7FU && id[i] != '"' && id[i] != '\\') {
      *at++ = static_cast<char>(id[i]);
    } else {
      static const char digits[] = "0123456789abcdef";
      *at++ = '\\';
      *at++ = 'x';
      *at++ = digits[id[i] >> 4U];
      *at++ = digits[id[i] & 0xFU];
    }
  }
  *at++ = '"';
  *at = '\0';
}

int read_layout(const byte_source& source, read_cache& cache, layout_listener& listener,
                walk_verdict& verdict, const snapshot_sink* snapshots) {
  cache.listing.start = -1;
  cache.walking.start = -1;
  reader layout(source, cache, listener, verdict);
  return layout.run(snapshots);
}

// cppcheck-suppress unusedFunction ; the page's module (web/page_exports.cpp) uses it
int relist_layout(const byte_source& source, read_cache& cache, layout_listener& listener,
                  const layout_snapshot& from, std::int64_t items) {
  cache.listing.start = -1;
  cache.walking.start = -1;
  walk_verdict unused;
  reader layout(source, cache, listener, unused);
  return layout.relist(from, items);
}

const char* verdict_kind_name(verdict_kind kind) {
  switch (kind) {
    case verdict_kind::follows:
      return "follows";
    case verdict_kind::leaves:
      return "leaves";
    case verdict_kind::rejected:
      return "rejects";
  }
  return "";
}

const char* leave_reason_name(leave_reason reason) {
  switch (reason) {
    case leave_reason::none:
      return "";
    case leave_reason::format_longer:
      return "format_longer";
    case leave_reason::format_shorter:
      return "format_shorter";
    case leave_reason::odd_length:
      return "odd_length";
    case leave_reason::negative_length:
      return "negative_length";
    case leave_reason::trailing_bytes:
      return "trailing_bytes";
  }
  return "";
}

const char* rejection_name(rejection rejected) {
  switch (rejected) {
    case rejection::none:
      return "";
    case rejection::too_short:
      return "too_short";
    case rejection::rifx:
      return "rifx";
    case rejection::rf64:
      return "rf64";
    case rejection::not_riff:
      return "not_riff";
    case rejection::format_cut_short:
      return "format_cut_short";
    case rejection::format_not_first:
      return "format_not_first";
  }
  return "";
}

const char* rest_kind_name(rest_kind rest) {
  switch (rest) {
    case rest_kind::none:
      return "";
    case rest_kind::not_riff:
      return "not_riff";
    case rest_kind::short_tail:
      return "short_tail";
    case rest_kind::cut_header:
      return "cut_header";
    case rest_kind::not_chunks:
      return "not_chunks";
    case rest_kind::trailing:
      return "trailing";
  }
  return "";
}

namespace {

void describe_leaving(const walk_verdict& verdict, words_buffer& words) {
  char id[identifier_text_size];
  identifier_text(verdict.chunk_id, id);
  words.add("the walk leaves the file's chunks at offset %" PRId64 ": ", verdict.offset);
  const bool extensible = verdict.format_tag == format_tag_extensible;
  switch (verdict.reason) {
    case leave_reason::format_longer:
      words.add("the format chunk declares %" PRIu32
                " body bytes%s, more than the %d the walk reads, so the rest of its body is read "
                "as the next chunk header",
                verdict.chunk_length, extensible ? " (WAVE_FORMAT_EXTENSIBLE)" : "",
                format_body_read_bytes);
      break;
    case leave_reason::format_shorter:
      words.add("the format chunk declares %" PRIu32
                " body bytes, fewer than the %d the walk reads, so the start of the next chunk "
                "is read as format fields",
                verdict.chunk_length, format_body_read_bytes);
      break;
    case leave_reason::odd_length:
      words.add("the chunk %s at %" PRId64 " has the odd length %" PRIu32
                ", and the walk reads its pad byte as the start of the next header",
                id, verdict.chunk_offset, verdict.chunk_length);
      break;
    case leave_reason::negative_length:
      words.add("the chunk %s at %" PRId64 " has a length with its top bit set (%" PRIu32
                ", negative to the walk), so the walk skips nothing and reads its data as the "
                "next header",
                id, verdict.chunk_offset, verdict.chunk_length);
      break;
    case leave_reason::trailing_bytes:
      words.add("the %" PRId64 " bytes after the last whole chunk are read as a chunk header",
                verdict.trailing);
      break;
    case leave_reason::none:
      break;
  }
}

void describe_rejection(const walk_verdict& verdict, words_buffer& words) {
  words.add("the walk rejects the file: ");
  char id[identifier_text_size];
  switch (verdict.rejected) {
    case rejection::too_short:
      words.add("it holds %" PRId64 " bytes, fewer than the %d of a RIFF header", verdict.size,
                riff_header_bytes);
      break;
    case rejection::rifx:
      words.add("it is RIFX, a big-endian RIFF file, and the walk reads only RIFF");
      break;
    case rejection::rf64:
      identifier_text(verdict.first_bytes, id);
      words.add("it is %s, a RIFF file with 64-bit sizes, and the walk reads only RIFF", id);
      break;
    case rejection::not_riff:
      identifier_text(verdict.first_bytes, id);
      words.add("it is not RIFF: it starts with %s", id);
      break;
    case rejection::format_cut_short:
      words.add("it ends at %" PRId64 ", before the %d bytes the walk reads of the format chunk",
                verdict.size, format_read_bytes);
      break;
    case rejection::format_not_first:
      identifier_text(verdict.chunk_id, id);
      words.add("the chunk after the RIFF header is %s, not \"fmt \"; ", id);
      if (verdict.format_offset >= 0) {
        words.add("the format chunk is at %" PRId64, verdict.format_offset);
      } else {
        words.add("the file has no format chunk");
      }
      break;
    case rejection::none:
      break;
  }
}

}  // namespace

void describe_verdict(const walk_verdict& verdict, char* text, int size) {
  if (size <= 0) {
    return;
  }
  text[0] = '\0';
  words_buffer words(text, static_cast<std::size_t>(size));
  switch (verdict.kind) {
    case verdict_kind::follows:
      words.add("the walk follows every chunk of the file");
      break;
    case verdict_kind::leaves:
      describe_leaving(verdict, words);
      break;
    case verdict_kind::rejected:
      describe_rejection(verdict, words);
      break;
  }
}
