// SPDX-License-Identifier: MIT
#include "checks.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Indexed by check: the table's order is the enum's.
constexpr check_rule rules[check_count] = {
    {"NOT_RIFF", severity::error, "not a RIFF file: it starts with {id}",
     "The file does not start with RIFF, RIFX, RF64 or BW64; nothing else is read."},
    {"NOT_WAVE", severity::error, "the form type is {id}, not \"WAVE\"",
     "A RIFF file of another kind (AVI, say): no WAVE reader takes it."},
    {"RIFF_TRUNCATED", severity::error,
     "the RIFF chunk runs {n} bytes past the end of the file: the file is truncated",
     "The file is shorter than its RIFF header says: a copy or a recording that stopped early."},
    {"CHUNK_TRUNCATED", severity::error, "the chunk {id} runs {n} bytes past the end of the file",
     "A chunk, or its header, is cut short by the end of the file."},
    {"CHUNK_PAST_RIFF", severity::error,
     "the chunk {id} runs {n} bytes past the end of the RIFF chunk",
     "The RIFF length is too small for the chunks in the file: readers that trust it lose data."},
    {"BAD_ID", severity::error,
     "{id} is no chunk identifier: {n} bytes to the end of {text} are not read as chunks",
     "Where a chunk header should be, there are bytes that cannot be one: a length before it is "
     "wrong, or the file is damaged. Nothing after it in that container is listed."},
    {"SHORT_TAIL", severity::error,
     "{n} bytes before the end of {text}, too few for a chunk header",
     "A length before them is wrong, or the container's length is."},
    {"NO_FMT", severity::error, "the file has no format chunk (\"fmt \")",
     "Without it no reader knows how to play the samples."},
    {"NO_DATA", severity::error, "the file has no data chunk (\"data\")",
     "There are no samples in the file."},
    {"DATA_BEFORE_FMT", severity::error, "the data chunk comes before the format chunk",
     "Readers that stream the file cannot play it."},
    {"DUPLICATE", severity::error, "a second {id} chunk; the first is at {n}",
     "There may be only one of each: readers take one or the other, or give up."},
    {"FMT_SHORT", severity::error,
     "the format chunk holds {n} bytes, fewer than the {m} its format needs",
     "The format is incomplete: readers take the next chunk's bytes for its fields, or refuse it."},
    {"FMT_CBSIZE", severity::error,
     "cbSize {n} does not suit the format chunk of {m} bytes: 18 + cbSize must fit in it, and "
     "WAVE_FORMAT_EXTENSIBLE needs at least 22",
     "The size of the format's extension is wrong: readers misread the rest of the format."},
    {"FMT_ZERO", severity::error, "the format declares zero {text}",
     "Nothing can be played from a format with no channels, no sample rate or no block size."},
    {"FMT_BLOCK_ALIGN", severity::error, "block align {n} is not channels x bytes per sample = {m}",
     "The size of a sample frame disagrees with the channels and bits: players read the samples "
     "wrong."},
    {"FMT_BYTE_RATE", severity::error,
     "{n} bytes per second is not sample rate x block align = {m}",
     "Players that trust this field seek to the wrong place and show a wrong duration."},
    {"FMT_VALID_BITS", severity::error,
     "{n} valid bits per sample are more than the {m} bits each sample has",
     "WAVE_FORMAT_EXTENSIBLE's valid bits cannot exceed the container's."},
    {"PAD_MISSING", severity::error,
     "the chunk {id} has the odd length {n} and no pad byte: the next chunk starts right after "
     "its data",
     "RIFF pads an odd chunk with a byte. A reader that expects it reads the next header a byte "
     "late and loses everything after it; INFO tags are where this happens most."},
    {"SUB_OVERRUN", severity::error, "the sub-chunk {id} runs {n} bytes past the end of its list",
     "A chunk inside a LIST claims more bytes than the list holds."},
    {"RF64_NO_DS64", severity::error,
     "an RF64 file whose first chunk is {id}, not a \"ds64\" chunk of {n} bytes or more",
     "RF64 keeps its 64-bit sizes in the ds64 chunk, which must come first."},
    {"PAD_NONZERO", severity::warning, "the pad byte after the chunk {id} is {hex}, not zero",
     "Pad bytes should be zero; most readers do not care."},
    {"TRAILING", severity::warning, "{n} bytes after the end of the RIFF chunk{text}{id}",
     "Bytes after the RIFF chunk are outside the WAVE file; taggers append ID3 chunks there, and "
     "players read such files. A warning, not an error, by choice."},
    {"PAD_MISSING_END", severity::warning,
     "the file ends right after the odd chunk {id}, without its pad byte",
     "The last pad byte is missing; readers that need it see the file as a byte short."},
    {"STREAMED", severity::warning,
     "the length {hex} of {id} was not filled in (written to a stream): read to the end of the "
     "file",
     "The writer could not seek back to fill in the length, as when it writes to a pipe. Players "
     "read to the end of the file; some editors refuse such a file."},
    {"DATA_PARTIAL_BLOCK", severity::warning,
     "the data chunk's {n} bytes are not a whole number of {m}-byte sample frames",
     "The last sample frame is incomplete."},
    {"FMT_LONG", severity::warning,
     "{n} bytes of the format chunk after the end its cbSize gives are left unread",
     "Extra bytes in the format chunk; readers skip them."},
    {"CHANNEL_MASK", severity::warning,
     "the channel mask {hex} names {n} speakers for {m} channels",
     "The speaker positions disagree with the channel count: players may map channels wrong."},
    {"NO_FACT", severity::warning, "a {text} file without a \"fact\" chunk",
     "Formats other than PCM and IEEE float should say how many sample frames they hold."},
    {"FACT_MISMATCH", severity::warning,
     "the fact chunk counts {n} sample frames, the data chunk holds {m}",
     "The sample count disagrees with the data: a writer that did not update it."},
    {"BEXT_VERSION", severity::warning,
     "the Broadcast Wave chunk has version {n}, newer than the {m} this reader knows",
     "Its fields may mean something else than shown."},
    {"RIFX", severity::warning, "a big-endian RIFX file: few programs read it",
     "RIFX is RIFF with big-endian numbers; most players do not take it."},
    {"UNKNOWN_CHUNK", severity::info, "a chunk {id} that this reader does not know",
     "Readers skip chunks they do not know; nothing is wrong."},
    {"UNKNOWN_LIST", severity::info, "a list of type {id} that this reader does not know",
     "Readers skip lists they do not know; nothing is wrong."},
    {"NOT_EXTENSIBLE", severity::info, "{n} channels of {m} bits without WAVE_FORMAT_EXTENSIBLE",
     "Files of more than 2 channels or more than 16 bits should use WAVE_FORMAT_EXTENSIBLE; most "
     "players take them anyway."},
};

// Counts set bits by clearing the lowest one each pass, so the loop runs once per set bit: 0x33
// goes 0x32, 0x30, 0x20, 0, giving 4.
int popcount(std::uint64_t bits) {
  int count = 0;
  for (; bits != 0; bits &= bits - 1) {
    ++count;
  }
  return count;
}

// The fields of a format chunk that the checks need, as far as the chunk holds them.
struct format_values {
  // Set from the presence flag of the last of the six base reads, bits per sample; the flags of
  // the earlier five are overwritten before it is taken.
  bool whole = false;  // the 16 bytes of WAVEFORMAT
  std::uint64_t tag = 0;
  std::uint64_t channels = 0;
  std::uint64_t sample_rate = 0;
  std::uint64_t byte_rate = 0;
  std::uint64_t block_align = 0;
  std::uint64_t bits = 0;
  bool has_cb_size = false;
  std::uint64_t cb_size = 0;
  bool has_extension = false;  // the 22 bytes of WAVE_FORMAT_EXTENSIBLE's extension
  std::uint64_t valid_bits = 0;
  std::uint64_t channel_mask = 0;
  // Stays -1 unless the sub-format's bytes are kept, so samples_tag() is -1 for an extensible
  // format whose extension is cut off; callers test for a negative tag before naming it.
  int sub_tag = -1;
  // The tag that says what the samples are: the sub-format's for WAVE_FORMAT_EXTENSIBLE.
  [[nodiscard]] int samples_tag() const {
    return tag == static_cast<std::uint64_t>(format_tag_extensible) ? sub_tag
                                                                    : static_cast<int>(tag);
  }
};

// An absent field leaves the value at 0 and present false, so callers must look at present before
// trusting a zero.
std::uint64_t value_of(const declared_item& item, const chunk_field& field, bool& present) {
  std::uint64_t value = 0;
  present = field_number(field, item.data, item.kept, item.big_endian, value);
  return value;
}

std::uint64_t value_of(const declared_item& item, format_field which, bool& present) {
  return value_of(item, field_of(which), present);
}

// One presence flag is reused for every read: only bits per sample's feeds whole, and those of
// valid bits and channel mask are dropped, because has_extension, from the kept bytes, guards both
// later.
format_values format_of(const declared_item& item) {
  format_values format;
  bool present = false;
  format.tag = value_of(item, format_field::format_tag, present);
  format.channels = value_of(item, format_field::channels, present);
  format.sample_rate = value_of(item, format_field::sample_rate, present);
  format.byte_rate = value_of(item, format_field::byte_rate, present);
  format.block_align = value_of(item, format_field::block_align, present);
  format.bits = value_of(item, format_field::bits_per_sample, present);
  format.whole = present;
  format.cb_size = value_of(item, format_field::cb_size, format.has_cb_size);
  // The cbSize field must lie in the kept bytes and the declared length must reach format_ex_bytes
  // as well, so bytes beyond a shorter chunk's end are never taken as its cbSize.
  format.has_cb_size =
      format.has_cb_size && item.size >= static_cast<std::uint64_t>(format_ex_bytes);
  format.valid_bits = value_of(item, format_field::valid_bits, present);
  format.channel_mask = value_of(item, format_field::channel_mask, present);
  const chunk_field& sub_format = field_of(format_field::sub_format);
  // Only the kept bytes count here: an extensible chunk that declares its full length but is cut
  // short by the end of the file has no extension.
  format.has_extension = sub_format.offset + sub_format.width <= item.kept;
  if (format.has_extension) {
    format.sub_tag = sub_format_tag(item.data + sub_format.offset);
  }
  return format;
}

// With a null id the identifier is not copied and id_bytes keeps the finding's default;
// describe_finding prints {id} only when id_bytes is not negative.
finding make_finding(check which, std::int64_t offset, const unsigned char* id, std::int64_t n,
                     std::int64_t m, const char* text) {
  finding found;
  found.which = which;
  found.offset = offset;
  found.n = n;
  found.m = m;
  found.text = text;
  if (id != nullptr) {
    found.id_bytes = riff::identifier_bytes;
    std::memcpy(found.id, id, riff::identifier_bytes);
  }
  return found;
}

// A finding that names fewer bytes of an identifier than four, where the file ends first.
finding with_partial_id(finding found, std::int64_t bytes) {
  // Clamps to the four identifier bytes: a file of 2 bytes names 2, a file of 10 names all 4.
  found.id_bytes =
      static_cast<int>(bytes < riff::identifier_bytes ? bytes : riff::identifier_bytes);
  return found;
}

// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor): final, never deleted as a listener
class checker final : public layout_listener {
 public:
  // Sits between the layout reader and the caller's listener: every item and step is passed on to
  // out_, and every finding is counted into verdict_ before out_ hears of it.
  checker(std::int64_t size, inspection_listener& out, file_verdict& verdict)
      : size_(size), out_(out), verdict_(verdict) {}

  void item(const declared_item& item) override;
  void steps(const walk_step& first, std::int64_t count) override { out_.steps(first, count); }
  void finish();

 private:
  void report(const finding& found);
  void report(check which, std::int64_t offset, const unsigned char* id = nullptr,
              std::int64_t n = 0, std::int64_t m = 0, const char* text = "") {
    report(make_finding(which, offset, id, n, m, text));
  }
  void check_riff(const declared_item& item);
  // The number shown is the 64-bit size when the ds64 chunk supplied it, otherwise the unfilled
  // 32-bit length as written.
  void report_streamed(const declared_item& item) {
    finding found = make_finding(check::streamed, item.offset, item.id, 0, 0, "");
    found.hex = item.size_from_ds64 ? item.size : item.length;
    report(found);
  }
  void check_rest(const declared_item& item);
  void check_chunk(const declared_item& item);
  void check_top_chunk(const declared_item& item);
  bool is_second_of_its_kind(const declared_item& item);
  void check_fact_or_bext(const declared_item& item);
  void check_format(const declared_item& item);
  void check_cb_size(const declared_item& item, bool extensible);
  void check_format_numbers(std::int64_t at);
  void check_format_extension(std::int64_t at, bool extensible);
  void check_data_blocks();
  void check_trailing(const declared_item& item);

  std::int64_t size_;
  inspection_listener& out_;
  file_verdict& verdict_;

  bool wave_ = false;  // a RIFF header whose form type is WAVE
  bool rf64_ = false;
  bool riff_seen_ = false;
  bool riff_streamed_ = false;
  // Held until finish, since whether a RIFF that runs past the end is truncated depends on the
  // last top-level chunk's missing pad.
  std::int64_t riff_past_end_ = 0;
  bool first_chunk_seen_ = false;
  bool trailing_seen_ = false;
  // Overwritten by each top-level chunk, so at finish it describes the last one only.
  bool last_pad_missing_at_end_ = false;

  // -1 until is_second_of_its_kind notes the first chunk of the kind; the same holds for data_at_,
  // fact_at_ and ds64_at_.
  std::int64_t format_at_ = -1;
  format_values format_;
  std::int64_t data_at_ = -1;
  std::uint64_t data_size_ = 0;
  bool data_streamed_ = false;
  // check_data_blocks is reached from check_top_chunk for either order of fmt and data and again
  // from finish; this flag keeps DATA_PARTIAL_BLOCK to one report.
  bool data_blocks_checked_ = false;
  std::int64_t fact_at_ = -1;
  std::uint64_t fact_frames_ = 0;
  std::int64_t ds64_at_ = -1;
};

// Each finding raises its severity's total and its own check's count before being passed on, so
// the listener's count of findings matches the verdict's totals.
void checker::report(const finding& found) {
  switch (rule_of(found.which).level) {
    case severity::error:
      ++verdict_.errors;
      break;
    case severity::warning:
      ++verdict_.warnings;
      break;
    case severity::info:
      ++verdict_.infos;
      break;
  }
  ++verdict_.counts[static_cast<int>(found.which)];
  out_.found(found);
}

void checker::item(const declared_item& item) {
  // Passed on before any check runs, so a listener sees an item before the findings about it.
  out_.item(item);
  switch (item.kind) {
    case item_kind::riff_header:
      check_riff(item);
      break;
    case item_kind::rest:
      check_rest(item);
      break;
    case item_kind::chunk:
      check_chunk(item);
      break;
  }
}

void checker::check_riff(const declared_item& item) {
  riff_seen_ = true;
  // Returning before riff_past_end_ is set keeps finish from reporting the same truncation again;
  // wave_ and rf64_ stay false, so finish stops after its first test.
  if (!item.has_type) {
    report(check::riff_truncated, 0, nullptr, item.past_end);
    return;
  }
  // RF64 and BW64 are treated alike: both must open with a ds64 chunk.
  rf64_ = riff::has_identifier(item.id, "RF64") || riff::has_identifier(item.id, "BW64");
  wave_ = riff::has_identifier(item.type, "WAVE");
  if (item.big_endian) {
    report(check::rifx, 0);
  }
  if (!wave_) {
    // The form type stands right after the RIFF chunk header, so that is where the finding points.
    report(check::not_wave, riff::chunk_header_bytes, item.type);
  }
  if (item.streamed) {
    report_streamed(item);
  }
  // Kept for finish: a streamed RIFF length runs past the end because it was never filled in, and
  // is not called truncated.
  riff_streamed_ = item.streamed;
  riff_past_end_ = item.past_end;
}

void checker::check_rest(const declared_item& item) {
  const char* container = item.depth == 0 ? "the RIFF chunk" : "its list";
  switch (item.rest) {
    case rest_kind::not_riff:
      report(with_partial_id(make_finding(check::not_riff, 0, item.id, 0, 0, ""), item.bytes));
      break;
    case rest_kind::short_tail:
      report(check::short_tail, item.offset, nullptr, item.bytes, 0, container);
      break;
    case rest_kind::cut_header:
      // n is the header bytes missing: 5 of the 8 present gives 3, and the identifier shows only
      // the bytes there are.
      report(with_partial_id(make_finding(check::chunk_truncated, item.offset, item.id,
                                          riff::chunk_header_bytes - item.bytes, 0, ""),
                             item.bytes));
      break;
    case rest_kind::not_chunks:
      report(check::bad_id, item.offset, item.id, item.bytes, 0, container);
      break;
    case rest_kind::trailing:
      check_trailing(item);
      break;
    case rest_kind::none:
      break;
  }
}

// Bytes after the RIFF chunk: said once, where they begin.
void checker::check_trailing(const declared_item& item) {
  // Both a rest of trailing bytes and a chunk after the RIFF chunk lead here; only the first is
  // reported, with n counting to the end of the file: at 900 in a 1000-byte file, 100.
  if (trailing_seen_) {
    return;
  }
  trailing_seen_ = true;
  // The two texts complete the rule's words: a chunk is named after ", beginning with the whole
  // chunk ", while other bytes get ", not a chunk" and no identifier.
  const bool chunk = item.kind == item_kind::chunk;
  report(check::trailing, item.offset, chunk ? item.id : nullptr, size_ - item.offset, 0,
         chunk ? ", beginning with the whole chunk " : ", not a chunk");
}

void checker::check_chunk(const declared_item& item) {
  if (item.after_riff) {
    check_trailing(item);
  }
  // A streamed chunk runs past the end by design; it is reported as STREAMED below instead of as
  // truncated.
  if (item.past_end > 0 && !item.streamed) {
    report(check::chunk_truncated, item.offset, item.id, item.past_end);
  }
  if (item.past_container > 0) {
    report(item.depth == 0 ? check::chunk_past_riff : check::sub_overrun, item.offset, item.id,
           item.past_container);
  }
  if (item.pad_missing) {
    report(check::pad_missing, item.offset, item.id, static_cast<std::int64_t>(item.size));
  }
  if (item.padded && item.pad_value > 0) {
    finding found = make_finding(check::pad_nonzero, item.offset, item.id, 0, 0, "");
    found.hex = static_cast<std::uint64_t>(item.pad_value);
    report(found);
  }
  // Only top-level chunks feed finish's test of the RIFF's final missing pad.
  if (item.depth == 0) {
    last_pad_missing_at_end_ = item.pad_missing_at_end;
  }
  if (item.pad_missing_at_end) {
    report(check::pad_missing_end, item.offset, item.id);
  }
  if (item.streamed) {
    report_streamed(item);
  }
  // For a list whose type is no identifier, n counts the list's bytes after its type, which are
  // not read as chunks.
  if (item.bad_id) {
    report(check::bad_id, item.offset, item.type,
           static_cast<std::int64_t>(item.size) - riff::list_type_bytes, 0, "its list");
  }
  // Chunks after the RIFF chunk were reported as trailing and take no part in the WAVE checks.
  if (item.depth == 0 && !item.after_riff) {
    check_top_chunk(item);
  }
}

void checker::check_top_chunk(const declared_item& item) {
  // Only the very first top-level chunk is held against RF64's rule; a RF64 file with no chunks at
  // all is caught in finish.
  if (!first_chunk_seen_) {
    first_chunk_seen_ = true;
    if (rf64_ && (!riff::has_identifier(item.id, "ds64") ||
                  item.size < static_cast<std::uint64_t>(ds64_min_bytes))) {
      report(check::rf64_no_ds64, item.offset, item.id, ds64_min_bytes);
    }
  }
  if (item.known == nullptr) {
    report(check::unknown_chunk, item.offset, item.id);
  } else if (item.has_type && !item.bad_id && !is_known_list_type(item.type)) {
    report(check::unknown_list, item.offset, item.type);
  }
  if (!wave_) {
    return;
  }
  // This call both rejects a duplicate and records the first offset of fmt, data, fact and ds64,
  // so it must come before the offset comparisons below.
  if (is_second_of_its_kind(item)) {
    return;
  }
  // A format arriving after data reports the misorder at the data's offset, then checks the data's
  // blocks now that both are known.
  if (item.offset == format_at_) {
    if (data_at_ >= 0) {
      report(check::data_before_fmt, data_at_);
    }
    check_format(item);
    if (data_at_ >= 0) {
      check_data_blocks();
    }
  } else if (item.offset == data_at_) {
    data_size_ = item.size;
    data_streamed_ = item.streamed;
    if (format_at_ >= 0) {
      check_data_blocks();
    }
  } else {
    check_fact_or_bext(item);
  }
}

// The chunks there may be one of: the first of each is noted; a second one is a fault where it
// stands, and true.
bool checker::is_second_of_its_kind(const declared_item& item) {
  // Each entry holds a reference to the member, so setting once.first records the offset in the
  // checker itself.
  struct single {
    const char* id;
    std::int64_t& first;
  };
  single singles[] = {
      {"fmt ", format_at_}, {"data", data_at_}, {"fact", fact_at_}, {"ds64", ds64_at_}};
  for (single& once : singles) {
    if (!riff::has_identifier(item.id, once.id)) {
      continue;
    }
    if (once.first >= 0) {
      report(check::duplicate, item.offset, item.id, once.first);
      return true;
    }
    once.first = item.offset;
  }
  return false;
}

// The fact chunk's count, held against the data later; a Broadcast Wave chunk's version.
void checker::check_fact_or_bext(const declared_item& item) {
  bool present = false;
  // A fact chunk is recognised by offset because is_second_of_its_kind has just recorded it; a
  // field is looked up only when the chunk is known and describes the key.
  const char* key = item.offset == fact_at_                 ? "sample_frames"
                    : riff::has_identifier(item.id, "bext") ? "version"
                                                            : nullptr;
  const chunk_field* field =
      key != nullptr && item.known != nullptr ? find_field(*item.known, key) : nullptr;
  const std::uint64_t value = field != nullptr ? value_of(item, *field, present) : 0;
  if (item.offset == fact_at_) {
    fact_frames_ = value;
    if (!present) {
      // With fact_at_ back at -1, finish treats the file as having no fact chunk: NO_FACT may be
      // reported and FACT_MISMATCH is skipped.
      fact_at_ = -1;  // too short to count anything
    }
  } else if (key != nullptr) {
    const std::uint64_t version = value;
    if (present && version > static_cast<std::uint64_t>(bext_version_max)) {
      report(check::bext_version, item.offset, item.id, static_cast<std::int64_t>(version),
             bext_version_max);
    }
  }
}

void checker::check_format(const declared_item& item) {
  format_ = format_of(item);
  const bool extensible = format_.tag == static_cast<std::uint64_t>(format_tag_extensible);
  const auto size = static_cast<std::int64_t>(item.size);
  // The length declared is held against what the format needs, so a short format is reported even
  // when its base fields could still be read.
  const std::int64_t needs = extensible ? format_extensible_bytes : format_base_bytes;
  if (size < needs) {
    report(check::fmt_short, item.offset, nullptr, size, needs);
  }
  // Without the base fields none of the format's numbers can be judged; finish stops at the same
  // point.
  if (!format_.whole) {
    return;
  }
  check_cb_size(item, extensible);
  check_format_numbers(item.offset);
  check_format_extension(item.offset, extensible);
}

// cbSize against the chunk's length. A chunk cut short by the end of the file has no end to hold
// cbSize against.
void checker::check_cb_size(const declared_item& item, bool extensible) {
  const format_values& format = format_;
  const auto size = static_cast<std::int64_t>(item.size);
  if (format.has_cb_size && item.past_end == 0) {
    // With the 18 bytes the rule's text names, a 40-byte extensible chunk with cbSize 22 ends
    // exactly; the same chunk with cbSize 30 overruns and is FMT_CBSIZE, and a 44-byte one with
    // cbSize 22 leaves 4 bytes, FMT_LONG.
    const auto ends = format_ex_bytes + static_cast<std::int64_t>(format.cb_size);
    if (ends > size || (extensible && format.cb_size < format_extensible_cb_size)) {
      report(check::fmt_cbsize, item.offset, nullptr, static_cast<std::int64_t>(format.cb_size),
             size);
    } else if (ends < size) {
      report(check::fmt_long, item.offset, nullptr, size - ends);
    }
  } else if (size == format_base_bytes + 1 && item.past_end == 0) {
    report(check::fmt_long, item.offset, nullptr, 1);
  }
}

// The format's numbers: none of channels, rate and block size zero; for PCM and float, the block
// size and the byte rate as the channels, bits and rate give them.
void checker::check_format_numbers(std::int64_t at) {
  const format_values& format = format_;
  const struct {
    std::uint64_t value;
    const char* name;
  } nonzero[] = {{format.channels, "channels"},
                 {format.sample_rate, "samples per second"},
                 {format.block_align, "block align"}};
  for (const auto& field : nonzero) {
    if (field.value == 0) {
      report(check::fmt_zero, at, nullptr, 0, 0, field.name);
    }
  }
  // Extensible formats are judged by their sub-format, so extensible PCM gets the same block and
  // rate checks as plain PCM.
  const int samples = format.samples_tag();
  if ((samples != format_tag_pcm && samples != format_tag_float) || format.channels == 0 ||
      format.bits == 0) {
    return;
  }
  // Bits are rounded up to whole bytes: 2 channels of 12 bits give 2 x 2 = 4.
  const std::uint64_t block = format.channels * ((format.bits + 7) / 8);
  if (format.block_align != block) {
    report(check::fmt_block_align, at, nullptr, static_cast<std::int64_t>(format.block_align),
           static_cast<std::int64_t>(block));
  }
  // The rate is held against the declared block align, not the computed one, so a wrong block
  // align is not reported twice through the rate: 44100 x 4 must be 176400.
  if (format.byte_rate != format.sample_rate * format.block_align) {
    report(check::fmt_byte_rate, at, nullptr, static_cast<std::int64_t>(format.byte_rate),
           static_cast<std::int64_t>(format.sample_rate * format.block_align));
  }
}

// WAVE_FORMAT_EXTENSIBLE's fields, and a format that should have been it.
void checker::check_format_extension(std::int64_t at, bool extensible) {
  const format_values& format = format_;
  if (extensible && format.has_extension) {
    if (format.valid_bits > format.bits) {
      report(check::fmt_valid_bits, at, nullptr, static_cast<std::int64_t>(format.valid_bits),
             static_cast<std::int64_t>(format.bits));
    }
    // A zero mask names no positions and is not checked; 0x3 names 2 speakers, so 6 channels with
    // it give n 2 and m 6.
    const int speakers = popcount(format.channel_mask);
    if (format.channel_mask != 0 && static_cast<std::uint64_t>(speakers) != format.channels) {
      finding found = make_finding(check::channel_mask, at, nullptr, speakers,
                                   static_cast<std::int64_t>(format.channels), "");
      found.hex = format.channel_mask;
      report(found);
    }
  }
  // Only information: more than 2 channels, or plain PCM of more than 16 bits, without the
  // extensible tag.
  if (!extensible && (format.channels > 2 || (format.tag == format_tag_pcm && format.bits > 16))) {
    report(check::not_extensible, at, nullptr, static_cast<std::int64_t>(format.channels),
           static_cast<std::int64_t>(format.bits));
  }
}

void checker::check_data_blocks() {
  // Needs a whole format and a nonzero block align, both for the division below and for the result
  // to mean anything.
  if (data_blocks_checked_ || !format_.whole || format_.block_align == 0) {
    return;
  }
  data_blocks_checked_ = true;
  // 1001 bytes of 4-byte frames leave 1001 % 4 = 1, so the last frame is partial.
  if (data_size_ % format_.block_align != 0) {
    report(check::data_partial_block, data_at_, nullptr, static_cast<std::int64_t>(data_size_),
           static_cast<std::int64_t>(format_.block_align));
  }
}

// Findings about the whole file, run once after read_layout has passed every item; inspect calls
// it even when the reader returned an error.
void checker::finish() {
  if (!riff_seen_) {
    return;
  }
  // A RIFF exactly one byte short whose last chunk lacks its pad at the end was already reported
  // as PAD_MISSING_END, and is not also called truncated.
  if (riff_past_end_ > 0 && !riff_streamed_ && !(riff_past_end_ == 1 && last_pad_missing_at_end_)) {
    report(check::riff_truncated, 0, nullptr, riff_past_end_);
  }
  if (rf64_ && !first_chunk_seen_) {
    report(check::rf64_no_ds64, riff::header_bytes, nullptr, ds64_min_bytes);
  }
  if (!wave_) {
    return;
  }
  if (format_at_ < 0) {
    report(check::no_fmt, 0);
  }
  if (data_at_ < 0) {
    report(check::no_data, 0);
  }
  if (format_at_ < 0 || !format_.whole) {
    return;
  }
  if (data_at_ >= 0) {
    check_data_blocks();
  }
  const int samples = format_.samples_tag();
  const bool frames_counted = samples == format_tag_pcm || samples == format_tag_float;
  // PCM and float count frames by their data; other formats need a fact chunk, unless RF64's ds64
  // chunk holds the count.
  if (!frames_counted && fact_at_ < 0 && !(rf64_ && ds64_at_ >= 0)) {
    // A negative tag, an extensible format whose sub-format was cut off, or a tag with no name is
    // called "compressed".
    const char* name = samples >= 0 ? format_tag_name(samples) : nullptr;
    report(check::no_fact, format_at_, nullptr, 0, 0, name != nullptr ? name : "compressed");
  }
  // Only plain PCM with a length that was filled in is compared: 1000 data bytes in 4-byte frames
  // are 250 frames, and a fact of 249 is reported.
  if (samples == format_tag_pcm && fact_at_ >= 0 && data_at_ >= 0 && !data_streamed_ &&
      format_.block_align > 0) {
    const std::uint64_t frames = data_size_ / format_.block_align;
    if (fact_frames_ != frames) {
      report(check::fact_mismatch, fact_at_, nullptr, static_cast<std::int64_t>(fact_frames_),
             static_cast<std::int64_t>(frames));
    }
  }
}

}  // namespace

// The cast indexes the table directly, so the table must list the rules in the enum's order.
const check_rule& rule_of(check which) { return rules[static_cast<int>(which)]; }

const char* severity_name(severity level) {
  switch (level) {
    case severity::error:
      return "error";
    case severity::warning:
      return "warning";
    case severity::info:
      return "info";
  }
  // Reached only for a value outside the three severities.
  return "";
}

// Expands the rule's words, replacing each {name} with the finding's value, and cuts the text at
// size - 1 bytes without error; used never passes room, so the room left never underflows.
void describe_finding(const finding& found, char* text, int size) {
  if (size <= 0) {
    return;
  }
  const std::size_t room = static_cast<std::size_t>(size) - 1;
  std::size_t used = 0;
  auto put = [&](const char* piece, std::size_t length) {
    const std::size_t taken = length < room - used ? length : room - used;
    std::memcpy(text + used, piece, taken);
    used += taken;
  };
  for (const char* at = rule_of(found.which).words; *at != '\0';) {
    const char* open = std::strchr(at, '{');
    if (open == nullptr) {
      put(at, std::strlen(at));
      break;
    }
    put(at, static_cast<std::size_t>(open - at));
    const char* close = std::strchr(open, '}');
    const std::string_view name(open + 1, static_cast<std::size_t>(close - open - 1));
    // Zeroed, so an unknown name, or an id with a negative id_bytes, expands to nothing.
    char value[identifier_text_size + 24] = {};
    if (name == "id") {
      if (found.id_bytes >= 0) {
        identifier_text(found.id, value, found.id_bytes);
      }
    } else if (name == "n") {
      // With n = 3 "the chunk {id} runs {n} bytes past the end of the file" becomes "... runs 3
      // bytes past ...".
      std::snprintf(value, sizeof value, "%" PRId64, found.n);
    } else if (name == "m") {
      std::snprintf(value, sizeof value, "%" PRId64, found.m);
    } else if (name == "hex") {
      std::snprintf(value, sizeof value, "0x%" PRIx64, found.hex);
    } else if (name == "text") {
      std::snprintf(value, sizeof value, "%s", found.text);
    }
    put(value, std::strlen(value));
    at = close + 1;
  }
  text[used] = '\0';
}

void describe_file_verdict(const file_verdict& verdict, char* text, int size) {
  // One of three forms: "sound", "sound, with 1 warning", or "not sound: 2 errors, 0 warnings";
  // only a count of exactly 1 takes the singular.
  const auto plural = [](int count) { return count == 1 ? "" : "s"; };
  if (verdict.sound() && verdict.warnings == 0) {
    std::snprintf(text, static_cast<std::size_t>(size), "sound");
  } else if (verdict.sound()) {
    std::snprintf(text, static_cast<std::size_t>(size), "sound, with %d warning%s",
                  verdict.warnings, plural(verdict.warnings));
  } else {
    std::snprintf(text, static_cast<std::size_t>(size), "not sound: %d error%s, %d warning%s",
                  verdict.errors, plural(verdict.errors), verdict.warnings,
                  plural(verdict.warnings));
  }
}

int inspect(const byte_source& source, read_cache& cache, inspection_listener& listener,
            inspection& result, const snapshot_sink* snapshots) {
  // Reset first, so the counts in result.file start at zero and nothing of a previous file is
  // kept.
  result = inspection{};
  checker checks(source.size, listener, result.file);
  // read_layout drives the checker through item and steps and fills result.walk; the checker's
  // findings go to listener and its counts into result.file.
  const int error = read_layout(source, cache, checks, result.walk, snapshots);
  // Runs even after a read error, so file-wide findings are reported over what was read; the error
  // code is returned unchanged.
  checks.finish();
  return error;
}
