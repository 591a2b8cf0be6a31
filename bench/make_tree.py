#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes a tree of WAV files for quendal-layout's archive benchmark: a mix of sizes, of layouts
as real writers make them (sox, ffmpeg with its INFO list, RF64, a writer to a pipe, Broadcast
Wave) and of faults (cut short, a missing pad byte, no data, bytes after the RIFF chunk), in
folders of a hundred. The same arguments make the same bytes.

    make_tree.py DIR [COUNT]        (COUNT files, 10,000 by default)

It also writes DIR.plan: for each file, where quendal-layout reads it (each chunk header and the
fields of the chunks it decodes), for the floor program bench/header_floor.c.
"""
import os
import random
import struct
import sys


def chunk(tag, data, length=None):
    length = len(data) if length is None else length
    return tag + struct.pack("<I", length) + data + (b"\0" if len(data) % 2 else b"")


def pcm_format(channels, rate, bits):
    align = channels * ((bits + 7) // 8)
    return chunk(b"fmt ", struct.pack("<HHIIHH", 1, channels, rate, rate * align, align, bits))


def extensible_format(channels, rate, bits, sub_tag=1):
    align = channels * ((bits + 7) // 8)
    return chunk(b"fmt ", struct.pack("<HHIIHHHHIH", 0xFFFE, channels, rate, rate * align, align,
                                      bits, 22, bits, (1 << channels) - 1, sub_tag) +
                 bytes.fromhex("000000001000800000aa00389b71"))


def riff(chunks, tag=b"RIFF", length=None):
    return tag + struct.pack("<I", 4 + len(chunks) if length is None else length) + b"WAVE" + chunks


# Samples that look like sound rather than silence: a walk out of step reads them as it reads
# real files, a length here and there, not a run of empty chunks.
NOISE = bytes(random.Random(1).getrandbits(8) for _ in range(1 << 16))


def samples(count):
    return (NOISE * (count // len(NOISE) + 1))[:count]


def make_file(rng, index):
    """One file's bytes, as one of the writers or faults, with data of a size drawn from a mix:
    mostly a few KiB to a few hundred, now and then a few MiB."""
    frames = rng.choice([200, 800, 2000, 8000, 20000, 60000]) if index % 50 else 400000
    kind = index % 12
    if kind in (0, 1, 2):  # sox, 16-bit
        return riff(pcm_format(2, 44100, 16) + chunk(b"data", samples(frames * 4)))
    if kind == 3:  # sox, 24-bit: WAVE_FORMAT_EXTENSIBLE
        return riff(extensible_format(2, 48000, 24) + chunk(b"fact", struct.pack("<I", frames)) +
                    chunk(b"data", samples(frames * 6)))
    if kind == 4:  # ffmpeg, with its INFO list
        return riff(pcm_format(1, 44100, 16) +
                    chunk(b"LIST", b"INFO" + chunk(b"ISFT", b"Lavf59.27.100\0")) +
                    chunk(b"data", samples(frames * 2)))
    if kind == 5:  # 32-bit float
        return riff(extensible_format(1, 48000, 32, 3) + chunk(b"fact", struct.pack("<I", frames)) +
                    chunk(b"data", samples(frames * 4)))
    if kind == 6:  # Broadcast Wave
        bext = (b"take 1".ljust(256, b"\0") + b"recorder".ljust(32, b"\0") + bytes(32) +
                b"2026-12-13" + b"12:00:00" + struct.pack("<QH", 0, 1) + bytes(602 - 348))
        return riff(chunk(b"bext", bext) + pcm_format(2, 48000, 16) +
                    chunk(b"data", samples(frames * 4)))
    if kind == 7:  # written to a pipe: lengths not filled in
        return riff(pcm_format(1, 8000, 16) + chunk(b"data", samples(frames * 2), 0xFFFFFFFF),
                    length=0xFFFFFFFF)
    if kind == 8:  # RF64
        data = samples(frames * 2)
        ds64 = chunk(b"ds64", struct.pack("<QQQI", 4 + 36 + 24 + 8 + len(data), len(data), frames, 0))
        return riff(ds64 + pcm_format(1, 44100, 16) + chunk(b"data", data, 0xFFFFFFFF),
                    tag=b"RF64", length=0xFFFFFFFF)
    if kind == 9:  # cut short
        whole = riff(pcm_format(2, 44100, 16) + chunk(b"data", samples(frames * 4)))
        return whole[:len(whole) // 2]
    if kind == 10:  # an INFO value without its pad byte, and an ID3 tag after the RIFF chunk
        info = b"INFO" + struct.pack("<4sI", b"INAM", 5) + b"title" + chunk(b"IART", b"artist")
        return riff(pcm_format(1, 22050, 8) + chunk(b"LIST", info) +
                    chunk(b"data", samples(frames))) + chunk(b"id3 ", b"ID3\x03" + bytes(60))
    return riff(pcm_format(1, 44100, 16))  # no data


def read_places(data):
    """Where quendal-layout reads a file: (offset, bytes) of each header and decoded field."""
    places = [(0, 12)]
    at = 12
    end = len(data)
    while at + 8 <= end:
        tag = data[at:at + 4]
        length = struct.unpack_from("<I", data, at + 4)[0]
        decoded = {b"fmt ": 40, b"fact": 4, b"ds64": 28, b"bext": 602}.get(tag, 4 if tag == b"LIST" else 0)
        places.append((at, 8 + min(decoded, length)))
        if length == 0xFFFFFFFF:
            break
        if tag == b"LIST":
            sub = at + 12
            while sub + 8 <= at + 8 + length:
                places.append((sub, 8 + struct.unpack_from("<I", data, sub + 4)[0]))
                sub += 8 + struct.unpack_from("<I", data, sub + 4)[0]
        at += 8 + length + (length & 1)
    return places


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    rng = random.Random(20261213)
    with open(root + ".plan", "w") as plan:
        for index in range(count):
            folder = os.path.join(root, f"{index // 100:03d}")
            os.makedirs(folder, exist_ok=True)
            path = os.path.join(folder, f"take-{index:05d}.wav")
            data = make_file(rng, index)
            if not os.path.exists(path) or os.path.getsize(path) != len(data):
                with open(path, "wb") as out:
                    out.write(data)
            places = ",".join(f"{offset}:{size}" for offset, size in read_places(data))
            plan.write(f"{path}\t{places}\n")


if __name__ == "__main__":
    main()
