// SPDX-License-Identifier: MIT
// quendal: prints how a RIFF file of the WAVE kind is laid out, header by header, with the
// running read position, and ends every run with the last position and its return code.
#include "quendal.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "chunk_readers.h"
#include "exit_status.h"
#include "platform.h"
#include "report.h"

static_assert(sizeof(walk_resume::frame_header) == frame_header_bytes,
              "a resumed walk's frame header is the walk's own");

namespace {

// Positions are 64-bit on every platform (long is 32-bit on Windows), so a file past 2 GiB shows
// its true positions.
void print_position(walk_state& run, const char* step, std::int64_t read_pos) {
  report(run.report, "after %s read pos=%" QUENDAL_PRId64 " 0x%" QUENDAL_PRIX64 "\n\n", step,
         read_pos, static_cast<std::uint64_t>(read_pos));
}

// Tells on standard error why a read of the file failed, when one did: the one place that does.
// It comes before the driver's own message for the step.
void tell_read_error(const walk_state& run) {
  if (run.read_error != 0) {
    std::fprintf(stderr, "ERROR: cannot read file: %s\n", std::strerror(run.read_error));
  }
}

// What a walk is asked to do beside its report: an observer to tell of each step, and where it
// starts again. Both may be absent; quendal itself has neither.
struct walk_extras {
  const walk_observer* observer;
  const walk_resume* resume;
};

void observe(const walk_extras& extras, walk_step_kind kind, std::uint32_t frame,
             std::int64_t read_pos) {
  if (extras.observer != nullptr) {
    extras.observer->after_step(extras.observer->context, kind, frame, read_pos);
  }
}

// Runs the readers over an open file in their fixed order. Adds what each consumed to read_pos
// and returns the run's code: walked when the walk reached the end of the file, the header's
// code when the RIFF header or the format chunk was rejected, read_failed when a read after the
// format chunk failed. A resumed walk starts at its frames, and may stop after a number of them
// (code 0, no end reached).
int walk_chunks(walk_state& run, int fd, std::int64_t& read_pos, const walk_extras& extras) {
  const walk_resume* resume = extras.resume;
  std::int64_t frames_left = resume != nullptr ? resume->max_frames : -1;
  if (resume == nullptr || resume->read_pos < 0) {
    const int main_chunk_bytes = read_main_chunk(run, fd);
    if (main_chunk_bytes < 0) {
      tell_read_error(run);
      std::fprintf(stderr, "main chunk error - we terminate!\n");
      return walk_code::riff_header_rejected;
    }
    read_pos += main_chunk_bytes;
    print_position(run, "main chunk", read_pos);
    observe(extras, walk_step_kind::riff_header, 0, read_pos);

    const int format_chunk_bytes = read_format_chunk(run, fd);
    if (format_chunk_bytes < 0) {
      tell_read_error(run);
      std::fprintf(stderr, "Fehler Dateiunterkennung\n");
      return walk_code::format_rejected;
    }
    read_pos += format_chunk_bytes;
    print_position(run, "format chunk", read_pos);
    observe(extras, walk_step_kind::format_chunk, 0, read_pos);
  }

  while (run.read_error == 0) {
    if (frames_left == 0) {
      return 0;
    }
    const std::int64_t frame_bytes = read_frame(run, fd);
    if (frame_bytes <= 0) {
      break;
    }
    read_pos += frame_bytes;
    report(run.report, "after frame=%u read pos=%" QUENDAL_PRId64 " 0x%" QUENDAL_PRIX64 "\n\n",
           static_cast<unsigned>(run.frame_count), read_pos, static_cast<std::uint64_t>(read_pos));
    observe(extras, walk_step_kind::frame, run.frame_count, read_pos);
    if (frames_left > 0) {
      --frames_left;
    }
  }
  // A failed read is no end of the file: the report stands as far as it goes, and the run fails.
  if (run.read_error != 0) {
    tell_read_error(run);
    return walk_code::read_failed;
  }
  return walk_code::walked;
}

}  // namespace

int quendal_main(int argc, char** argv) { return quendal_walk(argc, argv, nullptr, nullptr); }

int quendal_walk(int argc, char** argv, const walk_observer* observer, const walk_resume* resume) {
  walk_state run;
  begin_report(run.report);
  int fd = -1;
  int return_code = walk_code::usage;
  std::int64_t read_pos = 0;
  const walk_extras extras{observer, resume};

  if (argc != 2) {
    std::fprintf(stderr, "usage: quendal wav_file\n");
  } else {
    fd = open_input(argv[1]);
    if (fd < 0) {
      return_code = walk_code::cannot_open;                   // nothing but the closing report
    } else if (resume != nullptr && resume->read_pos >= 0) {  // after a frame
      if (!seek_input(fd, resume->read_pos)) {
        run.read_error = errno != 0 ? errno : EIO;
      }
      read_pos = resume->read_pos;
      run.frame_count = resume->frames;
      std::memcpy(run.frame_header, resume->frame_header, sizeof run.frame_header);
      return_code = walk_chunks(run, fd, read_pos, extras);
    } else {
      // The path is shown as given; on a terminal, as make_printable shows text. The open is
      // done, so the argument itself can take the change.
      if (report_goes_to_terminal(run.report)) {
        make_printable(argv[1]);
      }
      report(run.report, "file:        %s\n", argv[1]);
      return_code = walk_chunks(run, fd, read_pos, extras);
    }
  }

  // A resumed walk that stopped before the end has no closing report.
  if (resume == nullptr || return_code != 0) {
    report(run.report, "last read pos=%" QUENDAL_PRId64 "\n", read_pos);
    report(run.report, "return code=%d\n", return_code);
  }
  if (fd >= 0) {
    close_input(fd);
  }
  // A report that did not reach its destination is a failed run, whatever the walk found.
  const int write_error = finish_report(run.report);
  if (write_error != 0) {
    std::fprintf(stderr, "ERROR: cannot write report: %s\n", std::strerror(write_error));
    return walk_code::write_failed;
  }
  return return_code;
}
