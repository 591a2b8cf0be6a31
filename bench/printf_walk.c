/* SPDX-License-Identifier: MIT */
/* The walk written plainly: the same reads as quendal (a 12-byte and a 24-byte request, then per
 * chunk an 8-byte header and its data in pieces of at most 512 bytes) and the same report lines,
 * each printed with one printf, into a file or a pipe. quendal's instructions per chunk over this
 * walk's are what its structure costs. Plain files only: no short reads, no terminal, no failed
 * read or write is looked at. */
#include <fcntl.h>
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static uint32_t u32(const unsigned char* b) {
  return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}
static int s16(const unsigned char* b) { return (int16_t)(uint16_t)(b[0] | b[1] << 8); }

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    return 1;
  }
  unsigned char h[24];
  char id[5] = {0};
  int64_t pos = 0;
  printf("file:        %s\n", argv[1]);
  if (read(fd, h, 12) != 12) {
    return 1;
  }
  memcpy(id, h, 4);
  printf("Kennung:     %08" PRIx32 " %s\n", u32(h), id);
  printf("Laenge:      %ld\n", (long)(int32_t)u32(h + 4));
  memcpy(id, h + 8, 4);
  printf("Typ:         %08" PRIx32 " %s\n", u32(h + 8), id);
  pos = 12;
  printf("after main chunk read pos=%" PRId64 " 0x%" PRIX64 "\n\n", pos, (uint64_t)pos);
  if (read(fd, h, 24) != 24) {
    return 1;
  }
  memcpy(id, h, 4);
  printf("Sub-Kennung: %08" PRIx32 " %s\n", u32(h), id);
  printf("Sub-Laenge:  %ld\n", (long)(int32_t)u32(h + 4));
  printf("Format:      %04x\n", (unsigned)s16(h + 8));
  printf("Kanaele:     %04x\n", (unsigned)s16(h + 10));
  printf("Sample-Freq: %ld\n", (long)(int32_t)u32(h + 12));
  printf("Bytes/Sample:%d\n", s16(h + 20));
  printf("Bits/Sample: %d\n", s16(h + 22));
  pos = 36;
  printf("after format chunk read pos=%" PRId64 " 0x%" PRIX64 "\n\n", pos, (uint64_t)pos);
  unsigned char frame[8] = {0};
  unsigned char skip[512];
  uint32_t count = 0;
  ssize_t got;
  while ((got = read(fd, frame, 8)) > 0) {
    pos += got;
    memcpy(id, frame, 4);
    printf("frame count=%u\n", (unsigned)++count);
    printf("Kennung: %08" PRIx32 " %s\n", u32(frame), id);
    long remaining = (long)(int32_t)u32(frame + 4);
    printf("Laenge:  %ld\n", remaining);
    while (remaining > 0) {
      got = read(fd, skip, remaining < 512 ? (size_t)remaining : 512);
      if (got <= 0) {
        break;
      }
      remaining -= got;
      pos += got;
    }
    printf("after frame=%u read pos=%" PRId64 " 0x%" PRIX64 "\n\n", (unsigned)count, pos,
           (uint64_t)pos);
  }
  close(fd);
  printf("last read pos=%" PRId64 "\nreturn code=1\n", pos);
  return 1;
}
