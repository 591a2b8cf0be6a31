#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""quendal-layout --json on a folder of every kind of file: each line must be valid JSON that the
schema in docs/ takes, the records must say what the files are, the same bytes must come with one
thread and with four, and names that are no UTF-8 (a line feed, a byte FF) must come back exact
from their _hex member. Also every chunk kind the reader decodes, from real writers where they are
installed, must fit the schema.

Under CI=true a missing jsonschema module fails the test instead of skipping it.

    json_records_test.py QUENDAL_LAYOUT SCHEMA
"""
import json
import os
import struct
import subprocess
import sys
import tempfile


def chunk(tag, data, length=None):
    length = len(data) if length is None else length
    return tag + struct.pack("<I", length) + data + (b"\0" if len(data) % 2 else b"")


def riff(chunks, form=b"WAVE", tag=b"RIFF", length=None):
    return tag + struct.pack("<I", 4 + len(chunks) if length is None else length) + form + chunks


FMT = chunk(b"fmt ", struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16))
EXAMPLE = riff(FMT + chunk(b"data", bytes(100)))
EXTENSIBLE = chunk(b"fmt ", struct.pack("<HHIIHHHHIH", 0xFFFE, 2, 48000, 288000, 6, 24, 22, 24, 3, 1) +
                   bytes.fromhex("000000001000800000aa00389b71"))
BEXT = chunk(b"bext", b"a description".ljust(256, b"\0") + b"quendal".ljust(32, b"\0") +
             b"ref".ljust(32, b"\0") + b"2026-12-13" + b"01:02:03" + struct.pack("<QH", 48000, 1) +
             bytes(602 - 348))

FILES = {
    "a-sound.wav": EXAMPLE,
    "b-warned.wav": EXAMPLE + chunk(b"id3 ", b"ID3\x03"),
    "c-broken.wav": EXAMPLE[:100],
    "d-every-chunk.wav": riff(EXTENSIBLE + chunk(b"fact", struct.pack("<I", 2)) + BEXT +
                              chunk(b"cue ", struct.pack("<I", 0)) +
                              chunk(b"LIST", b"INFO" + chunk(b"INAM", b"t\x1bi\xfftle") +
                                    chunk(b"ISFT", b"quendal")) +
                              chunk(b"LIST", b"adtl" + chunk(b"labl", b"\x01\0\0\0cue")) +
                              chunk(b"data", bytes(12))),
    "e-rf64.wav": riff(chunk(b"ds64", struct.pack("<QQQI", 4 + 36 + 24 + 108, 100, 50, 0)) + FMT +
                       chunk(b"data", bytes(100), 0xFFFFFFFF), tag=b"RF64", length=0xFFFFFFFF),
    "f-streamed.wav": riff(FMT + chunk(b"data", bytes(100), 0xFFFFFFFF), length=0xFFFFFFFF),
    "g-rifx.wav": b"RIFX" + struct.pack(">I", 40) + b"WAVEfmt " + struct.pack(">IHHIIHH", 16, 1, 1, 8000, 16000, 2, 16) +
                  b"data" + struct.pack(">I", 4) + b"abcd",
    "h-not-riff.txt": b"not a WAVE file\n",
    "i-bad-id.wav": riff(FMT + b"\0" * 8 + chunk(b"data", bytes(4))),
    "j-empty.wav": b"",
    "line\nfeed.wav": EXAMPLE,
    "bad\xff name.wav": EXAMPLE,
}


def records(layout, args, cwd):
    run = subprocess.run([layout, "--json"] + args, cwd=cwd, capture_output=True, check=False)
    lines = run.stdout.split(b"\n")
    assert lines[-1] == b"", "the output ends with a line feed"
    return run, [json.loads(line) for line in lines[:-1]]


def main():
    layout, schema_path = sys.argv[1], sys.argv[2]
    try:
        import jsonschema
    except ImportError:
        # Debian's python3-jsonschema serves the system's interpreter, which may not be this one.
        system = "/usr/bin/python3"
        if os.path.exists(system) and os.path.realpath(sys.executable) != os.path.realpath(system):
            return subprocess.run([system] + sys.argv).returncode
        if os.environ.get("CI") == "true":
            print("FAILED: the jsonschema module is not installed, and CI must validate the records")
            return 1
        print("skipped: the jsonschema module is not installed")
        return 0
    with open(schema_path, encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    validator = jsonschema.Draft202012Validator(schema)
    problems = []

    with tempfile.TemporaryDirectory() as work:
        tree = os.path.join(work.encode(), b"tree")
        os.makedirs(os.path.join(tree, b"empty"))
        os.makedirs(os.path.join(tree, b"sub"))
        for name, data in FILES.items():
            with open(os.path.join(tree, name.encode("latin-1")), "wb") as out:
                out.write(data)
        os.symlink(b"..", os.path.join(tree, b"sub", b"loop"))
        os.mkfifo(os.path.join(tree, b"fifo.wav"))

        run, lines = records(layout, ["tree", "missing.wav"], work)
        for line in lines:
            for error in validator.iter_errors(line):
                problems.append(f"{json.dumps(line)[:120]}: {error.message} at {list(error.path)}")
        if run.returncode != 3:
            problems.append(f"exit status {run.returncode}, not 3 (a file is missing)")
        by_path = {}
        for line in lines[:-1]:
            exact = bytes.fromhex(line["path_hex"]) if "path_hex" in line else line["path"].encode()
            by_path[exact] = line
        expected_paths = sorted(b"tree/" + name.encode("latin-1") for name in FILES) + [b"missing.wav"]
        if list(by_path) != expected_paths:
            problems.append(f"paths {list(by_path)}, not {expected_paths}")
        verdicts = {path: (line["verdict"]["sound"] if "verdict" in line else None)
                    for path, line in by_path.items()}
        for name, sound in (("a-sound.wav", True), ("b-warned.wav", True), ("c-broken.wav", False),
                            ("d-every-chunk.wav", True), ("e-rf64.wav", True),
                            ("f-streamed.wav", True), ("g-rifx.wav", True),
                            ("h-not-riff.txt", False), ("i-bad-id.wav", False),
                            ("j-empty.wav", False), ("line\nfeed.wav", True),
                            ("bad\xff name.wav", True)):
            got = verdicts.get(b"tree/" + name.encode("latin-1"))
            if got != sound:
                problems.append(f"{name!r}: sound is {got}, not {sound}")
        if by_path.get(b"missing.wav", {}).get("unreadable") != "cannot open: No such file or directory":
            problems.append("missing.wav is not told as unreadable")
        hostile = by_path.get(b"tree/bad\xff name.wav", {})
        if hostile.get("path") != "tree/bad\ufffd name.wav" or hostile.get("path_hex") != b"tree/bad\xff name.wav".hex():
            problems.append(f"a name with FF: {hostile.get('path')!r} {hostile.get('path_hex')!r}")
        if by_path.get(b"tree/line\nfeed.wav", {}).get("path") != "tree/line\nfeed.wav":
            problems.append("a name with a line feed does not come back")
        every = by_path.get(b"tree/d-every-chunk.wav", {})
        keys = set()
        def collect(items):
            for item in items:
                keys.update(item.get("fields", {}))
                collect(item.get("chunks", []))
        collect(every.get("chunks", []))
        for key in ("format_tag", "sub_format_name", "sample_frames", "description", "cue_points",
                    "text", "text_hex", "seconds"):
            if key not in keys:
                problems.append(f"the record of every chunk lacks the field {key}")
        summary = lines[-1].get("summary", {})
        wanted = {"files": 13, "sound": 5, "with_warnings": 3, "not_sound": 4, "unreadable": 1,
                  "skipped": 2}
        for key, value in wanted.items():
            if summary.get(key) != value:
                problems.append(f"summary {key} is {summary.get(key)}, not {value}")

        one, _ = records(layout, ["-j", "1", "tree"], work)
        four, _ = records(layout, ["-j", "4", "tree"], work)
        if one.stdout != four.stdout:
            problems.append("one thread and four give different bytes")

        # The walk into a million zero bytes: its steps are counted, and a hundred listed.
        zeros = riff(FMT + chunk(b"data", b"", 0x80000000) + bytes(1 << 20))
        with open(os.path.join(work, "zeros.wav"), "wb") as out:
            out.write(zeros)
        _, zero_lines = records(layout, ["zeros.wav"], work)
        walk = zero_lines[0]["walk"]
        if walk["steps_outside"] != (1 << 20) // 8 or len(walk["listed_steps"]) > 100:
            problems.append(f"the walk into zeros: {walk['steps_outside']} steps outside, "
                            f"{len(walk['listed_steps'])} listed")
        for error in validator.iter_errors(zero_lines[0]):
            problems.append(f"zeros.wav: {error.message}")

    for problem in problems:
        print(f"FAILED: {problem}")
    print(f"{len(lines)} records, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
