// SPDX-License-Identifier: MIT
// quendal-layout: prints the chunk layout that a RIFF file's own lengths declare, the steps of
// quendal's walk that are not chunks of the file, and the verdict: whether the walk follows every
// chunk, and if not, where it leaves them and why. Exit status 0 when the walk follows every
// chunk, 1 when it leaves them or rejects the file, 2 for a usage error, 3 when the file cannot
// be opened or read.
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "layout.h"
#include "platform.h"
#include "report.h"

namespace {

constexpr int status_follows = 0;
constexpr int status_leaves = 1;
constexpr int status_usage = 2;
constexpr int status_unreadable = 3;

struct layout_printer {
  report_state report;
  bool walk_left = false;  // a step of the walk was no chunk of the file
};

int read_file_at(void* context, std::int64_t offset, unsigned char* into, int size) {
  return read_input_at(*static_cast<int*>(context), offset, into, size);
}

void print_item(void* context, const declared_item& item) {
  auto& printer = *static_cast<layout_printer*>(context);
  char id[identifier_text_size];
  char type[identifier_text_size];
  identifier_text(item.id, id);
  identifier_text(item.type, type);
  switch (item.kind) {
    case item_kind::riff_header:
      report(printer.report, "riff:     at 0, %s, length %" PRIu32 ", form type %s\n", id,
             item.length, type);
      break;
    case item_kind::chunk:
      report(printer.report, "chunk:    at %" QUENDAL_PRId64 ", %s, length %" PRIu32, item.offset,
             id, item.length);
      if (item.has_type) {
        report(printer.report, ", list type %s", type);
      }
      if (item.padded && !item.pad_missing && item.past_end == 0) {
        report(printer.report, ", pad byte at %" QUENDAL_PRId64,
               item.offset + 8 + static_cast<std::int64_t>(item.length));
      }
      if (item.pad_missing) {
        report(printer.report, ", its pad byte missing at the end of the file");
      }
      if (item.past_end > 0) {
        report(printer.report, ", runs %" QUENDAL_PRId64 " bytes past the end of the file",
               item.past_end);
      }
      report(printer.report, "\n");
      break;
    case item_kind::after_riff:
      report(printer.report,
             "after:    at %" QUENDAL_PRId64 ", %" QUENDAL_PRId64 " bytes after the RIFF chunk\n",
             item.offset, item.bytes);
      break;
    case item_kind::fragment:
      report(printer.report,
             "rest:     at %" QUENDAL_PRId64 ", %" QUENDAL_PRId64
             " bytes, too few for a chunk header\n",
             item.offset, item.bytes);
      break;
  }
}

// The walk's steps from the first one that is no chunk of the file on; in a file the walk
// follows, none.
void print_step(void* context, const walk_step& step) {
  auto& printer = *static_cast<layout_printer*>(context);
  if (!step.is_chunk) {
    printer.walk_left = true;
  } else if (!printer.walk_left) {
    return;
  }
  report(printer.report,
         "walk:     frame %" PRIu32 " at %" QUENDAL_PRId64 " (%" QUENDAL_PRId64 " bytes): %s\n",
         step.frame, step.offset, step.end - step.offset,
         step.is_chunk ? "a chunk of the file" : "not a chunk of the file");
}

void print_notes(layout_printer& printer, const layout_verdict& verdict) {
  if (verdict.riff_length_differs) {
    report(printer.report,
           "note:     the RIFF length says the file ends at %" QUENDAL_PRId64
           "; it has %" QUENDAL_PRId64 " bytes\n",
           verdict.riff_end, verdict.size);
  }
  if (verdict.last_chunk_truncated) {
    report(printer.report,
           "note:     the last chunk, at %" QUENDAL_PRId64 ", runs %" QUENDAL_PRId64
           " bytes past the end of the file: the file is truncated\n",
           verdict.truncated_offset, verdict.truncated_by);
  } else if (verdict.pad_missing) {
    report(printer.report, "note:     the last chunk's pad byte is not in the file\n");
  }
}

int fail(const char* path, const char* what, int error) {
  std::fprintf(stderr, "quendal-layout: %s: %s: %s\n", path, what, std::strerror(error));
  return status_unreadable;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quendal-layout wav_file\n");
    return status_usage;
  }
  const int fd = open_input(argv[1]);
  if (fd < 0) {
    return fail(argv[1], "cannot open", errno);
  }
  const long long size = input_size(fd);
  if (size < 0) {
    // A directory, a pipe or a device: there is nothing to seek in.
    const int error = errno;
    close_input(fd);
    return fail(argv[1], "cannot read", error);
  }

  layout_printer printer;
  begin_report(printer.report);
  if (report_goes_to_terminal(printer.report)) {
    make_printable(argv[1]);
  }
  int input = fd;
  report(printer.report, "file:     %s\nsize:     %" QUENDAL_PRId64 " bytes\n", argv[1],
         static_cast<std::int64_t>(size));
  const byte_source source{read_file_at, &input, size};
  const layout_sink sink{print_item, print_step, &printer};
  layout_verdict verdict;
  const int read_error = read_layout(source, sink, verdict);
  close_input(fd);
  if (read_error != 0) {
    finish_report(printer.report);
    return fail(argv[1], "cannot read", read_error);
  }
  print_notes(printer, verdict);
  char text[512];
  describe_verdict(verdict, text, sizeof text);
  report(printer.report, "verdict:  %s\n", text);
  const int write_error = finish_report(printer.report);
  if (write_error != 0) {
    std::fprintf(stderr, "quendal-layout: cannot write: %s\n", std::strerror(write_error));
    return status_unreadable;
  }
  return verdict.kind == verdict_kind::follows ? status_follows : status_leaves;
}
