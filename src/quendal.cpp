// SPDX-License-Identifier: MIT
// quendal: prints how a RIFF file of the WAVE kind is laid out, header by header, with the
// running read position, and ends every run with the last position and its return code.
#include "quendal.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "chunk_readers.h"
#include "platform.h"
#include "report.h"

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

// Runs the readers over an open file in their fixed order. Adds what each consumed to read_pos
// and returns the run's code: 1 when the walk reached the end of the file, -2 or -3 when the RIFF
// header or the format chunk was rejected, -4 when a read after the format chunk failed.
int walk_chunks(walk_state& run, int fd, std::int64_t& read_pos) {
  const int main_chunk_bytes = read_main_chunk(run, fd);
  if (main_chunk_bytes < 0) {
    tell_read_error(run);
    std::fprintf(stderr, "main chunk error - we terminate!\n");
    return -2;
  }
  read_pos += main_chunk_bytes;
  print_position(run, "main chunk", read_pos);

  const int format_chunk_bytes = read_format_chunk(run, fd);
  if (format_chunk_bytes < 0) {
    tell_read_error(run);
    std::fprintf(stderr, "Fehler Dateiunterkennung\n");
    return -3;
  }
  read_pos += format_chunk_bytes;
  print_position(run, "format chunk", read_pos);

  while (run.read_error == 0) {
    const std::int64_t frame_bytes = read_frame(run, fd);
    if (frame_bytes <= 0) {
      break;
    }
    read_pos += frame_bytes;
    report(run.report, "after frame=%u read pos=%" QUENDAL_PRId64 " 0x%" QUENDAL_PRIX64 "\n\n",
           static_cast<unsigned>(run.frame_count), read_pos, static_cast<std::uint64_t>(read_pos));
  }
  // A failed read is no end of the file: the report stands as far as it goes, and the run fails.
  if (run.read_error != 0) {
    tell_read_error(run);
    return -4;
  }
  return 1;
}

}  // namespace

int quendal_main(int argc, char** argv) {
  walk_state run;
  begin_report(run.report);
  int fd = -1;
  int return_code = 0;
  std::int64_t read_pos = 0;

  if (argc != 2) {
    std::fprintf(stderr, "usage: quendal wav_file\n");
  } else {
    fd = open_input(argv[1]);
    if (fd < 0) {
      return_code = -1;  // nothing but the closing report for a file that cannot be opened
    } else {
      // The path is shown as given; on a terminal, as make_printable shows text. The open is
      // done, so the argument itself can take the change.
      if (report_goes_to_terminal(run.report)) {
        make_printable(argv[1]);
      }
      report(run.report, "file:        %s\n", argv[1]);
      return_code = walk_chunks(run, fd, read_pos);
    }
  }

  report(run.report, "last read pos=%" QUENDAL_PRId64 "\n", read_pos);
  report(run.report, "return code=%d\n", return_code);
  if (fd >= 0) {
    close_input(fd);
  }
  // A report that did not reach its destination is a failed run, whatever the walk found.
  const int write_error = finish_report(run.report);
  if (write_error != 0) {
    std::fprintf(stderr, "ERROR: cannot write report: %s\n", std::strerror(write_error));
    return -5;
  }
  return return_code;
}
