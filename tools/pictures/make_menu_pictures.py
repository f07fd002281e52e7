#!/usr/bin/env python3
"""Draws the customer menu's pictures (the four item pictures, a spare fifth
and the two backgrounds) and the idle screen's three button faces as PNG files into the given folder (default: res/
of the repository). Plain shapes on a small canvas, written with zlib."""
import os
import struct
import sys
import zlib


def png(path, w, h, pixel):
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


CLEAR = (0, 0, 0, 0)


def rect(x, y, x0, y0, x1, y1):
    return x0 <= x < x1 and y0 <= y < y1


def item(kind):
    blue, gold, green, red, ink = (30, 90, 170, 255), (235, 170, 20, 255), (40, 150, 80, 255), (200, 50, 50, 255), (40, 40, 40, 255)
    def px(x, y):
        if kind == 1:  # a payment card
            if rect(x, y, 6, 16, 66, 56):
                if rect(x, y, 6, 24, 66, 32):
                    return ink
                if rect(x, y, 14, 38, 26, 48):
                    return gold
                return blue
        elif kind == 2:  # a stack of coins
            for i in range(4):
                cy = 52 - i * 9
                if ((x - 36) / 24.0) ** 2 + ((y - cy) / 7.0) ** 2 <= 1.0:
                    return gold if (x + y + i) % 9 else ink
        elif kind == 3:  # a bill
            if rect(x, y, 16, 6, 56, 66):
                if rect(x, y, 22, 14, 50, 17) or rect(x, y, 22, 24, 50, 27) or rect(x, y, 22, 34, 42, 37):
                    return ink
                if rect(x, y, 34, 48, 50, 58):
                    return green
                return (245, 245, 235, 255) if rect(x, y, 17, 7, 55, 65) else ink
        elif kind == 4:  # a mobile phone
            if rect(x, y, 22, 4, 50, 68):
                if rect(x, y, 26, 10, 46, 52):
                    return (150, 210, 240, 255)
                if rect(x, y, 32, 56, 40, 62):
                    return (240, 240, 240, 255)
                return red
        else:  # spare picture: a plain disc
            if (x - 36) ** 2 + (y - 36) ** 2 <= 28 * 28:
                return (120, 120, 120, 255)
        return CLEAR
    return px


def background(w, h):
    def px(x, y):
        t = y / float(h)
        return (int(250 - 40 * t), int(250 - 25 * t), 255, 255)
    return px


def idle_button(kind):
    blue, ink, white = (30, 90, 170, 255), (40, 40, 40, 255), (250, 250, 250, 255)
    def px(x, y):
        if kind == "menu":  # three bars on a tile, 80x60
            # The button stands 55 pixels from the screen's right edge: the
            # tile keeps to the part that is on the screen.
            if rect(x, y, 4, 6, 51, 54):
                if rect(x, y, 13, 16, 42, 21) or rect(x, y, 13, 28, 42, 33) or rect(x, y, 13, 40, 42, 45):
                    return white
                return blue
        elif kind == "swipe":  # a card passing a slot, 64x40
            if rect(x, y, 2, 18, 62, 22):
                return ink
            if rect(x, y, 10, 4, 54, 36):
                return ink if rect(x, y, 10, 10, 54, 15) else blue
        else:  # a neutral test mark for the provider's logo: a ring round a dot, 80x80
            d = (x - 40) ** 2 + (y - 40) ** 2
            if 28 * 28 <= d <= 34 * 34 or d <= 12 * 12:
                return (40, 120, 130, 255)
        return CLEAR
    return px


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "res")
    os.makedirs(out, exist_ok=True)
    # Drawn on a 72-pixel grid and shown at 54: the menu's buttons leave a
    # picture that much room above its title inside the selection frame.
    for k in range(1, 6):
        big = item(k)
        png(os.path.join(out, "item%d.png" % k), 54, 54, lambda x, y, big=big: big(x * 72 // 54, y * 72 // 54))
    png(os.path.join(out, "bg_320x240.png"), 320, 240, background(320, 240))
    png(os.path.join(out, "bg_240x320.png"), 240, 320, background(240, 320))
    png(os.path.join(out, "BtnMenu.png"), 80, 60, idle_button("menu"))
    png(os.path.join(out, "swipCard.png"), 64, 40, idle_button("swipe"))
    png(os.path.join(out, "zarv.png"), 80, 80, idle_button("logo"))


if __name__ == "__main__":
    main()
