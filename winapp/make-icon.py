#!/usr/bin/env python3
"""Writes the updater's icon, Updater_Velmora.ico: an arrow pointing up out
of a tray, white on an orange disc, at 16, 32 and 48 pixels (32-bit BMP
images with alpha). Run it again after a change to the drawing:

    python3 winapp/make-icon.py winapp/Updater_Velmora.ico
"""
import struct
import sys


def pixel(x, y, size):
    """The colour (B, G, R, A) of the pixel at x, y, from the top left."""
    # Coordinates of the pixel's centre in a 0..1 square.
    u = (x + 0.5) / size
    v = (y + 0.5) / size
    inside_disc = (u - 0.5) ** 2 + (v - 0.5) ** 2 <= 0.47 ** 2
    if not inside_disc:
        return (0, 0, 0, 0)
    shaft = 0.43 <= u <= 0.57 and 0.30 <= v <= 0.62
    head = v >= 0.16 and v <= 0.38 and abs(u - 0.5) <= (v - 0.16) * 1.1
    tray = 0.66 <= v <= 0.76 and 0.24 <= u <= 0.76
    if shaft or head or tray:
        return (255, 255, 255, 255)
    return (0, 110, 235, 255)


def image(size):
    rows = []
    # BMP rows run from the bottom up.
    for y in reversed(range(size)):
        rows.append(b"".join(struct.pack("BBBB", *pixel(x, y, size)) for x in range(size)))
    colours = b"".join(rows)
    # The AND mask, one bit a pixel, rows padded to 32 bits: all drawn,
    # the alpha channel decides.
    mask = b"\0" * (((size + 31) // 32) * 4 * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colours) + len(mask), 0, 0, 0, 0)
    return header + colours + mask


def main():
    sizes = (16, 32, 48)
    images = [image(size) for size in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as target:
        target.write(out)


if __name__ == "__main__":
    main()
