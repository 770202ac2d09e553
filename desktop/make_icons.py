#!/usr/bin/env python3
"""Makes the program's icon from the landscape picture: the square from the picture's centre,
scaled down by area averaging to each size of the hicolor theme, written as 24-bit PNG files.

Run from anywhere after changing the picture, and commit the files it writes:

    python3 desktop/make_icons.py
"""

import pathlib
import struct
import zlib

SIZES = (16, 32, 48, 64, 128, 256)
CHANNELS = 3

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent / "resources" / "images" / "landscape.png"
TARGET = HERE / "icons" / "hicolor"


def read_png(path):
    """Returns (width, height, rows) of an 8-bit RGB, non-interlaced PNG; rows hold bytes."""
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG file")
    pos = 8
    compressed = b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if (depth, colour, interlace) != (8, 2, 0):
                raise ValueError(f"{path} is not an 8-bit RGB, non-interlaced PNG")
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(compressed)
    stride = width * CHANNELS
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = row[i - CHANNELS] if i >= CHANNELS else 0
            up = previous[i]
            upper_left = previous[i - CHANNELS] if i >= CHANNELS else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - upper_left
                distances = (abs(estimate - left), abs(estimate - up), abs(estimate - upper_left))
                nearest = (left, up, upper_left)[distances.index(min(distances))]
                row[i] = (row[i] + nearest) & 0xFF
            elif kind != 0:
                raise ValueError(f"{path} has an unknown row filter {kind}")
        rows.append(row)
        previous = row
    return width, height, rows


def write_png(path, size, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                     + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def coverage(source_size, target_size):
    """For each target pixel, the source pixels it covers and how much of each."""
    scale = source_size / target_size
    spans = []
    for t in range(target_size):
        begin, end = t * scale, (t + 1) * scale
        span = []
        s = int(begin)
        while s < end:
            part = min(end, s + 1) - max(begin, s)
            if part > 1e-9:
                span.append((s, part / scale))
            s += 1
        spans.append(span)
    return spans


def scaled(square, side, size):
    spans = coverage(side, size)
    across = []
    for row in square:
        across.append([[sum(row[s * CHANNELS + c] * w for s, w in span) for c in range(CHANNELS)]
                       for span in spans])
    result = []
    for span in spans:
        row = bytearray()
        for x in range(size):
            for c in range(CHANNELS):
                value = sum(across[s][x][c] * w for s, w in span)
                row.append(min(255, max(0, round(value))))
        result.append(row)
    return result


def main():
    width, height, rows = read_png(SOURCE)
    side = min(width, height)
    left, top = (width - side) // 2, (height - side) // 2
    square = [row[left * CHANNELS:(left + side) * CHANNELS] for row in rows[top:top + side]]
    for size in SIZES:
        target = TARGET / f"{size}x{size}" / "apps" / "scrivlo.png"
        write_png(target, size, scaled(square, side, size))
        print(target.relative_to(HERE.parent))


if __name__ == "__main__":
    main()
