// SPDX-License-Identifier: MIT
// libFuzzer target: every input is handed to the real walk as a file, through a real descriptor,
// and the run must keep what holds for every file:
//   - the return code is 1, -2 or -3 (the file always opens);
//   - the closing report states that code, and the last read position is 0 for -2, 12 for -3 and
//     the size of the input for 1 (every byte is read);
//   - the walk closes the descriptor it opened;
//   - the layout reader agrees with the walk: it rejects exactly the files the walk rejects, its
//     steps run back to back to the end of the input, and where it says the walk leaves the
//     chunks, that is the first step that is no chunk, or a chunk a step read over;
//   - the checks count what they find, and every report of the file holds: its JSON is valid
//     JSON, and its text for a terminal is valid UTF-8 with no control character.
// The report goes into a memory file instead of the terminal, where the target reads it back.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "checks.h"
#include "layout.h"
#include "layout_report.h"
#include "output.h"
#include "quendal.h"
#include "report.h"

namespace {

int input_fd = -1;   // memory file holding the current input
int report_fd = -1;  // memory file standing in for standard output
char input_path[64];
// Standard error as it was at start-up: -close_fd_mask=2 silences the walk's own messages, not
// the target's findings.
FILE* diagnostics = stderr;

[[noreturn]] void fail(const char* what, const char* report_tail) {
  std::fprintf(diagnostics, "quendal_fuzz: %s\nend of the report:\n%s\n", what, report_tail);
  std::fflush(diagnostics);
  std::abort();
}

// The lowest descriptor number that is free: a descriptor left open by the walk raises it.
int lowest_free_descriptor() {
  const int probe = dup(STDIN_FILENO);
  close(probe);
  return probe;
}

// The last bytes of the report, where the closing report stands.
void read_report_tail(char (&tail)[128]) {
  const off_t size = lseek(report_fd, 0, SEEK_END);
  const off_t start = size > off_t{sizeof tail - 1} ? size - off_t{sizeof tail - 1} : 0;
  const ssize_t got = pread(report_fd, tail, static_cast<size_t>(size - start), start);
  tail[got > 0 ? got : 0] = '\0';
}

struct input_bytes {
  const std::uint8_t* data;
  std::size_t size;
};

int read_input_bytes(void* context, std::int64_t offset, unsigned char* into, int size) {
  const auto& input = *static_cast<const input_bytes*>(context);
  if (offset < 0 || static_cast<std::size_t>(offset) >= input.size) {
    return 0;
  }
  const std::size_t left = input.size - static_cast<std::size_t>(offset);
  const std::size_t count =
      left < static_cast<std::size_t>(size) ? left : static_cast<std::size_t>(size);
  std::memcpy(into, input.data + offset, count);
  return static_cast<int>(count);
}

// Steps back to back, the first outside the chunks, and the chunks at the top (a fuzzer's inputs
// are small enough to keep their offsets).
class step_check : public inspection_listener {
 public:
  void steps(const walk_step& first, std::int64_t count) override {
    broken = broken || first.offset != next_offset || first.end <= first.offset;
    next_offset = first.end + (count - 1) * 8;
    if (!first.is_chunk && first_outside < 0) {
      first_outside = first.offset;
    }
  }
  void item(const declared_item& item) override {
    if (item.kind == item_kind::chunk && item.depth == 0 && chunk_count < 4096) {
      chunks[chunk_count++] = item.offset;
    }
  }
  void found(const finding& found) override {
    char words[finding_text_size];
    describe_finding(found, words, sizeof words);
    counted[static_cast<int>(rule_of(found.which).level)]++;
  }
  [[nodiscard]] bool is_chunk(std::int64_t offset) const {
    for (int i = 0; i < chunk_count; ++i) {
      if (chunks[i] == offset) {
        return true;
      }
    }
    return false;
  }
  std::int64_t next_offset = 0;
  std::int64_t first_outside = -1;
  bool broken = false;
  std::int64_t chunks[4096] = {};
  int chunk_count = 0;
  int counted[3] = {};
};

read_cache cache;

// A minimal JSON parser, enough to tell whether a text is one valid JSON value.
struct json_check {
  const char* at;
  const char* end;
  int depth = 0;
  void blanks() {
    while (at < end && (*at == ' ' || *at == '\n' || *at == '\t' || *at == '\r')) {
      ++at;
    }
  }
  bool literal(const char* word) {
    const std::size_t length = std::strlen(word);
    if (static_cast<std::size_t>(end - at) < length || std::memcmp(at, word, length) != 0) {
      return false;
    }
    at += length;
    return true;
  }
  bool string() {
    if (at >= end || *at != '"') {
      return false;
    }
    for (++at; at < end; ++at) {
      const auto byte = static_cast<unsigned char>(*at);
      if (byte == '"') {
        ++at;
        return true;
      }
      if (byte < 0x20U) {
        return false;
      }
      if (byte == '\\') {
        ++at;
        if (at >= end) {
          return false;
        }
        if (*at == 'u') {
          for (int i = 0; i < 4; ++i) {
            ++at;
            if (at >= end || std::strchr("0123456789abcdefABCDEF", *at) == nullptr) {
              return false;
            }
          }
        } else if (std::strchr("\"\\/bfnrt", *at) == nullptr) {
          return false;
        }
      } else if (byte >= 0x80U) {
        const int length = utf8_sequence_length(at, static_cast<std::size_t>(end - at));
        if (length == 0) {
          return false;
        }
        at += length - 1;
      }
    }
    return false;
  }
  bool number() {
    const char* start = at;
    if (at < end && *at == '-') {
      ++at;
    }
    while (at < end &&
           ((*at >= '0' && *at <= '9') || *at == '.' || *at == 'e' || *at == '+' || *at == '-')) {
      ++at;
    }
    return at > start;
  }
  bool value() {
    blanks();
    if (at >= end || ++depth > 64) {
      return false;
    }
    bool ok = false;
    if (*at == '{' || *at == '[') {
      const char close = *at == '{' ? '}' : ']';
      const bool object = *at == '{';
      ++at;
      blanks();
      if (at < end && *at == close) {
        ++at;
        ok = true;
      } else {
        for (;;) {
          if (object) {
            blanks();
            if (!string()) {
              break;
            }
            blanks();
            if (at >= end || *at++ != ':') {
              break;
            }
          }
          if (!value()) {
            break;
          }
          blanks();
          if (at < end && *at == ',') {
            ++at;
            continue;
          }
          ok = at < end && *at++ == close;
          break;
        }
      }
    } else if (*at == '"') {
      ok = string();
    } else if (*at == 't' || *at == 'f' || *at == 'n') {
      ok = literal("true") || literal("false") || literal("null");
    } else {
      ok = number();
    }
    --depth;
    return ok;
  }
};

// Every line of the JSON output is one valid JSON value.
bool json_lines_valid(const out_buffer& out) {
  const char* at = out.data();
  const char* end = at + out.size();
  while (at < end) {
    const char* line_end =
        static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    if (line_end == nullptr) {
      return false;
    }
    json_check check{at, line_end};
    if (!check.value()) {
      return false;
    }
    check.blanks();
    if (check.at != line_end) {
      return false;
    }
    at = line_end + 1;
  }
  return true;
}

// Text for a terminal: valid UTF-8, and no control character but the line feed.
bool terminal_text_valid(const out_buffer& out) {
  for (std::size_t at = 0; at < out.size();) {
    const int length = utf8_sequence_length(out.data() + at, out.size() - at);
    if (length == 0 || (out.data()[at] != '\n' && is_control_character(out.data() + at, length))) {
      return false;
    }
    at += static_cast<std::size_t>(length);
  }
  return true;
}

void check_layout(const std::uint8_t* data, std::size_t size, int code, const char* tail) {
  input_bytes input{data, size};
  const byte_source source{read_input_bytes, &input, static_cast<std::int64_t>(size)};
  step_check steps;
  inspection result;
  if (inspect(source, cache, steps, result) != 0) {
    fail("the layout reader failed on a file in memory", tail);
  }
  char words[verdict_text_size];
  describe_verdict(result.walk, words, sizeof words);
  const walk_verdict& verdict = result.walk;
  if ((verdict.kind == verdict_kind::rejected) != (code != 1)) {
    fail("the layout reader and the walk disagree on whether the file is taken", words);
  }
  if (code == 1 && (steps.broken || steps.next_offset != static_cast<std::int64_t>(size))) {
    fail("the layout reader's steps are not the walk's", words);
  }
  if (verdict.kind == verdict_kind::leaves && verdict.offset != steps.first_outside &&
      !steps.is_chunk(verdict.offset)) {
    fail("the verdict's offset is neither the first step outside nor a chunk read over", words);
  }
  if (verdict.kind == verdict_kind::follows && steps.first_outside >= 0) {
    fail("the walk follows, but a step is outside the chunks", words);
  }
  if (steps.counted[0] != result.file.errors || steps.counted[1] != result.file.warnings) {
    fail("the verdict's counts are not the findings'", words);
  }
  // The three reports of the file: the JSON is valid JSON and the terminal's text is safe.
  const report_form forms[] = {report_form::full, report_form::summary, report_form::json};
  for (const report_form form : forms) {
    out_buffer out;
    file_facts facts;
    facts.path = "fuzz\x1b\xff.wav";
    facts.size = static_cast<std::int64_t>(size);
    facts.terminal = form != report_form::json;
    inspection again;
    if (report_file(source, cache, facts, form, out, again) != 0) {
      fail("a report failed on a file in memory", words);
    }
    if (form == report_form::json ? !json_lines_valid(out) : !terminal_text_valid(out)) {
      fail(form == report_form::json ? "a JSON record is not valid JSON"
                                     : "a report for a terminal holds what it must not",
           words);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  input_fd = memfd_create("quendal-input", MFD_CLOEXEC);
  report_fd = memfd_create("quendal-report", MFD_CLOEXEC);
  if (input_fd < 0 || report_fd < 0 || dup2(report_fd, STDOUT_FILENO) < 0) {
    std::perror("quendal_fuzz: memory files");
    std::exit(1);
  }
  const int saved_stderr = dup(STDERR_FILENO);
  if (saved_stderr >= 0) {
    FILE* saved = fdopen(saved_stderr, "w");
    diagnostics = saved != nullptr ? saved : stderr;
  }
  std::snprintf(input_path, sizeof input_path, "/proc/self/fd/%d", input_fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (ftruncate(input_fd, 0) != 0 ||
      (size > 0 && pwrite(input_fd, data, size, 0) != static_cast<ssize_t>(size)) ||
      ftruncate(report_fd, 0) != 0 || lseek(report_fd, 0, SEEK_SET) != 0) {
    fail("cannot prepare the input", "");
  }

  const int free_before = lowest_free_descriptor();
  char program[] = "quendal";
  char* argv[] = {program, input_path, nullptr};
  const int code = quendal_main(2, argv);
  std::fflush(stdout);

  char tail[128];
  read_report_tail(tail);
  if (lowest_free_descriptor() != free_before) {
    fail("the walk left its file open", tail);
  }
  if (code != 1 && code != -2 && code != -3) {
    fail("unexpected return code", tail);
  }
  const char* closing = std::strstr(tail, "last read pos=");
  std::int64_t last_pos = -1;
  int reported_code = 0;
  if (closing == nullptr ||
      std::sscanf(closing, "last read pos=%" SCNd64 "\nreturn code=%d\n", &last_pos,
                  &reported_code) != 2 ||
      reported_code != code) {
    fail("the closing report is missing or states another code", tail);
  }
  const std::int64_t expected_pos =
      code == 1 ? static_cast<std::int64_t>(size) : (code == -3 ? 12 : 0);
  if (last_pos != expected_pos) {
    fail("the last read position is not what the walk read", tail);
  }
  check_layout(data, size, code, tail);
  return 0;
}
