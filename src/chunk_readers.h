// SPDX-License-Identifier: MIT
// The three readers of a RIFF file: the RIFF header, the format chunk, and every chunk after it
// (a "frame"). Each reads straight on from where the previous read stopped, prints its own report
// lines and returns the bytes it consumed, or a negative value on failure.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "report.h"
#include "riff_fields.h"

// The bytes that each reader asks of the file in one request.
constexpr int riff_header_bytes = riff::header_bytes;  // identifier, length, form type
constexpr int format_body_read_bytes = 16;             // of the format chunk's body
constexpr int format_read_bytes = riff::chunk_header_bytes + format_body_read_bytes;
constexpr int frame_header_bytes = riff::chunk_header_bytes;  // identifier, length
constexpr int skip_piece_bytes = 512;  // the most that one read of a frame's data asks for

// The fields of each header the walk reads, in the order of the header, and the report line
// that shows each (its label), for whoever maps a report back to the file's bytes: bytes
// [from, to) of the header. A field no line shows has no label. The readers print the lines in
// this order, one line a labelled field; a frame's "frame count=" line comes first and stands
// for its whole header.
struct header_field {
  const char* name;
  int from;
  int to;
  const char* label;
};
inline constexpr header_field riff_header_fields[] = {
    {"identifier", 0, 4, "Kennung:     "},
    {"length", 4, 8, "Laenge:      "},
    {"form type", 8, 12, "Typ:         "},
};
inline constexpr header_field format_fields[] = {
    {"identifier", 0, 4, "Sub-Kennung: "},        {"length", 4, 8, "Sub-Laenge:  "},
    {"format tag", 8, 10, "Format:      "},       {"channels", 10, 12, "Kanaele:     "},
    {"sample rate", 12, 16, "Sample-Freq: "},     {"average bytes per second", 16, 20, nullptr},
    {"block alignment", 20, 22, "Bytes/Sample:"}, {"bits per sample", 22, 24, "Bits/Sample: "},
};
inline constexpr header_field frame_fields[] = {
    {"identifier", 0, 4, "Kennung: "},
    {"length", 4, 8, "Laenge:  "},
};
constexpr const char* frame_count_label = "frame count=";

// The report's shape around those lines, as the driver prints it: the path's line first, after
// each step a position line and an empty one, and the closing report's two lines at the end.
constexpr int path_lines = 1;
constexpr int position_lines = 2;
constexpr int closing_lines = 2;

// How many lines a step's header shows: one a labelled field, and a frame's count line.
template <std::size_t count>
constexpr int labelled_lines(const header_field (&fields)[count]) {
  return static_cast<int>(
      std::count_if(std::begin(fields), std::end(fields),
                    [](const header_field& field) { return field.label != nullptr; }));
}
constexpr int riff_step_lines = labelled_lines(riff_header_fields) + position_lines;
constexpr int format_step_lines = labelled_lines(format_fields) + position_lines;
constexpr int frame_step_lines = 1 + labelled_lines(frame_fields) + position_lines;

// Everything one walk of one file keeps: made afresh for each run, so that a second walk in the
// same process reports exactly as the first.
struct walk_state {
  report_state report;
  // Frames seen in this run: raised once per frame whose header read delivered a byte.
  std::uint32_t frame_count = 0;
  // Reused from frame to frame and never cleared: a short last header shows the bytes of the frame
  // before it where it was not filled. Zeroed for the run's first frame.
  unsigned char frame_header[frame_header_bytes] = {};
  // The platform's error number of a read of the file that failed, 0 while none has. Once set,
  // nothing more is asked of the file.
  int read_error = 0;
};

// 12 on success; -1 when fewer than 12 bytes could be read; -2 when the identifier is not "RIFF".
int read_main_chunk(walk_state& run, int fd);

// 24 on success; -1 when fewer than 24 bytes could be read or the identifier is not "fmt ".
int read_format_chunk(walk_state& run, int fd);

// The header bytes plus the data bytes read for one chunk (at least 1); -1 at the end of the file
// or when the header read failed before a byte came. The total is 64-bit: a chunk of 2 GiB and
// more is counted whole. A read that fails sets run.read_error; the frame is then reported and
// counted as far as it was read, as if the file ended there.
std::int64_t read_frame(walk_state& run, int fd);
