#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""quendal-layout on WAV files that real writers make here and now: sox, ffmpeg (to a file, to a
pipe, as RF64), espeak-ng and Python's wave. Every one of them is sound: the verdict must say so
with exactly the warnings the table expects (a length a writer to a pipe could not fill in, a
last pad byte left out), and the exit status must be 0. The walk's verdict is held against an
independent reading: the declared chunks as this script parses them, and the walk's steps as
quendal itself reports them; its kind must also be the one the table expects.

A writer that is not installed is skipped, but under CI=true (as CI runs) it fails the test: the
proof must not disappear with a package.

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
STREAMED = ["STREAMED", "STREAMED"]  # the RIFF length and the data length

# name, the command that writes out.wav (a list, "|"-joined shell text for a pipe, or None for
# Python's wave), what the walk must do, the warnings the file's verdict must name.
WRITERS = [
    ("sox 16-bit mono", ["sox", "-n", "-r", "8000", "-c", "1", "-b", "16", "out.wav"] + SINE,
     "follows", []),
    ("sox 8-bit mono, odd data", ["sox", "-n", "-r", "8000", "-c", "1", "-b", "8", "out.wav",
                                  "synth", "401s", "sine", "440"], "leaves", []),
    ("sox 24-bit stereo", ["sox", "-n", "-r", "8000", "-c", "2", "-b", "24", "out.wav"] + SINE,
     "leaves", []),
    ("sox 32-bit float", ["sox", "-n", "-r", "8000", "-c", "1", "-b", "32", "-e",
                          "floating-point", "out.wav"] + SINE, "leaves", []),
    ("sox 16-bit, 6 channels", ["sox", "-n", "-r", "8000", "-c", "6", "-b", "16", "out.wav"] + SINE,
     "leaves", []),
    ("sox to a pipe", "sox -n -r 8000 -c 1 -b 16 -t wav - synth 0.05 sine 440 2>/dev/null | cat >out.wav",
     "follows", STREAMED),
    ("ffmpeg s16le", FFMPEG + ["-c:a", "pcm_s16le", "out.wav"], "follows", []),
    ("ffmpeg s16le bitexact", FFMPEG + ["-bitexact", "-c:a", "pcm_s16le", "out.wav"], "follows", []),
    ("ffmpeg s24le, 6 channels", FFMPEG + ["-ac", "6", "-c:a", "pcm_s24le", "out.wav"], "leaves", []),
    ("ffmpeg f32le", FFMPEG + ["-c:a", "pcm_f32le", "out.wav"], "leaves", []),
    ("ffmpeg A-law", FFMPEG + ["-c:a", "pcm_alaw", "out.wav"], "leaves", []),
    ("ffmpeg u8, odd data", FFMPEG + ["-af", "atrim=end_sample=401", "-c:a", "pcm_u8", "out.wav"],
     "leaves", []),
    ("ffmpeg to a pipe", "ffmpeg -loglevel error -f lavfi -i sine=d=0.05 -f wav - | cat >out.wav",
     "leaves", STREAMED),
    ("ffmpeg RF64", FFMPEG + ["-rf64", "always", "out.wav"], "rejects", []),
    ("espeak-ng", ["espeak-ng", "-w", "out.wav", "hello"], "follows", []),
    ("espeak-ng to a pipe", "espeak-ng --stdout hello | cat >out.wav", "follows", STREAMED),
    ("Python wave 16-bit", None, "follows", []),
    # Python's wave writes no pad byte after odd data; the walk ends with the file.
    ("Python wave 8-bit, odd data", None, "follows", ["PAD_MISSING_END"]),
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
    offsets = []
    at = 12
    while at + 8 <= len(data):
        offsets.append(at)
        length = struct.unpack_from("<I", data, at + 4)[0]
        if length == 0xFFFFFFFF:  # a length a writer to a pipe left: the rest of the file
            break
        at += 8 + length + (length & 1)
    return offsets


def walk_header_offsets(quendal, path):
    """The offsets at which the walk read each frame header, from quendal's own report."""
    report = subprocess.run([quendal, path], capture_output=True, check=False).stdout.decode("latin-1")
    ends = [int(value) for value in re.findall(r"^after .* read pos=(-?\d+) ", report, re.M)]
    return ends[1:-1] if len(ends) > 2 else []  # each frame starts where the step before it ended


def writer_missing(command):
    program = command.split()[0] if isinstance(command, str) else command[0]
    return shutil.which(program) is None and program


def main():
    quendal, layout = sys.argv[1], sys.argv[2]
    in_ci = os.environ.get("CI") == "true"
    passed = failed = skipped = 0
    with tempfile.TemporaryDirectory() as work:
        for name, command, expected_walk, expected_warnings in WRITERS:
            path = os.path.join(work, "out.wav")
            if os.path.exists(path):
                os.remove(path)
            missing = command is not None and writer_missing(command)
            if missing:
                if in_ci:
                    print(f"FAILED: {name}: {missing} is not installed, and CI must run every writer")
                    failed += 1
                else:
                    print(f"skipped: {name}: {missing} is not installed")
                    skipped += 1
                continue
            if command is None:
                python_wave(path, name)
            else:
                subprocess.run(command, cwd=work, check=True, shell=isinstance(command, str))
            data = open(path, "rb").read()
            run = subprocess.run([layout, path], capture_output=True, check=False)
            text = run.stdout.decode("utf-8", "replace")
            verdict = re.search(r"^verdict:  (.*)$", text, re.M)
            walk = re.search(r"^walk:     (.*)$", text, re.M)
            warnings = re.findall(r"^warning:  at \d+, ([A-Z0-9_]+):", text, re.M)
            errors = re.findall(r"^error:    at \d+, ([A-Z0-9_]+):", text, re.M)
            said = walk.group(1) if walk else "(no walk verdict)"
            problems = []
            if run.returncode != 0:
                problems.append(f"exit status {run.returncode}")
            if errors:
                problems.append(f"errors {errors}")
            if warnings != expected_warnings:
                problems.append(f"warnings {warnings}, not {expected_warnings}")
            count = len(expected_warnings)
            want = "sound" if count == 0 else f"sound, with {count} warning{'s' if count > 1 else ''}"
            if not verdict or verdict.group(1) != want:
                problems.append(f"the verdict is not \"{want}\"")
            if expected_walk == "rejects":
                kind, offset = "rejects", None
            else:
                chunks = set(declared_chunk_offsets(data))
                outside = [at for at in walk_header_offsets(quendal, path) if at not in chunks]
                kind, offset = ("leaves", outside[0]) if outside else ("follows", None)
            if kind != expected_walk:
                problems.append(f"the independent reading says the walk {kind}, the table {expected_walk}")
            if kind == "follows" and said != "the walk follows every chunk of the file":
                problems.append("the walk's verdict does not say it follows")
            if kind == "rejects" and not said.startswith("the walk rejects the file: "):
                problems.append("the walk's verdict does not say it rejects the file")
            found = re.search(r"leaves the file's chunks at offset (\d+)", said)
            if kind == "leaves" and (found is None or int(found.group(1)) != offset):
                problems.append(f"the walk leaves at {offset}")
            if problems:
                print(f"FAILED: {name}: {'; '.join(problems)}\n{text}")
                failed += 1
            else:
                print(f"ok: {name}: {verdict.group(1)}; {said}")
                passed += 1
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
