/* SPDX-License-Identifier: MIT */
/* The floor of checking many files: for each file of a plan, open it, read the bytes that
 * quendal-layout reads (each chunk header and the fields it decodes, where the plan says), and
 * close it. No parsing, no output, one thread: what the system costs for the same reads.
 *
 *     header_floor PLAN
 *
 * PLAN has a line a file: its path, a tab, then offset:bytes pairs separated by commas. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: header_floor PLAN\n");
    return 2;
  }
  FILE* plan = fopen(argv[1], "r");
  if (plan == NULL) {
    perror("header_floor");
    return 2;
  }
  static char line[1 << 16];
  static unsigned char buffer[1 << 16];
  long long files = 0;
  while (fgets(line, sizeof line, plan) != NULL) {
    char* tab = strchr(line, '\t');
    if (tab == NULL) {
      continue;
    }
    *tab = '\0';
    const int fd = open(line, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    for (char* place = tab + 1; *place != '\0' && *place != '\n';) {
      char* end = NULL;
      const long long offset = strtoll(place, &end, 10);
      const long long size = strtoll(end + 1, &end, 10);
      const size_t asked = size < (long long)sizeof buffer ? (size_t)size : sizeof buffer;
      if (pread(fd, buffer, asked, (off_t)offset) < 0) {
        break;
      }
      place = *end == ',' ? end + 1 : end;
    }
    close(fd);
    ++files;
  }
  fclose(plan);
  return files > 0 ? 0 : 1;
}
