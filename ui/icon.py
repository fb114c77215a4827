#!/usr/bin/env python3
"""Turns the program's icon pictures (XPMs of at most 16 colours) into a PNG
file, optionally enlarged by a whole factor, each pixel becoming a square block,
or into the Windows icon: each picture drawn for a size Windows asks for at
that size, the 32 x 32 one also in its own 16 colours, and every other size
from the picture drawn nearest to it, enlarged by whole pixels or reduced by
averaging; all but the 16-colour image in 32 bits with alpha, 256 as PNG.

usage: icon.py ico PICTURE.xpm... OUTPUT    (the pictures drawn, one of them 32 x 32)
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


def four_bit_image(width, height, colours, rows):
    palette = sorted({c for c in colours.values() if c is not None})
    if len(palette) > 16:
        sys.exit("an icon of 16 colours cannot hold this picture")
    palette += [0] * (16 - len(palette))
    index = {key: palette.index(c) if c is not None else 0 for key, c in colours.items()}

    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        nibbles = [index[key] for key in row]
        pixels += bytes((nibbles[x] << 4) | nibbles[x + 1] for x in range(0, width, 2))
        pixels += b"\0" * (-(width // 2) % 4)
    mask = and_mask([[colours[key] is None for key in row] for row in rows])
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 4, 0, len(pixels) + len(mask), 0, 0, 16, 0)
    colour_table = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0) for c in palette)
    return header + colour_table + pixels + mask


def and_mask(transparent):
    """The icon's transparency mask, bottom-up, one bit a pixel, rows of whole 32-bit words."""
    mask = bytearray()
    for row in reversed(transparent):
        line = int("".join("1" if clear else "0" for clear in row), 2).to_bytes((len(row) + 7) // 8, "big")
        mask += line + b"\0" * (-len(line) % 4)
    return mask


def rgba(colours, rows):
    """The picture as rows of (red, green, blue, alpha)."""
    def pixel(colour):
        return (0, 0, 0, 0) if colour is None else (colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF, 255)
    return [[pixel(colours[key]) for key in row] for row in rows]


def resize(pixels, size):
    """The square picture at `size`: each pixel of the result the average of the
    area it covers, weighted by coverage and by opacity."""
    source = len(pixels)
    def spans(target):
        start, end = target * source / size, (target + 1) * source / size
        return [(s, min(end, s + 1) - max(start, s)) for s in range(int(start), min(source, int(-(-end // 1))))]
    result = []
    for y in range(size):
        row = []
        for x in range(size):
            total = [0.0] * 4
            for sy, wy in spans(y):
                for sx, wx in spans(x):
                    r, g, b, a = pixels[sy][sx]
                    weight = wx * wy * a
                    total = [total[0] + r * weight, total[1] + g * weight, total[2] + b * weight, total[3] + weight]
            area = (source / size) ** 2
            alpha = total[3] / area
            row.append((0, 0, 0, 0) if alpha == 0 else
                       tuple(round(c / total[3]) for c in total[:3]) + (round(alpha),))
        result.append(row)
    return result


def true_colour_image(pixels):
    size = len(pixels)
    colour = b"".join(struct.pack("<BBBB", b, g, r, a) for row in reversed(pixels) for r, g, b, a in row)
    mask = and_mask([[a == 0 for *_, a in row] for row in pixels])
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + mask


def write_ico(path, pictures):
    drawn = {}
    for picture in sorted((read_xpm(picture) for picture in pictures), key=lambda picture: picture[0]):
        width, height = picture[:2]
        if width != height:
            sys.exit("an icon's picture must be square")
        drawn[width] = picture
    if 32 not in drawn:
        sys.exit("the icon needs a picture drawn at 32 x 32")
    images = []  # (size, colour count, bits a pixel, data)
    for size in (16, 20, 24, 32, 40, 48, 64, 256):
        if size == 32:
            images.append((32, 16, 4, four_bit_image(*drawn[32])))
        if size in drawn:
            pixels = rgba(*drawn[size][2:])
        else:
            nearest = min(drawn, key=lambda d: (size % d != 0 and d % size != 0, abs(size - d)))
            pixels = resize(rgba(*drawn[nearest][2:]), size)
        images.append((size, 0, 32, png_image(pixels) if size == 256 else true_colour_image(pixels)))

    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    for size, colour_count, bits, data in images:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, colour_count, 0, 1, bits, len(data), offset)
        offset += len(data)
    with open(path, "wb") as out:
        out.write(directory + b"".join(data for *_, data in images))


def enlarge(factor, width, height, colours, rows):
    rows = [[key for key in row for _ in range(factor)] for row in rows for _ in range(factor)]
    return width * factor, height * factor, colours, rows


def png_image(pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        for pixel in row:
            raw += bytes(pixel)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def write_png(path, width, height, colours, rows):
    with open(path, "wb") as out:
        out.write(png_image(rgba(colours, rows)))


if __name__ == "__main__":
    kind, *arguments = sys.argv[1:]
    if kind == "ico":
        *pictures, output = arguments
        write_ico(output, pictures)
    else:
        picture, output, *factor = arguments
        write_png(output, *enlarge(int(factor[0]) if factor else 1, *read_xpm(picture)))
