// SPDX-License-Identifier: MIT
// The file system as quendal-layout sees it, the same on POSIX systems and on Windows: paths are
// bytes (UTF-8 on Windows, where every call goes through the wide-character interface), regular
// files open at once or are refused, and a directory lists its entries sorted by their bytes, so
// that a run gives the same output on every system and with any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output.h"

// An open regular file: its descriptor and its size.
struct opened_file {
  int fd = -1;
  std::int64_t size = 0;
};

// Opens a regular file for reading, without waiting: a FIFO with no writer, a device or a
// directory is refused at once. Returns 0, or an errno with what naming the step that failed
// ("cannot open", "cannot read"), or not_regular ("not a regular file", no errno).
constexpr int not_regular = -1;
int open_regular_file(const char* path, opened_file& file, const char*& what);

// One read at an offset: the bytes read, 0 at the end, -1 with errno set on a failure.
int read_file_at(int fd, std::int64_t offset, unsigned char* into, int size);

// Where the file's next data lies at or after offset (input_data_from).
std::int64_t data_from(int fd, std::int64_t offset, std::int64_t size);

void close_file(int fd);

enum class path_kind : std::uint8_t { regular, directory, symbolic_link, other, missing };

// Where a directory is, to tell a loop of links: the same directory seen again.
struct directory_id {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// What path is. follow: a symbolic link is taken for what it points to. Returns 0 or an errno.
int kind_of(const char* path, bool follow, path_kind& kind, directory_id& id);

// The names of a directory's entries ("." and ".." left out), sorted by their bytes.
class name_list {
 public:
  name_list() = default;
  ~name_list();
  name_list(const name_list&) = delete;
  name_list& operator=(const name_list&) = delete;
  name_list(name_list&&) = delete;
  name_list& operator=(name_list&&) = delete;

  // Reads the directory at path; returns 0 or an errno.
  int read(const char* path);
  [[nodiscard]] std::size_t count() const { return count_; }
  [[nodiscard]] const char* name(std::size_t index) const {
    return names_.data() + starts_[index] + 1;
  }
  // What the directory says the entry is, without a question to the system: missing where it
  // does not say (then kind_of tells).
  [[nodiscard]] path_kind kind(std::size_t index) const {
    return static_cast<path_kind>(names_.data()[starts_[index]]);
  }

 private:
  void add(const char* name, std::size_t length, path_kind kind);
  out_buffer names_;  // each entry: its kind in a byte, its name, a zero
  std::size_t* starts_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
};

// The separator a path of this system joins names with, and whether a path that ends in byte
// already ends a folder's name (Windows takes '/' as well as its own).
#ifdef _WIN32
constexpr char path_separator = '\\';
constexpr bool ends_a_folder_name(char byte) { return byte == '/' || byte == '\\'; }
#else
constexpr char path_separator = '/';
constexpr bool ends_a_folder_name(char byte) { return byte == '/'; }
#endif

// Standard error is a terminal (on Windows, a console).
bool stderr_is_terminal();

// How many threads the machine runs at once.
int processor_count();

// Gives the calling thread a table of open files of its own, where the system has one (Linux):
// the files a worker opens and closes then do not wait on the other workers' in one shared table.
// The thread keeps every descriptor that was open before (standard output among them), and
// descriptors it opens afterwards are its own alone. Where the system cannot, the thread goes on
// sharing the process's table.
void own_file_table();
