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
    c = Canvas(32, 32, CLEAR)
    c.disc(16, 16, 13, 'y' if happy else 'a')
    c.ring(16, 16, 13, 'k')
    c.disc(11, 12, 2, 'k')
    c.disc(21, 12, 2, 'k')
    for x in range(9, 24):
        d = (x - 16) ** 2 // 12
        c.put(x, (24 - d) if happy else (19 + d), 'k')
        c.put(x, (23 - d) if happy else (20 + d), 'k')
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
