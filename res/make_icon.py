#!/usr/bin/env python3
"""Draws the program's icon, a lined note page with a pencil, as scrivlo.ico: one
frame for each size that Windows asks for at 100 to 150 % (48, 32, 24, 20 and 16
pixels square), each drawn at its own size in the 16 standard Windows colours."""
import struct
import sys

PALETTE = [  # the 16 VGA colours, as (R, G, B)
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, GREY, RED, YELLOW, WHITE, SILVER, MAROON = 0, 4, 8, 9, 11, 15, 7, 1
CLEAR = None


def draw(size):
    s = size / 32.0
    px = [[CLEAR] * size for _ in range(size)]

    def rect(x0, y0, x1, y1, c):
        for y in range(int(y0 * s), max(int(y0 * s) + 1, int(y1 * s))):
            for x in range(int(x0 * s), max(int(x0 * s) + 1, int(x1 * s))):
                if 0 <= x < size and 0 <= y < size:
                    px[y][x] = c

    rect(4, 2, 25, 30, BLACK)        # page outline
    rect(5, 3, 24, 29, YELLOW)       # the page
    rect(8, 3, 9, 29, RED)           # margin
    for y in range(8, 28, 4):        # ruled lines
        rect(5, y, 24, y + 1, NAVY)
    for i in range(12):              # pencil, lower left to upper right
        x, y = 16 + i, 24 - i * 1.6
        rect(x, y, x + 3, y + 3, MAROON if i < 10 else SILVER)
    rect(15, 25, 17, 27, BLACK)      # its tip
    return px


def bitmap(size):
    px = draw(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    xor_rows, and_rows = [], []
    for y in reversed(range(size)):
        row = px[y]
        nibbles = [0 if c is CLEAR else c for c in row]
        data = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        xor_rows.append(data + b"\0" * (-len(data) % 4))
        bits = 0
        mask = bytearray()
        for i, c in enumerate(row):
            bits = (bits << 1) | (1 if c is CLEAR else 0)
            if i % 8 == 7:
                mask.append(bits)
                bits = 0
        if size % 8:  # the last byte of a row, filled on the right
            mask.append(bits << (8 - size % 8))
        and_rows.append(bytes(mask) + b"\0" * (-len(mask) % 4))
    return header + palette + b"".join(xor_rows) + b"".join(and_rows)


SIZES = (48, 32, 24, 20, 16)


def main(path):
    images = [bitmap(size) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "scrivlo.ico")
