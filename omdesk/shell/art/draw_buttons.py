#!/usr/bin/env python3
"""Draws the button bar's nine faces and their greyed second faces, and the
program's icons of lines 1-9, as XPM.

The XPM files beside this script are its output and are checked in; run it
again after changing a drawing. 32x32 pictures from plain shapes.
"""
import os
import sys

COLOURS = {'k': '#000000', 'n': '#000080', 'b': '#0000FF', 'r': '#FF0000',
           'g': '#008000', 'y': '#FFFF00', 'w': '#FFFFFF', 's': '#C0C0C0',
           'd': '#808080', 'a': '#00FFFF', 'm': '#800000'}
GREY = {'k': 'k', 'n': 'd', 'b': 'd', 'r': 'd', 'g': 'd', 'y': 's', 'w': 'w',
        's': 's', 'd': 'd', 'a': 's', 'm': 'd'}


def canvas():
    return [['.'] * 32 for _ in range(32)]


def rect(c, x0, y0, x1, y1, fill, edge='k'):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            c[y][x] = edge if x in (x0, x1) or y in (y0, y1) else fill


def hline(c, x0, x1, y, col):
    for x in range(x0, x1 + 1):
        c[y][x] = col


def vline(c, x, y0, y1, col):
    for y in range(y0, y1 + 1):
        c[y][x] = col


def arrow(c, x, y0, y1, down, col):
    for w in range(3):
        vline(c, x - 1 + w, y0 if down else y0 + 5, y1 - 5 if down else y1, col)
    for i in range(6):
        y = y1 - 5 + i if down else y0 + 5 - i
        hline(c, x - 5 + i, x + 5 - i, y, col)


def voice(c):
    rect(c, 4, 5, 27, 20, 'w')
    for i in range(5):
        hline(c, 8 - i, 10, 21 + i, 'k')
    for x, h in ((9, 3), (12, 6), (15, 8), (18, 5), (21, 7), (24, 3)):
        vline(c, x, 12 - h // 2, 12 + h // 2, 'r')


def fax(c):
    rect(c, 7, 2, 24, 29, 'w')
    for y in range(6, 26, 4):
        hline(c, 10, 21, y, 'b')


def data(c):
    rect(c, 3, 4, 28, 21, 'n')
    rect(c, 6, 7, 25, 18, 'a', 'a')
    for y in (9, 12, 15):
        hline(c, 8, 20, y, 'k')
    rect(c, 10, 22, 21, 25, 's')
    hline(c, 6, 25, 26, 'k')


def receive(c):
    rect(c, 4, 20, 27, 28, 's')
    arrow(c, 15, 2, 18, True, 'g')


def send(c):
    rect(c, 4, 20, 27, 28, 's')
    arrow(c, 15, 2, 18, False, 'r')


def dialer(c):
    rect(c, 6, 2, 25, 29, 's')
    rect(c, 9, 4, 22, 9, 'a')
    for row in range(4):
        for col in range(3):
            x, y = 9 + col * 5, 12 + row * 4
            rect(c, x, y, x + 3, y + 2, 'w')


def comm(c):
    rect(c, 2, 4, 13, 13, 'a')
    rect(c, 18, 17, 29, 26, 'a')
    for i in range(12):
        c[8 + i][13 + i // 2] = 'y' if i % 3 else 'r'
        c[9 + i][14 + i // 2] = 'r'


def setup(c):
    for y in range(32):
        for x in range(32):
            d = (x - 15.5) ** 2 + (y - 15.5) ** 2
            if d < 36:
                c[y][x] = 'w'
            elif d < 110:
                c[y][x] = 'd'
            elif d < 180 and (abs(x - 15.5) < 3 or abs(y - 15.5) < 3):
                c[y][x] = 'd'


def help_(c):
    shape = ["01110", "10001", "00001", "00110", "00100", "00000", "00100"]
    for y, row in enumerate(shape):
        for x, bit in enumerate(row):
            if bit == '1':
                rect(c, 6 + x * 4, 2 + y * 4, 9 + x * 4, 5 + y * 4, 'b', 'b')


FACES = {'VoiceMsg': voice, 'FaxMsg': fax, 'DataMsg': data, 'Receive': receive,
         'Send': send, 'Dialer': dialer, 'Comm': comm, 'Setup': setup, 'Help': help_}


def write(name, c):
    used = sorted({p for row in c for p in row if p != '.'})
    lines = ['/* XPM */', 'static char *%s[] = {' % name.lower(),
             '"32 32 %d 1",' % (len(used) + 1), '". c None",']
    lines += ['"%s c %s",' % (p, COLOURS[p]) for p in used]
    lines += ['"%s"%s' % (''.join(r), ',' if i < 31 else '') for i, r in enumerate(c)]
    lines.append('};')
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name + '.xpm'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


# The program's icons for lines 1-9 (KOVFAX1-KOVFAX9): a fax machine with
# the line's number on a badge, drawn with the suite's art tool.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'resources', 'icons', 'art'))
import draw_art  # noqa: E402

LINE_BADGES = ['r', 'b', 'g', 'm', 'p', 'n', 't', 'o', 'k']


def line_icon(n):
    c = draw_art.Canvas(32, 32, draw_art.CLEAR)
    draw_art.page(c, 9, 2, 24, 14)
    c.rect(3, 12, 28, 27, 's')
    c.bevel(3, 12, 28, 27, 'w', 'd')
    c.frame(2, 11, 29, 28, 'k')
    c.rect(7, 13, 26, 14, 'k')
    c.line(4, 17, 4, 25, 'k', 2)
    c.rect(6, 17, 15, 25, 'k')
    c.rect(7, 18, 14, 24, 'd')
    for row in range(2):
        for col in range(2):
            c.rect(8 + col * 4, 19 + row * 3, 9 + col * 4, 20 + row * 3, 'w')
    fill = LINE_BADGES[n - 1]
    c.disc(22, 21, 7, fill)
    c.ring(22, 21, 7, 'k')
    c.text(20, 18, str(n), 'w' if fill != 'y' else 'k')
    return c


for n in range(1, 10):
    draw_art.write_xpm(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'KOVFAX%d.xpm' % n), line_icon(n),
                       draw_art.ICON_COLOURS)

for name, draw in FACES.items():
    c = canvas()
    draw(c)
    write(name, c)
    write('x' + name, [[GREY.get(p, p) for p in row] for row in c])
