#!/usr/bin/env python3
"""Draws the status bar's pictures (telephone line, mobile signal, Ethernet,
Wi-Fi, card, lock, battery, printer and the up and down arrows, each in every
state the bar shows) as PNG files into the given folder (default:
res/statusbar_icon/ of the repository). Light shapes for the bar's grey, blue
for a link in use. The left group and the right group of the bar stay clear
of the clock in its middle: left icons are 16 pixels wide, the battery 24."""
import os
import sys

from make_menu_pictures import CLEAR, png, rect

LIGHT = (235, 235, 235, 255)
DIM = (150, 150, 150, 255)
BLUE = (90, 180, 255, 255)
RED = (235, 80, 60, 255)
GREEN = (90, 200, 110, 255)


def phone(ink, waves):  # a desk telephone, with the line's waves when in use
    def px(x, y):
        if rect(x, y, 1, 4, 15, 7) or rect(x, y, 1, 7, 4, 9) or rect(x, y, 12, 7, 15, 9):
            return ink  # handset
        if rect(x, y, 3, 10, 13, 16) and not rect(x, y, 6, 12, 10, 14):
            return ink  # body and dial
        if waves and (rect(x, y, 6, 0, 10, 2)):
            return ink
        return CLEAR
    return px


def signal(bars):  # five bars rising to the right, `bars` of them lit
    def px(x, y):
        for i in range(5):
            top = 12 - 3 * i
            if rect(x, y, 1 + 3 * i, top, 3 + 3 * i, 16):
                return LIGHT if i < bars else DIM
        return CLEAR
    return px


def ethernet(ink):  # a network plug: three joined boxes
    def px(x, y):
        if rect(x, y, 5, 1, 11, 6) or rect(x, y, 0, 11, 6, 16) or rect(x, y, 10, 11, 16, 16):
            return ink
        if rect(x, y, 7, 6, 9, 9) or rect(x, y, 2, 8, 14, 10) or rect(x, y, 2, 9, 4, 11) or rect(x, y, 12, 9, 14, 11):
            return ink
        return CLEAR
    return px


def wifi(arcs):  # a dot and three arcs above it, `arcs` of them lit
    def px(x, y):
        d2 = (x - 7.5) ** 2 + (y - 14.5) ** 2
        if d2 <= 2.5 ** 2:
            return LIGHT
        if y > 13:
            return CLEAR
        for i, (inner, outer) in enumerate(((5, 7), (9, 11), (13, 15))):
            if inner ** 2 <= d2 <= outer ** 2 and abs(x - 7.5) <= (14.5 - y) + 1:
                return LIGHT if i < arcs else DIM
        return CLEAR
    return px


def card(ink):  # a payment card with its chip
    def px(x, y):
        if rect(x, y, 0, 3, 16, 14):
            if rect(x, y, 3, 6, 8, 11):
                return (235, 190, 60, 255)
            if rect(x, y, 1, 4, 15, 13):
                return CLEAR if ink is LIGHT else (40, 80, 130, 255)
            return ink
        return CLEAR
    return px


def lock(ink):  # a padlock
    def px(x, y):
        if rect(x, y, 2, 7, 14, 16):
            return ink
        d2 = (x - 7.5) ** 2 + (y - 7) ** 2
        if y < 7 and 3 ** 2 <= d2 <= 5 ** 2:
            return ink
        return CLEAR
    return px


def battery(quarters):  # an outline filled a quarter a step; empty shows red
    def px(x, y):
        if rect(x, y, 21, 4, 24, 8):
            return LIGHT
        if rect(x, y, 0, 0, 21, 12) and not rect(x, y, 1, 1, 20, 11):
            return RED if quarters == 0 else LIGHT
        if rect(x, y, 2, 2, 2 + 17 * quarters // 4, 10):
            return GREEN if quarters > 1 else RED
        return CLEAR
    return px


def printer(ink):  # a printer with its paper
    def px(x, y):
        if rect(x, y, 4, 0, 12, 5) or rect(x, y, 0, 5, 16, 12) or rect(x, y, 4, 12, 12, 16):
            if rect(x, y, 5, 13, 11, 15) or rect(x, y, 5, 1, 11, 5):
                return CLEAR if ink is LIGHT else (250, 250, 250, 255)
            return ink
        return CLEAR
    return px


def arrow(ink, up):  # a solid triangle, 12 wide
    def px(x, y):
        row = y - 4 if up else 11 - y
        if 0 <= row < 8 and abs(x - 5.5) <= row * 0.75 + 0.5:
            return ink
        return CLEAR
    return px


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "res",
                                                               "statusbar_icon")
    os.makedirs(out, exist_ok=True)
    icons = {
        "modem-none.png": (16, 16, phone(DIM, False)),
        "modem-none-blue.png": (16, 16, phone(BLUE, False)),
        "modem-blue.png": (16, 16, phone(BLUE, True)),
        "ethernet.png": (16, 16, ethernet(DIM)),
        "ethernet-blue.png": (16, 16, ethernet(BLUE)),
        "card.png": (16, 16, card(LIGHT)),
        "card-blue.png": (16, 16, card(BLUE)),
        "lock.png": (16, 16, lock(LIGHT)),
        "lock-blue.png": (16, 16, lock(BLUE)),
        "print.png": (16, 16, printer(LIGHT)),
        "print-blue.png": (16, 16, printer(BLUE)),
        "last.png": (12, 16, arrow(LIGHT, True)),
        "last-blue.png": (12, 16, arrow(BLUE, True)),
        "next.png": (12, 16, arrow(LIGHT, False)),
        "next-blue.png": (12, 16, arrow(BLUE, False)),
    }
    for level, bars in ((0, 0), (20, 1), (40, 2), (60, 3), (80, 4), (100, 5)):
        icons["mobile%d.png" % level] = (16, 16, signal(bars))
    for level, arcs in ((0, 0), (30, 1), (60, 2), (100, 3)):
        icons["wifi%d.png" % level] = (16, 16, wifi(arcs))
    for level, quarters in ((0, 0), (25, 1), (50, 2), (75, 3), (100, 4)):
        icons["battery%d.png" % level] = (24, 12, battery(quarters))
    for name, (w, h, pixel) in sorted(icons.items()):
        png(os.path.join(out, name), w, h, pixel)


if __name__ == "__main__":
    main()
