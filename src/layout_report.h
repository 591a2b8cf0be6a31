// SPDX-License-Identifier: MIT
// What quendal-layout writes of a file: its full text report, its one summary line, or its JSON
// record; and the totals of a run. Each writer takes the inspection of one file as the reader
// makes it, item by item, so that a file of a million chunks needs no more memory than one of
// three.
#pragma once

#include <cstdint>

#include "checks.h"
#include "output.h"

enum class report_form : std::uint8_t {
  full,     // every item, every finding, the walk's steps outside the chunks, both verdicts
  summary,  // one line: the file's verdict, its counts, the walk's verdict, the path
  json,     // one JSON object on one line
};

// The file as the program knows it beside its bytes.
struct file_facts {
  const char* path = "";
  std::int64_t size = 0;
  bool terminal = false;  // the text goes to a terminal: text from the file is made printable
};

// How many of the walk's steps outside the chunks a report lists; it counts the rest.
constexpr int listed_steps_max = 100;

// Where a step of the walk stands against the file's chunks, in words: the step lines of the
// text report, and the page's map and picture, say it so.
struct step_words_table {
  const char* chunk;         // a step that starts where a chunk does
  const char* outside;       // one that does not
  const char* outside_many;  // several that do not
};
inline constexpr step_words_table step_words{"a chunk of the file", "not a chunk of the file",
                                             "not chunks of the file"};

// Inspects the source and writes the file's report in form into out, spilling out as it fills.
// Returns 0, or the errno of a read that failed: then nothing of the file's report may be
// trusted, and the caller reports the file as unreadable.
int report_file(const byte_source& source, read_cache& cache, const file_facts& facts,
                report_form form, out_buffer& out, inspection& result);

// A file that could not be read: in text "unreadable  <what>: <reason>  <path>", in JSON an
// object with its path and the reason. error is an errno, or negative for what alone.
void report_unreadable(const file_facts& facts, report_form form, const char* what, int error,
                       out_buffer& out);

// The counts of a run of many files.
struct run_totals {
  std::int64_t files = 0;
  std::int64_t sound = 0;          // sound, without a warning
  std::int64_t with_warnings = 0;  // sound, with warnings
  std::int64_t not_sound = 0;
  std::int64_t unreadable = 0;
  std::int64_t skipped = 0;  // in folders: links not followed, FIFOs, devices, loops of links
  std::uint64_t counts[check_count] = {};
  void add(const inspection& result);
  void add(const run_totals& other);
};

void report_totals(const run_totals& totals, report_form form, out_buffer& out);

// The label of an item's line in the full text report ("chunk:"), nullptr for none, and its
// words after the label: the same words for the report and the page.
const char* item_label(const declared_item& item);
void item_words(const declared_item& item, bool terminal, out_buffer& out);

// One past the item's last byte in the file, its pad byte included.
std::int64_t item_end(const declared_item& item, std::int64_t file_size);

// The name of a chunk's field as the page and the JSON give it, and its value as text.
void field_words(const declared_item& item, const chunk_field& field, bool terminal,
                 out_buffer& out);
