#!/usr/bin/env python3
"""Draws the About view's header artwork and title icon (plain Python, no imaging library).

Writes about_header.png (1238 x 262, RGB) and about_icon.png (20 x 20, RGBA, white on clear)
next to this script. Run it again after changing the drawing; the PNGs are kept in the tree.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, width, height, rows, channels):
    color_type = 2 if channels == 3 else 6
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def mix(a, b, t):
    return a + (b - a) * t


def header():
    w, h = 1238, 262
    base = (38.0, 38.0, 40.0)
    teal = (10.0, 80.0, 90.0)
    # Signal traces: (centre y, amplitude, wavelength, phase, colour, strength).
    traces = [
        (150, 38, 260, 0.0, (40, 170, 180), 0.55),
        (165, 22, 140, 1.3, (230, 150, 60), 0.35),
        (120, 30, 400, 2.1, (120, 200, 210), 0.25),
    ]
    rows = []
    for y in range(h):
        row = bytearray(w * 3)
        for x in range(w):
            # Dark on the left where the text sits, a teal glow towards the right.
            t = max(0.0, (x - 380) / (w - 380))
            t = t * t * (0.6 + 0.4 * (1 - abs(y - h / 2) / (h / 2)))
            r, g, b = (mix(base[i], teal[i], min(1.0, t * 1.4)) for i in range(3))
            if x > 420:
                fade = min(1.0, (x - 420) / 300.0)
                for cy, amp, wl, ph, col, strength in traces:
                    yy = cy + amp * math.sin(2 * math.pi * x / wl + ph) * math.sin(math.pi * x / w)
                    d = abs(y - yy)
                    if d < 3.0:
                        k = (1 - d / 3.0) * strength * fade
                        r, g, b = mix(r, col[0], k), mix(g, col[1], k), mix(b, col[2], k)
                # DMX-like level bars along the bottom edge.
                bar = (x - 420) // 14
                if (x - 420) % 14 < 9 and y > h - 60:
                    level = 0.5 + 0.5 * math.sin(bar * 0.7) * math.cos(bar * 0.23)
                    if h - y < 58 * level:
                        k = 0.22 * fade
                        r, g, b = mix(r, 90, k), mix(g, 210, k), mix(b, 220, k)
            # A hairline grid, very faint.
            if x > 420 and (x % 40 == 0 or y % 40 == 0):
                r, g, b = r + 4, g + 5, b + 5
            i = x * 3
            row[i] = max(0, min(255, int(r)))
            row[i + 1] = max(0, min(255, int(g)))
            row[i + 2] = max(0, min(255, int(b)))
        rows.append(row)
    write_png(os.path.join(HERE, "about_header.png"), w, h, rows, 3)


def icon():
    # Three level bars on a baseline: white, full alpha where drawn.
    size = 20
    bars = [(3, 9), (8, 15), (13, 11)]  # (left x, height)
    rows = []
    for y in range(size):
        row = bytearray(size * 4)
        for x in range(size):
            on = y == 18 and 2 <= x <= 17
            for left, height in bars:
                if left <= x < left + 4 and 17 - height < y <= 16:
                    on = True
            if on:
                row[x * 4:x * 4 + 4] = b"\xff\xff\xff\xff"
        rows.append(row)
    write_png(os.path.join(HERE, "about_icon.png"), size, size, rows, 4)


if __name__ == "__main__":
    header()
    icon()
