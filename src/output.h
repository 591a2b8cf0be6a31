// SPDX-License-Identifier: MIT
// quendal-layout's output: text built in a growing buffer, then written to standard output in
// one piece, or handed on whole to keep the files of a run in their order. Numbers are written
// without printf. Text from a file or a path is written in one of three ways: as its bytes (into
// a file or a pipe), made printable (on a terminal, by make_printable's rule), or as a JSON
// string, which is valid JSON whatever the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The same bytes seen as the C library's text (char) or as the file's bytes (unsigned char): the
// one place where the two are converted.
inline const unsigned char* as_bytes(const char* text) {
  return reinterpret_cast<const unsigned char*>(text);  // NOLINT(*-reinterpret-cast): same bytes
}
inline const char* as_text(const unsigned char* bytes) {
  return reinterpret_cast<const char*>(bytes);  // NOLINT(*-reinterpret-cast): same bytes
}

class out_buffer {
 public:
  out_buffer() = default;
  ~out_buffer();
  out_buffer(const out_buffer&) = delete;
  out_buffer& operator=(const out_buffer&) = delete;
  out_buffer(out_buffer&& other) noexcept;
  out_buffer& operator=(out_buffer&& other) noexcept;

  void add(const char* text);
  void add(const char* bytes, std::size_t count);
  void add(char byte) { add(&byte, 1); }
  // Makes room for count more bytes at the end and returns where they go; they count as written.
  char* extend(std::size_t count);
  void add_decimal(std::int64_t value);
  void add_unsigned(std::uint64_t value);
  void add_hex(std::uint64_t value, int digits = 1);  // 0x and lowercase digits, zero-filled
  void add_seconds(double seconds);                   // to the microsecond, without trailing zeros
  // Bytes from a file or a path: as they are, or on a terminal as make_printable shows them.
  void add_text(const char* bytes, std::size_t count, bool terminal);
  // Bytes as a JSON string, quotes included: valid UTF-8 as it is, with JSON's escapes; every
  // byte that is not part of well-formed UTF-8 as U+FFFD. Returns false when there was such a
  // byte, so that the caller can add the exact bytes beside (add_json_hex).
  bool add_json_string(const unsigned char* bytes, std::size_t count);
  // A text of the program's own (a word, a name from its tables) as a JSON string.
  bool add_json_string(const char* text) {
    return add_json_string(as_bytes(text), std::strlen(text));
  }
  void add_json_hex(const unsigned char* bytes, std::size_t count);  // "6d7420ff"

  // Hands the text on (to standard output, say) once it holds threshold bytes or more; the
  // writers call spill_if_full between items, so that a long report needs no more memory than a
  // short one.
  using spill_function = void (*)(void* context, out_buffer& buffer);
  void set_spill(spill_function spill, void* context, std::size_t threshold) {
    spill_ = spill;
    spill_context_ = context;
    spill_threshold_ = threshold;
  }
  void spill_if_full() {
    if (spill_ != nullptr && size_ >= spill_threshold_) {
      spill_(spill_context_, *this);
    }
  }

  [[nodiscard]] const char* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  void clear() { size_ = 0; }
  // Forgets what was written after the first size bytes.
  void truncate(std::size_t size) {
    if (size < size_) {
      size_ = size;
    }
  }
  // Forgets the first count bytes, which were written.

 private:
  void reserve(std::size_t more);
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  spill_function spill_ = nullptr;
  void* spill_context_ = nullptr;
  std::size_t spill_threshold_ = 0;
};

// Writes bytes to standard output: on a Windows console as UTF-16, elsewhere as they are. Returns
// 0, or the errno of a write that failed.
int write_stdout(const char* bytes, std::size_t count);

// Flushes standard output: 0, or the errno of a write that failed.
int flush_stdout();
