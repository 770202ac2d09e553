#!/usr/bin/env python3
"""Draws the small pictures (document icon and command strip) as RGBA PNG files.

The pictures are pixel art: at 16 x 16 a hand-placed pixel reads better than any scaled
drawing. Run from anywhere; the files land in resources/images beside this folder:

    python3 resources/tools/draw_pictures.py
"""

import pathlib
import struct
import zlib

SIZE = 16

PALETTE = {
    ".": (0, 0, 0, 0),
    "K": (0, 0, 0, 255),
    "W": (255, 255, 255, 255),
    "Y": (255, 214, 0, 255),
    "y": (200, 150, 0, 255),
    "B": (0, 64, 224, 255),
    "b": (0, 0, 128, 255),
    "g": (192, 192, 192, 255),
    "G": (128, 128, 128, 255),
    "O": (150, 96, 40, 255),
    "P": (255, 255, 196, 255),
    "L": (128, 128, 128, 255),
    "C": (0, 128, 176, 255),
}

DOCUMENT = [
    "..KKKKKKKK......",
    "..KPPPPPPKK.....",
    "..KPPPPPPKPK....",
    "..KPLLLLPKKKK...",
    "..KPPPPPPPPPK...",
    "..KPLLLLLLLPK...",
    "..KPPPPPPPPPK...",
    "..KPLLLLLLLPK...",
    "..KPPPPPPPPPK...",
    "..KPLLLLLLLPK...",
    "..KPPPPPPPPPK...",
    "..KPLLLLLLLPK...",
    "..KPPPPPPPPPK...",
    "..KPLLLLLPPPK...",
    "..KPPPPPPPPPK...",
    "..KKKKKKKKKKK...",
]

NEW = [
    "................",
    ".Y......Y....Y..",
    "..Y.....Y...Y...",
    "................",
    "....KKKKKK......",
    "....KWWWWKK.....",
    "....KWWWWKWK....",
    "....KWWWWKKKK...",
    "....KWWWWWWWK...",
    ".YY.KWWWWWWWK.YY",
    "....KWWWWWWWK...",
    "....KWWWWWWWK...",
    "....KWWWWWWWK...",
    "....KWWWWWWWK...",
    "....KWWWWWWWK...",
    "....KKKKKKKKK...",
]

OPEN = [
    "................",
    "................",
    "................",
    "..KKKK..........",
    ".KyyyyK.........",
    ".KyyyyyKKKKKK...",
    ".KyyyyyyyyyyK...",
    ".KyyyKKKKKKKKKKK",
    ".KyyKYYYYYYYYYK.",
    ".KyyKYYYYYYYYYK.",
    ".KyKYYYYYYYYYK..",
    ".KyKYYYYYYYYYK..",
    ".KKYYYYYYYYYK...",
    ".KKKKKKKKKKKK...",
    "................",
    "................",
]

SAVE = [
    "................",
    ".KKKKKKKKKKKKKK.",
    ".KbKWWWWWWWWKbK.",
    ".KbKWWWWWWWWKbK.",
    ".KbKWGGGGGGWKbK.",
    ".KbKWWWWWWWWKbK.",
    ".KbKWGGGGGGWKbK.",
    ".KbbKKKKKKKKbbK.",
    ".KbbbbbbbbbbbbK.",
    ".KbbggggggggbbK.",
    ".KbbggKKggggbbK.",
    ".KbbggKKggggbbK.",
    ".KbbggKKggggbbK.",
    ".KbbggggggggbbK.",
    "..KKKKKKKKKKKKK.",
    "................",
]

CUT = [
    "................",
    "...B.......B....",
    "...B.......B....",
    "...BB.....BB....",
    "....B.....B.....",
    "....BB...BB.....",
    ".....B...B......",
    ".....BB.BB......",
    "......BbB.......",
    ".....BB.BB......",
    "..BBBB...BBBB...",
    ".BB..BB.BB..BB..",
    ".B....B.B....B..",
    ".B....B.B....B..",
    ".BB..BB.BB..BB..",
    "..BBBB...BBBB...",
]

COPY = [
    ".KKKKKKKK.......",
    ".KWWWWWWK.......",
    ".KWKKKKWK.......",
    ".KWWWWWWK.......",
    ".KWKKKKWK.......",
    ".KWWWWBBBBBBBB..",
    ".KWKKKBWWWWWWB..",
    ".KWWWWBWBBBBWB..",
    ".KWKKKBWWWWWWB..",
    ".KWWWWBWBBBBWB..",
    ".KKKKKBWWWWWWB..",
    "......BWBBBBWB..",
    "......BWWWWWWB..",
    "......BWBBBBWB..",
    "......BWWWWWWB..",
    "......BBBBBBBB..",
]

PASTE = [
    "......KKKK......",
    "..KKKKKggKKKKK..",
    ".KOOOKggggKOOOK.",
    ".KOOKKKKKKKKOOK.",
    ".KOOOOOOOOOOOOK.",
    ".KOOOOOOOOOOOOK.",
    ".KOOOOBBBBBBBBB.",
    ".KOOOOBWWWWWWWB.",
    ".KOOOOBWBBBBBWB.",
    ".KOOOOBWWWWWWWB.",
    ".KOOOOBWBBBBBWB.",
    ".KOOOOBWWWWWWWB.",
    ".KOOOOBWBBBBWWB.",
    ".KOOOOBWWWWWWWB.",
    ".KKKKKBWWWWWWWB.",
    "......BBBBBBBBB.",
]

DELETE = [
    "................",
    "................",
    "..KK........KK..",
    "..KKK......KKK..",
    "...KKK....KKK...",
    "....KKK..KKK....",
    ".....KKKKKK.....",
    "......KKKK......",
    "......KKKK......",
    ".....KKKKKK.....",
    "....KKK..KKK....",
    "...KKK....KKK...",
    "..KKK......KKK..",
    "..KK........KK..",
    "................",
    "................",
]

ANCHORS = [
    "..CCC...........",
    "..C.C...........",
    "..CCC...........",
    "CCCCCCC.........",
    "...C............",
    "...C............",
    "C..C..C.........",
    ".C.C.C...GGG....",
    "..CCC....G.G....",
    ".........GGG....",
    ".......GGGGGGG..",
    "..........G.....",
    "..........G.....",
    ".......G..G..G..",
    "........G.G.G...",
    ".........GGG....",
]

COMMANDS = [NEW, OPEN, SAVE, CUT, COPY, PASTE, DELETE, ANCHORS]


def check(grid):
    if len(grid) != SIZE or any(len(row) != SIZE for row in grid):
        raise ValueError("every picture must be 16 x 16")


def pixel_rows(grids):
    """One list of RGBA rows for grids placed side by side."""
    for grid in grids:
        check(grid)
    return [
        b"".join(bytes(PALETTE[ch]) for grid in grids for ch in grid[y]) for y in range(SIZE)
    ]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def write_png(path, rows):
    width = len(rows[0]) // 4
    header = struct.pack(">IIBBBBB", width, len(rows), 8, 6, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", header)
    data += chunk(b"IDAT", zlib.compress(raw, 9))
    data += chunk(b"IEND", b"")
    path.write_bytes(data)


def main():
    images = pathlib.Path(__file__).resolve().parent.parent / "images"
    write_png(images / "document.png", pixel_rows([DOCUMENT]))
    write_png(images / "commands.png", pixel_rows(COMMANDS))


if __name__ == "__main__":
    main()
