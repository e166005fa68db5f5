#!/usr/bin/env python3
"""Turns the icon's character picture into a Windows .ico: one 32 x 32 image, 16 colours (4 bits a pixel)
with an AND mask.  Usage: make-icon.py PICTURE.txt OUT.ico"""
import struct
import sys

SIZE = 32
TRANSPARENT = "."


def read_picture(path):
    """The palette (16 entries in index order: a character and its red, green, blue) and 32 rows."""
    palette, rows = [], []
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split()
            if len(fields) == 5 and fields[0] == "colour":
                palette.append((fields[1], tuple(int(v) for v in fields[2:])))
            elif len(line) == SIZE and " " not in line:
                rows.append(line)
            else:
                sys.exit(f"{path}:{number}: neither a colour line nor a row of {SIZE} pixels")
    chars = [c for c, _ in palette]
    if len(palette) != 16 or len(set(chars)) != 16 or TRANSPARENT in chars:
        sys.exit(f"{path}: needs 16 colours with distinct characters other than '{TRANSPARENT}'")
    if any(not 0 <= v <= 255 for _, rgb in palette for v in rgb):
        sys.exit(f"{path}: colour values go from 0 to 255")
    if len(rows) != SIZE:
        sys.exit(f"{path}: {len(rows)} rows, not {SIZE}")
    for y, row in enumerate(rows):
        for x, c in enumerate(row):
            if c != TRANSPARENT and c not in chars:
                sys.exit(f"{path}: pixel ({x}, {y}) is '{c}', which is no colour of the palette")
    return palette, rows


def ico(palette, rows):
    index = {c: i for i, (c, _) in enumerate(palette)}
    # Bitmaps are stored bottom row first; a transparent pixel is colour 0 with its mask bit set.
    xor, mask = bytearray(), bytearray()
    for row in reversed(rows):
        nibbles = [index.get(c, 0) for c in row]
        xor += bytes((nibbles[x] << 4) | nibbles[x + 1] for x in range(0, SIZE, 2))
        bits = 0
        for c in row:
            bits = (bits << 1) | (c == TRANSPARENT)
        mask += bits.to_bytes(SIZE // 8, "big")  # rows of 32 bits are already 4-byte aligned
    colours = b"".join(bytes((b, g, r, 0)) for _, (r, g, b) in palette)
    # The header's height counts the colour bitmap and the mask together.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + colours + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make-icon.py PICTURE.txt OUT.ico")
    palette, rows = read_picture(sys.argv[1])
    data = ico(palette, rows)
    with open(sys.argv[2], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
