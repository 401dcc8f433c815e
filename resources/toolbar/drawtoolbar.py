#!/usr/bin/env python3
"""Draws the toolbar of the main window: 128.bmp, six 25 x 25 button images in one 150 x 25 strip
with 4 bits per pixel, and 128.bin, the toolbar's words; and 128@2x.bmp, the same strip drawn
at twice the size (300 x 50) for screens scaled by 2, with smoother circles and diagonals. Run it
to regenerate the three files.

The background and the bevel use the four colours the toolbar maps onto the desktop's palette:
black (button text), dark grey (shadow), light grey (face) and white (highlight)."""
import math
import os
import struct

W, H, N = 25, 25, 6
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DRED, DGREEN, OLIVE, NAVY, PURPLE, TEAL, FACE, SHADOW, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE = range(16)
COMMANDS = [32775, 32776, 0, 32772, 32773, 32774, 0, 57664]

# The drawing below is in 25 x 25 units; each unit covers S x S pixels of the strip being drawn.
S = 1
pixels = []


def put_fine(img, fx, fy, c):
    if 0 <= fx < W * S and 0 <= fy < H * S:
        pixels[fy][img * W * S + fx] = c


def put(img, x, y, c):
    for dy in range(S):
        for dx in range(S):
            put_fine(img, x * S + dx, y * S + dy, c)


def rect(img, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            put(img, x, y, c)


def frame(img, x0, y0, x1, y1, c):
    for x in range(x0, x1 + 1):
        put(img, x, y0, c)
        put(img, x, y1, c)
    for y in range(y0, y1 + 1):
        put(img, x0, y, c)
        put(img, x1, y, c)


def line(img, x0, y0, x1, y1, c):
    # One unit wide: the line drawn in pixels once from each pixel of the end units.
    for ox in range(S):
        for oy in range(S):
            fine_line(img, x0 * S + ox, y0 * S + oy, x1 * S + ox, y1 * S + oy, c)


def fine_line(img, x0, y0, x1, y1, c):
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        put_fine(img, x0, y0, c)
        if (x0, y0) == (x1, y1):
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def ring(img, cx, cy, r_in, r_out, c, skip=None):
    # Each pixel is tested at its centre, in units (at S = 1 the centre is the unit itself).
    for fy in range(H * S):
        for fx in range(W * S):
            x, y = (fx + 0.5) / S - 0.5, (fy + 0.5) / S - 0.5
            d = math.hypot(x - cx, y - cy)
            if r_in <= d <= r_out:
                angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
                if skip is None or not (skip[0] <= angle <= skip[1]):
                    put_fine(img, fx, fy, c)


def disc(img, cx, cy, r, c):
    ring(img, cx, cy, 0, r, c)


def glyph(img, x0, y0, rows, c):
    for dy, row in enumerate(rows):
        for dx, ch in enumerate(row):
            if ch == '#':
                put(img, x0 + dx, y0 + dy, c)

def draw(scale):
    """The strip of the six images with each unit drawn as scale x scale pixels."""
    global S, pixels
    S = scale
    pixels = [[FACE] * (W * N * S) for _ in range(H * S)]
    # 0 Rediscover Adapters: a circular arrow around a magnifying glass.
    ring(0, 12, 12, 8, 10, BLUE, skip=(60, 110))
    ring(0, 12, 12, 8, 10, NAVY, skip=(0, 300))
    for i in range(5):
        line(0, 17 + i, 1 + i, 17 + i, 7 - i if i < 3 else 3, NAVY)
    ring(0, 11, 11, 3, 4, BLACK)
    disc(0, 11, 11, 2.5, CYAN)
    line(0, 14, 14, 17, 17, BLACK)
    line(0, 14, 15, 16, 17, BLACK)

    # 1 Reset Adapter: a power symbol.
    ring(1, 12, 13, 7, 9, RED, skip=(60, 120))
    rect(1, 11, 2, 13, 12, RED)
    rect(1, 14, 3, 14, 12, DRED)

    # 2 Sort by Host Name: a computer with a sorted list.
    rect(2, 2, 3, 17, 14, BLACK)
    rect(2, 4, 5, 15, 12, TEAL)
    rect(2, 8, 15, 11, 17, SHADOW)
    rect(2, 5, 18, 14, 19, BLACK)
    for i, width in enumerate((4, 7, 10)):
        rect(2, 19, 6 + 5 * i, 19 + min(width, 5), 7 + 5 * i, NAVY)
    line(2, 22, 19, 22, 23, BLACK)
    line(2, 20, 21, 22, 23, BLACK)
    line(2, 24, 21, 22, 23, BLACK)

    # 3 Sort by Fabric ID: a switch with four attached nodes.
    for x, y in ((4, 4), (20, 4), (4, 20), (20, 20)):
        line(3, 12, 12, x, y, BLACK)
    rect(3, 7, 9, 17, 15, DGREEN)
    frame(3, 7, 9, 17, 15, BLACK)
    for x in (9, 12, 15):
        put(3, x, 12, GREEN)
    for x, y in ((4, 4), (20, 4), (4, 20), (20, 20)):
        rect(3, x - 2, y - 2, x + 2, y + 2, BLUE)
        frame(3, x - 2, y - 2, x + 2, y + 2, NAVY)

    # 4 Local HBAs Only: an adapter card with its contacts and chip.
    rect(4, 2, 6, 22, 16, DGREEN)
    frame(4, 2, 6, 22, 16, BLACK)
    rect(4, 9, 8, 15, 13, BLACK)
    rect(4, 10, 9, 14, 12, SHADOW)
    rect(4, 4, 8, 6, 10, WHITE)
    for x in range(5, 21, 2):
        rect(4, x, 17, x, 20, YELLOW)
    rect(4, 20, 2, 22, 6, SHADOW)

    # 5 About: an information sign.
    disc(5, 12, 12, 10, NAVY)
    disc(5, 12, 12, 9, BLUE)
    glyph(5, 10, 4, ["  ##", "  ##", "", "####", "  ##", "  ##", "  ##", "  ##", "  ##", "  ##", "######"], WHITE)
    return pixels


def bitmap(rows):
    """A 4-bit bottom-up BMP file of the rows, with the palette as its colour table."""
    width, height = len(rows[0]), len(rows)
    stride = ((width * 4 + 31) // 32) * 4
    bits = bytearray()
    for y in reversed(range(height)):
        row = rows[y]
        packed = bytearray((row[x] << 4) | row[x + 1] for x in range(0, width, 2))
        bits += packed + bytes(stride - len(packed))
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(bits), 2835, 2835, 16, 0)
    offset = 14 + len(info) + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    return header + info + table + bits


here = os.path.dirname(os.path.abspath(__file__))
for scale, name in ((1, "128.bmp"), (2, "128@2x.bmp")):
    with open(os.path.join(here, name), "wb") as out:
        out.write(bitmap(draw(scale)))
with open(os.path.join(here, "128.bin"), "wb") as out:
    out.write(struct.pack("<%dH" % (4 + len(COMMANDS)), 1, W, H, len(COMMANDS), *COMMANDS))
