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

// Opens an existing file for reading only, in binary mode, letting others go on reading and
// writing it. Returns a negative value when the file cannot be opened.
inline int open_input(const char* path) {
#ifdef _WIN32
  return _sopen(path, _O_RDONLY | _O_BINARY, _SH_DENYNO);
#else
  return open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
#endif
}

// One read request to the system: the bytes delivered, 0 at the end of the file, negative on a
// failure, with errno telling why. Never retries; a caller that needs a whole header loops itself.
inline int read_input(int fd, unsigned char* buffer, int size) {
#ifdef _WIN32
  return _read(fd, buffer, static_cast<unsigned>(size));
#else
  return static_cast<int>(read(fd, buffer, static_cast<size_t>(size)));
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
#ifdef _WIN32
  _close(fd);
#else
  close(fd);
#endif
}
