// SPDX-License-Identifier: MIT
// What the page calls in the walk's own objects: one walk of a file, as a command line naming it
// would start it; the rule that decides what a terminal shows of a text; and the layout reader,
// with the file read through the page's host and every chunk and step handed to it.
#include <cstdio>

#include "checks.h"
#include "chunk_readers.h"
#include "layout.h"
#include "quendal.h"
#include "report.h"

namespace {

// Appends one header's fields as JSON: {"bytes":N,"fields":[{"name":..,"from":..,"to":..,
// "label":..},...]}. Names and labels are plain ASCII without quotes.
template <std::size_t count>
int header_json(char* text, std::size_t room, int bytes, const header_field (&fields)[count]) {
  int used = std::snprintf(text, room, "{\"bytes\":%d,\"fields\":[", bytes);
  for (std::size_t i = 0; i < count; ++i) {
    const header_field& field = fields[i];
    used += std::snprintf(text + used, room - static_cast<std::size_t>(used),
                          "%s{\"name\":\"%s\",\"from\":%d,\"to\":%d,\"label\":\"%s\"}",
                          i == 0 ? "" : ",", field.name, field.from, field.to,
                          field.label != nullptr ? field.label : "");
  }
  used += std::snprintf(text + used, room - static_cast<std::size_t>(used), "]}");
  return used;
}

}  // namespace

extern "C" {

// Implemented by the page's host (host_library.js): reads from the chosen file at an offset,
// and takes the layout reader's findings one at a time. Offsets go as doubles, exact to 2^53.
int quendal_host_read_at(double offset, unsigned char* into, int size);
void quendal_host_layout_item(int kind, double offset, const char* id, double length,
                              const char* type, double bytes, int padded, double past_end,
                              int pad_missing);
void quendal_host_layout_step(double frame, int is_format, double offset, double end, int is_chunk);
void quendal_host_layout_verdict(int kind, double offset, const char* words);

// The headers the walk reads, their fields and the report lines that show them, as JSON, so that
// the page maps report lines to bytes with the readers' own table.
const char* quendal_report_layout() {
  static char json[4096];
  int used = std::snprintf(json, sizeof json, "{\"riff\":");
  used += header_json(json + used, sizeof json - static_cast<std::size_t>(used), riff_header_bytes,
                      riff_header_fields);
  used += std::snprintf(json + used, sizeof json - static_cast<std::size_t>(used), ",\"format\":");
  used += header_json(json + used, sizeof json - static_cast<std::size_t>(used), format_read_bytes,
                      format_fields);
  used += std::snprintf(json + used, sizeof json - static_cast<std::size_t>(used), ",\"frame\":");
  used += header_json(json + used, sizeof json - static_cast<std::size_t>(used), frame_header_bytes,
                      frame_fields);
  std::snprintf(json + used, sizeof json - static_cast<std::size_t>(used),
                ",\"frameCountLabel\":\"%s\",\"skipPieceBytes\":%d}", frame_count_label,
                skip_piece_bytes);
  return json;
}

// The name of a known format tag, or "" (the tag as the file holds it, 16 bits unsigned).
const char* quendal_format_tag_name(int tag) {
  const char* name = format_tag_name(tag);
  return name != nullptr ? name : "";
}

// Walks the file at path and returns the run's code; the report goes to descriptors 1 and 2.
int quendal_walk_file(char* path) {
  char program[] = "quendal";
  char* argv[] = {program, path, nullptr};
  return quendal_main(2, argv);
}

// make_printable on a zero-terminated text, in place.
void quendal_make_printable(char* text) { make_printable(text); }

// Reads the declared layout of the host's file of the given size; returns 0 or the errno of a
// read that failed.
int quendal_read_layout(double size) {
  const byte_source source{[](void*, std::int64_t offset, unsigned char* into, int count) {
                             return quendal_host_read_at(static_cast<double>(offset), into, count);
                           },
                           nullptr, static_cast<std::int64_t>(size)};
  class host_listener : public inspection_listener {
   public:
    void item(const declared_item& item) override {
      // Identifiers as quendal-layout prints them: quoted, other bytes than ASCII as \xHH.
      char id[identifier_text_size];
      char type[identifier_text_size];
      identifier_text(item.id, id);
      identifier_text(item.type, type);
      quendal_host_layout_item(static_cast<int>(item.kind), static_cast<double>(item.offset), id,
                               static_cast<double>(item.size), item.has_type ? type : "",
                               static_cast<double>(item.bytes), item.padded ? 1 : 0,
                               static_cast<double>(item.past_end), item.pad_missing ? 1 : 0);
    }
    void steps(const walk_step& step, std::int64_t count) override {
      for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t offset = step.offset + i * frame_header_bytes;
        quendal_host_layout_step(
            step.frame, step.is_format ? 1 : 0, static_cast<double>(offset),
            static_cast<double>(count == 1 ? step.end : offset + frame_header_bytes),
            step.is_chunk ? 1 : 0);
      }
    }
  };
  static read_cache cache;
  host_listener listener;
  inspection result;
  const int error = inspect(source, cache, listener, result);
  char words[verdict_text_size];
  describe_verdict(result.walk, words, sizeof words);
  quendal_host_layout_verdict(static_cast<int>(result.walk.kind),
                              static_cast<double>(result.walk.offset), words);
  return error;
}
}
