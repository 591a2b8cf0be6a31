/* SPDX-License-Identifier: MIT */
/* A preload library for the tests: watches the program's reads of one file and can make them
 * fail, can make the report's output calls fail, and logs what the program asks of the system.
 *
 *   READ_FAULT_FILE    the path, as the program opens it, of the file to watch
 *   READ_FAULT_AFTER   deliver this many bytes of the file, then fail further reads of it, at an
 *                      offset (pread) too (unset:
 *                      never fail); a request that reaches past the mark gets the bytes up to it,
 *                      as a short read
 *   READ_FAULT_TIMES   how many reads fail before the file reads again, as on a flaky pipe
 *                      (unset: every read after the mark fails)
 *   READ_FAULT_ERRNO   the errno of the failure (default EIO; 0 leaves errno at 0)
 *   READ_FAULT_DELAY_MS
 *                      the first read of the file waits this long, as a slow disk would
 *   READ_FAULT_LOG     a file to which the program's calls are appended, a line each:
 *                      "open <access>" for an open of the watched file (rdonly, wronly or rdwr),
 *                      "<size asked> <result>" for a read of it, and "close file" for its close or
 *                      "close <fd>" for the close of any other descriptor
 *   REPORT_FAULT_ERRNOS
 *                      errnos separated by commas: the program's n-th vprintf to standard output
 *                      (the report's output call, or what a fortified build makes of it) writes
 *                      nothing and fails with the n-th, the last repeating for every later call
 *                      (0 fails with errno left at 0)
 *
 * Built as a shared library and set in LD_PRELOAD; the real calls are found with RTLD_NEXT. */
#define _GNU_SOURCE
/* open and open64 are defined here side by side, so neither may be renamed to the other. */
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int watched_fd = -1;
static long long delivered_so_far = 0;
static long long failed_reads = 0;
static int report_calls = 0;

static long long env_number(const char* name, long long fallback) {
  const char* value = getenv(name);
  return value != NULL && *value != '\0' ? strtoll(value, NULL, 10) : fallback;
}

/* Appends one line to the log, keeping errno as the program's call left it. */
static void log_line(const char* format, ...) {
  const char* log_path = getenv("READ_FAULT_LOG");
  if (log_path == NULL) {
    return;
  }
  const int saved_errno = errno;
  FILE* log = fopen(log_path, "a");
  if (log != NULL) {
    va_list arguments;
    va_start(arguments, format);
    vfprintf(log, format, arguments);
    va_end(arguments);
    fclose(log);
  }
  errno = saved_errno;
}

static void note_open(const char* path, int flags, int fd) {
  const char* watched = getenv("READ_FAULT_FILE");
  if (fd >= 0 && watched != NULL && strcmp(path, watched) == 0) {
    watched_fd = fd;
    delivered_so_far = 0;
    const int access = flags & O_ACCMODE;
    log_line("open %s\n", access == O_RDONLY ? "rdonly" : access == O_WRONLY ? "wronly" : "rdwr");
  }
}

typedef int (*open_call)(const char*, int, ...);
typedef int (*openat_call)(int, const char*, int, ...);
typedef ssize_t (*read_call)(int, void*, size_t);
typedef ssize_t (*pread_call)(int, void*, size_t, off_t);
typedef ssize_t (*pread64_call)(int, void*, size_t, off64_t);
typedef int (*close_call)(int);
typedef int (*vprintf_call)(const char*, va_list);
typedef int (*vprintf_chk_call)(int, const char*, va_list);
typedef int (*vfprintf_call)(FILE*, const char*, va_list);
typedef int (*vfprintf_chk_call)(FILE*, int, const char*, va_list);

/* Forwards an open to the real call and notes the descriptor of the watched file. The mode
 * argument is there only when the flags create a file. */
#define FORWARD_OPEN(name, type, ...)                                 \
  do {                                                                \
    static type real = NULL;                                          \
    if (real == NULL) real = (type)dlsym(RTLD_NEXT, name);            \
    mode_t mode = 0;                                                  \
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) { \
      va_list arguments;                                              \
      va_start(arguments, flags);                                     \
      mode = (mode_t)va_arg(arguments, unsigned int);                 \
      va_end(arguments);                                              \
    }                                                                 \
    const int fd = real(__VA_ARGS__, flags, mode);                    \
    note_open(path, flags, fd);                                       \
    return fd;                                                        \
  } while (0)

int open(const char* path, int flags, ...) { FORWARD_OPEN("open", open_call, path); }
int open64(const char* path, int flags, ...) { FORWARD_OPEN("open64", open_call, path); }
int openat(int dir, const char* path, int flags, ...) {
  FORWARD_OPEN("openat", openat_call, dir, path);
}
int openat64(int dir, const char* path, int flags, ...) {
  FORWARD_OPEN("openat64", openat_call, dir, path);
}

/* Whether this read of the watched file fails, with errno set; and if not, how much of size it
 * may ask for, up to the mark. */
static int watched_read_fails(size_t* size) {
  static int delayed = 0;
  const long long delay = env_number("READ_FAULT_DELAY_MS", 0);
  if (delay > 0 && !delayed) {
    delayed = 1;
    usleep((useconds_t)(delay * 1000));
  }
  const long long fail_after = env_number("READ_FAULT_AFTER", -1);
  const long long fail_times = env_number("READ_FAULT_TIMES", -1);
  if (fail_after >= 0 && delivered_so_far >= fail_after &&
      (fail_times < 0 || failed_reads < fail_times)) {
    ++failed_reads;
    errno = (int)env_number("READ_FAULT_ERRNO", EIO);
    return 1;
  }
  if (fail_after >= 0 && delivered_so_far < fail_after &&
      (long long)*size > fail_after - delivered_so_far) {
    *size = (size_t)(fail_after - delivered_so_far);
  }
  return 0;
}

static ssize_t note_read(size_t size, ssize_t result) {
  if (result > 0) {
    delivered_so_far += result;
  }
  log_line("%zu %zd\n", size, result);
  return result;
}

ssize_t read(int fd, void* buffer, size_t size) {
  static read_call real = NULL;
  if (real == NULL) {
    real = (read_call)dlsym(RTLD_NEXT, "read");
  }
  if (fd < 0 || fd != watched_fd) {
    return real(fd, buffer, size);
  }
  size_t asked = size;
  return note_read(size, watched_read_fails(&asked) ? -1 : real(fd, buffer, asked));
}

/* The reads at an offset of quendal-layout, which the same marks make fail. */
ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  static pread_call real = NULL;
  if (real == NULL) {
    real = (pread_call)dlsym(RTLD_NEXT, "pread");
  }
  if (fd < 0 || fd != watched_fd) {
    return real(fd, buffer, size, offset);
  }
  size_t asked = size;
  return note_read(size, watched_read_fails(&asked) ? -1 : real(fd, buffer, asked, offset));
}

ssize_t pread64(int fd, void* buffer, size_t size, off64_t offset) {
  static pread64_call real = NULL;
  if (real == NULL) {
    real = (pread64_call)dlsym(RTLD_NEXT, "pread64");
  }
  if (fd < 0 || fd != watched_fd) {
    return real(fd, buffer, size, offset);
  }
  size_t asked = size;
  return note_read(size, watched_read_fails(&asked) ? -1 : real(fd, buffer, asked, offset));
}

int close(int fd) {
  static close_call real = NULL;
  if (real == NULL) {
    real = (close_call)dlsym(RTLD_NEXT, "close");
  }
  if (fd >= 0 && fd == watched_fd) {
    watched_fd = -1;
    log_line("close file\n");
  } else {
    log_line("close %d\n", fd);
  }
  return real(fd);
}

/* The errno that the report's n-th output call fails with, or -1 when it is to succeed. */
static int report_fault(void) {
  const char* errnos = getenv("REPORT_FAULT_ERRNOS");
  if (errnos == NULL || *errnos == '\0') {
    return -1;
  }
  const int call = report_calls++;
  const char* entry = errnos;
  for (int i = 0; i < call; ++i) {
    const char* comma = strchr(entry, ',');
    if (comma == NULL) {
      break; /* the last errno repeats */
    }
    entry = comma + 1;
  }
  return (int)strtol(entry, NULL, 10);
}

/* True when this output call on stream is to fail, with errno set for it; only standard output's
 * calls are the report's. */
static int report_call_fails(FILE* stream) {
  const int fault = stream == stdout ? report_fault() : -1;
  if (fault < 0) {
    return 0;
  }
  errno = fault;
  return 1;
}

int vprintf(const char* format, va_list arguments) {
  static vprintf_call real = NULL;
  if (real == NULL) {
    real = (vprintf_call)dlsym(RTLD_NEXT, "vprintf");
  }
  return report_call_fails(stdout) ? -1 : real(format, arguments);
}

int vfprintf(FILE* stream, const char* format, va_list arguments) {
  static vfprintf_call real = NULL;
  if (real == NULL) {
    real = (vfprintf_call)dlsym(RTLD_NEXT, "vfprintf");
  }
  return report_call_fails(stream) ? -1 : real(stream, format, arguments);
}

/* What fortified builds call for vprintf: one or the other, by the C library's version. */
int __vfprintf_chk(FILE* stream, int flag, const char* format, va_list arguments) {
  static vfprintf_chk_call real = NULL;
  if (real == NULL) {
    real = (vfprintf_chk_call)dlsym(RTLD_NEXT, "__vfprintf_chk");
  }
  return report_call_fails(stream) ? -1 : real(stream, flag, format, arguments);
}

int __vprintf_chk(int flag, const char* format, va_list arguments) {
  static vprintf_chk_call real = NULL;
  if (real == NULL) {
    real = (vprintf_chk_call)dlsym(RTLD_NEXT, "__vprintf_chk");
  }
  return report_call_fails(stdout) ? -1 : real(flag, format, arguments);
}
