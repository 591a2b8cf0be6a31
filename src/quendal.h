// SPDX-License-Identifier: MIT
// The whole run of quendal behind the entry function, so that a harness can call it in-process.
#pragma once

#include <cstdint>

// Walks the file named by argv[1] and prints its report; every call is a run of its own, with
// state of its own, as a new process would be. Returns the run's code (walk_codes in
// exit_status.h), which main() hands on as the exit status. On a terminal argv[1] is made
// printable in place after the open (see make_printable).
int quendal_main(int argc, char** argv);

// What the page needs beside the report, to keep a walk of any length in little memory.

enum class walk_step_kind : std::uint8_t { riff_header, format_chunk, frame };

// Told after each step, once its position line is printed: the step, its frame number (0 for
// the headers) and the read position after it, which is where the next step starts.
struct walk_observer {
  void (*after_step)(void* context, walk_step_kind kind, std::uint32_t frame,
                     std::int64_t read_pos);
  void* context;
};

// A walk started again after a frame it took before: the file is set at read_pos (the one seek
// of a walk, which the walk itself never makes), frames frames are counted, and frame_header
// holds the last one's header, as the walk would have them there. It prints from the next frame's
// first line, as the whole walk does, and ends with the closing report; or, after max_frames frames
// (when not negative), stops without it and returns 0.
struct walk_resume {
  std::int64_t read_pos;
  std::uint32_t frames;
  unsigned char frame_header[8];
  std::int64_t max_frames;
};

// quendal_main with either or both: observer (may be nullptr) sees every step; resume (may be
// nullptr) starts after a frame instead of at the start of the file.
int quendal_walk(int argc, char** argv, const walk_observer* observer, const walk_resume* resume);
