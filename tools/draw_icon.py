#!/usr/bin/env python3
"""Draws the product emblem: a round, glowing ring with a shrimp-coloured core
on a dark purple field. Writes the 32x32 raw RGBA window icon and the PNG
packaging icons into assets/. Run by hand when the artwork changes; its
outputs are committed as assets."""
import math, struct, sys, zlib
from pathlib import Path

BG = (0x2a, 0x12, 0x4a)      # dark purple
RING = (0xe9, 0xf3, 0xee)    # pale mint
CORE = (0xff, 0x8a, 0x5c)    # shrimp orange


def pixel(size, x, y):
    c = (size - 1) / 2.0
    # supersample 4x4 for smooth edges
    acc = [0.0, 0.0, 0.0]
    for sy in range(4):
        for sx in range(4):
            px = x + (sx + 0.5) / 4 - 0.5
            py = y + (sy + 0.5) / 4 - 0.5
            r = math.hypot(px - c, py - c) / (size / 2.0)
            if 0.62 <= r <= 0.82:
                col = RING
            elif r < 0.46:
                col = CORE
            else:
                col = BG
            for i in range(3):
                acc[i] += col[i]
    return tuple(int(round(v / 16)) for v in acc) + (255,)


def rgba(size):
    out = bytearray()
    for y in range(size):
        for x in range(size):
            out += bytes(pixel(size, x, y))
    return bytes(out)


def png(size, data):
    raw = b"".join(b"\x00" + data[y * size * 4:(y + 1) * size * 4] for y in range(size))
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    assets = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "assets")
    icon = rgba(32)
    assert len(icon) == 4096
    (assets / "window-icon-32x32.rgba").write_bytes(icon)
    icons = assets / "icons"
    icons.mkdir(exist_ok=True)
    for size in (32, 128, 256):
        (icons / f"{size}x{size}.png").write_bytes(png(size, rgba(size)))


if __name__ == "__main__":
    main()
