#!/usr/bin/env python3
"""Writes a fax printer print stream from P4 PBM images, one image per page,
independently of kovfaxdrv: every white line as LF after a line without data
has opened the page, every other line as a raster command with the
whole row cut to fit.

usage: pbm2stream.py PAPER(B|T|F) RES(L|Z) OUT IN.pbm...
"""
import sys


def read_pbm(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    assert fields[0] == b'P4'
    w, h = int(fields[1]), int(fields[2])
    pos += 1
    stride = (w + 7) // 8
    return [data[pos + y * stride:pos + (y + 1) * stride] for y in range(h)]


def main():
    paper, res, out = sys.argv[1], sys.argv[2].encode(), sys.argv[3]
    keep = 216 - (5 if paper == 'F' else 7)
    s = bytearray(b'\x1b@\r\x1bt\x01\x1b6\x1bR\x00\x1bx\x01\x1bP')
    s += b'\x1b2\x1bC' + paper.encode()
    for path in sys.argv[4:]:
        s += b'\x1bP\r'
        s += b'\x1b' + res + b'\x00\x00'  # a line without data opens the page
        for row in read_pbm(path):
            row = row[:keep]
            if not any(row):
                s += b'\n'
            else:
                s += b'\x1b' + res + len(row).to_bytes(2, 'little') + row
        s += b'\x0c'
    s += b'\x1b!\r'
    open(out, 'wb').write(s)


main()
