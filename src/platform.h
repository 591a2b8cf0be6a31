// SPDX-License-Identifier: MIT
// The platform's calls behind a few names, so the readers and the driver read the same on POSIX
// systems and on Windows: the input file's open, read and close.
#pragma once

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef __EMSCRIPTEN__
// The page's and node's host (web/host_library.js) for data the walk skips.
extern "C" {
// One read of skipped data: the count for this request, 0 at the end, or a negative errno. The
// host may consume more bytes after them at once, which it has read (or read whole before) and
// vouches for: *ahead takes their number, and the walk counts them without asking.
int quendal_host_skip(int fd, unsigned char* buffer, int size, double* ahead);
// Gives back bytes consumed ahead that the walk did not count: the host's position moves back.
void quendal_host_unskip(int fd, double bytes);
}

// The bytes the host consumed ahead on the walk's input that the walk has not counted yet. A walk
// has one input open at a time; every other call on it gives them back first, so that the host's
// position is the walk's own again.
struct skipped_ahead {
  int fd = -1;
  long long bytes = 0;
};
inline skipped_ahead& input_skipped_ahead() {
  static skipped_ahead ahead;
  return ahead;
}
inline void give_back_skipped_ahead() {
  skipped_ahead& ahead = input_skipped_ahead();
  if (ahead.bytes > 0) {
    quendal_host_unskip(ahead.fd, static_cast<double>(ahead.bytes));
  }
  ahead = skipped_ahead{};
}
#endif

// Opens an existing file for reading only, in binary mode, letting others go on reading and
// writing it. Returns a negative value when the file cannot be opened.
inline int open_input(const char* path) {
#ifdef __EMSCRIPTEN__
  input_skipped_ahead() = skipped_ahead{};  // a new input: nothing of an old one is owed
#endif
#ifdef _WIN32
  return _sopen(path, _O_RDONLY | _O_BINARY, _SH_DENYNO);
#else
  return open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
#endif
}

// One read request to the system: the bytes delivered, 0 at the end of the file, negative on a
// failure, with errno telling why. Never retries; a caller that needs a whole header loops itself.
inline int read_input(int fd, unsigned char* buffer, int size) {
#ifdef __EMSCRIPTEN__
  give_back_skipped_ahead();
#endif
#ifdef _WIN32
  return _read(fd, buffer, static_cast<unsigned>(size));
#else
  return static_cast<int>(read(fd, buffer, static_cast<size_t>(size)));
#endif
}

// One read request for data that the walk skips, as read_input: the bytes are read and never
// looked at. The page's host reads them on a file's first walk, in large slices, and may let the
// walk count the rest of a slice without asking again; on the walks of the same file that it runs
// again for the lines in view, the file having been read whole once, it gives the counts alone.
inline int skip_input(int fd, unsigned char* buffer, int size) {
#ifdef __EMSCRIPTEN__
  skipped_ahead& ahead = input_skipped_ahead();
  if (ahead.fd == fd && ahead.bytes > 0) {
    const int counted = ahead.bytes < size ? static_cast<int>(ahead.bytes) : size;
    ahead.bytes -= counted;
    return counted;
  }
  double more = 0;
  const int delivered = quendal_host_skip(fd, buffer, size, &more);
  if (delivered < 0) {
    errno = -delivered;
    return -1;
  }
  ahead = skipped_ahead{fd, static_cast<long long>(more)};
  return delivered;
#else
  return read_input(fd, buffer, size);
#endif
}

// One read request at an offset, leaving the file position as it was where the system can: the
// bytes delivered, 0 at or past the end of the file, negative on a failure, with errno telling why.
inline int read_input_at(int fd, long long offset, unsigned char* buffer, int size) {
#ifdef _WIN32
  if (_lseeki64(fd, offset, SEEK_SET) < 0) {
    return -1;
  }
  return _read(fd, buffer, static_cast<unsigned>(size));
#else
  return static_cast<int>(pread(fd, buffer, static_cast<size_t>(size), static_cast<off_t>(offset)));
#endif
}

// Sets the file's position for the next read: only a walk that starts again after a frame does
// this; the walk itself never seeks. False when the system cannot.
inline bool seek_input(int fd, long long offset) {
#ifdef __EMSCRIPTEN__
  give_back_skipped_ahead();
#endif
#ifdef _WIN32
  return _lseeki64(fd, offset, SEEK_SET) == offset;
#else
  return lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
#endif
}

// Where the next data of a file lies at or after offset: the bytes before it are a hole, zeros
// never written. offset itself when the system cannot tell; the file's end when no data follows.
inline long long input_data_from(int fd, long long offset, long long size) {
#if defined(SEEK_DATA) && !defined(_WIN32)
  const off_t data = lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
  if (data >= 0) {
    return static_cast<long long>(data);
  }
  return errno == ENXIO ? size : offset;
#else
  static_cast<void>(fd);
  static_cast<void>(size);
  return offset;
#endif
}

// The size of an open file in bytes; -1 with errno set when it cannot tell or the file is none
// that can be read at an offset: EISDIR for a directory, ESPIPE for a pipe, a terminal or a device.
inline long long input_size(int fd) {
#ifdef _WIN32
  struct _stati64 status {};
  if (_fstati64(fd, &status) != 0) {
    return -1;
  }
  const bool is_directory = (status.st_mode & _S_IFDIR) != 0;
  const bool is_file = (status.st_mode & _S_IFREG) != 0;
#else
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    return -1;
  }
  const bool is_directory = S_ISDIR(status.st_mode);
  const bool is_file = S_ISREG(status.st_mode);
#endif
  if (!is_file) {
    errno = is_directory ? EISDIR : ESPIPE;
    return -1;
  }
  return static_cast<long long>(status.st_size);
}

inline void close_input(int fd) {
#ifdef __EMSCRIPTEN__
  give_back_skipped_ahead();
#endif
#ifdef _WIN32
  _close(fd);
#else
  close(fd);
#endif
}
