#!/usr/bin/env python3
"""Writes the text files that the X11 benchmarks open into a folder, each under the name the
benchmarks use:

    utf8-100.txt, utf8-20.txt      100 and 20 MiB of 80-column CR LF lines of ASCII and Cyrillic
                                   words, in UTF-8
    cp1251-100.txt, cp1251-20.txt  the same in windows-1251
    long-lines-20.txt              20 MiB in lines of 100 KiB (words, CR LF breaks), in UTF-8
    no-spaces-50.txt               one line of 50 MiB of letters without white space, in UTF-8
    utf8-1.txt                     1 MiB of the 80-column lines in UTF-8
    small.txt                      4 KiB of the 80-column lines in UTF-8
    utf8-3072.txt                  with --huge: 3 GiB of 80-column lines in UTF-8

Usage: make_text_files.py FOLDER [--huge]
"""

import os
import random
import sys

MIB = 1024 * 1024
COLUMNS = 80
WORDS = ("the of and editor file line text window buffer save open quick brown fox jumps over "
         "lazy dog текст файл окно строка правка сохранить открыть вставить быстрый рыжий "
         "лиса прыгает через ленивую собаку день ночь").split()
# Enough different lines that no two screens look alike, few enough to write fast in blocks.
DISTINCT_LINES = 4096


def words(rng):
    while True:
        yield rng.choice(WORDS)


def fit(data, size, utf8):
    """Cuts or pads text to exactly size bytes with "x", never inside a character or a CR LF."""
    data = data[:size]
    if utf8 and data:
        start = len(data) - 1
        while start > 0 and (data[start] & 0xC0) == 0x80:
            start -= 1
        lead = data[start]
        length = 1 if lead < 0x80 else 2 if lead < 0xE0 else 3 if lead < 0xF0 else 4
        if len(data) - start < length:
            data = data[:start]
    if data.endswith(b"\r"):
        data = data[:-1]
    return data + b"x" * (size - len(data))


def short_lines(encoding):
    """A block of 80-column lines, each ending in CR LF."""
    rng = random.Random(80)
    lines = []
    source = words(rng)
    for _ in range(DISTINCT_LINES):
        line = ""
        while len(line) < COLUMNS:
            line += next(source) + " "
        lines.append(line[:COLUMNS].rstrip() + "\r\n")
    return "".join(lines).encode(encoding)


def write_repeated(path, block, size, utf8=True):
    with open(path, "wb") as out:
        written = 0
        while written + len(block) <= size:
            out.write(block)
            written += len(block)
        out.write(fit(block, size - written, utf8))


def long_lines(line_size):
    rng = random.Random(100)
    source = words(rng)
    text = ""
    while len(text.encode("utf-8")) < line_size:
        text += " ".join(next(source) for _ in range(1000)) + " "
    return fit(text.encode("utf-8"), line_size - 2, True) + b"\r\n"


def no_spaces():
    """A stretch of words run together, to be repeated into one line."""
    source = words(random.Random(50))
    return "".join(next(source) for _ in range(100000)).encode("utf-8")


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[2:] not in ([], ["--huge"]):
        sys.exit(__doc__)
    folder = sys.argv[1]
    utf8 = short_lines("utf-8")
    cp1251 = short_lines("cp1251")
    for size in (100, 20):
        write_repeated(os.path.join(folder, f"utf8-{size}.txt"), utf8, size * MIB)
        write_repeated(os.path.join(folder, f"cp1251-{size}.txt"), cp1251, size * MIB, utf8=False)
    write_repeated(os.path.join(folder, "utf8-1.txt"), utf8, MIB)
    write_repeated(os.path.join(folder, "small.txt"), utf8, 4096)
    write_repeated(os.path.join(folder, "long-lines-20.txt"), long_lines(100 * 1024), 20 * MIB)
    write_repeated(os.path.join(folder, "no-spaces-50.txt"), no_spaces(), 50 * MIB)
    if sys.argv[2:] == ["--huge"]:
        write_repeated(os.path.join(folder, "utf8-3072.txt"), utf8, 3072 * MIB)


if __name__ == "__main__":
    main()
