// SPDX-License-Identifier: MIT
#include "layout_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A label and its blanks fill this many columns, so every value starts in the same one.
constexpr int label_width = 10;

// A label and the blanks after it: at least one, up to the value's column.
void add_label(out_buffer& out, const char* label) {
  const std::size_t length = std::strlen(label);
  out.add(label, length);
  std::size_t column = length;
  // The loop adds a blank before it tests the column, so a label as long as label_width or longer
  // still gets one: "file:" has 5 characters and gets 5 blanks, putting its value at column 10,
  // while "unreadable:" has 11 and gets just 1.
  do {
    out.add(' ');
  } while (++column < label_width);
}

void add_identifier(out_buffer& out, const unsigned char* id) {
  char text[identifier_text_size];
  identifier_text(id, text);
  out.add(text);
}

// The callers pass in count the bytes up to the first zero or the end of the kept data, so the
// quotes close right after the text and never around trailing zeros.
void add_quoted(out_buffer& out, const unsigned char* bytes, int count, bool terminal) {
  out.add('"');
  out.add_text(as_text(bytes), static_cast<std::size_t>(count), terminal);
  out.add('"');
}

// ", length N", and where the size is taken from elsewhere, which and from where.
void add_length(out_buffer& out, const declared_item& item) {
  out.add(", length ");
  out.add_unsigned(item.length);
  // When both marks are set, only the ds64 size is written; a streamed size is shown only for
  // items whose size did not come from ds64.
  if (item.size_from_ds64) {
    out.add(" (size ");
    out.add_unsigned(item.size);
    out.add(" from ds64)");
  } else if (item.streamed) {
    out.add(" (not filled in: ");
    out.add_unsigned(item.size);
    out.add(" bytes to the end of the file)");
  }
}

// The format tag that decides which of a format chunk's fields it holds.
int tag_of(const declared_item& item) {
  // -1 is the answer for any chunk without a table, for any chunk other than "fmt ", and for a
  // format chunk whose tag field cannot be read; it is then handed to field_present with every
  // field.
  if (item.known == nullptr || !riff::has_identifier(item.id, "fmt ")) {
    return -1;
  }
  std::uint64_t tag = 0;
  return field_number(field_of(format_field::format_tag), item.data, item.kept, item.big_endian,
                      tag)
             ? static_cast<int>(tag)
             : -1;
}

int text_bytes(const declared_item& item, const chunk_field& field) {
  // The field is cut at the kept bytes, and the text then ends at its first zero. For example, a
  // field at offset 4 and width 32 in an item with 20 kept bytes is searched over bytes 4 to 19; a
  // zero at byte 7 gives 3, and no zero gives 16.
  const int end = field.offset + field.width < item.kept ? field.offset + field.width : item.kept;
  const void* zero =
      std::memchr(item.data + field.offset, '\0', static_cast<std::size_t>(end - field.offset));
  return zero != nullptr ? static_cast<int>(static_cast<const unsigned char*>(zero) -
                                            (item.data + field.offset))
                         : end - field.offset;
}

// Calls each(field) for every field of the item's chunk that the chunk holds.
template <typename each_field>
void for_each_field(const declared_item& item, each_field each) {
  if (item.known == nullptr || item.known->fields == nullptr) {
    return;
  }
  // The tag is read once per item, and every field of that item is then tested against the same
  // value.
  const int tag = tag_of(item);
  for (int i = 0; i < item.known->field_count; ++i) {
    const chunk_field& field = item.known->fields[i];
    // Whether a field is shown depends on the declared size, the bytes actually kept and the
    // format tag together, so a short or cut chunk lists fewer fields.
    if (field_present(field, item.size, item.kept, tag)) {
      each(field);
    }
  }
}

// The text value of an INFO chunk: its bytes up to the first zero.
int info_text_bytes(const declared_item& item) {
  // The search covers all kept bytes, so a value with no zero in it is taken whole, up to kept.
  const void* zero = std::memchr(item.data, '\0', static_cast<std::size_t>(item.kept));
  return zero != nullptr ? static_cast<int>(static_cast<const unsigned char*>(zero) - item.data)
                         : item.kept;
}

// ---- Text ----------------------------------------------------------------------------------

// The steps of the walk from its first one outside the chunks on, as many as a report lists.
class step_list {
 public:
  // Steps before the first one outside the chunks are dropped, uncounted. From then on, chunk
  // steps are recorded too. Each call takes one slot, whatever its count, until listed_steps_max
  // slots are full; after that only the counts are added up, so more() gives steps rather than
  // calls.
  void take(const walk_step& first, std::int64_t count) {
    if (!first.is_chunk) {
      started_ = true;
    }
    if (!started_) {
      return;
    }
    if (listed_ < listed_steps_max) {
      steps_[listed_] = first;
      counts_[listed_] = count;
      ++listed_;
    } else {
      more_ += count;
      if (!first.is_chunk) {
        more_outside_ += count;
      }
    }
  }
  [[nodiscard]] int listed() const { return listed_; }
  [[nodiscard]] const walk_step& step(int index) const { return steps_[index]; }
  [[nodiscard]] std::int64_t count(int index) const { return counts_[index]; }
  [[nodiscard]] std::int64_t more() const { return more_; }
  [[nodiscard]] std::int64_t more_outside() const { return more_outside_; }

 private:
  // Once set, it stays set; nothing resets it for another walk.
  bool started_ = false;
  int listed_ = 0;
  walk_step steps_[listed_steps_max];
  // counts_[i] is how many steps the run that begins at steps_[i] stands for.
  std::int64_t counts_[listed_steps_max] = {};
  std::int64_t more_ = 0;
  std::int64_t more_outside_ = 0;
};

// ---- Words ---------------------------------------------------------------------------------

void riff_words(const declared_item& item, out_buffer& out) {
  // The RIFF header always starts the file, so its offset is written as a fixed 0.
  out.add("at 0, ");
  add_identifier(out, item.id);
  // Without a form type, the header is cut short, and neither length nor form type is written.
  if (!item.has_type) {
    out.add(", cut short by the end of the file");
    return;
  }
  add_length(out, item);
  out.add(", form type ");
  add_identifier(out, item.type);
  if (item.past_end > 0) {
    out.add(", runs ");
    out.add_decimal(item.past_end);
    out.add(" bytes past the end of the file");
  }
}

void field_list(const declared_item& item, bool terminal, out_buffer& out) {
  // The first field follows a colon, and each later one a comma; the INFO text and the frame count
  // below go through the same separator, so they join the list whether or not fields came before
  // them.
  const char* separator = ": ";
  for_each_field(item, [&](const chunk_field& field) {
    out.add(separator);
    separator = ", ";
    // Every shown text must hold a '%': the part before it, the value and the part after it are
    // written in that order, so a text such as "% Hz" puts the unit after the value.
    const char* percent = std::strchr(field.shown, '%');
    out.add(field.shown, static_cast<std::size_t>(percent - field.shown));
    field_words(item, field, terminal, out);
    out.add(percent + 1);
  });
  if (item.known != nullptr && item.known->text_value) {
    out.add(separator);
    add_quoted(out, item.data, info_text_bytes(item), terminal);
  }
  // A negative frame count means no count was worked out, and then no duration is written either;
  // a negative duration alone drops just the duration.
  if (item.frames >= 0) {
    out.add(separator);
    out.add("sample frames ");
    out.add_decimal(item.frames);
    if (item.seconds >= 0) {
      out.add(", duration ");
      out.add_seconds(item.seconds);
      out.add(" s");
    }
  }
}

void chunk_words(const declared_item& item, bool terminal, out_buffer& out) {
  out.add("at ");
  out.add_decimal(item.offset);
  out.add(", ");
  add_identifier(out, item.id);
  add_length(out, item);
  if (item.has_type) {
    out.add(", list type ");
    add_identifier(out, item.type);
  }
  if (item.padded) {
    out.add(", pad byte at ");
    // The pad byte follows the header and the data. A chunk at 12 with size 5 and the usual 8-byte
    // header has its pad byte at 12 + 8 + 5 = 25.
    out.add_decimal(item.offset + riff::chunk_header_bytes + static_cast<std::int64_t>(item.size));
  }
  if (item.pad_missing) {
    out.add(", no pad byte");
  }
  if (item.pad_missing_at_end) {
    out.add(", its pad byte missing at the end of the file");
  }
  if (item.past_end > 0) {
    out.add(", runs ");
    out.add_decimal(item.past_end);
    out.add(" bytes past the end of the file");
  }
  if (item.past_container > 0) {
    out.add(", runs ");
    out.add_decimal(item.past_container);
    // At depth 0, the container is the RIFF chunk itself; deeper, it is the enclosing list.
    out.add(item.depth == 0 ? " bytes past the end of the RIFF chunk" : " bytes past its list");
  }
  if (item.after_riff) {
    out.add(", after the RIFF chunk");
  }
  field_list(item, terminal, out);
}

void rest_words(const declared_item& item, out_buffer& out) {
  out.add("at ");
  out.add_decimal(item.offset);
  out.add(", ");
  out.add_decimal(item.bytes);
  // Exactly 1 takes the singular; 0 and any larger count take "bytes".
  out.add(item.bytes == 1 ? " byte" : " bytes");
  switch (item.rest) {
    case rest_kind::short_tail:
      out.add(", too few for a chunk header");
      break;
    case rest_kind::cut_header:
      out.add(", a chunk header cut short by the end of the file");
      break;
    case rest_kind::not_chunks:
      out.add(", not read as chunks: ");
      add_identifier(out, item.id);
      out.add(" is no chunk identifier");
      break;
    case rest_kind::trailing:
      out.add(" after the RIFF chunk, not a chunk");
      break;
    // These kinds add nothing after the byte count; not_riff items never reach this point in the
    // text report, as item_label gives them no label.
    case rest_kind::none:
    case rest_kind::not_riff:
      break;
  }
}

// ---- Text ----------------------------------------------------------------------------------

// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor): final, never deleted as a listener
class text_report final : public inspection_listener {
 public:
  // Only references are kept: facts and out must outlive the report, and text written here goes
  // straight into out.
  text_report(const file_facts& facts, out_buffer& out) : facts_(facts), out_(out) {}
  void item(const declared_item& item) override;
  void steps(const walk_step& first, std::int64_t count) override { steps_.take(first, count); }
  void found(const finding& found) override;
  void finish(const inspection& result);

 private:
  const file_facts& facts_;
  out_buffer& out_;
  step_list steps_;
};

void text_report::item(const declared_item& item) {
  const char* label = item_label(item);
  // item_label returns null only for a rest item of kind not_riff.
  if (label == nullptr) {
    return;  // a file that is no RIFF: the finding says it
  }
  add_label(out_, label);
  // Two blanks for each level of depth go after the label's column, so the label stays at the
  // margin and nested chunks are indented under their lists.
  for (int level = 0; level < item.depth; ++level) {
    out_.add("  ", 2);
  }
  item_words(item, facts_.terminal, out_);
  out_.add('\n');
  // The check follows each whole line, so whatever is spilled ends on a line break.
  out_.spill_if_full();
}

void text_report::found(const finding& found) {
  const check_rule& rule = rule_of(found.which);
  // snprintf cuts the severity name with its colon to 15 characters and a terminating zero.
  char label[16];
  std::snprintf(label, sizeof label, "%s:", severity_name(rule.level));
  add_label(out_, label);
  out_.add("at ");
  out_.add_decimal(found.offset);
  out_.add(", ");
  out_.add(rule.code);
  out_.add(": ");
  char words[finding_text_size];
  describe_finding(found, words, sizeof words);
  out_.add(words);
  out_.add('\n');
  out_.spill_if_full();
}

void text_report::finish(const inspection& result) {
  // The steps are written only at the end, after every item and finding, because take collects
  // them while the walk is still running.
  for (int i = 0; i < steps_.listed(); ++i) {
    const walk_step& step = steps_.step(i);
    const std::int64_t count = steps_.count(i);
    add_label(out_, "step:");
    if (count == 1) {
      out_.add("frame ");
      out_.add_unsigned(step.frame);
      out_.add(" at ");
      out_.add_decimal(step.offset);
      out_.add(" (");
      out_.add_decimal(step.end - step.offset);
      out_.add(" bytes): ");
      out_.add(step.is_chunk ? step_words.chunk : step_words.outside);
      out_.add('\n');
    } else {
      // A run of several steps is shown as one line. For example, frame 7 with count 3 reads
      // "frames 7 to 9", and all of them have the byte count of the first.
      out_.add("frames ");
      out_.add_unsigned(step.frame);
      out_.add(" to ");
      out_.add_unsigned(step.frame + static_cast<std::uint32_t>(count - 1));
      out_.add(" at ");
      out_.add_decimal(step.offset);
      out_.add(" (");
      out_.add_decimal(step.end - step.offset);
      out_.add(" zero bytes each): ");
      out_.add(step_words.outside_many);
      out_.add('\n');
    }
  }
  // This line appears only when steps overflowed the listed slots; it gives how many more there
  // were and how many of those lay outside the chunks.
  if (steps_.more() > 0) {
    add_label(out_, "step:");
    out_.add("and ");
    out_.add_decimal(steps_.more());
    out_.add(" more steps, ");
    out_.add_decimal(steps_.more_outside());
    out_.add(" of them ");
    out_.add(step_words.outside_many);
    out_.add('\n');
  }
  // The one buffer serves for both verdicts: each call fills it before the text is added.
  char words[verdict_text_size];
  describe_file_verdict(result.file, words, sizeof words);
  add_label(out_, "verdict:");
  out_.add(words);
  out_.add('\n');
  describe_verdict(result.walk, words, sizeof words);
  add_label(out_, "walk:");
  out_.add(words);
  out_.add('\n');
}

void add_path(out_buffer& out, const file_facts& facts) {
  // The path goes through add_text with the terminal flag, as quoted chunk text does, rather than
  // being copied as raw bytes.
  out.add_text(facts.path, std::strlen(facts.path), facts.terminal);
}

// The summary line's columns: the verdict, the counts, the walk's verdict, then the path.
constexpr std::size_t summary_verdict_width = 11;
// The widths include the blanks: "sound" gets 6 blanks to reach 11 columns, and a counts text of
// 22 or more characters still gets 1 blank before the walk column.
constexpr std::size_t summary_counts_width = 22;
constexpr std::size_t summary_walk_width = 20;

// ---- JSON ----------------------------------------------------------------------------------

// A JSON member holding bytes as a string, and, where they are not valid UTF-8, their exact
// bytes in hex beside it under the same key with "_hex" added.
void json_bytes(out_buffer& out, const char* key, const unsigned char* bytes, std::size_t count) {
  out.add('"');
  out.add(key);
  out.add("\":");
  // When add_json_string returns false, a second member follows the string: for key "id", the
  // record then holds both "id" and "id_hex".
  if (!out.add_json_string(bytes, count)) {
    out.add(",\"");
    out.add(key);
    out.add("_hex\":");
    out.add_json_hex(bytes, count);
  }
}

// The comma comes first, so json_key never starts an object; every object here is opened with a
// first member written by hand, such as "offset" or "path".
void json_key(out_buffer& out, const char* key) {
  out.add(",\"");
  out.add(key);
  out.add("\":");
}

void json_number(out_buffer& out, const char* key, std::int64_t value) {
  json_key(out, key);
  out.add_decimal(value);
}

void json_word(out_buffer& out, const char* key, const char* word) {
  json_key(out, key);
  out.add_json_string(word);
}

// The findings of a JSON record come after its chunks, but the reader finds them among the
// chunks: they are kept here, and when there are more than fit, read again in a second pass.
constexpr int kept_findings_max = 64;

// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor): final, never deleted as a listener
class findings_only final : public inspection_listener {
 public:
  // This listener is for the second pass, when the findings array is already open and each finding
  // goes straight into it.
  explicit findings_only(out_buffer& out) : out_(out) {}
  void found(const finding& found) override;

 private:
  out_buffer& out_;
  // The comma is added only between findings, so the array stays valid even when the second pass
  // finds none.
  bool first_ = true;
};

void json_finding(out_buffer& out, const finding& found) {
  const check_rule& rule = rule_of(found.which);
  out.add("{\"code\":\"");
  out.add(rule.code);
  out.add("\",\"severity\":\"");
  out.add(severity_name(rule.level));
  out.add("\",\"offset\":");
  out.add_decimal(found.offset);
  char words[finding_text_size];
  describe_finding(found, words, sizeof words);
  json_key(out, "words");
  // The words hold identifiers escaped as \xHH: plain ASCII, and a valid JSON string.
  out.add_json_string(words);
  out.add('}');
}

// Each finding is written at once and the buffer checked, so a long list of findings is never held
// in full as it is here.
void findings_only::found(const finding& found) {
  if (!first_) {
    out_.add(',');
  }
  first_ = false;
  json_finding(out_, found);
  out_.spill_if_full();
}

// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor): final, never deleted as a listener
class json_report final : public inspection_listener {
 public:
  explicit json_report(out_buffer& out) : out_(out) {}
  void item(const declared_item& item) override;
  void steps(const walk_step& first, std::int64_t count) override { steps_.take(first, count); }
  void found(const finding& found) override;
  // Closes the record; false when the findings did not fit and must be read again.
  [[nodiscard]] bool findings_fit() const { return kept_ <= kept_findings_max; }
  void write_findings(bool in_full);
  void finish(const inspection& result);
  // Ends the record after a read that failed, valid JSON whatever went out before: the arrays
  // that are open are closed, and the reason stands in "unreadable".
  void abandon(int error);

 private:
  void open_item(const declared_item& item);
  void chunk_members(const declared_item& item);
  void field_members(const declared_item& item);
  void field_member(const declared_item& item, const chunk_field& field);
  void close_lists(int depth);
  out_buffer& out_;
  step_list steps_;
  // It is set once the "chunks" array is open, and again by write_findings once "findings" is
  // open; abandon reads it to know that an array needs closing.
  bool riff_written_ = false;
  // It is true right after an array opens, so the first element there gets no leading comma.
  bool first_item_ = true;
  int open_lists_ = 0;  // lists whose "chunks" array is open
  // This count goes on past kept_findings_max while the array stops filling, which is how
  // findings_fit sees an overflow.
  int kept_ = 0;
  finding findings_[kept_findings_max];
};

void json_report::close_lists(int depth) {
  // Each "]}" closes one list's "chunks" array and the list's object. With two lists open, an item
  // at depth 0 closes both.
  while (open_lists_ > depth) {
    out_.add("]}");
    --open_lists_;
    first_item_ = false;  // the list itself was an item of the level it closes into
  }
}

void json_report::item(const declared_item& item) {
  // The header, when there is one, writes the "riff" object and opens "chunks"; any other first
  // item writes "riff" as null and opens "chunks" itself, so the array is always open before items
  // go in.
  if (item.kind == item_kind::riff_header) {
    out_.add(",\"riff\":{\"offset\":0,");
    json_bytes(out_, "id", item.id, riff::identifier_bytes);
    json_number(out_, "length", item.length);
    if (item.has_type) {
      json_number(out_, "size", static_cast<std::int64_t>(item.size));
      json_key(out_, "form_type");
      out_.add_json_string(item.type, riff::identifier_bytes);
    }
    json_word(out_, "byte_order", item.big_endian ? "big" : "little");
    if (item.size_from_ds64) {
      out_.add(",\"size_from_ds64\":true");
    }
    if (item.streamed) {
      out_.add(",\"streamed\":true");
    }
    if (item.past_end > 0) {
      json_number(out_, "past_end", item.past_end);
    }
    out_.add("},\"chunks\":[");
    riff_written_ = true;
    return;
  }
  if (!riff_written_) {
    out_.add(",\"riff\":null,\"chunks\":[");
    riff_written_ = true;
  }
  // A file that is no RIFF gives an empty "chunks" array: its rest item is not written.
  if (item.kind == item_kind::rest && item.rest == rest_kind::not_riff) {
    return;
  }
  // An item at depth d shows that every list deeper than d has ended, so they are closed before
  // the comma that separates this item from the one before.
  close_lists(item.depth);
  if (!first_item_) {
    out_.add(',');
  }
  first_item_ = false;
  open_item(item);
  out_.spill_if_full();
}

void json_report::open_item(const declared_item& item) {
  out_.add("{\"offset\":");
  out_.add_decimal(item.offset);
  // Rest items have no children, so their object closes here.
  if (item.kind == item_kind::rest) {
    json_word(out_, "rest", rest_kind_name(item.rest));
    json_number(out_, "bytes", item.bytes);
    if (item.rest == rest_kind::not_chunks) {
      out_.add(',');
      json_bytes(out_, "id", item.id, riff::identifier_bytes);
    }
    out_.add('}');
    return;
  }
  chunk_members(item);
  // For a chunk read inside, the object stays open with a "chunks" array, and its children follow
  // as elements of that array until close_lists closes it.
  if (is_read_inside(item)) {
    out_.add(",\"chunks\":[");
    ++open_lists_;
    first_item_ = true;
  } else {
    out_.add('}');
  }
}

void json_report::chunk_members(const declared_item& item) {
  // The comma is needed because json_bytes, unlike json_key, writes no comma of its own, and
  // "offset" has already been written.
  out_.add(',');
  json_bytes(out_, "id", item.id, riff::identifier_bytes);
  json_number(out_, "length", item.length);
  json_number(out_, "size", static_cast<std::int64_t>(item.size));
  if (item.has_type) {
    out_.add(',');
    json_bytes(out_, "list_type", item.type, riff::identifier_bytes);
  }
  if (item.padded) {
    json_number(out_, "pad_byte", item.pad_value);
  }
  // A flag is written as true only when it is set; unset flags leave no member, not a false one.
  const struct {
    bool set;
    const char* key;
  } flags[] = {{item.pad_missing, "pad_missing"},
               {item.pad_missing_at_end, "pad_missing_at_end"},
               {item.streamed, "streamed"},
               {item.size_from_ds64, "size_from_ds64"},
               {item.after_riff, "after_riff"}};
  for (const auto& flag : flags) {
    if (flag.set) {
      json_key(out_, flag.key);
      out_.add("true");
    }
  }
  if (item.past_end > 0) {
    json_number(out_, "past_end", item.past_end);
  }
  if (item.past_container > 0) {
    json_number(out_, "past_container", item.past_container);
  }
  field_members(item);
}

// "fields": what the chunk's table decodes, its INFO text, the data's frames and duration; no
// member where there is none of these.
void json_report::field_members(const declared_item& item) {
  bool any = false;
  // The "fields" object is opened by whatever member comes first, and later members add only a
  // comma. An item with no fields, no text and a negative frame count gets no "fields" member at
  // all.
  auto open_fields = [&]() {
    out_.add(any ? "," : ",\"fields\":{");
    any = true;
  };
  for_each_field(item, [&](const chunk_field& field) {
    open_fields();
    field_member(item, field);
  });
  if (item.known != nullptr && item.known->text_value) {
    open_fields();
    json_bytes(out_, "text", item.data, static_cast<std::size_t>(info_text_bytes(item)));
  }
  if (item.frames >= 0) {
    open_fields();
    out_.add("\"sample_frames\":");
    out_.add_decimal(item.frames);
    if (item.seconds >= 0) {
      out_.add(",\"seconds\":");
      out_.add_seconds(item.seconds);
    }
  }
  if (any) {
    out_.add('}');
  }
}

// One decoded field: text, a GUID (with the name of the format it stands for), or a number (with
// the name of its format tag).
void json_report::field_member(const declared_item& item, const chunk_field& field) {
  // Text fields go through json_bytes, which writes the key itself, and, for bytes that are not
  // valid UTF-8, the "_hex" member too.
  if (field.kind == field_kind::text) {
    json_bytes(out_, field.key, item.data + field.offset,
               static_cast<std::size_t>(text_bytes(item, field)));
    return;
  }
  out_.add('"');
  out_.add(field.key);
  out_.add("\":");
  if (field.kind == field_kind::guid) {
    char guid[guid_text_size];
    guid_text(item.data + field.offset, item.big_endian, guid);
    out_.add('"');
    out_.add(guid);
    out_.add('"');
    // sub_format_name is a sibling member inside "fields", written only when the GUID maps to a
    // tag that has a name.
    const int tag = sub_format_tag(item.data + field.offset);
    const char* name = tag >= 0 ? format_tag_name(tag) : nullptr;
    if (name != nullptr) {
      json_word(out_, "sub_format_name", name);
    }
    return;
  }
  std::uint64_t value = 0;
  field_number(field, item.data, item.kept, item.big_endian, value);
  // In JSON, hex and format tag fields are written as decimal numbers, unlike the text report,
  // which shows them in hex.
  out_.add_unsigned(value);
  const char* name =
      field.kind == field_kind::format_tag ? format_tag_name(static_cast<int>(value)) : nullptr;
  if (name != nullptr) {
    json_word(out_, "format_name", name);
  }
}

void json_report::found(const finding& found) {
  // Findings past the kept ones are counted but not stored; they will be read again in the second
  // pass.
  if (kept_ < kept_findings_max) {
    findings_[kept_] = found;
  }
  ++kept_;
}

void json_report::write_findings(bool in_full) {
  // Every open list is closed first, and then the "chunks" array, so the "findings" array sits at
  // the top level of the record.
  close_lists(0);
  if (!riff_written_) {
    out_.add(",\"riff\":null,\"chunks\":[");
  }
  out_.add("],\"findings\":[");
  riff_written_ = true;  // an array is open, as abandon needs to know
  // When the findings do not fit, the array is left open and empty: report_file runs the walk
  // again with findings_only, which writes into it. With 70 findings and a limit of 64, all 70
  // come from that second pass.
  if (!in_full) {
    return;  // the second pass writes them
  }
  for (int i = 0; i < kept_; ++i) {
    if (i > 0) {
      out_.add(',');
    }
    json_finding(out_, findings_[i]);
  }
}

void json_report::abandon(int error) {
  close_lists(0);
  // Whichever array is open, "chunks" or "findings", is closed here; before either was opened,
  // only the record object is left, and that is closed below.
  if (riff_written_) {
    out_.add(']');
  }
  out_buffer reason;
  reason.add("cannot read: ");
  reason.add(std::strerror(error));
  json_key(out_, "unreadable");
  out_.add_json_string(as_bytes(reason.data()), reason.size());
  // The record ends with no verdict or walk members, as after any read that failed.
  out_.add("}\n");
}

void json_report::finish(const inspection& result) {
  // The "]" closes the findings array, so finish has to come after write_findings and any second
  // pass.
  out_.add("],\"verdict\":{\"sound\":");
  out_.add(result.file.sound() ? "true" : "false");
  json_number(out_, "errors", result.file.errors);
  json_number(out_, "warnings", result.file.warnings);
  json_number(out_, "infos", result.file.infos);
  char words[verdict_text_size];
  describe_file_verdict(result.file, words, sizeof words);
  json_word(out_, "words", words);
  const walk_verdict& walk = result.walk;
  // This closes "verdict" and opens "walk"; the offset and reason are written only for a walk that
  // leaves, and the rejection only for one that is rejected.
  out_.add("},\"walk\":{\"verdict\":\"");
  out_.add(verdict_kind_name(walk.kind));
  out_.add('"');
  if (walk.kind == verdict_kind::leaves) {
    json_number(out_, "offset", walk.offset);
    json_word(out_, "reason", leave_reason_name(walk.reason));
  }
  if (walk.kind == verdict_kind::rejected) {
    json_word(out_, "rejection", rejection_name(walk.rejected));
  }
  describe_verdict(walk, words, sizeof words);
  json_key(out_, "words");
  out_.add_json_string(words);
  json_number(out_, "steps", walk.steps);
  json_number(out_, "steps_outside", walk.steps_outside);
  out_.add(",\"listed_steps\":[");
  for (int i = 0; i < steps_.listed(); ++i) {
    const walk_step& step = steps_.step(i);
    out_.add(i > 0 ? ",{\"frame\":" : "{\"frame\":");
    out_.add_unsigned(step.frame);
    json_number(out_, "offset", step.offset);
    json_number(out_, "bytes", step.end - step.offset);
    json_number(out_, "count", steps_.count(i));
    out_.add(step.is_chunk ? ",\"chunk\":true}" : ",\"chunk\":false}");
  }
  // This closes the listed steps, the walk object and the record opened by json_path, and ends the
  // line.
  out_.add("]}}\n");
}

void json_path(out_buffer& out, const file_facts& facts) {
  // The record object is opened here with "path" as its first member; every later member gets its
  // comma from json_key.
  out.add('{');
  json_bytes(out, "path", as_bytes(facts.path), std::strlen(facts.path));
}

// The summary line needs only the verdicts.
// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor): final, never deleted as a listener
class counts_only final : public inspection_listener {};

// ---- The summary line ----------------------------------------------------------------------

// Pads what was written since mark with blanks to width columns, and one blank at least.
void pad_column(out_buffer& out, std::size_t mark, std::size_t width) {
  // It is 50 blanks long, so a single pad is cut to 50. For example, "not sound" (9 characters) in
  // an 11-column field gets 2 blanks, and a text of 12 characters gets 1.
  static const char blanks[] = "                                                  ";
  const std::size_t written = out.size() - mark;
  const std::size_t count = written < width ? width - written : 1;
  out.add(blanks, count < sizeof blanks - 1 ? count : sizeof blanks - 1);
}

void summary_line(const file_facts& facts, const inspection& result, out_buffer& out) {
  const file_verdict& file = result.file;
  // Each column is measured from a mark taken just before it, so the column's width does not
  // depend on how much the buffer held before.
  std::size_t mark = out.size();
  out.add(file.sound() ? "sound" : "not sound");
  pad_column(out, mark, summary_verdict_width);
  mark = out.size();
  out.add_decimal(file.errors);
  out.add(file.errors == 1 ? " error, " : " errors, ");
  out.add_decimal(file.warnings);
  out.add(file.warnings == 1 ? " warning" : " warnings");
  pad_column(out, mark, summary_counts_width);
  mark = out.size();
  out.add("walk ");
  out.add(verdict_kind_name(result.walk.kind));
  if (result.walk.kind == verdict_kind::leaves) {
    out.add(" at ");
    out.add_decimal(result.walk.offset);
  }
  pad_column(out, mark, summary_walk_width);
  add_path(out, facts);
  out.add('\n');
}

}  // namespace

const char* item_label(const declared_item& item) {
  switch (item.kind) {
    case item_kind::riff_header:
      return "riff:";
    case item_kind::chunk:
      return "chunk:";
    case item_kind::rest:
      // A file that is no RIFF gets no item line: its finding already says so. Bytes after the
      // RIFF chunk are labelled "after:", and every other rest item "rest:".
      return item.rest == rest_kind::not_riff   ? nullptr
             : item.rest == rest_kind::trailing ? "after:"
                                                : "rest:";
  }
  // This is reached only for a kind value outside the listed enumerators.
  return nullptr;
}

void item_words(const declared_item& item, bool terminal, out_buffer& out) {
  switch (item.kind) {
    case item_kind::riff_header:
      riff_words(item, out);
      break;
    case item_kind::chunk:
      chunk_words(item, terminal, out);
      break;
    case item_kind::rest:
      rest_words(item, out);
      break;
  }
}

// cppcheck-suppress unusedFunction ; the page's module (web/page_exports.cpp) uses it
std::int64_t item_end(const declared_item& item, std::int64_t file_size) {
  // Rest items end at offset plus bytes. The RIFF header ends at header_bytes, whatever its
  // declared length, and a chunk ends after its header, its data and any pad byte.
  std::int64_t end = item.offset + item.bytes;
  if (item.kind == item_kind::riff_header) {
    end = riff::header_bytes;
  } else if (item.kind == item_kind::chunk) {
    // The size is capped at INT64_MAX / 4 so that adding the offset and the header cannot
    // overflow. A chunk at 12 with size 5 and a pad byte ends at 12 + 8 + 5 + 1 = 26; in a file of
    // 24 bytes, 24 is returned.
    const auto size = static_cast<std::int64_t>(
        std::min<std::uint64_t>(item.size, static_cast<std::uint64_t>(INT64_MAX / 4)));
    end = item.offset + riff::chunk_header_bytes + size + (item.padded ? 1 : 0);
  }
  return std::min(end, file_size);
}

void field_words(const declared_item& item, const chunk_field& field, bool terminal,
                 out_buffer& out) {
  switch (field.kind) {
    case field_kind::text:
      add_quoted(out, item.data + field.offset, text_bytes(item, field), terminal);
      return;
    case field_kind::guid: {
      char guid[guid_text_size];
      guid_text(item.data + field.offset, item.big_endian, guid);
      const int tag = sub_format_tag(item.data + field.offset);
      const char* name = tag >= 0 ? format_tag_name(tag) : nullptr;
      // A GUID whose tag has a name is shown by that name alone; otherwise, its text form is
      // shown.
      out.add(name != nullptr ? name : guid);
      return;
    }
    case field_kind::number:
    case field_kind::hex:
    case field_kind::format_tag:
      break;
  }
  std::uint64_t value = 0;
  field_number(field, item.data, item.kept, item.big_endian, value);
  if (field.kind == field_kind::number) {
    out.add_unsigned(value);
    return;
  }
  const bool tag = field.kind == field_kind::format_tag;
  // For a format tag, field.width * 2 goes to add_hex, two hex digits per byte, and the name
  // follows when the tag has one; other hex fields get 1.
  out.add_hex(value, tag ? field.width * 2 : 1);
  const char* name = tag ? format_tag_name(static_cast<int>(value)) : nullptr;
  if (name != nullptr) {
    out.add(" (");
    out.add(name);
    out.add(')');
  }
}

int report_file(const byte_source& source, read_cache& cache, const file_facts& facts,
                report_form form, out_buffer& out, inspection& result) {
  switch (form) {
    case report_form::full: {
      // In full form, the file and size lines go out before the walk, so they stand even when
      // reading fails later.
      add_label(out, "file:");
      add_path(out, facts);
      out.add('\n');
      add_label(out, "size:");
      out.add_decimal(facts.size);
      out.add(" bytes\n");
      text_report text(facts, out);
      const int error = inspect(source, cache, text, result);
      if (error != 0) {
        // What was read so far stands above; the file is unreadable from here.
        add_label(out, "unreadable:");
        out.add("cannot read: ");
        out.add(std::strerror(error));
        out.add('\n');
        return error;
      }
      text.finish(result);
      return 0;
    }
    case report_form::summary: {
      // The summary line is written only after a walk that succeeds; on an error,
      // report_unreadable writes an unreadable line in the same columns instead.
      counts_only nothing;
      const int error = inspect(source, cache, nothing, result);
      if (error != 0) {
        report_unreadable(facts, form, "cannot read", error, out);
        return error;
      }
      summary_line(facts, result, out);
      return 0;
    }
    case report_form::json: {
      json_path(out, facts);
      json_number(out, "size", facts.size);
      json_report json(out);
      int error = inspect(source, cache, json, result);
      if (error == 0) {
        // findings_fit is asked twice with the same answer: first to tell write_findings whether
        // to write the kept findings, and then to start the second pass.
        json.write_findings(json.findings_fit());
        if (!json.findings_fit()) {
          findings_only findings(out);
          // The second pass fills a separate inspection, so result keeps the verdict of the first
          // pass, which finish writes.
          inspection again;
          error = inspect(source, cache, findings, again);
        }
      }
      if (error != 0) {
        // A failure in either pass ends the record through abandon: it closes whatever array is
        // open, chunks or findings.
        json.abandon(error);
        return error;
      }
      json.finish(result);
      return 0;
    }
  }
  // This is reached only for a form outside the three enumerators, and it writes nothing.
  return 0;
}

void report_unreadable(const file_facts& facts, report_form form, const char* what, int error,
                       out_buffer& out) {
  out_buffer reason;
  reason.add(what);
  // Only a positive error adds the system's message; 0 or a negative value leaves what alone as
  // the reason.
  if (error > 0) {
    reason.add(": ");
    reason.add(std::strerror(error));
  }
  switch (form) {
    case report_form::json:
      json_path(out, facts);
      json_key(out, "unreadable");
      out.add_json_string(as_bytes(reason.data()), reason.size());
      out.add("}\n");
      break;
    case report_form::full:
      add_label(out, "file:");
      add_path(out, facts);
      out.add('\n');
      add_label(out, "unreadable:");
      out.add(reason.data(), reason.size());
      out.add('\n');
      break;
    case report_form::summary: {
      std::size_t mark = out.size();
      out.add("unreadable");
      pad_column(out, mark, summary_verdict_width);
      mark = out.size();
      out.add(reason.data(), reason.size());
      // The reason fills the counts and walk columns together, 42 in all, so the path lines up
      // with the paths of the summary lines.
      pad_column(out, mark, summary_counts_width + summary_walk_width);
      add_path(out, facts);
      out.add('\n');
      break;
    }
  }
}

void run_totals::add(const inspection& result) {
  ++files;
  // Each file falls in exactly one class: not sound, else sound with warnings, else sound.
  // unreadable and skipped are never changed here.
  if (!result.file.sound()) {
    ++not_sound;
  } else if (result.file.warnings > 0) {
    ++with_warnings;
  } else {
    ++sound;
  }
  for (int i = 0; i < check_count; ++i) {
    counts[i] += result.file.counts[i];
  }
}

// Every field is added, including unreadable and skipped, so totals merged here lose nothing that
// was counted elsewhere.
void run_totals::add(const run_totals& other) {
  files += other.files;
  sound += other.sound;
  with_warnings += other.with_warnings;
  not_sound += other.not_sound;
  unreadable += other.unreadable;
  skipped += other.skipped;
  for (int i = 0; i < check_count; ++i) {
    counts[i] += other.counts[i];
  }
}

void report_totals(const run_totals& totals, report_form form, out_buffer& out) {
  // JSON totals form one line of their own, and "findings" names only checks that have a nonzero
  // count, keyed by rule code.
  if (form == report_form::json) {
    out.add("{\"summary\":{\"files\":");
    out.add_decimal(totals.files);
    json_number(out, "sound", totals.sound);
    json_number(out, "with_warnings", totals.with_warnings);
    json_number(out, "not_sound", totals.not_sound);
    json_number(out, "unreadable", totals.unreadable);
    json_number(out, "skipped", totals.skipped);
    out.add(",\"findings\":{");
    bool first = true;
    for (int i = 0; i < check_count; ++i) {
      if (totals.counts[i] == 0) {
        continue;
      }
      out.add(first ? "\"" : ",\"");
      first = false;
      out.add(rule_of(static_cast<check>(i)).code);
      out.add("\":");
      out.add_unsigned(totals.counts[i]);
    }
    out.add("}}}\n");
    return;
  }
  add_label(out, "total:");
  out.add_decimal(totals.files);
  out.add(totals.files == 1 ? " file: " : " files: ");
  out.add_decimal(totals.sound);
  out.add(" sound, ");
  out.add_decimal(totals.with_warnings);
  out.add(" sound with warnings, ");
  out.add_decimal(totals.not_sound);
  out.add(" not sound, ");
  out.add_decimal(totals.unreadable);
  out.add(" unreadable\n");
  // The skipped line appears only when something was skipped, and a found line appears only for
  // checks whose count is not zero.
  if (totals.skipped > 0) {
    add_label(out, "skipped:");
    out.add_decimal(totals.skipped);
    out.add(" links not followed (-L follows them), FIFOs, devices or loops of links\n");
  }
  for (int i = 0; i < check_count; ++i) {
    if (totals.counts[i] == 0) {
      continue;
    }
    const check_rule& rule = rule_of(static_cast<check>(i));
    add_label(out, "found:");
    out.add(rule.code);
    out.add(" (");
    out.add(severity_name(rule.level));
    out.add(") ");
    out.add_unsigned(totals.counts[i]);
    out.add('\n');
  }
}
