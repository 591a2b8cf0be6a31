#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""quendal-layout on WAV files that real writers make here and now (sox, ffmpeg, Python's wave;
a writer that is not installed is skipped), held against an independent reading of each file:
the declared chunks as this script parses them, and the walk's steps as quendal itself reports
them. The verdict's kind, its offset and the exit status must agree with that reading, and the
kind must be the one the table expects of the writer.

    real_writers_test.py QUENDAL QUENDAL_LAYOUT
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

SINE = ["synth", "0.05", "sine", "440"]
FFMPEG = ["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=d=0.05", "-y"]

# name, the command that writes out.wav (None: Python's wave), what the walk must do.
WRITERS = [
    ("sox 16-bit mono", ["sox", "-n", "-r", "8000", "-c", "1", "-b", "16", "out.wav"] + SINE, "follows"),
    ("sox 8-bit mono, odd data", ["sox", "-n", "-r", "8000", "-c", "1", "-b", "8", "out.wav", "synth",
                                  "401s", "sine", "440"], "leaves"),
    ("sox 24-bit stereo", ["sox", "-n", "-r", "8000", "-c", "2", "-b", "24", "out.wav"] + SINE, "leaves"),
    ("sox 32-bit float", ["sox", "-n", "-r", "8000", "-c", "1", "-b", "32", "-e", "floating-point",
                          "out.wav"] + SINE, "leaves"),
    ("sox 16-bit, 6 channels", ["sox", "-n", "-r", "8000", "-c", "6", "-b", "16", "out.wav"] + SINE, "leaves"),
    ("ffmpeg s16le", FFMPEG + ["-c:a", "pcm_s16le", "out.wav"], "follows"),
    ("ffmpeg s16le bitexact", FFMPEG + ["-bitexact", "-c:a", "pcm_s16le", "out.wav"], "follows"),
    ("ffmpeg s24le, 6 channels", FFMPEG + ["-ac", "6", "-c:a", "pcm_s24le", "out.wav"], "leaves"),
    ("ffmpeg f32le", FFMPEG + ["-c:a", "pcm_f32le", "out.wav"], "leaves"),
    ("ffmpeg u8, odd data", FFMPEG + ["-af", "atrim=end_sample=401", "-c:a", "pcm_u8", "out.wav"],
     "leaves"),
    ("Python wave 16-bit", None, "follows"),
    # Python's wave writes no pad byte after odd data: the walk ends with the file.
    ("Python wave 8-bit, odd data", None, "follows"),
]


def python_wave(path, name):
    with wave.open(path, "wb") as out:
        width = 1 if "8-bit" in name else 2
        out.setnchannels(1)
        out.setsampwidth(width)
        out.setframerate(8000)
        out.writeframes(bytes(401 * width))


def declared_chunk_offsets(data):
    """The offsets of the chunk headers after the RIFF header, as the lengths declare them."""
    riff_end = 8 + struct.unpack_from("<I", data, 4)[0]
    offsets = []
    at = 12
    while at + 8 <= len(data):
        if at == riff_end and 12 < riff_end < len(data):
            break
        offsets.append(at)
        length = struct.unpack_from("<I", data, at + 4)[0]
        at += 8 + length + (length & 1)
    return offsets


def walk_header_offsets(quendal, path):
    """The offsets at which the walk read each frame header, from quendal's own report."""
    report = subprocess.run([quendal, path], capture_output=True, check=False).stdout.decode("latin-1")
    ends = [int(value) for value in re.findall(r"^after .* read pos=(-?\d+) ", report, re.M)]
    return ends[1:-1] if len(ends) > 2 else []  # each frame starts where the step before it ended


def main():
    quendal, layout = sys.argv[1], sys.argv[2]
    passed = failed = skipped = 0
    with tempfile.TemporaryDirectory() as work:
        for name, command, expected in WRITERS:
            path = os.path.join(work, "out.wav")
            if os.path.exists(path):
                os.remove(path)
            if command is None:
                python_wave(path, name)
            elif shutil.which(command[0]) is None:
                print(f"skipped: {name}: {command[0]} is not installed")
                skipped += 1
                continue
            else:
                subprocess.run(command, cwd=work, check=True)
            data = open(path, "rb").read()
            chunks = set(declared_chunk_offsets(data))
            outside = [at for at in walk_header_offsets(quendal, path) if at not in chunks]
            kind, offset = ("leaves", outside[0]) if outside else ("follows", None)
            run = subprocess.run([layout, path], capture_output=True, check=False)
            verdict = re.search(rb"^verdict:  (.*)$", run.stdout, re.M)
            said = verdict.group(1).decode() if verdict else "(no verdict)"
            found = re.search(r"leaves the file's chunks at offset (\d+)", said)
            problems = []
            if kind != expected:
                problems.append(f"the independent reading says {kind}, the table {expected}")
            if run.returncode != (0 if kind == "follows" else 1):
                problems.append(f"exit status {run.returncode}")
            if kind == "follows" and "follows every chunk" not in said:
                problems.append("the verdict does not say the walk follows")
            if kind == "leaves" and (found is None or int(found.group(1)) != offset):
                problems.append(f"the walk leaves at {offset}")
            if problems:
                print(f"FAILED: {name}: {'; '.join(problems)}\n  verdict: {said}")
                failed += 1
            else:
                print(f"ok: {name}: {said}")
                passed += 1
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
