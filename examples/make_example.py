#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the bundled examples, byte for byte the same on every run:

- example.wav: 50 samples (6.25 ms) of a 440 Hz tone, 8000 Hz, mono, 16-bit PCM. The smallest
  ordinary WAVE file: a RIFF header, a 16-byte format chunk and one data chunk of 100 bytes,
  144 bytes in all. quendal's walk follows every chunk of it.
- out-of-step.wav: the same tone, 24-bit stereo at 48000 Hz, as sox writes such a file: a 40-byte
  WAVE_FORMAT_EXTENSIBLE format chunk, a fact chunk and the data. A sound file that the walk,
  which reads 16 bytes of the format chunk, walks out of step.
- cut-short.wav: the first 100 bytes of example.wav, as a copy that stopped early leaves it: not
  sound (its RIFF chunk and its data chunk run past the end of the file), though the walk follows
  every chunk it finds.
- piped.wav: example.wav as a writer leaves it that cannot seek back to fill in its lengths (ffmpeg
  writing to a pipe): both lengths 0xFFFFFFFF. Sound with warnings; the walk takes the data's
  length for a negative one and leaves the chunks.
- rf64.wav: example.wav as RF64, its sizes in a ds64 chunk (ffmpeg -rf64 always): sound, and a file
  the walk, which reads RIFF alone, rejects.

    python3 examples/make_example.py [DIR]      (default: the folder of this script)
"""
import argparse
import math
import os
import struct


def riff(chunks):
    body = b"WAVE" + chunks
    return struct.pack("<4sI", b"RIFF", len(body)) + body


def tone(rate, count, width, channels):
    frames = []
    for n in range(count):
        value = round(12000 * math.sin(2 * math.pi * 440 * n / rate))
        sample = (value * (1 << (8 * width - 16))).to_bytes(width, "little", signed=True)
        frames.append(sample * channels)
    return b"".join(frames)


def example():
    samples = tone(8000, 50, 2, 1)
    fmt = struct.pack("<4sIhhIIhh", b"fmt ", 16, 1, 1, 8000, 8000 * 2, 2, 16)
    return riff(fmt + struct.pack("<4sI", b"data", len(samples)) + samples)


def out_of_step():
    rate, count, channels, width = 48000, 48, 2, 3
    samples = tone(rate, count, width, channels)
    align = channels * width
    # cbSize 22, 24 valid bits, front left and right, KSDATAFORMAT_SUBTYPE_PCM.
    extension = struct.pack("<HHI", 22, 24, 0x3) + bytes.fromhex("0100000000001000800000aa00389b71")
    fmt = struct.pack("<4sIHHIIHH", b"fmt ", 40, 0xFFFE, channels, rate, rate * align, align,
                      8 * width) + extension
    fact = struct.pack("<4sII", b"fact", 4, count)
    return riff(fmt + fact + struct.pack("<4sI", b"data", len(samples)) + samples)


def cut_short():
    return example()[:100]


def piped():
    samples = tone(8000, 50, 2, 1)
    fmt = struct.pack("<4sIhhIIhh", b"fmt ", 16, 1, 1, 8000, 8000 * 2, 2, 16)
    return struct.pack("<4sI4s", b"RIFF", 0xFFFFFFFF, b"WAVE") + fmt + \
        struct.pack("<4sI", b"data", 0xFFFFFFFF) + samples


def rf64():
    samples = tone(8000, 50, 2, 1)
    fmt = struct.pack("<4sIhhIIhh", b"fmt ", 16, 1, 1, 8000, 8000 * 2, 2, 16)
    ds64_body = struct.pack("<QQQI", 4 + 36 + 24 + 8 + len(samples), len(samples), 50, 0)
    ds64 = struct.pack("<4sI", b"ds64", len(ds64_body)) + ds64_body
    return struct.pack("<4sI4s", b"RF64", 0xFFFFFFFF, b"WAVE") + ds64 + fmt + \
        struct.pack("<4sI", b"data", 0xFFFFFFFF) + samples


EXAMPLES = (("example.wav", example), ("out-of-step.wav", out_of_step), ("cut-short.wav", cut_short),
            ("piped.wav", piped), ("rf64.wav", rf64))

parser = argparse.ArgumentParser(description="Writes the bundled example WAVE files.")
parser.add_argument("folder", nargs="?", default=os.path.dirname(os.path.abspath(__file__)),
                    help="where to write them (default: examples/)")
folder = parser.parse_args().folder
for name, make in EXAMPLES:
    with open(os.path.join(folder, name), "wb") as out:
        out.write(make())
