// SPDX-License-Identifier: MIT
#include "layout.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "chunk_readers.h"
#include "riff_fields.h"

namespace {

// The walk reads this many body bytes of the format chunk, whatever its length says.
constexpr std::uint32_t format_body_bytes = format_read_bytes - frame_header_bytes;
constexpr int format_tag_extensible = 0xFFFE;

struct layout_reader {
  const byte_source& source;
  bool big_endian = false;    // RIFX
  std::int64_t riff_end = 0;  // 8 + the RIFF length
  int read_error = 0;
};

// Reads exactly size bytes at offset, or fewer at the end of the file; a failure notes its errno.
int read_at(layout_reader& reader, std::int64_t offset, unsigned char* into, int size) {
  int gathered = 0;
  while (gathered < size) {
    errno = 0;
    const int got = reader.source.read_at(reader.source.context, offset + gathered, into + gathered,
                                          size - gathered);
    if (got < 0) {
      reader.read_error = errno != 0 ? errno : EIO;
      return -1;
    }
    if (got == 0) {
      break;
    }
    gathered += got;
  }
  return gathered;
}

std::uint32_t length_field(const layout_reader& reader, const unsigned char* bytes) {
  if (reader.big_endian) {
    return static_cast<std::uint32_t>(bytes[0]) << 24U |
           static_cast<std::uint32_t>(bytes[1]) << 16U |
           static_cast<std::uint32_t>(bytes[2]) << 8U | static_cast<std::uint32_t>(bytes[3]);
  }
  return riff::unsigned32(bytes);
}

// Goes through the declared chunks after the RIFF header, one a call, from offset 12.
struct chunk_cursor {
  std::int64_t offset = riff_header_bytes;
  bool done = false;
};

// The next declared item at or after the cursor: 1 with item filled, 0 when there is none, -1
// when a read failed.
int next_declared(layout_reader& reader, chunk_cursor& cursor, declared_item& item) {
  const std::int64_t size = reader.source.size;
  if (cursor.done || cursor.offset >= size) {
    cursor.done = true;
    return 0;
  }
  item = declared_item{};
  item.offset = cursor.offset;
  // The RIFF length ends the chunks only where it falls on a chunk boundary after the first chunk
  // and before the end of the file; a length that cuts a chunk, or leaves no room for one, is
  // simply wrong, and the chunks go on to the end.
  if (cursor.offset == reader.riff_end && reader.riff_end > riff_header_bytes &&
      reader.riff_end < size) {
    item.kind = item_kind::after_riff;
    item.bytes = size - cursor.offset;
    cursor.done = true;
    return 1;
  }
  if (size - cursor.offset < frame_header_bytes) {
    item.kind = item_kind::fragment;
    item.bytes = size - cursor.offset;
    cursor.done = true;
    return 1;
  }
  unsigned char header[frame_header_bytes + 4];
  const std::int64_t header_bytes = size - cursor.offset < 12 ? frame_header_bytes : 12;
  if (read_at(reader, cursor.offset, header, static_cast<int>(header_bytes)) != header_bytes) {
    if (reader.read_error == 0) {
      reader.read_error = EIO;  // the file got shorter while it was read
    }
    return -1;
  }
  item.kind = item_kind::chunk;
  std::memcpy(item.id, header, 4);
  item.length = length_field(reader, header + 4);
  if (riff::has_identifier(header, "LIST") && item.length >= 4 && header_bytes == 12) {
    item.has_type = true;
    std::memcpy(item.type, header + 8, 4);
  }
  item.padded = (item.length & 1U) != 0;
  const std::int64_t data_end = cursor.offset + frame_header_bytes + item.length;
  item.past_end = data_end > size ? data_end - size : 0;
  item.pad_missing = item.padded && data_end == size;
  cursor.offset = data_end + (item.padded ? 1 : 0);
  if (cursor.offset >= size) {
    cursor.done = true;
  }
  return 1;
}

// The walk's frames, as the walk takes them: an 8-byte header (fewer at the end of the file),
// its length signed, the data skipped by reading as far as the file goes.
struct walk_cursor {
  std::int64_t offset = riff_header_bytes + format_read_bytes;
  std::uint32_t frame = 0;
};

// The next frame of the walk: 1 with step filled (is_chunk not set), 0 at the end of the file,
// -1 when a read failed. length takes the frame's length field as the walk reads it.
int next_frame(layout_reader& reader, walk_cursor& cursor, walk_step& step) {
  const std::int64_t size = reader.source.size;
  if (cursor.offset >= size) {
    return 0;
  }
  unsigned char header[frame_header_bytes];
  const std::int64_t left = size - cursor.offset;
  const int header_bytes = left < frame_header_bytes ? static_cast<int>(left) : frame_header_bytes;
  if (read_at(reader, cursor.offset, header, header_bytes) != header_bytes) {
    if (reader.read_error == 0) {
      reader.read_error = EIO;
    }
    return -1;
  }
  std::int64_t end = cursor.offset + header_bytes;
  // A short header ends the file, so its length skips nothing whatever the buffer held.
  if (header_bytes == frame_header_bytes) {
    const long length = riff::signed32(header + 4);
    if (length > 0) {
      end = end + length < size ? end + length : size;
    }
  }
  step = walk_step{};
  step.frame = ++cursor.frame;
  step.offset = cursor.offset;
  step.end = end;
  cursor.offset = end;
  return 1;
}

void record_truncation(layout_verdict& verdict, const declared_item& item) {
  if (item.kind != item_kind::chunk) {
    return;
  }
  if (item.past_end > 0) {
    verdict.last_chunk_truncated = true;
    verdict.truncated_offset = item.offset;
    verdict.truncated_by = item.past_end;
  }
  verdict.pad_missing = item.pad_missing;
}

void note_chunk(layout_verdict& verdict, const declared_item& item) {
  verdict.chunk_offset = item.offset;
  std::memcpy(verdict.chunk_id, item.id, 4);
  verdict.chunk_length = item.length;
}

// The RIFF header: what the file is, and whether the walk takes it. Returns false when there is
// nothing more to list.
bool read_riff_header(layout_reader& reader, const layout_sink& sink, layout_verdict& verdict) {
  unsigned char header[riff_header_bytes];
  const int got = read_at(reader, 0, header, riff_header_bytes);
  if (got < 0) {
    return false;
  }
  if (got < riff_header_bytes) {
    verdict.kind = verdict_kind::rejected;
    verdict.rejected = rejection::too_short;
    return false;
  }
  reader.big_endian = riff::has_identifier(header, "RIFX");
  const bool listable = riff::has_identifier(header, "RIFF") || reader.big_endian ||
                        riff::has_identifier(header, "RF64");
  if (!listable) {
    verdict.kind = verdict_kind::rejected;
    verdict.rejected = rejection::not_riff;
    std::memcpy(verdict.first_bytes, header, 4);
    verdict.first_byte_count = 4;
    return false;
  }
  declared_item item{};
  item.kind = item_kind::riff_header;
  std::memcpy(item.id, header, 4);
  item.length = length_field(reader, header + 4);
  item.has_type = true;
  std::memcpy(item.type, header + 8, 4);
  reader.riff_end = std::int64_t{8} + item.length;
  verdict.riff_end = reader.riff_end;
  verdict.riff_length_differs = reader.riff_end != reader.source.size;
  sink.item(sink.context, item);
  if (!riff::has_identifier(header, "RIFF")) {
    verdict.kind = verdict_kind::rejected;
    verdict.rejected = reader.big_endian ? rejection::rifx : rejection::rf64;
  }
  return true;
}

// Lists every declared chunk; notes the format chunk and the last chunk's truncation.
bool list_chunks(layout_reader& reader, const layout_sink& sink, layout_verdict& verdict) {
  chunk_cursor cursor;
  declared_item item{};
  int found = 0;
  bool first = true;
  while ((found = next_declared(reader, cursor, item)) == 1) {
    sink.item(sink.context, item);
    record_truncation(verdict, item);
    if (item.kind == item_kind::chunk && riff::has_identifier(item.id, "fmt ")) {
      if (verdict.format_offset < 0) {
        verdict.format_offset = item.offset;
      }
      if (first && item.length >= 2 && item.offset + 10 <= reader.source.size) {
        unsigned char tag[2];
        if (read_at(reader, item.offset + 8, tag, 2) != 2) {
          return false;
        }
        verdict.format_tag = reader.big_endian ? tag[0] << 8U | tag[1] : tag[0] | tag[1] << 8U;
      }
    }
    if (first && item.kind == item_kind::chunk) {
      note_chunk(verdict, item);  // the chunk where the format chunk must stand
    }
    first = false;
  }
  return found == 0;
}

// Whether the walk takes the format chunk; if not, why.
bool walk_takes_format(const layout_reader& reader, layout_verdict& verdict) {
  if (reader.source.size < riff_header_bytes + format_read_bytes) {
    verdict.kind = verdict_kind::rejected;
    verdict.rejected = rejection::format_cut_short;
    return false;
  }
  if (verdict.chunk_offset != riff_header_bytes ||
      !riff::has_identifier(verdict.chunk_id, "fmt ")) {
    verdict.kind = verdict_kind::rejected;
    verdict.rejected = rejection::format_not_first;
    return false;
  }
  return true;
}

// Why the walk, having followed `previous` (the format chunk or a frame), reads its next header
// where no chunk starts.
leave_reason reason_after(const declared_item& previous, bool previous_is_format) {
  if (previous_is_format) {
    return previous.length > format_body_bytes ? leave_reason::format_longer
                                               : leave_reason::format_shorter;
  }
  if ((previous.length & 0x80000000U) != 0) {
    return leave_reason::negative_length;
  }
  if (previous.padded) {
    return leave_reason::odd_length;
  }
  return leave_reason::trailing_bytes;
}

// Walks the frames beside the declared chunks; every step goes to the sink, marked whether a
// chunk of the file starts where it does.
bool hold_walk_against_layout(layout_reader& reader, const layout_sink& sink,
                              layout_verdict& verdict) {
  sink.step(sink.context, walk_step{0, false, 0, riff_header_bytes, true});
  sink.step(sink.context,
            walk_step{0, true, riff_header_bytes, riff_header_bytes + format_read_bytes, true});
  chunk_cursor chunks;
  declared_item declared{};
  if (next_declared(reader, chunks, declared) < 0) {  // the format chunk
    return false;
  }
  declared_item previous = declared;
  bool previous_is_format = true;
  bool have_declared = next_declared(reader, chunks, declared) == 1;
  walk_cursor frames;
  walk_step step{};
  int found = 0;
  while ((found = next_frame(reader, frames, step)) == 1) {
    while (have_declared && declared.offset < step.offset) {
      const int next = next_declared(reader, chunks, declared);
      if (next < 0) {
        return false;
      }
      have_declared = next == 1;
    }
    step.is_chunk =
        have_declared && declared.kind == item_kind::chunk && declared.offset == step.offset;
    if (!step.is_chunk && verdict.kind == verdict_kind::follows) {
      verdict.kind = verdict_kind::leaves;
      verdict.offset = step.offset;
      verdict.reason = reason_after(previous, previous_is_format);
      if (verdict.reason == leave_reason::trailing_bytes) {
        verdict.trailing = reader.source.size - step.offset;
      } else {
        note_chunk(verdict, previous);
      }
    }
    if (step.is_chunk && verdict.kind == verdict_kind::follows) {
      previous = declared;
      previous_is_format = false;
    }
    sink.step(sink.context, step);
  }
  return found == 0;
}

// Where the next words of a text go, and how much room is left; a text too long is cut and
// always ends with a zero.
class words_buffer {
 public:
  words_buffer(char* text, std::size_t size) : text_(text), size_(size) {}
  [[nodiscard]] char* end() const { return text_ + used_; }
  [[nodiscard]] std::size_t room() const { return size_ - used_; }
  void advance(int written) {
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

const char* format_tag_name(int tag) {
  static constexpr std::pair<int, const char*> names[] = {
      {1, "PCM"},
      {3, "IEEE float"},
      {6, "A-law"},
      {7, "mu-law"},
      {format_tag_extensible, "WAVE_FORMAT_EXTENSIBLE"},
  };
  const auto* found = std::find_if(std::begin(names), std::end(names),
                                   [tag](const auto& named) { return named.first == tag; });
  return found != std::end(names) ? found->second : nullptr;
}

void identifier_text(const unsigned char* id, char* text) {
  char* at = text;
  *at++ = '"';
  for (int i = 0; i < 4; ++i) {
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

int read_layout(const byte_source& source, const layout_sink& sink, layout_verdict& verdict) {
  verdict = layout_verdict{};
  verdict.size = source.size;
  layout_reader reader{source};
  if (read_riff_header(reader, sink, verdict) && list_chunks(reader, sink, verdict) &&
      verdict.kind == verdict_kind::follows && walk_takes_format(reader, verdict)) {
    hold_walk_against_layout(reader, sink, verdict);
  }
  return reader.read_error;
}

void describe_verdict(const layout_verdict& verdict, char* text, int size) {
  if (size <= 0) {
    return;
  }
  text[0] = '\0';
  words_buffer words(text, static_cast<std::size_t>(size));
  const bool extensible = verdict.format_tag == format_tag_extensible;
  char id[identifier_text_size];
  identifier_text(verdict.chunk_id, id);
  switch (verdict.kind) {
    case verdict_kind::follows:
      words.advance(
          std::snprintf(words.end(), words.room(), "the walk follows every chunk of the file"));
      break;
    case verdict_kind::leaves:
      words.advance(std::snprintf(words.end(), words.room(),
                                  "the walk leaves the file's chunks at offset %" PRId64 ": ",
                                  verdict.offset));
      switch (verdict.reason) {
        case leave_reason::format_longer:
          words.advance(std::snprintf(
              words.end(), words.room(),
              "the format chunk declares %" PRIu32
              " body bytes%s%s%s, more than the 16 the walk reads, so the rest of its body is "
              "read as the next chunk header",
              verdict.chunk_length, extensible ? " (" : "",
              extensible ? format_tag_name(verdict.format_tag) : "", extensible ? ")" : ""));
          break;
        case leave_reason::format_shorter:
          words.advance(
              std::snprintf(words.end(), words.room(),
                            "the format chunk declares %" PRIu32
                            " body bytes, fewer than the 16 the walk "
                            "reads, so the start of the next chunk is read as format fields",
                            verdict.chunk_length));
          break;
        case leave_reason::odd_length:
          words.advance(
              std::snprintf(words.end(), words.room(),
                            "the chunk %s at %" PRId64 " has the odd length %" PRIu32
                            ", and the walk reads its pad byte as the start of the next header",
                            id, verdict.chunk_offset, verdict.chunk_length));
          break;
        case leave_reason::negative_length:
          words.advance(std::snprintf(
              words.end(), words.room(),
              "the chunk %s at %" PRId64 " has a length with its top bit set (%" PRIu32
              ", negative to the walk), so the walk skips nothing and reads its data as the "
              "next header",
              id, verdict.chunk_offset, verdict.chunk_length));
          break;
        case leave_reason::trailing_bytes:
          words.advance(std::snprintf(
              words.end(), words.room(),
              "the %" PRId64 " bytes after the last whole chunk are read as a chunk header",
              verdict.trailing));
          break;
        case leave_reason::none:
          break;
      }
      break;
    case verdict_kind::rejected:
      words.advance(std::snprintf(words.end(), words.room(), "the walk rejects the file: "));
      switch (verdict.rejected) {
        case rejection::too_short:
          words.advance(std::snprintf(
              words.end(), words.room(),
              "it holds %" PRId64 " bytes, fewer than the 12 of a RIFF header", verdict.size));
          break;
        case rejection::rifx:
          words.advance(
              std::snprintf(words.end(), words.room(),
                            "it is RIFX, a big-endian RIFF file, and the walk reads only RIFF"));
          break;
        case rejection::rf64:
          words.advance(std::snprintf(
              words.end(), words.room(),
              "it is RF64, a RIFF file with 64-bit sizes, and the walk reads only RIFF"));
          break;
        case rejection::not_riff: {
          char first[identifier_text_size];
          identifier_text(verdict.first_bytes, first);
          words.advance(
              std::snprintf(words.end(), words.room(), "it is not RIFF: it starts with %s", first));
          break;
        }
        case rejection::format_cut_short:
          words.advance(std::snprintf(words.end(), words.room(),
                                      "it ends at %" PRId64
                                      ", before the 24 bytes the walk reads of the format chunk",
                                      verdict.size));
          break;
        case rejection::format_not_first:
          words.advance(std::snprintf(words.end(), words.room(),
                                      "the chunk after the RIFF header is %s, not \"fmt \"; ", id));
          if (verdict.format_offset >= 0) {
            words.advance(std::snprintf(words.end(), words.room(),
                                        "the format chunk is at %" PRId64, verdict.format_offset));
          } else {
            words.advance(std::snprintf(words.end(), words.room(), "the file has no format chunk"));
          }
          break;
        case rejection::none:
          break;
      }
      break;
  }
}
