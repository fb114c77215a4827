#!/usr/bin/env python3
"""Turns one of the program's icon pictures (an XPM of at most 16 colours) into a
Windows icon (one 4-bit image with its transparency mask) or a PNG file, the
latter optionally enlarged by a whole factor, each pixel becoming a square block.

usage: icon.py ico PICTURE.xpm OUTPUT
       icon.py png PICTURE.xpm OUTPUT [FACTOR]"""
import re
import struct
import sys
import zlib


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


def enlarge(factor, width, height, colours, rows):
    rows = [[key for key in row for _ in range(factor)] for row in rows for _ in range(factor)]
    return width * factor, height * factor, colours, rows


def write_png(path, width, height, colours, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = bytearray()
    for row in rows:
        raw.append(0)  # no filter
        for key in row:
            colour = colours[key]
            raw += b"\0\0\0\0" if colour is None else struct.pack(">I", (colour << 8) | 0xFF)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        out.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    kind, picture, output, *factor = sys.argv[1:]
    if kind == "ico":
        write_ico(output, *read_xpm(picture))
    else:
        write_png(output, *enlarge(int(factor[0]) if factor else 1, *read_xpm(picture)))
