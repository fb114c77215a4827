#!/usr/bin/env python3
"""Splits a bitmap-only TrueType face into one file per strike.

Qt registers a single size per bitmap face, so each strike gets a file of its own.
Each is labelled with its character height (ascent) rather than its cell height:
Qt then matches a point size to the strike that the same request picks on Windows,
8 points giving the 13-pixel cell and 10 points the 16-pixel one.

usage: split-font-strikes.py FACE.ttf OUTPUT_PREFIX CELL_HEIGHT:POINTS ...
"""
import sys

from fontTools.ttLib import TTFont


def split(face, prefix, cell, points):
    font = TTFont(face, recalcTimestamp=False)  # keeps the face's own date, not the build's
    data = font["EBDT"].strikeData  # read before the locations below change
    strikes = font["EBLC"].strikes
    index = [s.bitmapSizeTable.ppemY for s in strikes].index(cell)
    size = strikes[index].bitmapSizeTable
    size.ppemX = size.ppemY = size.hori.ascender
    font["EBLC"].strikes = [strikes[index]]
    font["EBDT"].strikeData = [data[index]]
    if "EBSC" in font:
        del font["EBSC"]
    font.save(f"{prefix}_{points}.ttf")


if __name__ == "__main__":
    face, prefix, *sizes = sys.argv[1:]
    for pair in sizes:
        cell, points = pair.split(":")
        split(face, prefix, int(cell), points)
