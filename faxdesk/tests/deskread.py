#!/usr/bin/env python3
"""Independent reader of the fax desk's binary files, written from their
tables: DATA\\pd.dat (one 682-byte settings record) and DATA\\delfile.lis
(84-byte records of shared documents). Prints one line per field or record;
exits 1 on a file of the wrong shape."""
import struct
import sys


def text(raw):
    return raw.split(b"\0", 1)[0].decode("cp1252")


def pd_dat(path):
    raw = open(path, "rb").read()
    if len(raw) != 682:
        print("pd.dat: size %d" % len(raw))
        return 1
    card, = struct.unpack_from("<i", raw, 0)
    access_before, account_before = struct.unpack_from("<ii", raw, 56)
    clear, fine, cover, delete, template = struct.unpack_from("<5h", raw, 670)
    fields = [
        ("cardon", card), ("accesscode", text(raw[4:30])), ("account", text(raw[30:56])),
        ("accessbefore", access_before), ("accountbefore", account_before),
        ("username", text(raw[64:144])), ("company", text(raw[144:224])), ("faxnumber", text(raw[224:304])),
        ("prefix", text(raw[337:368])), ("suffix", text(raw[368:399])),
        ("headerlogo", text(raw[399:479])), ("footerlogo", text(raw[479:559])),
        ("clearfolder", clear), ("finemode", fine), ("sendcover", cover), ("deleteafter", delete),
        ("covertemplate", template),
    ]
    for name, value in fields:
        print("%s=%s" % (name, value))
    return 0


def delfile(path):
    raw = open(path, "rb").read()
    if len(raw) % 84:
        print("delfile.lis: partial record")
        return 1
    for at in range(0, len(raw), 84):
        uses, state = struct.unpack_from("<hc", raw, at)
        if state not in (b"n", b"\0"):
            print("delfile.lis: bad state at %d" % at)
            return 1
        print("%d|%s|%s" % (uses, state.decode() if state != b"\0" else "-", text(raw[at + 3:at + 84])))
    return 0


if __name__ == "__main__":
    kind, path = sys.argv[1], sys.argv[2]
    sys.exit(pd_dat(path) if kind == "pd" else delfile(path))
