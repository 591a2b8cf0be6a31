// SPDX-License-Identifier: MIT
// A file in memory for the layout reader and the checks: read at any offset, as a file is.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "checks.h"

// The bytes read at offset into `into`: fewer only at the end.
inline int read_memory_at(void* context, std::int64_t offset, unsigned char* into, int size) {
  const auto& bytes = *static_cast<const std::string*>(context);
  if (offset >= static_cast<std::int64_t>(bytes.size())) {
    return 0;
  }
  const auto available = static_cast<std::int64_t>(bytes.size()) - offset;
  const int count = available < size ? static_cast<int>(available) : size;
  std::memcpy(into, bytes.data() + offset, static_cast<std::size_t>(count));
  return count;
}

inline byte_source memory_source(const std::string& bytes) {
  return {read_memory_at, const_cast<std::string*>(&bytes),
          static_cast<std::int64_t>(bytes.size())};
}

// The reader's caches: too large for a test's stack, and one test at a time uses them.
inline read_cache& test_cache() {
  static read_cache cache;
  return cache;
}
