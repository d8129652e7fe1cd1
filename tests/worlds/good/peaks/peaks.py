#!/usr/bin/env python3
# Makes the six face images of the background_peaks worlds: 16 x 16 RGBA, each face one
# colour of its own below a mountain line that falls from the top of the left edge to the
# bottom of the right one, clear above it (white at alpha 0, as painting programs save it),
# with a half-clear edge between the two.
import struct
import zlib

FACES = {
    "front": (230, 30, 30),
    "back": (240, 220, 30),
    "left": (220, 40, 220),
    "right": (30, 220, 220),
    "top": (250, 140, 20),
    "bottom": (140, 70, 20),
}


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(colour, size=16):
    rows = b""
    for y in range(size):
        row = b"\0"
        for x in range(size):
            # Row 0 is the top of the picture; the line runs from (0, 0) to (size, size).
            if y > x:
                row += bytes(colour) + b"\xff"
            elif y == x:
                row += bytes(colour) + b"\x80"
            else:
                row += b"\xff\xff\xff\x00"
        rows += row
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


for name, colour in FACES.items():
    with open(name + ".png", "wb") as out:
        out.write(png(colour))
