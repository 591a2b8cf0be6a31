// SPDX-License-Identifier: MIT
#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "report.h"

out_buffer::~out_buffer() {
  std::free(data_);  // NOLINT(cppcoreguidelines-no-malloc, cppcoreguidelines-owning-memory)
}

// Takes over the other buffer's memory and spill settings. The source is left with no memory, so
// its destructor frees nothing, and its next add allocates afresh; its spill settings stay as they
// were.
out_buffer::out_buffer(out_buffer&& other) noexcept
    : data_(other.data_),
      size_(other.size_),
      capacity_(other.capacity_),
      spill_(other.spill_),
      spill_context_(other.spill_context_),
      spill_threshold_(other.spill_threshold_) {
  other.data_ = nullptr;
  other.size_ = 0;
  other.capacity_ = 0;
}

out_buffer& out_buffer::operator=(out_buffer&& other) noexcept {
  // Without this check, a self-move would free data_ and then keep the freed pointer.
  if (this != &other) {
    std::free(data_);  // NOLINT(cppcoreguidelines-no-malloc, cppcoreguidelines-owning-memory)
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    spill_ = other.spill_;
    spill_context_ = other.spill_context_;
    spill_threshold_ = other.spill_threshold_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
  }
  return *this;
}

// The only allocation of the program's output: a buffer that doubles as it fills. A program that
// cannot get the memory for its output cannot go on.
void out_buffer::reserve(std::size_t more) {
  if (size_ + more <= capacity_) {
    return;
  }
  // Growth starts at 4096 bytes and doubles. For example, size 4000 in a 4096-byte buffer, plus
  // 200 more, gives 8192.
  std::size_t capacity = capacity_ < 4096 ? 4096 : capacity_;
  while (capacity < size_ + more) {
    capacity *= 2;
  }
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc, cppcoreguidelines-owning-memory)
  auto* grown = static_cast<char*>(std::realloc(data_, capacity));
  if (grown == nullptr) {
    std::fputs("quendal-layout: out of memory\n", stderr);
    std::abort();
  }
  data_ = grown;
  capacity_ = capacity;
}

void out_buffer::add(const char* text) { add(text, std::strlen(text)); }

// The pointer returned holds unwritten bytes for the caller to fill. It stays valid only until the
// next call that grows the buffer, since realloc may move it.
char* out_buffer::extend(std::size_t count) {
  reserve(count);
  char* at = data_ + size_;
  size_ += count;
  return at;
}

void out_buffer::add(const char* bytes, std::size_t count) {
  // An empty add neither allocates nor hands memcpy a null pointer.
  if (count == 0) {
    return;
  }
  reserve(count);
  std::memcpy(data_ + size_, bytes, count);
  size_ += count;
}

void out_buffer::add_unsigned(std::uint64_t value) {
  // 20 digits hold the largest 64-bit value. Digits come out lowest first and are copied back
  // reversed: 305 is built as "503". The do-while makes 0 print as "0".
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  reserve(static_cast<std::size_t>(count));
  while (count > 0) {
    data_[size_++] = digits[--count];
  }
}

void out_buffer::add_decimal(std::int64_t value) {
  // Negating in unsigned arithmetic also covers the most negative value, whose signed negation
  // would overflow. For -5, ~(2^64-5)+1 gives 5.
  if (value < 0) {
    add('-');
    add_unsigned(~static_cast<std::uint64_t>(value) + 1);
  } else {
    add_unsigned(static_cast<std::uint64_t>(value));
  }
}

void out_buffer::add_hex(std::uint64_t value, int digits_wanted) {
  static const char digits[] = "0123456789abcdef";
  char text[16];
  int count = 0;
  do {
    text[count++] = digits[value & 0xFU];
    value >>= 4U;
  } while (value != 0 || (count < digits_wanted && count < 16));
  add("0x", 2);
  reserve(static_cast<std::size_t>(count));
  while (count > 0) {
    data_[size_++] = text[--count];
  }
}

void out_buffer::add_seconds(double seconds) {
  char text[64];
  const int count = std::snprintf(text, sizeof text, "%.6f", seconds);
  if (count <= 0) {
    return;
  }
  // 1.500 shows as 1.5, 2.000 as 2.
  int end = count;
  // "0.000000" loses its zeros up to the point and then the point itself, leaving "0".
  while (end > 0 && text[end - 1] == '0') {
    --end;
  }
  if (end > 0 && text[end - 1] == '.') {
    --end;
  }
  add(text, static_cast<std::size_t>(end));
}

void out_buffer::add_text(const char* bytes, std::size_t count, bool terminal) {
  // A zero byte ends the text in both modes; the bytes after it are dropped.
  const void* zero = std::memchr(bytes, '\0', count);
  if (zero != nullptr) {
    count = static_cast<std::size_t>(static_cast<const char*>(zero) - bytes);
  }
  if (!terminal) {
    add(bytes, count);
    return;
  }
  // One extra byte holds the terminator that make_printable needs. It lies past size_, so the next
  // add overwrites it.
  reserve(count + 1);
  char* text = data_ + size_;
  std::memcpy(text, bytes, count);
  text[count] = '\0';
  make_printable(text);  // only ever shortens the text
  size_ += std::strlen(text);
}

bool out_buffer::add_json_string(const unsigned char* bytes, std::size_t count) {
  static const char digits[] = "0123456789abcdef";
  bool exact = true;
  add('"');
  const auto* text = as_text(bytes);
  for (std::size_t at = 0; at < count;) {
    const unsigned char byte = bytes[at];
    const int length = utf8_sequence_length(text + at, count - at);
    if (length == 0) {
      add("\\ufffd", 6);
      exact = false;
      ++at;
    } else if (length > 1) {
      add(text + at, static_cast<std::size_t>(length));
      at += static_cast<std::size_t>(length);
    } else {
      if (byte == '"' || byte == '\\') {
        const char escaped[2] = {'\\', static_cast<char>(byte)};
        add(escaped, 2);
      } else if (byte < 0x20U) {
        const char escaped[6] = {'\\', 'u', '0', '0', digits[byte >> 4U], digits[byte & 0xFU]};
        add(escaped, 6);
      } else {
        add(static_cast<char>(byte));
      }
      ++at;
    }
  }
  add('"');
  return exact;
}

void out_buffer::add_json_hex(const unsigned char* bytes, std::size_t count) {
  static const char digits[] = "0123456789abcdef";
  add('"');
  for (std::size_t at = 0; at < count; ++at) {
    // Two lowercase digits per byte, the high half first: 0xff gives "ff".
    const char pair[2] = {digits[bytes[at] >> 4U], digits[bytes[at] & 0xFU]};
    add(pair, 2);
  }
  add('"');
}

int write_stdout(const char* bytes, std::size_t count) {
#ifdef _WIN32
  if (stdout_is_terminal()) {
    // Bytes already buffered in the C stream go out before the console write, keeping their order.
    std::fflush(stdout);
    return write_console_text(bytes, static_cast<int>(count)) ? 0 : EIO;
  }
#endif
  // Cleared so that a failure leaving no errno reports EIO instead of an older error.
  errno = 0;
  if (std::fwrite(bytes, 1, count, stdout) != count) {
    return errno != 0 ? errno : EIO;
  }
  return 0;
}

int flush_stdout() {
  errno = 0;
  // ferror also catches buffered writes that failed before this flush.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    return errno != 0 ? errno : EIO;
  }
  return 0;
}
