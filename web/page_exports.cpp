// SPDX-License-Identifier: MIT
// What the page calls in the program's own code. The page keeps a walk of any length, and the
// layout of a file of any number of chunks, in little memory: a whole walk leaves checkpoints
// here, and the lines and steps in view are walked again from the nearest one; a whole reading
// of the layout leaves snapshots here, and the chunks in view are listed again from the nearest
// one. What the page shows in words comes from here too, so that it is quendal-layout's own.
//
// Results go to buffers the page reads through quendal_page_data and quendal_page_size; the
// state is the file's in hand, made anew for each file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "checks.h"
#include "chunk_readers.h"
#include "exit_status.h"
#include "layout.h"
#include "layout_report.h"
#include "output.h"
#include "quendal.h"
#include "report.h"

extern "C" {
// Implemented by the page's worker (host_library.js): reads the file in hand at an offset.
// Offsets go as doubles, exact to 2^53.
int quendal_host_read_at(double offset, unsigned char* into, int size);
}

namespace {

// The buffers the page reads.
enum page_data : int {
  walk_json,         // a whole walk's: where its headers ended, its frames, its last position
  walk_checkpoints,  // a whole walk's: doubles, checkpoint_fields of them a checkpoint
  inspection_json,   // the file's verdicts, findings, its strip and its decoded chunks
  outside_steps,     // a bit a step of the walk: set where no chunk of the file starts
  items_json,        // chunks listed again: their offsets, ends, depth and words
  facts_json,        // what the page needs to know of the program
  data_count,
};

// The buffers' names in the page's facts, which the page reads them by.
struct page_data_name {
  page_data which;
  const char* name;
};
constexpr page_data_name page_data_names[] = {
    {walk_json, "walkJson"},         {walk_checkpoints, "walkCheckpoints"},
    {inspection_json, "inspection"}, {outside_steps, "outside"},
    {items_json, "items"},           {facts_json, "facts"},
};
static_assert(std::size(page_data_names) == data_count, "every buffer has its name");

// A checkpoint's doubles, in this order: the read position after its frame, the frames counted,
// and where its frame started (its header, which a walk started again needs).
constexpr const char* checkpoint_fields[] = {"readPos", "frames", "frameStart"};

// Findings, chunks of the strip, steps outside and decoded chunks the page lists: beyond these
// it counts.
constexpr int findings_kept = 10000;
constexpr int strip_kept = 512;
constexpr int decoded_kept = 64;

struct page_state {
  out_buffer data[data_count];
  layout_snapshot* snapshots = nullptr;  // every snapshot_every items, in the file's order
  std::int64_t snapshot_count = 0;
  std::int64_t snapshot_capacity = 0;
  std::int64_t snapshot_every = 1;
  std::int64_t size = 0;
  read_cache cache;
};

page_state& state() {
  static page_state one;
  return one;
}

void add_double(out_buffer& out, double value) {
  out.add(reinterpret_cast<const char*>(&value), sizeof value);
}

byte_source host_source(std::int64_t size) {
  return {[](void*, std::int64_t offset, unsigned char* into, int count) {
            return quendal_host_read_at(static_cast<double>(offset), into, count);
          },
          nullptr, size};
}

// ---- The walk ------------------------------------------------------------------------------

// After every `every` frames, a checkpoint (checkpoint_fields).
struct walk_checkpoints_taker {
  std::int64_t every = 1;
  std::int64_t frames = 0;
  std::int64_t previous = 0;  // the read position after the step before
  out_buffer header_ends;     // the read positions after the RIFF header and the format chunk
};

void observe_checkpoints(void* context, walk_step_kind kind, std::uint32_t /*frame*/,
                         std::int64_t read_pos) {
  auto& taker = *static_cast<walk_checkpoints_taker*>(context);
  if (kind != walk_step_kind::frame) {
    taker.header_ends.add(taker.header_ends.size() > 0 ? "," : "");
    taker.header_ends.add_decimal(read_pos);
  } else if (++taker.frames % taker.every == 0) {
    out_buffer& out = state().data[walk_checkpoints];  // in checkpoint_fields' order
    add_double(out, static_cast<double>(read_pos));
    add_double(out, static_cast<double>(taker.frames));
    add_double(out, static_cast<double>(taker.previous));
  }
  taker.previous = read_pos;
}

int walk(char* path, const walk_observer* observer, const walk_resume* resume) {
  char program[] = "quendal";
  char* argv[] = {program, path, nullptr};
  return quendal_walk(2, argv, observer, resume);
}

// ---- The layout ------------------------------------------------------------------------------

class page_inspection : public inspection_listener {
 public:
  explicit page_inspection(std::int64_t size) : size_(size) {}
  void item(const declared_item& item) override;
  void steps(const walk_step& first, std::int64_t count) override;
  void found(const finding& found) override;
  void finish(const inspection& result);

 private:
  std::int64_t size_;
  std::int64_t items_ = 0;
  std::int64_t last_offset_ = -1;
  std::int64_t last_end_ = 0;
  out_buffer findings_;
  int findings_count_ = 0;
  std::int64_t findings_more_ = 0;
  out_buffer strip_;
  int strip_count_ = 0;
  std::int64_t strip_more_ = 0;
  out_buffer decoded_;
  int decoded_count_ = 0;
  out_buffer outside_list_;
  int outside_count_ = 0;
};

void json_item(out_buffer& out, const declared_item& item, std::int64_t index, std::int64_t size) {
  out.add("{\"index\":");
  out.add_decimal(index);
  out.add(",\"offset\":");
  out.add_decimal(item.offset);
  out.add(",\"end\":");
  out.add_decimal(item_end(item, size));
  out.add(",\"depth\":");
  out.add_decimal(item.depth);
  out.add(",\"label\":");
  const char* label = item_label(item);
  out.add_json_string(label != nullptr ? label : "");
  out.add(",\"words\":");
  out_buffer words;
  item_words(item, true, words);
  out.add_json_string(as_bytes(words.data()), words.size());
  out.add('}');
}

void page_inspection::item(const declared_item& item) {
  ++items_;
  last_offset_ = item.offset;
  last_end_ = item_end(item, size_);
  if (item.depth == 0 && item_label(item) != nullptr) {
    if (strip_count_ < strip_kept) {
      strip_.add(strip_count_++ > 0 ? "," : "");
      json_item(strip_, item, items_ - 1, size_);
    } else {
      ++strip_more_;
    }
  }
  const bool decoded = item.known != nullptr && (item.known->fields != nullptr ||
                                                 item.known->text_value || item.frames >= 0);
  if (decoded && decoded_count_ < decoded_kept) {
    decoded_.add(decoded_count_++ > 0 ? "," : "");
    json_item(decoded_, item, items_ - 1, size_);
  }
}

// A bit a step of the walk (the RIFF header is step 0, the format chunk step 1, frame k step k +
// 1), set where the step starts where no chunk of the file does.
void page_inspection::steps(const walk_step& first, std::int64_t count) {
  if (first.is_chunk) {
    return;
  }
  out_buffer& bits = state().data[outside_steps];
  const std::int64_t from = first.is_format ? 1 : (first.frame == 0 ? 0 : first.frame + 1);
  const std::int64_t to = from + count;
  const auto bytes_needed = static_cast<std::size_t>((to + 7) / 8);
  if (bits.size() < bytes_needed) {
    const std::size_t old = bits.size();
    std::memset(bits.extend(bytes_needed - old), 0, bytes_needed - old);
  }
  auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bits.data()));
  for (std::int64_t step = from; step < to; ++step) {
    data[step / 8] = static_cast<unsigned char>(data[step / 8] | (1U << (step % 8)));
  }
  if (outside_count_ < strip_kept) {
    // A run of empty frames over zero bytes: count of them, 8 bytes each.
    outside_list_.add(outside_count_++ > 0 ? ",{\"offset\":" : "{\"offset\":");
    outside_list_.add_decimal(first.offset);
    outside_list_.add(",\"end\":");
    outside_list_.add_decimal(first.end + (count - 1) * frame_header_bytes);
    outside_list_.add(",\"frame\":");
    outside_list_.add_decimal(first.frame);
    outside_list_.add(",\"count\":");
    outside_list_.add_decimal(count);
    outside_list_.add('}');
  }
}

void page_inspection::found(const finding& found) {
  if (findings_count_ >= findings_kept) {
    ++findings_more_;
    return;
  }
  const check_rule& rule = rule_of(found.which);
  // The bytes a finding is about: its chunk's, when it comes after it, else a header's worth.
  const std::int64_t end = found.offset == last_offset_ ? last_end_
                           : found.offset == 0          ? riff::header_bytes
                                                        : found.offset + 1;
  findings_.add(findings_count_++ > 0 ? ",{\"code\":" : "{\"code\":");
  findings_.add_json_string(rule.code);
  findings_.add(",\"severity\":");
  findings_.add_json_string(severity_name(rule.level));
  findings_.add(",\"offset\":");
  findings_.add_decimal(found.offset);
  findings_.add(",\"end\":");
  findings_.add_decimal(std::min(end, size_ > 0 ? size_ : end));
  findings_.add(",\"words\":");
  char words[finding_text_size];
  describe_finding(found, words, sizeof words);
  findings_.add_json_string(words);
  findings_.add('}');
}

void page_inspection::finish(const inspection& result) {
  out_buffer& out = state().data[inspection_json];
  char words[verdict_text_size];
  describe_file_verdict(result.file, words, sizeof words);
  out.add("{\"file\":{\"sound\":");
  out.add(result.file.sound() ? "true" : "false");
  out.add(",\"errors\":");
  out.add_decimal(result.file.errors);
  out.add(",\"warnings\":");
  out.add_decimal(result.file.warnings);
  out.add(",\"infos\":");
  out.add_decimal(result.file.infos);
  out.add(",\"words\":");
  out.add_json_string(words);
  describe_verdict(result.walk, words, sizeof words);
  out.add("},\"walk\":{\"verdict\":");
  out.add_json_string(verdict_kind_name(result.walk.kind));
  out.add(",\"offset\":");
  out.add_decimal(result.walk.offset);
  out.add(",\"words\":");
  out.add_json_string(words);
  out.add(",\"steps\":");
  out.add_decimal(result.walk.steps);
  out.add(",\"stepsOutside\":");
  out.add_decimal(result.walk.steps_outside);
  out.add("},\"items\":");
  out.add_decimal(items_);
  out.add(",\"findings\":[");
  out.add(findings_.data(), findings_.size());
  out.add("],\"findingsMore\":");
  out.add_decimal(findings_more_);
  out.add(",\"strip\":[");
  out.add(strip_.data(), strip_.size());
  out.add("],\"stripMore\":");
  out.add_decimal(strip_more_);
  out.add(",\"outside\":[");
  out.add(outside_list_.data(), outside_list_.size());
  out.add("],\"decoded\":[");
  out.add(decoded_.data(), decoded_.size());
  out.add("]}");
}

// Keeps a snapshot of the listing for the chunks the page lists again.
void keep_snapshot(void* /*context*/, const layout_snapshot& snapshot) {
  page_state& page = state();
  if (page.snapshot_count == page.snapshot_capacity) {
    page.snapshot_capacity = page.snapshot_capacity == 0 ? 64 : page.snapshot_capacity * 2;
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc, cppcoreguidelines-owning-memory)
    auto* grown = static_cast<layout_snapshot*>(
        std::realloc(page.snapshots,
                     static_cast<std::size_t>(page.snapshot_capacity) * sizeof(layout_snapshot)));
    if (grown == nullptr) {
      std::abort();
    }
    page.snapshots = grown;
  }
  page.snapshots[page.snapshot_count++] = snapshot;
}

class page_items : public inspection_listener {
 public:
  page_items(std::int64_t size, std::int64_t first, std::int64_t skip, std::int64_t count)
      : size_(size), index_(first - skip), skip_(skip), count_(count) {}
  void item(const declared_item& item) override {
    const std::int64_t index = index_++;
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (count_ == 0) {
      return;
    }
    --count_;
    out_buffer& out = state().data[items_json];
    out.add(out.size() > 1 ? "," : "");
    json_item(out, item, index, size_);
  }

 private:
  std::int64_t size_;
  std::int64_t index_;
  std::int64_t skip_;
  std::int64_t count_;
};

// ---- What the page knows of the program --------------------------------------------------------

template <std::size_t count>
void header_json(out_buffer& out, int bytes, int lines, const header_field (&fields)[count]) {
  out.add("{\"bytes\":");
  out.add_decimal(bytes);
  out.add(",\"lines\":");
  out.add_decimal(lines);
  out.add(",\"fields\":[");
  for (std::size_t i = 0; i < count; ++i) {
    const header_field& field = fields[i];
    out.add(i == 0 ? "{\"name\":" : ",{\"name\":");
    out.add_json_string(field.name);
    out.add(",\"from\":");
    out.add_decimal(field.from);
    out.add(",\"to\":");
    out.add_decimal(field.to);
    out.add(",\"label\":");
    out.add_json_string(field.label != nullptr ? field.label : "");
    out.add('}');
  }
  out.add("]}");
}

void facts(out_buffer& out) {
  out.add("{\"version\":");
  out.add_json_string(QUENDAL_VERSION);
  out.add(",\"report\":{\"riff\":");
  header_json(out, riff_header_bytes, riff_step_lines, riff_header_fields);
  out.add(",\"format\":");
  header_json(out, format_read_bytes, format_step_lines, format_fields);
  out.add(",\"frame\":");
  header_json(out, frame_header_bytes, frame_step_lines, frame_fields);
  out.add(",\"frameCountLabel\":");
  out.add_json_string(frame_count_label);
  out.add(",\"pathLines\":");
  out.add_decimal(path_lines);
  out.add(",\"closingLines\":");
  out.add_decimal(closing_lines);
  out.add("},\"walkCodes\":[");
  bool first = true;
  for (const exit_status_meaning& code : walk_codes) {
    out.add(first ? "{\"code\":" : ",{\"code\":");
    first = false;
    out.add_decimal(code.status);
    out.add(",\"meaning\":");
    out.add_json_string(code.meaning);
    out.add('}');
  }
  out.add("],\"walked\":");
  out.add_decimal(walk_code::walked);
  out.add(",\"checks\":[");
  for (int i = 0; i < check_count; ++i) {
    const check_rule& rule = rule_of(static_cast<check>(i));
    out.add(i == 0 ? "{\"code\":" : ",{\"code\":");
    out.add_json_string(rule.code);
    out.add(",\"severity\":");
    out.add_json_string(severity_name(rule.level));
    out.add(",\"meaning\":");
    out.add_json_string(rule.meaning);
    out.add('}');
  }
  out.add("],\"formatTags\":[");
  first = true;
  for (int tag = 0; tag <= 0xFFFF; ++tag) {
    const char* name = format_tag_name(tag);
    if (name != nullptr) {
      out.add(first ? "{\"tag\":" : ",{\"tag\":");
      first = false;
      out.add_decimal(tag);
      out.add(",\"name\":");
      out.add_json_string(name);
      out.add('}');
    }
  }
  out.add("],\"stepWords\":{\"chunk\":");
  out.add_json_string(step_words.chunk);
  out.add(",\"outside\":");
  out.add_json_string(step_words.outside);
  out.add(",\"outsideMany\":");
  out.add_json_string(step_words.outside_many);
  out.add("},\"data\":{");
  for (const page_data_name& data : page_data_names) {
    out.add(data.which == 0 ? "" : ",");
    out.add_json_string(data.name);
    out.add(':');
    out.add_decimal(data.which);
  }
  out.add("},\"checkpointFields\":[");
  for (const char* field : checkpoint_fields) {
    out.add(field == checkpoint_fields[0] ? "" : ",");
    out.add_json_string(field);
  }
  out.add("]}");
}

}  // namespace

extern "C" {

// A buffer of results, and its size in bytes.
const char* quendal_page_data(int which) { return state().data[which].data(); }
double quendal_page_size(int which) { return static_cast<double>(state().data[which].size()); }

// What the page needs to know of the program, as JSON.
const char* quendal_page_facts() {
  out_buffer& out = state().data[facts_json];
  out.clear();
  facts(out);
  out.add('\0');
  return out.data();
}

// A whole walk of the file at path, its report to descriptors 1 and 2; leaves a checkpoint every
// `every` frames (walk_checkpoints) and where its headers ended, its frames and its last read
// position (walk_json). Returns the run's code.
int quendal_page_walk(char* path, double every) {
  page_state& page = state();
  page.data[walk_checkpoints].clear();
  walk_checkpoints_taker taker;
  taker.every = static_cast<std::int64_t>(every);
  const walk_observer observer{observe_checkpoints, &taker};
  const int code = walk(path, &observer, nullptr);
  out_buffer& out = page.data[walk_json];
  out.clear();
  out.add("{\"headerEnds\":[");
  out.add(taker.header_ends.data(), taker.header_ends.size());
  out.add("],\"frames\":");
  out.add_decimal(taker.frames);
  out.add(",\"readPos\":");
  out.add_decimal(taker.previous);
  out.add('}');
  return code;
}

// The walk again: from the start (read_pos -1) or after a checkpoint's frame, for max_frames
// frames (-1: to the end). header holds the frame's header bytes.
int quendal_page_walk_from(char* path, double read_pos, double frames, unsigned char* header,
                           double max_frames) {
  walk_resume resume{};
  resume.read_pos = static_cast<std::int64_t>(read_pos);
  resume.frames = static_cast<std::uint32_t>(frames);
  std::memcpy(resume.frame_header, header, sizeof resume.frame_header);
  resume.max_frames = static_cast<std::int64_t>(max_frames);
  return walk(path, nullptr, &resume);
}

// Reads the layout of the file in hand (of size bytes) and checks it: leaves the verdicts and
// what the page lists (inspection_json), the walk's steps outside the chunks (outside_steps),
// and a snapshot every `every` items. Returns 0 or the errno of a read that failed.
int quendal_page_inspect(double size, double every) {
  page_state& page = state();
  page.size = static_cast<std::int64_t>(size);
  page.snapshot_count = 0;
  page.snapshot_every = static_cast<std::int64_t>(every);
  page.data[inspection_json].clear();
  page.data[outside_steps].clear();
  page_inspection listener(page.size);
  inspection result;
  const snapshot_sink snapshots{keep_snapshot, nullptr, page.snapshot_every};
  const int error = inspect(host_source(page.size), page.cache, listener, result, &snapshots);
  if (error == 0) {
    listener.finish(result);
  }
  return error;
}

// The chunks from item `first` on, count of them, listed again from the nearest snapshot
// (items_json: a JSON array). The RIFF header, item 0, is listed from the start.
int quendal_page_items(double first, double count) {
  page_state& page = state();
  out_buffer& out = page.data[items_json];
  out.clear();
  out.add('[');
  const auto wanted = static_cast<std::int64_t>(first);
  const std::int64_t snapshot =
      wanted < 1 || page.snapshot_count == 0
          ? -1
          : std::min((wanted - 1) / page.snapshot_every, page.snapshot_count - 1);
  page_items listener(page.size, wanted,
                      snapshot < 0 ? wanted : wanted - page.snapshots[snapshot].item,
                      static_cast<std::int64_t>(count));
  int error = 0;
  if (snapshot < 0) {
    walk_verdict unused;
    error = read_layout(host_source(page.size), page.cache, listener, unused);
  } else {
    error =
        relist_layout(host_source(page.size), page.cache, listener, page.snapshots[snapshot],
                      (wanted - page.snapshots[snapshot].item) + static_cast<std::int64_t>(count));
  }
  out.add(']');
  return error;
}

// make_printable on a zero-terminated text, in place: for the messages of standard error.
void quendal_make_printable(char* text) { make_printable(text); }
}
