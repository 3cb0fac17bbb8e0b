#!/usr/bin/env python3
"""Draws the suite's small art (icons and small bitmaps) as XPM text.

The XPM files beside this script are its output and are checked in; run it
again after changing a drawing. Every picture is made from simple shapes on
the 16 colours of the standard VGA palette (the 256-colour logos add shades).
"""
import os

VGA = {
    'k': (0, 0, 0), 'm': (128, 0, 0), 'g': (0, 128, 0), 'o': (128, 128, 0),
    'n': (0, 0, 128), 'p': (128, 0, 128), 't': (0, 128, 128), 's': (192, 192, 192),
    'd': (128, 128, 128), 'r': (255, 0, 0), 'l': (0, 255, 0), 'y': (255, 255, 0),
    'b': (0, 0, 255), 'f': (255, 0, 255), 'a': (0, 255, 255), 'w': (255, 255, 255),
}
CLEAR = '.'

# A 5x7 font for the few letters the art needs.
FONT = {
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'C': ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    'F': ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'K': ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'P': ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    'Q': ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'X': ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    'Y': ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    '?': ["01110", "10001", "00001", "00110", "00100", "00000", "00100"],
    '0': ["01110", "10011", "10101", "10101", "11001", "10001", "01110"],
    '1': ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    '2': ["01110", "10001", "00001", "00110", "01000", "10000", "11111"],
    '3': ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    '4': ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    '5': ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    '6': ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    '7': ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    '8': ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    '9': ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
}


class Canvas:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):  # inclusive, filled
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.put(x, y0, c)
            self.put(x, y1, c)
        for y in range(y0, y1 + 1):
            self.put(x0, y, c)
            self.put(x1, y, c)

    def bevel(self, x0, y0, x1, y1, light, dark):
        for x in range(x0, x1 + 1):
            self.put(x, y0, light)
            self.put(x, y1, dark)
        for y in range(y0, y1 + 1):
            self.put(x0, y, light)
            self.put(x1, y, dark)

    def line(self, x0, y0, x1, y1, c, width=1):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            for oy in range(width):
                for ox in range(width):
                    self.put(x0 + ox - width // 2, y0 + oy - width // 2, c)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def disc(self, cx, cy, r, c):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + r:
                    self.put(x, y, c)

    def ring(self, cx, cy, r, c):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if r * r - r <= d <= r * r + r:
                    self.put(x, y, c)

    def text(self, x, y, s, c, scale=1):
        for ch in s:
            for gy, row in enumerate(FONT[ch]):
                for gx, bit in enumerate(row):
                    if bit == '1':
                        self.rect(x + gx * scale, y + gy * scale, x + gx * scale + scale - 1,
                                  y + gy * scale + scale - 1, c)
            x += 6 * scale


def write_xpm(path, canvas, colours):
    """colours: key -> (r, g, b) or None for clear; only the keys used are written."""
    used = []
    for row in canvas.px:
        for k in row:
            if k not in used:
                used.append(k)
    name = os.path.splitext(os.path.basename(path))[0].lower().replace('-', '_')
    lines = ['/* XPM */', 'static char *%s[] = {' % name,
             '"%d %d %d 1",' % (canvas.w, canvas.h, len(used))]
    for k in used:
        c = colours[k]
        lines.append('"%s c %s",' % (k, 'None' if c is None else '#%02X%02X%02X' % c))
    for i, row in enumerate(canvas.px):
        lines.append('"%s"%s' % (''.join(row), ',' if i + 1 < canvas.h else ''))
    lines.append('};')
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


ICON_COLOURS = dict(VGA)
ICON_COLOURS[CLEAR] = None


def tile(fill, border='k'):
    c = Canvas(32, 32, CLEAR)
    c.rect(2, 2, 29, 29, fill)
    c.bevel(2, 2, 29, 29, 'w', 'd')
    c.frame(1, 1, 30, 30, border)
    return c


# --- icons -------------------------------------------------------------------

def radio(on, down):
    c = Canvas(32, 32, CLEAR)
    c.disc(16, 16, 11, 'd' if down else 'w')
    c.ring(16, 16, 11, 'k')
    c.ring(16, 16, 10, 'd')
    if on:
        c.disc(16 + (1 if down else 0), 16 + (1 if down else 0), 5, 'k')
    return c


def check(on, down):
    c = Canvas(32, 32, CLEAR)
    o = 1 if down else 0
    c.rect(5, 5, 26, 26, 's' if down else 'w')
    c.bevel(4, 4, 27, 27, 'd', 'w')
    c.frame(5, 5, 26, 26, 'k')
    if on:
        c.line(9 + o, 16 + o, 14 + o, 21 + o, 'k', 3)
        c.line(14 + o, 21 + o, 23 + o, 9 + o, 'k', 3)
    return c


def face_ok():
    c = Canvas(32, 32, CLEAR)
    c.line(5, 17, 12, 25, 'g', 4)
    c.line(12, 25, 27, 6, 'g', 4)
    c.line(5, 16, 12, 24, 'l', 2)
    c.line(12, 24, 27, 5, 'l', 2)
    return c


def face_cancel():
    c = Canvas(32, 32, CLEAR)
    c.line(7, 7, 25, 25, 'm', 5)
    c.line(25, 7, 7, 25, 'm', 5)
    c.line(7, 7, 25, 25, 'r', 3)
    c.line(25, 7, 7, 25, 'r', 3)
    return c


def face_letters(s, fill, ink):
    c = Canvas(32, 32, CLEAR)
    c.disc(16, 16, 13, fill)
    c.ring(16, 16, 13, 'k')
    scale = 3 if len(s) == 1 else 2
    w = (6 * len(s) - 1) * scale
    c.text(16 - w // 2, 16 - 7 * scale // 2, s, ink, scale)
    return c


def face_preview():
    c = Canvas(32, 32, CLEAR)
    c.rect(4, 3, 20, 27, 'w')
    c.frame(4, 3, 20, 27, 'k')
    for y in range(7, 24, 3):
        c.line(7, y, 17, y, 'd')
    c.disc(19, 17, 6, 'a')
    c.ring(19, 17, 6, 'n')
    c.line(23, 21, 29, 28, 'n', 3)
    return c


def face_205():
    c = tile('s')
    c.rect(7, 9, 24, 22, 'w')
    c.frame(7, 9, 24, 22, 'k')
    c.line(7, 9, 16, 16, 'k')
    c.line(24, 9, 16, 16, 'k')
    return c


def face_modem():
    # Communications: a modem with its lights and the line to the wall.
    c = tile('s')
    c.rect(5, 14, 26, 22, 'd')
    c.frame(5, 14, 26, 22, 'k')
    c.line(6, 14, 25, 14, 'w')
    for x, lit in ((9, 'l'), (13, 'l'), (17, 'y'), (21, 'r')):
        c.rect(x, 17, x + 1, 18, lit)
    c.line(16, 13, 16, 8, 'k', 2)
    c.line(16, 8, 24, 6, 'k', 2)
    c.rect(23, 5, 26, 8, 'n')
    return c


def face_user():
    # User information: a person's head and shoulders on a card.
    c = tile('s')
    c.rect(6, 6, 25, 25, 'w')
    c.frame(6, 6, 25, 25, 'k')
    c.disc(15, 12, 4, 'o')
    c.ring(15, 12, 4, 'k')
    c.rect(9, 19, 21, 24, 'n')
    c.line(9, 19, 21, 19, 'k')
    return c


def face_voice():
    # Voice parameters: a loudspeaker and its sound.
    c = tile('s')
    c.rect(6, 13, 10, 19, 'k')
    for i in range(6):
        c.line(11 + i, 13 - i, 11 + i, 19 + i, 'd' if i < 5 else 'k')
    for r in (4, 7):
        for y in range(16 - r, 16 + r + 1):
            x = 18 + int((r * r - (y - 16) ** 2) ** 0.5)
            c.put(x, y, 'n')
    return c


def face_microphone():
    # Record greeting: a microphone on its stand, a red recording light.
    c = tile('s')
    c.rect(13, 5, 18, 17, 'k')
    c.rect(14, 6, 17, 16, 'd')
    c.line(10, 14, 10, 18, 'k')
    c.line(21, 14, 21, 18, 'k')
    c.line(10, 19, 21, 19, 'k')
    c.line(15, 20, 15, 24, 'k', 2)
    c.line(10, 25, 21, 25, 'k', 2)
    c.disc(24, 7, 2, 'r')
    return c



# --- faces of the setup dialogs' buttons ---------------------------------------

def page(c, x0, y0, x1, y1, lines=True):
    c.rect(x0, y0, x1, y1, 'w')
    c.frame(x0, y0, x1, y1, 'k')
    if lines:
        for y in range(y0 + 4, y1 - 2, 3):
            c.line(x0 + 3, y, x1 - 3, y, 'd')


def arrow_down(c, x, y0, y1, colour):
    c.line(x, y0, x, y1 - 3, colour, 3)
    for i in range(5):
        c.line(x - 4 + i, y1 - 4 + i, x + 4 - i, y1 - 4 + i, colour)


def face_print():
    # Print report: a printer with a page coming out.
    c = tile('s')
    page(c, 10, 4, 21, 14)
    c.rect(5, 13, 26, 22, 'd')
    c.frame(5, 13, 26, 22, 'k')
    c.line(6, 13, 25, 13, 'w')
    c.rect(22, 16, 23, 17, 'l')
    page(c, 9, 20, 22, 27, False)
    c.line(12, 23, 19, 23, 'k')
    return c


def face_add():
    c = Canvas(32, 32, CLEAR)
    c.rect(13, 5, 18, 26, 'g')
    c.rect(5, 13, 26, 18, 'g')
    c.rect(14, 6, 17, 25, 'l')
    c.rect(6, 14, 25, 17, 'l')
    return c


def face_change():
    # Change: a pencil writing on a page.
    c = tile('s')
    page(c, 5, 5, 20, 26)
    c.line(12, 24, 26, 8, 'o', 4)
    c.line(26, 8, 28, 6, 'r', 3)
    c.line(10, 26, 12, 24, 'k', 2)
    return c


def face_delete():
    # Delete: a waste bin.
    c = tile('s')
    c.rect(8, 10, 23, 26, 'd')
    c.frame(8, 10, 23, 26, 'k')
    for x in (12, 16, 20):
        c.line(x, 13, x, 23, 'k')
    c.rect(6, 7, 25, 9, 'k')
    c.rect(13, 5, 18, 6, 'k')
    return c


def balloon(c, fill):
    c.disc(16, 13, 9, fill)
    c.ring(16, 13, 9, 'k')
    c.line(10, 20, 7, 26, 'k', 2)
    c.line(7, 26, 14, 21, 'k', 2)


def face_greeting():
    # Greeting: a speech balloon.
    c = tile('s')
    balloon(c, 'w')
    for x in (12, 16, 20):
        c.rect(x - 1, 12, x, 13, 'n')
    return c


def face_menugreeting():
    # Menu greeting: a speech balloon holding a menu's lines.
    c = tile('s')
    balloon(c, 'y')
    for y in (9, 13, 17):
        c.rect(11, y, 12, y + 1, 'r')
        c.line(14, y, 21, y, 'k')
    return c


def face_suppress():
    # Suppress: a no-entry sign.
    c = Canvas(32, 32, CLEAR)
    c.disc(16, 16, 13, 'r')
    c.ring(16, 16, 13, 'm')
    c.rect(7, 14, 25, 18, 'w')
    return c


def face_recordplay():
    # Record/Play: the red recording light and the play triangle.
    c = tile('s')
    c.disc(10, 16, 5, 'r')
    c.ring(10, 16, 5, 'm')
    for i in range(9):
        c.line(18 + i, 8 + i, 18 + i, 24 - i, 'g')
    return c


def face_train():
    # Train: a sound wave on a screen, being tuned.
    c = tile('s')
    c.rect(4, 7, 27, 24, 'k')
    c.rect(6, 9, 25, 22, 't')
    import math
    prev = None
    for x in range(6, 26):
        y = 15 + int(round(5 * math.sin((x - 6) / 2.5)))
        if prev:
            c.line(prev[0], prev[1], x, y, 'l')
        prev = (x, y)
    return c


def face_display():
    # Display message: a notepad window with lines of text.
    c = tile('s')
    c.rect(4, 4, 27, 27, 'w')
    c.frame(4, 4, 27, 27, 'k')
    c.rect(5, 5, 26, 8, 'n')
    for y in range(12, 25, 3):
        c.line(7, y, 24 - (y % 5), y, 'k')
    return c


def handset(c, colour):
    c.line(6, 22, 9, 10, colour, 4)
    c.line(9, 10, 14, 7, colour, 3)
    c.rect(4, 21, 10, 25, colour)


def face_callerid():
    # Caller ID: a handset beside a number display.
    c = tile('s')
    handset(c, 'k')
    c.rect(14, 11, 28, 21, 'k')
    c.rect(15, 12, 27, 20, 'l')
    c.text(16, 13, '5', 'k')
    c.text(22, 13, '5', 'k')
    return c


def face_dring():
    # Distinctive ring: a bell ringing twice.
    c = tile('s')
    c.disc(16, 11, 5, 'y')
    for y in range(11, 22):
        half = 5 + (y - 11) * 5 // 10
        c.line(16 - half, y, 16 + half, y, 'y')
        c.put(16 - half, y, 'k')
        c.put(16 + half, y, 'k')
    c.rect(8, 21, 24, 23, 'o')
    c.frame(8, 21, 24, 23, 'k')
    c.disc(16, 25, 2, 'k')
    c.rect(15, 4, 16, 5, 'k')
    for x in (4, 27):
        c.line(x, 10, x, 15, 'r', 2)
    c.line(6, 6, 6, 8, 'r', 2)
    c.line(25, 6, 25, 8, 'r', 2)
    return c


def face_dialer():
    # Dialer / speaker phone: a key pad.
    c = tile('s')
    c.rect(7, 4, 24, 27, 'd')
    c.frame(7, 4, 24, 27, 'k')
    for row in range(4):
        for col in range(3):
            x, y = 9 + col * 5, 6 + row * 5
            c.rect(x, y, x + 3, y + 3, 'w')
            c.frame(x, y, x + 3, y + 3, 'k')
    return c


def face_soundcard():
    # Sound card: a card with its chip and contacts, a note beside.
    c = tile('s')
    c.rect(4, 8, 27, 21, 'g')
    c.frame(4, 8, 27, 21, 'k')
    c.rect(8, 11, 15, 17, 'k')
    for x in range(6, 26, 3):
        c.rect(x, 22, x + 1, 25, 'y')
    c.disc(21, 16, 2, 'w')
    c.line(23, 16, 23, 10, 'w')
    return c


def face_tutorial():
    # Tutorial: an open book.
    c = tile('s')
    c.rect(4, 8, 15, 25, 'w')
    c.rect(16, 8, 27, 25, 'w')
    c.frame(4, 8, 15, 25, 'k')
    c.frame(16, 8, 27, 25, 'k')
    for y in range(12, 23, 3):
        c.line(6, y, 13, y, 'n')
        c.line(18, y, 25, y, 'n')
    return c


def face_receivedata():
    # Receive data: an arrow into a screen.
    c = tile('s')
    c.rect(5, 14, 26, 27, 'k')
    c.rect(7, 16, 24, 25, 'n')
    c.text(9, 17, '0', 'l')
    c.text(16, 17, '1', 'l')
    arrow_down(c, 16, 3, 14, 'r')
    return c


def face_receivefax():
    # Receive fax: an arrow into a page.
    c = tile('s')
    page(c, 7, 13, 24, 28)
    arrow_down(c, 16, 3, 14, 'r')
    return c


def face_test():
    # Test: a run button.
    c = Canvas(32, 32, CLEAR)
    c.disc(16, 16, 13, 'l')
    c.ring(16, 16, 13, 'g')
    for i in range(10):
        c.line(12 + i, 9 + i // 2, 12 + i, 23 - i // 2, 'k')
    return c


def face_clear():
    # Clear: an eraser wiping a line.
    c = tile('s')
    c.line(5, 24, 26, 24, 'd')
    c.line(8, 20, 20, 8, 'f', 7)
    c.line(16, 26, 24, 18, 'w', 5)
    c.line(12, 24, 25, 11, 'k')
    return c


def face_select():
    # Select: the pointer on a list's chosen line.
    c = tile('s')
    for y in (8, 14, 20):
        c.rect(5, y, 26, y + 3, 'n' if y == 14 else 'w')
    pts = [(14, 10), (14, 27), (18, 23), (21, 29), (23, 28), (20, 22), (25, 22)]
    for y in range(10, 28):
        for x in range(14, 26):
            # inside the arrow's outline (even-odd over its edges)
            inside = False
            for i in range(len(pts)):
                (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
                if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
                    inside = not inside
            if inside:
                c.put(x, y, 'w')
    for i in range(len(pts)):
        (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
        c.line(x0, y0, x1, y1, 'k')
    return c


def face_update():
    # Update: two arrows round a circle.
    c = tile('s')
    c.ring(16, 16, 9, 'n')
    c.ring(16, 16, 8, 'n')
    for i in range(5):
        c.line(22 - i, 6 + i, 28 - i, 6 + i, 'n')
        c.line(4 + i, 26 - i, 10 + i, 26 - i, 'n')
    return c


def star(c, x, y, r=3):
    # The sparkle of something new.
    c.disc(x, y, r, 'y')
    c.line(x, y - 5 - (r - 3), x, y + 5 + (r - 3), 'o')
    c.line(x - 5 - (r - 3), y, x + 5 + (r - 3), y, 'o')


def face_new():
    # New: a blank page with a star on its corner.
    c = tile('s')
    page(c, 7, 6, 22, 27, False)
    star(c, 23, 9, 4)
    return c


def face_default():
    # Default: back to the start (an arrow turning back).
    c = tile('s')
    c.line(9, 12, 20, 12, 'n', 3)
    c.line(20, 12, 24, 16, 'n', 3)
    c.line(24, 16, 20, 22, 'n', 3)
    c.line(20, 22, 10, 22, 'n', 3)
    for i in range(5):
        c.line(5 + i, 12 - i, 5 + i, 12 + i, 'n')
    return c



# --- faces of the folder, phone book, send, queue, print and voice buttons ----

def triangle(c, x0, y0, size, direction, fill, edge='k'):
    """A solid triangle in a size x size box pointing 'l', 'r', 'u' or 'd'."""
    half = size // 2
    for i in range(size):
        reach = (size - 1 - i) * half // (size - 1)
        for j in range(half - reach, half + reach + 1):
            x, y = {'r': (x0 + i, y0 + j), 'l': (x0 + size - 1 - i, y0 + j),
                    'd': (x0 + j, y0 + i), 'u': (x0 + j, y0 + size - 1 - i)}[direction]
            c.put(x, y, fill)
    tip = {'r': (x0 + size - 1, y0 + half), 'l': (x0, y0 + half),
           'd': (x0 + half, y0 + size - 1), 'u': (x0 + half, y0)}[direction]
    base = {'r': ((x0, y0), (x0, y0 + 2 * half)), 'l': ((x0 + size - 1, y0), (x0 + size - 1, y0 + 2 * half)),
            'd': ((x0, y0), (x0 + 2 * half, y0)), 'u': ((x0, y0 + size - 1), (x0 + 2 * half, y0 + size - 1))}[direction]
    c.line(base[0][0], base[0][1], base[1][0], base[1][1], edge)
    c.line(base[0][0], base[0][1], tip[0], tip[1], edge)
    c.line(base[1][0], base[1][1], tip[0], tip[1], edge)


def face_arrow(direction):
    # Previous, next, move up, move down: a bold blue arrow.
    c = Canvas(32, 32, CLEAR)
    shaft = {'r': (3, 13, 13, 19), 'l': (18, 13, 28, 19), 'd': (13, 3, 19, 13), 'u': (13, 18, 19, 28)}[direction]
    c.rect(*shaft, 'b')
    c.frame(*shaft, 'n')
    head = {'r': (12, 8), 'l': (3, 8), 'd': (8, 12), 'u': (8, 3)}[direction]
    triangle(c, head[0], head[1], 17, direction, 'b', 'n')
    return c


def face_play():
    # Play: the green play triangle.
    c = Canvas(32, 32, CLEAR)
    triangle(c, 8, 4, 23, 'r', 'l', 'g')
    return c


def face_stop():
    # Stop: the dark square of a tape deck.
    c = Canvas(32, 32, CLEAR)
    c.rect(7, 7, 24, 24, 'n')
    c.frame(7, 7, 24, 24, 'k')
    c.bevel(8, 8, 23, 23, 'b', 'n')
    return c


def face_rec():
    # Record: the red recording light.
    c = Canvas(32, 32, CLEAR)
    c.disc(16, 16, 11, 'r')
    c.ring(16, 16, 11, 'm')
    c.disc(12, 12, 3, 'w')
    return c


def face_hold():
    # Hold: the two bars of a pause.
    c = Canvas(32, 32, CLEAR)
    for x in (7, 18):
        c.rect(x, 6, x + 6, 25, 'y')
        c.frame(x, 6, x + 6, 25, 'o')
    return c


def face_resume():
    # Resume: a bar and the play triangle, going on again.
    c = Canvas(32, 32, CLEAR)
    c.rect(4, 7, 8, 24, 'l')
    c.frame(4, 7, 8, 24, 'g')
    triangle(c, 12, 6, 19, 'r', 'l', 'g')
    return c


def face_minus():
    # Remove: a red minus, the twin of Add's plus.
    c = Canvas(32, 32, CLEAR)
    c.rect(5, 13, 26, 18, 'm')
    c.rect(6, 14, 25, 17, 'r')
    return c


def face_done():
    # Done: a chequered flag at the finish.
    c = tile('s')
    c.line(7, 5, 7, 27, 'k', 2)
    for row in range(4):
        for col in range(5):
            x, y = 9 + col * 3, 6 + row * 3
            c.rect(x, y, x + 2, y + 2, 'k' if (row + col) % 2 == 0 else 'w')
    c.frame(9, 6, 23, 17, 'k')
    c.rect(4, 26, 11, 27, 'd')
    return c


def disk(c, label='w'):
    # A diskette: blue case, metal shutter, label.
    c.rect(4, 4, 27, 27, 'n')
    c.frame(4, 4, 27, 27, 'k')
    c.rect(10, 4, 22, 11, 's')
    c.rect(18, 5, 20, 10, 'n')
    c.rect(8, 16, 23, 27, label)
    c.frame(8, 16, 23, 27, 'k')


def face_save():
    # Save: a diskette.
    c = Canvas(32, 32, CLEAR)
    disk(c)
    for y in (19, 22, 25):
        c.line(10, y, 21, y, 'd')
    return c


def face_savefax():
    # Save fax: a diskette with a fax page on its label.
    c = Canvas(32, 32, CLEAR)
    disk(c)
    page(c, 12, 14, 25, 30)
    c.text(15, 18, 'F', 'r')
    return c


def face_savetext():
    # Save text: a diskette with a "T" on its label.
    c = Canvas(32, 32, CLEAR)
    disk(c, 'y')
    c.text(11, 18, 'T', 'k')
    c.text(17, 18, 'T', 'k')
    return c


def face_savemsg():
    # Save message: a diskette with a speech balloon on its label.
    c = Canvas(32, 32, CLEAR)
    disk(c)
    c.disc(16, 21, 4, 'a')
    c.ring(16, 21, 4, 'k')
    c.line(13, 24, 11, 27, 'k')
    return c


def folder(c, fill='y'):
    c.rect(3, 9, 27, 26, fill)
    c.rect(3, 6, 12, 9, fill)
    c.frame(3, 9, 27, 26, 'k')
    c.frame(3, 6, 12, 9, 'k')


def face_open():
    # Open: an opened folder with its flap down.
    c = tile('s')
    folder(c)
    for i in range(9):
        c.line(6 + i // 2, 17 + i, 28 - i // 3, 17 + i, 'o')
    c.line(6, 17, 28, 17, 'k')
    c.line(28, 17, 25, 26, 'k')
    return c


def face_openmsg():
    # Open message: a folder with a speech balloon rising from it.
    c = tile('s')
    folder(c)
    c.disc(18, 12, 6, 'a')
    c.ring(18, 12, 6, 'k')
    c.line(14, 16, 11, 20, 'k', 2)
    return c


def face_newmsg():
    # New message: a speech balloon with a star on its corner.
    c = tile('s')
    balloon(c, 'a')
    star(c, 24, 8)
    return c


def face_info():
    # Info: a blue disc with the white "i".
    c = Canvas(32, 32, CLEAR)
    c.disc(16, 16, 13, 'b')
    c.ring(16, 16, 13, 'n')
    c.disc(16, 9, 2, 'w')
    c.rect(14, 13, 18, 24, 'w')
    c.rect(12, 13, 14, 14, 'w')
    c.rect(12, 23, 20, 24, 'w')
    return c


def face_cover():
    # Cover sheet: a page with a title band and a signature.
    c = tile('s')
    page(c, 7, 3, 24, 28, False)
    c.rect(9, 5, 22, 9, 'n')
    for y in (13, 16, 19):
        c.line(10, y, 21, y, 'd')
    c.line(10, 24, 13, 22, 'b')
    c.line(13, 22, 15, 25, 'b')
    c.line(15, 25, 19, 22, 'b')
    return c


def face_attach():
    # Attachment: a paper clip on a page.
    c = tile('s')
    page(c, 6, 6, 22, 28)
    for x0, y0, x1, y1 in ((19, 3, 19, 17), (23, 3, 23, 19), (19, 3, 23, 3), (21, 6, 21, 16), (19, 17, 21, 19),
                           (21, 19, 23, 19)):
        c.line(x0, y0, x1, y1, 'k')
    c.line(23, 3, 23, 19, 'd')
    c.line(21, 6, 21, 16, 'd')
    return c


def face_card():
    # Calling card: a card with its stripe and chip.
    c = tile('s')
    c.rect(4, 8, 27, 24, 'a')
    c.frame(4, 8, 27, 24, 'k')
    c.rect(5, 11, 26, 13, 'k')
    c.rect(7, 16, 12, 21, 'y')
    c.frame(7, 16, 12, 21, 'o')
    c.line(15, 18, 24, 18, 'n')
    c.line(15, 21, 21, 21, 'n')
    return c


def face_redial(n):
    # Redial n: the handset and the number of the remembered call.
    c = tile('s')
    handset(c, 'k')
    c.rect(15, 6, 27, 24, 'w')
    c.frame(15, 6, 27, 24, 'k')
    c.text(19, 12, str(n), 'n')
    c.line(17, 21, 25, 21, 'r')
    return c


def face_newname():
    # New name (and Clear): an empty address card with a star.
    c = tile('s')
    c.rect(4, 8, 25, 26, 'w')
    c.frame(4, 8, 25, 26, 'k')
    c.disc(10, 14, 2, 'd')
    c.rect(7, 18, 13, 20, 'd')
    for y in (14, 18, 22):
        c.line(16, y, 22, y, 's')
    star(c, 24, 8)
    return c


def face_key():
    # Password: a key.
    c = tile('s')
    c.disc(10, 12, 6, 'y')
    c.ring(10, 12, 6, 'o')
    c.disc(10, 12, 2, 's')
    c.line(14, 16, 26, 26, 'o', 3)
    c.line(22, 23, 19, 26, 'o', 2)
    c.line(25, 25, 22, 28, 'o', 2)
    return c


def face_resubmit(pages):
    # Resubmit (all): one or a stack of pages going round once more.
    c = tile('s')
    for i in range(pages):
        page(c, 5 + 3 * i, 5 + 3 * i, 17 + 3 * i, 21 + 3 * i, i == pages - 1)
    for y in range(14, 29):
        for x in range(14, 29):
            d = (x - 21) ** 2 + (y - 21) ** 2
            if 20 <= d <= 42 and not (x > 21 and y < 21):
                c.put(x, y, 'g')
    triangle(c, 23, 19, 7, 'd', 'g', 'g')
    return c


def face_sendnow(pages):
    # Send (all) now: one or a stack of pages with the arrow going out.
    c = tile('s')
    for i in range(pages):
        page(c, 4 + 3 * i, 9 + 3 * i, 16 + 3 * i, 25 + 3 * i, i == pages - 1)
    c.line(23, 25, 23, 11, 'r', 3)
    triangle(c, 18, 4, 11, 'u', 'r', 'm')
    return c


def face_faxlist():
    # Fax list: names going across into the list.
    c = tile('s')
    c.rect(4, 5, 14, 26, 'w')
    c.frame(4, 5, 14, 26, 'k')
    for y in (9, 13, 17, 21):
        c.line(6, y, 12, y, 'n')
    c.rect(16, 14, 20, 17, 'r')
    triangle(c, 20, 10, 9, 'r', 'r', 'm')
    c.rect(24, 5, 28, 26, 'w')
    c.frame(24, 5, 28, 26, 'k')
    return c


def face_properties():
    # Properties: a sheet of settings, a slider and two ticks.
    c = tile('s')
    page(c, 6, 4, 25, 27, False)
    for y in (8, 13):
        c.rect(9, y, 12, y + 3, 'w')
        c.frame(9, y, 12, y + 3, 'k')
        c.line(10, y + 1, 11, y + 2, 'g')
        c.line(14, y + 2, 22, y + 2, 'd')
    c.line(9, 22, 22, 22, 'k')
    c.rect(16, 19, 18, 25, 'n')
    return c


def program(letter, fill):
    c = tile(fill)
    c.text(16 - 7, 16 - 10, letter, 'w', 3)
    return c


def spicon():
    c = tile('a')
    c.line(8, 22, 12, 10, 'k', 4)
    c.line(12, 10, 22, 8, 'k', 3)
    c.line(22, 8, 25, 20, 'k', 4)
    c.rect(9, 22, 24, 25, 'k')
    return c


def menuicon():
    c = tile('w')
    for i, y in enumerate(range(7, 26, 5)):
        c.rect(7, y, 9, y + 2, 'r' if i == 0 else 'n')
        c.rect(12, y, 24, y + 1, 'k')
    return c


def minimize():
    c = tile('n')
    c.rect(6, 8, 25, 23, 'w')
    c.rect(6, 8, 25, 11, 'b')
    c.rect(9, 19, 18, 20, 'k')
    return c


def smiley(happy):
    # The fax queue draws it at the top left of a line, clipped to the line:
    # a small face in the corner that the line's first column (the blank
    # before the name) holds.
    c = Canvas(32, 32, CLEAR)
    c.disc(7, 6, 5, 'y' if happy else 'a')
    c.ring(7, 6, 5, 'k')
    c.put(5, 4, 'k')
    c.put(9, 4, 'k')
    for x in range(5, 10):
        edge = x in (5, 9)
        c.put(x, (8 if edge else 9) if happy else (9 if edge else 8), 'k')
    return c


TREE_FILLS = ['y', 'a', 'l', 'f', 'r', 'b', 't', 'o', 'p', 'g', 'm', 'n']


def tree(i):
    c = Canvas(32, 32, CLEAR)
    fill = TREE_FILLS[i]
    c.rect(3, 9, 28, 26, fill)
    c.rect(3, 6, 13, 9, fill)
    c.frame(3, 9, 28, 26, 'k')
    c.frame(3, 6, 13, 9, 'k')
    s = str(i)
    c.text(16 - (6 * len(s) - 1) // 2 * 1 - 2, 12, s, 'k' if fill in 'yalf' else 'w', 2 if len(s) == 1 else 1)
    return c


def greeting(crossed):
    c = Canvas(32, 32, CLEAR)
    c.rect(3, 4, 28, 20, 'w')
    c.frame(3, 4, 28, 20, 'k')
    c.line(9, 20, 6, 27, 'k', 2)
    c.line(6, 27, 15, 20, 'k', 2)
    for y in (8, 12, 16):
        c.line(7, y, 24, y, 'b')
    if crossed:
        c.line(2, 2, 29, 29, 'r', 3)
    return c


def saveas():
    c = Canvas(32, 32, CLEAR)
    c.rect(4, 4, 27, 27, 'n')
    c.rect(9, 4, 22, 12, 's')
    c.rect(18, 5, 20, 10, 'n')
    c.rect(8, 17, 23, 27, 'w')
    c.frame(4, 4, 27, 27, 'k')
    c.line(20, 26, 29, 15, 'r', 2)
    return c


def vocmsg():
    c = Canvas(32, 32, CLEAR)
    c.rect(2, 8, 29, 25, 'd')
    c.frame(2, 8, 29, 25, 'k')
    c.rect(6, 11, 25, 18, 'w')
    c.ring(11, 14, 3, 'k')
    c.ring(20, 14, 3, 'k')
    c.rect(10, 21, 21, 25, 's')
    return c


# --- small bitmaps -------------------------------------------------------------

def lcd():
    c = Canvas(8, 8, 'a')
    for y in range(8):
        for x in range(8):
            if (x + y) % 4 == 0:
                c.put(x, y, 't')
            elif (x * 3 + y) % 7 == 0:
                c.put(x, y, 's')
    return c


def plate():
    c = Canvas(8, 8, 's')
    for (x, y) in ((1, 1), (5, 3), (2, 6), (6, 7)):
        c.put(x, y, 'w')
    for (x, y) in ((3, 2), (7, 5), (0, 4), (4, 0)):
        c.put(x, y, 'd')
    return c


# Seven segments: a top, b top right, c bottom right, d bottom, e bottom left,
# f top left, g middle.
DIGIT_SEGMENTS = ['abcdef', 'bc', 'abged', 'abgcd', 'fgbc', 'afgcd', 'afgedc', 'abc', 'abcdefg', 'abcdfg', '']


def led_cell(c, ox, segs):
    c.rect(ox, 0, ox + 39, 55, 'k')
    c.frame(ox, 0, ox + 39, 55, 'd')
    geometry = {
        'a': (ox + 10, 4, ox + 29, 8), 'g': (ox + 10, 25, ox + 29, 29), 'd': (ox + 10, 46, ox + 29, 50),
        'f': (ox + 5, 9, ox + 9, 24), 'b': (ox + 30, 9, ox + 34, 24),
        'e': (ox + 5, 30, ox + 9, 45), 'c': (ox + 30, 30, ox + 34, 45),
    }
    for name, (x0, y0, x1, y1) in geometry.items():
        lit = name in segs
        c.rect(x0, y0, x1, y1, 'r' if lit else 'm')
        if lit:
            c.rect(x0 + 1, y0 + 1, x1 - 1, y0 + 1, 'y')


def led_strip():
    c = Canvas(440, 56, 'k')
    for i, segs in enumerate(DIGIT_SEGMENTS):
        led_cell(c, i * 40, segs)
    return c


LOGO_MARKS = ['V', 'C', 'M', 'P', 'S', 'E', 'T', 'Q', 'A']


def logo16(i):
    fills = ['b', 'g', 'm', 'p', 't', 'n', 'o', 'g', 'b']
    c = Canvas(64, 48, fills[i - 1])
    c.bevel(0, 0, 63, 47, 'w', 'k')
    c.disc(18, 24, 13, 'w')
    c.text(12, 14, LOGO_MARKS[i - 1], fills[i - 1], 3)
    c.rect(38, 12, 56, 15, 'y')
    c.rect(38, 22, 56, 25, 's')
    c.rect(38, 32, 56, 35, 's')
    return c


def logo256(i):
    """A shaded logo: 64x48 with a vertical ramp of 40 shades of one hue."""
    hue = [(0, 0, 1), (0, 1, 0), (1, 0, 0), (1, 0, 1)][i - 6]
    colours = dict(VGA)
    c = Canvas(64, 48, 'k')
    keys = []
    for s in range(40):
        v = 60 + s * 5
        key = chr(ord('A') + s) if s < 26 else chr(ord('0') + s - 26)
        colours[key] = tuple(v * h + (40 if h == 0 else 0) for h in hue)
        keys.append(key)
    for y in range(48):
        for x in range(64):
            c.put(x, y, keys[(y * 39) // 47])
    c.bevel(0, 0, 63, 47, 'w', 'k')
    c.disc(18, 24, 13, 'w')
    c.text(12, 14, LOGO_MARKS[i - 1], 'k', 3)
    c.rect(38, 12, 56, 15, 'y')
    c.rect(38, 22, 56, 25, 's')
    return c, colours


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    icons = {
        'BUTTONON': radio(True, False), 'BUTTONOFF': radio(False, False),
        'BUTNONDN': radio(True, True), 'BUTNOFFDN': radio(False, True),
        'CHECKON': check(True, False), 'CHECKOFF': check(False, False),
        'CHECKONDN': check(True, True), 'CHECKOFFDN': check(False, True),
        'PENDEREL': program('P', 'b'), 'ORMCOMM': program('C', 'g'),
        'OMTWR': program('T', 'm'), 'QVIEWER': program('V', 't'),
        'SPICON': spicon(), 'MENUICON': menuicon(), 'MINIMIZE': minimize(),
        'KOVHAPPY': smiley(True), 'KOVSAD': smiley(False),
        'LB_FDCGREETING': greeting(False), 'XLB_FDCGREETING': greeting(True),
        'XKOV_ICONFDSAVEAS': saveas(), 'XKOV_ICONVOCMSG1': vocmsg(),
        # Push-button faces by control id.
        'FACE1': face_ok(), 'FACE2': face_cancel(), 'FACE4': face_letters('?', 'y', 'n'),
        'FACE6': face_letters('Y', 'l', 'k'), 'FACE7': face_letters('N', 'r', 'w'),
        'FACE205': face_205(), 'FACE228': face_preview(),
        'FACE214': face_modem(), 'FACE212': face_user(), 'FACE215': face_voice(),
        'FACE185': face_microphone(),
        # The setup dialogs' buttons.
        'FACE3': face_default(), 'FACE162': face_menugreeting(), 'FACE183': face_update(), 'FACE184': face_new(),
        'FACE200': face_print(), 'FACE201': face_add(), 'FACE202': face_change(), 'FACE203': face_delete(),
        'FACE204': face_greeting(), 'FACE206': face_suppress(), 'FACE209': face_recordplay(),
        'FACE219': face_train(), 'FACE220': face_display(), 'FACE221': face_callerid(), 'FACE222': face_dring(),
        'FACE223': face_dialer(), 'FACE224': face_soundcard(), 'FACE233': face_tutorial(),
        'FACE247': face_receivedata(), 'FACE248': face_receivefax(), 'FACE305': face_test(),
        'FACE575': face_clear(), 'FACE701': face_select(),
        # The folder, phone book, send, queue, print and voice dialogs' buttons.
        'FACE5': face_done(), 'FACE9': face_letters('?', 'y', 'n'), 'FACE11': face_delete(), 'FACE12': face_save(),
        'FACE13': face_print(), 'FACE14': face_info(), 'FACE105': face_rec(), 'FACE118': face_save(),
        'FACE120': face_cover(), 'FACE128': face_attach(), 'FACE130': face_savefax(), 'FACE131': face_arrow('l'),
        'FACE133': face_arrow('r'), 'FACE134': face_save(), 'FACE135': face_delete(), 'FACE148': face_card(),
        'FACE160': face_savetext(), 'FACE161': face_redial(1), 'FACE163': face_redial(3),
        'FACE164': face_redial(4), 'FACE165': face_redial(5), 'FACE190': face_newname(), 'FACE196': face_open(),
        'FACE210': face_key(), 'FACE218': face_save(), 'FACE236': face_play(), 'FACE237': face_stop(),
        'FACE240': face_add(), 'FACE241': face_minus(), 'FACE242': face_clear(), 'FACE243': face_arrow('u'),
        'FACE244': face_arrow('d'), 'FACE245': face_minus(), 'FACE246': face_add(), 'FACE250': face_resubmit(1),
        'FACE251': face_hold(), 'FACE252': face_sendnow(3), 'FACE254': face_sendnow(1), 'FACE255': face_resume(),
        'FACE256': face_resubmit(3), 'FACE308': face_arrow('u'), 'FACE309': face_arrow('d'),
        'FACE312': face_faxlist(), 'FACE420': face_newmsg(), 'FACE421': face_openmsg(), 'FACE422': face_savemsg(),
        'FACE1025': face_properties(),
        # The phone panel's buttons.
        'FACE23000': vocmsg(), 'FACE23001': face_preview(), 'FACE23002': face_letters('S', 'a', 'n'),
        'FACE23003': face_letters('Q', 'y', 'k'), 'FACE23004': face_letters('X', 'l', 'k'),
        'FACE23005': face_letters('P', 'w', 'n'), 'FACE23012': face_cancel(),
    }
    for i in range(12):
        icons['LB_TREE%d' % i] = tree(i)
    for name, canvas in icons.items():
        write_xpm(os.path.join(here, name + '.xpm'), canvas, ICON_COLOURS)
    small = {'LCD': lcd(), 'PLATE': plate(), 'LED999': led_strip()}
    for i in range(1, 6):
        small['VPSTATLOGO%d' % i] = logo16(i)
    for i in range(6, 10):
        small['VPSTATLOGO%dA' % i] = logo16(i)
    for name, canvas in small.items():
        write_xpm(os.path.join(here, name + '.xpm'), canvas, VGA)
    for i in range(6, 10):
        canvas, colours = logo256(i)
        write_xpm(os.path.join(here, 'VPSTATLOGO%d.xpm' % i), canvas, colours)


if __name__ == '__main__':
    main()
