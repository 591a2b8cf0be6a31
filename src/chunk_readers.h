// SPDX-License-Identifier: MIT
// The three readers of a RIFF file: the RIFF header, the format chunk, and every chunk after it
// (a "frame"). Each reads straight on from where the previous read stopped, prints its own report
// lines and returns the bytes it consumed, or a negative value on failure.
#pragma once

#include <cstdint>

constexpr int main_chunk_size = 12;
constexpr int format_chunk_size = 24;
constexpr int frame_header_size = 8;

// 12 on success; -1 when fewer than 12 bytes could be read; -2 when the identifier is not "RIFF".
int read_main_chunk(int fd);

// 24 on success; -1 when fewer than 24 bytes could be read or the identifier is not "fmt ".
// A read that fails (rather than finding the end of the file) in either reader has its reason told
// with print_read_error.
int read_format_chunk(int fd);

// The header bytes plus the data bytes read for one chunk (at least 1); -1 at the end of the file
// or when the header read failed before a byte came. The total is 64-bit: a chunk of 2 GiB and
// more is counted whole. frame_header belongs to the caller and keeps its bytes from one call to
// the next. A read that fails sets read_error to the platform's error number; the frame is then
// reported and counted as far as it was read, as if the file ended there, and no further read is
// issued. Call it no more once read_error is set.
std::int64_t read_frame(int fd, unsigned char (&frame_header)[frame_header_size], int& read_error);

// Tells on standard error why a read of the file failed: "ERROR: cannot read file: <reason>".
void print_read_error(int read_error);
