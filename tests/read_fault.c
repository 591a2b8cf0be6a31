/* SPDX-License-Identifier: MIT */
/* A preload library for the tests: watches the program's reads of one file and can make them fail.
 *
 *   READ_FAULT_FILE    the path, as the program opens it, of the file to watch (required)
 *   READ_FAULT_AFTER   deliver this many bytes of the file, then fail every further read of it
 *                      (unset: never fail); a request that reaches past the mark gets the bytes
 *                      up to it, as a short read
 *   READ_FAULT_ERRNO   the errno of the failure (default EIO)
 *   READ_FAULT_LOG     a file to which every read request on the watched file is appended as
 *                      "<size asked> <result>\n"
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

static long long env_number(const char* name, long long fallback) {
  const char* value = getenv(name);
  return value != NULL && *value != '\0' ? strtoll(value, NULL, 10) : fallback;
}

static void note_open(const char* path, int fd) {
  const char* watched = getenv("READ_FAULT_FILE");
  if (fd >= 0 && watched != NULL && strcmp(path, watched) == 0) {
    watched_fd = fd;
    delivered_so_far = 0;
  }
}

static void log_request(size_t asked, ssize_t result) {
  const char* log_path = getenv("READ_FAULT_LOG");
  if (log_path == NULL) {
    return;
  }
  FILE* log = fopen(log_path, "a");
  if (log != NULL) {
    fprintf(log, "%zu %zd\n", asked, result);
    fclose(log);
  }
}

typedef int (*open_call)(const char*, int, ...);
typedef int (*openat_call)(int, const char*, int, ...);
typedef ssize_t (*read_call)(int, void*, size_t);
typedef int (*close_call)(int);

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
    note_open(path, fd);                                              \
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

ssize_t read(int fd, void* buffer, size_t size) {
  static read_call real = NULL;
  if (real == NULL) {
    real = (read_call)dlsym(RTLD_NEXT, "read");
  }
  if (fd < 0 || fd != watched_fd) {
    return real(fd, buffer, size);
  }
  const long long fail_after = env_number("READ_FAULT_AFTER", -1);
  ssize_t result;
  if (fail_after >= 0 && delivered_so_far >= fail_after) {
    errno = (int)env_number("READ_FAULT_ERRNO", EIO);
    result = -1;
  } else {
    size_t asked = size;
    if (fail_after >= 0 && (long long)asked > fail_after - delivered_so_far) {
      asked = (size_t)(fail_after - delivered_so_far);
    }
    result = real(fd, buffer, asked);
    if (result > 0) {
      delivered_so_far += result;
    }
  }
  const int saved_errno = errno;
  log_request(size, result);
  errno = saved_errno;
  return result;
}

int close(int fd) {
  static close_call real = NULL;
  if (real == NULL) {
    real = (close_call)dlsym(RTLD_NEXT, "close");
  }
  if (fd >= 0 && fd == watched_fd) {
    watched_fd = -1;
  }
  return real(fd);
}
