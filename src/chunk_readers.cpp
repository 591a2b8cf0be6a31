// SPDX-License-Identifier: MIT
#include "chunk_readers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.h"
#include "riff_fields.h"

namespace {

// One read request, of a header or of data to skip; a failure notes the platform's error number
// in the run.
enum class read_purpose { header, skip };
int read_once(walk_state& run, int fd, unsigned char* buffer, int size,
              read_purpose purpose = read_purpose::header) {
  const int delivered =
      purpose == read_purpose::skip ? skip_input(fd, buffer, size) : read_input(fd, buffer, size);
  if (delivered < 0) {
    run.read_error = errno != 0 ? errno : EIO;
  }
  return delivered;
}

// Reads until the header is whole, the file ends or a read fails: a pipe, a FIFO or a terminal
// may deliver fewer bytes than asked long before the end. Returns the bytes gathered, or the
// result of the first read when it delivered nothing. Why a read failed is left in the run, for
// the driver to tell.
int read_header(walk_state& run, int fd, unsigned char* header, int size) {
  int gathered = 0;
  while (gathered < size) {
    const int delivered = read_once(run, fd, header + gathered, size - gathered);
    if (delivered <= 0) {
      return gathered > 0 ? gathered : delivered;
    }
    gathered += delivered;
  }
  return gathered;
}

// An identifier as a report line shows it: its little-endian value, and its text, which stops
// at a zero byte. Into a file or a pipe every other byte is written as it stands; on a terminal,
// as make_printable shows text. Each line's format is a literal of its own, label included.
struct identifier {
  unsigned long value;
  char text[riff::identifier_bytes + 1];
};

identifier identifier_of(walk_state& run, const unsigned char* bytes) {
  identifier id{riff::unsigned32(bytes), {}};
  std::memcpy(id.text, bytes, riff::identifier_bytes);
  id.text[riff::identifier_bytes] = '\0';
  if (report_goes_to_terminal(run.report)) {
    make_printable(id.text);
  }
  return id;
}

}  // namespace

int read_main_chunk(walk_state& run, int fd) {
  unsigned char header[riff_header_bytes];
  if (read_header(run, fd, header, riff_header_bytes) != riff_header_bytes) {
    report(run.report, "ERROR: cannot read header of main chunk\n");
    return -1;
  }
  const identifier riff_id = identifier_of(run, header);
  report(run.report, "Kennung:     %08lx %s\n", riff_id.value, riff_id.text);
  report(run.report, "Laenge:      %ld\n", riff::signed32(header + 4));
  const identifier form_type = identifier_of(run, header + 8);
  report(run.report, "Typ:         %08lx %s\n", form_type.value, form_type.text);
  if (!riff::has_identifier(header, "RIFF")) {
    std::fprintf(stderr, "ERROR: wrong file tag (should be RIFF)\n");
    return -2;
  }
  return riff_header_bytes;
}

int read_format_chunk(walk_state& run, int fd) {
  unsigned char chunk[format_read_bytes];
  if (read_header(run, fd, chunk, format_read_bytes) != format_read_bytes) {
    return -1;
  }
  // Bytes 16 to 19, the average bytes per second, are consumed and never shown.
  const identifier format_id = identifier_of(run, chunk);
  report(run.report, "Sub-Kennung: %08lx %s\n", format_id.value, format_id.text);
  report(run.report, "Sub-Laenge:  %ld\n", riff::signed32(chunk + 4));
  report(run.report, "Format:      %04x\n", static_cast<unsigned>(riff::widened16(chunk + 8)));
  report(run.report, "Kanaele:     %04x\n", static_cast<unsigned>(riff::widened16(chunk + 10)));
  report(run.report, "Sample-Freq: %ld\n", riff::signed32(chunk + 12));
  report(run.report, "Bytes/Sample:%d\n", riff::widened16(chunk + 20));
  report(run.report, "Bits/Sample: %d\n", riff::widened16(chunk + 22));
  if (!riff::has_identifier(chunk, "fmt ")) {
    std::fprintf(stderr, "Falsche Unterkennung\n");
    return -1;
  }
  return format_read_bytes;
}

std::int64_t read_frame(walk_state& run, int fd) {
  const int header_bytes = read_header(run, fd, run.frame_header, frame_header_bytes);
  if (header_bytes <= 0) {
    return -1;
  }
  // A short header (1 to 7 bytes at the end of the file) is still a frame; the bytes it did not
  // fill show what the buffer held before.
  std::int64_t total = header_bytes;
  ++run.frame_count;
  const identifier frame_id = identifier_of(run, run.frame_header);
  const long length = riff::signed32(run.frame_header + 4);
  // The frame's three lines in one call: a walk of many small chunks spends most of its time in
  // the formatter's work per call.
  report(run.report, "frame count=%u\nKennung: %08lx %s\nLaenge:  %ld\n",
         static_cast<unsigned>(run.frame_count), frame_id.value, frame_id.text, length);

  // Data is skipped by reading it, so every byte counted was really there. A negative length
  // skips nothing, and no pad byte is taken after an odd length. After a failed read nothing
  // more is asked of the file.
  unsigned char skip_buffer[skip_piece_bytes];
  long remaining = run.read_error == 0 ? length : 0;
  while (remaining > 0) {
    const int request =
        remaining < skip_piece_bytes ? static_cast<int>(remaining) : skip_piece_bytes;
    const int delivered = read_once(run, fd, skip_buffer, request, read_purpose::skip);
    if (delivered <= 0) {
      break;
    }
    remaining -= delivered;
    total += delivered;
  }
  return total;
}
