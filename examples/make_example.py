#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the bundled examples, byte for byte the same on every run:

- example.wav: 50 samples (6.25 ms) of a 440 Hz tone, 8000 Hz, mono, 16-bit PCM. The smallest
  ordinary WAVE file: a RIFF header, a 16-byte format chunk and one data chunk of 100 bytes,
  144 bytes in all. quendal's walk follows every chunk of it.
- out-of-step.wav: the same tone, 24-bit stereo at 48000 Hz, as sox writes such a file: a 40-byte
  WAVE_FORMAT_EXTENSIBLE format chunk, a fact chunk and the data. A sound file that the walk,
  which reads 16 bytes of the format chunk, walks out of step.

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


parser = argparse.ArgumentParser(description="Writes the bundled example WAVE files.")
parser.add_argument("folder", nargs="?", default=os.path.dirname(os.path.abspath(__file__)),
                    help="where to write them (default: examples/)")
folder = parser.parse_args().folder
for name, data in (("example.wav", example()), ("out-of-step.wav", out_of_step())):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)
