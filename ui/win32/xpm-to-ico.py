#!/usr/bin/env python3
"""Turns the program's icon picture (an XPM of at most 16 colours) into a Windows
icon with one 4-bit image and its transparency mask.

usage: xpm-to-ico.py PICTURE.xpm ICON.ico"""
import re
import struct
import sys


def read_xpm(path):
    strings = re.findall(r'"([^"]*)"', open(path).read())
    width, height, count, chars = map(int, strings[0].split()[:4])
    colours = {}
    for line in strings[1:1 + count]:
        key, value = line[:chars], line[chars:].split()[-1]
        colours[key] = None if value.lower() == "none" else int(value.lstrip("#"), 16)
    rows = [[row[x * chars:(x + 1) * chars] for x in range(width)] for row in strings[1 + count:1 + count + height]]
    return width, height, colours, rows


def write_ico(path, width, height, colours, rows):
    palette = sorted({c for c in colours.values() if c is not None})
    if len(palette) > 16:
        sys.exit("an icon of 16 colours cannot hold this picture")
    palette += [0] * (16 - len(palette))
    index = {key: palette.index(c) if c is not None else 0 for key, c in colours.items()}

    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bottom-up
        nibbles = [index[key] for key in row]
        pixels += bytes((nibbles[x] << 4) | nibbles[x + 1] for x in range(0, width, 2))
        pixels += b"\0" * (-(width // 2) % 4)
        bits = "".join("1" if colours[key] is None else "0" for key in row)
        line = int(bits, 2).to_bytes(width // 8, "big")
        mask += line + b"\0" * (-len(line) % 4)

    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 4, 0, len(pixels) + len(mask), 0, 0, 16, 0)
    colour_table = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0) for c in palette)
    image = header + colour_table + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", width, height, 16, 0, 1, 4, len(image), 22)
    with open(path, "wb") as out:
        out.write(directory + image)


if __name__ == "__main__":
    write_ico(sys.argv[2], *read_xpm(sys.argv[1]))
