// SPDX-License-Identifier: MIT
// Is the file sound? Every structural check of a RIFF WAVE file, each with a stable code, a
// severity and its words, written once in check_rules and shared by the command line, the JSON
// output, the page and the tests. The checker takes the layout reader's items in the one pass the
// reader makes, and hands each finding on as soon as it is known, after the item it is about.
#pragma once

#include <cstdint>

#include "layout.h"

enum class severity : std::uint8_t { error, warning, info };

// The checks, in the order of check_rules. The codes are stable: scripts match them.
enum class check : std::uint8_t {
  not_riff,
  not_wave,
  riff_truncated,
  chunk_truncated,
  chunk_past_riff,
  bad_id,
  short_tail,
  no_fmt,
  no_data,
  data_before_fmt,
  duplicate,
  fmt_short,
  fmt_cbsize,
  fmt_zero,
  fmt_block_align,
  fmt_byte_rate,
  fmt_valid_bits,
  pad_missing,
  sub_overrun,
  rf64_no_ds64,
  pad_nonzero,
  trailing,
  pad_missing_end,
  streamed,
  data_partial_block,
  fmt_long,
  channel_mask,
  no_fact,
  fact_mismatch,
  bext_version,
  rifx,
  unknown_chunk,
  unknown_list,
  not_extensible,
};
constexpr int check_count = static_cast<int>(check::not_extensible) + 1;

// One check: its code, how bad it is, its words and what it means for a user. In the words,
// {id} stands for the finding's identifier (quoted, as the layout shows identifiers), {n} and {m}
// for its two numbers, {hex} for its hex value and {text} for its text.
struct check_rule {
  const char* code;
  severity level;
  const char* words;
  const char* meaning;
};
const check_rule& rule_of(check which);
const char* severity_name(severity level);

struct finding {
  check which = check::not_riff;
  std::int64_t offset = 0;
  std::int64_t n = 0;
  std::int64_t m = 0;
  std::uint64_t hex = 0;
  unsigned char id[riff::identifier_bytes] = {};
  int id_bytes = -1;  // -1: none; fewer than 4 where the file ends first
  const char* text = "";
};

// The finding in its check's words, into text (cut to fit, always ended with a zero).
void describe_finding(const finding& found, char* text, int size);
constexpr int finding_text_size = 256;

// The file's own verdict: sound when no check found an error. Infos are not counted.
struct file_verdict {
  int errors = 0;
  int warnings = 0;
  int infos = 0;
  std::uint32_t counts[check_count] = {};  // how often each check found something
  [[nodiscard]] bool sound() const { return errors == 0; }
};

// The verdict in words: "sound", "sound, with 2 warnings", "not sound: 1 error, 0 warnings".
void describe_file_verdict(const file_verdict& verdict, char* text, int size);
constexpr int file_verdict_text_size = 64;

// What a reading of a file hands on: the layout reader's items and steps, and the findings.
class inspection_listener : public layout_listener {
 public:
  inspection_listener() = default;
  inspection_listener(const inspection_listener&) = default;
  inspection_listener& operator=(const inspection_listener&) = default;
  inspection_listener(inspection_listener&&) = default;
  inspection_listener& operator=(inspection_listener&&) = default;
  virtual void found(const finding& /*found*/) {}

 protected:
  ~inspection_listener() = default;  // as layout_listener's
};

struct inspection {
  file_verdict file;
  walk_verdict walk;
};

// Reads the source's layout and checks it in one pass; returns 0, or the errno of a read that
// failed (the verdicts then stand as far as the reading got, and must not be trusted).
int inspect(const byte_source& source, read_cache& cache, inspection_listener& listener,
            inspection& result, const snapshot_sink* snapshots = nullptr);
