#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws docs/example-layout.svg: the 144 bytes of examples/example.wav, field by field, with
each field's byte range and bytes, the report line it becomes, and where each progress position
falls. Run it again to remake the file byte for byte:
    python3 docs/make_layout.py [output path]
"""
import argparse
import os
import struct
import sys
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "examples", "example.wav")

ROW = 24         # height of a field's row
DATA_ROW = 72    # height of the data chunk's row, which stands for 100 bytes
TOP = 64
WIDTH = 960
COLUMNS = {"range": 16, "bytes": 104, "field": 330, "line": 520}
BLANK = "\u2423"  # shows the blank that ends the format chunk's identifier line
COLOURS = {"riff": "#dbe9f6", "fmt": "#e3f1dc", "frame": "#fbe8d3", "data": "#f6f0d8"}


def read_example():
    with open(EXAMPLE, "rb") as wav:
        return wav.read()


def fields(data):
    """(first byte, width, group, field name, report lines) for each field, in file order."""
    def i16(at):
        return struct.unpack_from("<h", data, at)[0]

    def i32(at):
        return struct.unpack_from("<i", data, at)[0]

    def ident(at):
        value = struct.unpack_from("<I", data, at)[0]
        return f"{value:08x} {data[at:at + 4].decode('latin-1')}"

    return [
        (0, 4, "riff", "chunk identifier", [f"Kennung:     {ident(0)}"]),
        (4, 4, "riff", "length", [f"Laenge:      {i32(4)}"]),
        (8, 4, "riff", "form type", [f"Typ:         {ident(8)}"]),
        (12, 4, "fmt", "chunk identifier", [f"Sub-Kennung: {ident(12).rstrip(' ')}{BLANK}"]),
        (16, 4, "fmt", "length", [f"Sub-Laenge:  {i32(16)}"]),
        (20, 2, "fmt", "format tag", [f"Format:      {i16(20) & 0xFFFFFFFF:04x}"]),
        (22, 2, "fmt", "channels", [f"Kanaele:     {i16(22) & 0xFFFFFFFF:04x}"]),
        (24, 4, "fmt", "sample rate", [f"Sample-Freq: {i32(24)}"]),
        (28, 4, "fmt", "bytes per second", ["(read, never shown)"]),
        (32, 2, "fmt", "bytes per sample", [f"Bytes/Sample:{i16(32)}"]),
        (34, 2, "fmt", "bits per sample", [f"Bits/Sample: {i16(34)}"]),
        (36, 4, "frame", "chunk identifier", ["frame count=1", f"Kennung: {ident(36)}"]),
        (40, 4, "frame", "length", [f"Laenge:  {i32(40)}"]),
        (44, i32(40), "data", "data, skipped by reading", ["(one read request of 100 bytes)"]),
    ]


# The lines printed when the read position stands at a byte: before the first read, and the
# progress lines after each step.
POSITIONS = [
    (0, ["file:        examples/example.wav"]),
    (12, ["after main chunk read pos=12 0xC"]),
    (36, ["after format chunk read pos=36 0x24"]),
    (144, ["after frame=1 read pos=144 0x90", "last read pos=144", "return code=1"]),
]


def text(x, y, content, size=13, mono=False, weight=None, fill="#222"):
    family = "DejaVu Sans Mono, Consolas, monospace" if mono else "DejaVu Sans, Arial, sans-serif"
    bold = f' font-weight="{weight}"' if weight else ""
    return (f'<text x="{x}" y="{y}" font-family="{family}" font-size="{size}"{bold} '
            f'fill="{fill}" xml:space="preserve">{escape(content)}</text>')


def progress_band(parts, y, position, lines):
    """A mark across the bytes where the read position stands, with the lines printed there;
    returns the y below the band."""
    parts.append(f'<line x1="4" y1="{y}" x2="{WIDTH - 4}" y2="{y}" '
                 f'stroke="#c0392b" stroke-width="2"/>')
    parts.append(f'<circle cx="8" cy="{y}" r="4" fill="#c0392b"/>')
    parts.append(text(COLUMNS["range"], y + 18, f"read pos={position}", size=12, weight="bold",
                      fill="#c0392b"))
    for index, line in enumerate(lines):
        parts.append(text(COLUMNS["line"], y + 18 + 18 * index, line, mono=True, weight="bold",
                          fill="#c0392b"))
    return y + 18 * len(lines) + 8


def draw(data):
    parts = []
    y = TOP
    header_y = TOP - 12
    for name, x in COLUMNS.items():
        label = {"range": "bytes", "bytes": "as stored (hex)", "field": "field",
                 "line": "report line on standard output"}[name]
        parts.append(text(x, header_y, label, size=12, weight="bold"))
    progress = dict(POSITIONS)
    y = progress_band(parts, y, 0, progress[0])
    for first, width, group, name, lines in fields(data):
        height = DATA_ROW if group == "data" else ROW * len(lines)
        last = first + width - 1
        parts.append(f'<rect x="8" y="{y}" width="{WIDTH - 16}" height="{height}" '
                     f'fill="{COLOURS[group]}" stroke="#999" stroke-width="0.5"/>')
        middle = y + height / 2 + 4.5
        parts.append(text(COLUMNS["range"], middle, f"{first:>3}\u2013{last:<3}", mono=True))
        stored = data[first:first + width]
        shown = " ".join(f"{b:02x}" for b in stored[:8]) + (" \u2026" if width > 8 else "")
        parts.append(text(COLUMNS["bytes"], middle, shown, mono=True))
        parts.append(text(COLUMNS["field"], middle, name))
        for index, line in enumerate(lines):
            line_y = middle if len(lines) == 1 else y + ROW * index + ROW / 2 + 4.5
            parts.append(text(COLUMNS["line"], line_y, line, mono=True,
                              fill="#666" if line.startswith("(") else "#222"))
        y += height
        if last + 1 in progress:
            y = progress_band(parts, y, last + 1, progress[last + 1])
    parts.append(text(COLUMNS["range"], y + 18, f"{BLANK} marks the blank that ends the "
                      "\"Sub-Kennung:\" line; the data's bytes are read and thrown away, "
                      "never decoded.", size=12, fill="#444"))
    height = y + 32
    title = ("examples/example.wav, byte by byte: its fields, the report lines they become "
             "and the read position")
    svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{height:.0f}" '
           f'viewBox="0 0 {WIDTH} {height:.0f}">',
           "<!-- SPDX-License-Identifier: MIT -->",
           "<!-- Made by docs/make_layout.py from examples/example.wav; do not edit. -->",
           f"<title>{escape(title)}</title>",
           f'<rect width="{WIDTH}" height="{height:.0f}" fill="#ffffff"/>',
           text(16, 24, title, size=14, weight="bold"),
           *parts,
           "</svg>"]
    return "\n".join(svg) + "\n"


def main():
    parser = argparse.ArgumentParser(
        description="Draws the layout of examples/example.wav as an SVG picture.")
    parser.add_argument("output", nargs="?", default=os.path.join(HERE, "example-layout.svg"),
                        help="where to write the SVG (default: docs/example-layout.svg)")
    path = parser.parse_args().output
    data = read_example()
    if len(data) != 144:
        sys.exit(f"{EXAMPLE} holds {len(data)} bytes, not the 144 of the worked example")
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write(draw(data))


if __name__ == "__main__":
    main()
