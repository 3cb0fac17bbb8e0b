#!/usr/bin/env python3
"""Independent reader of the phone book's indexed file (.pbk).

Written from the file's byte tables alone: the 28-byte control record, the
1024-byte node blocks with their 12-byte header, the packed entries, the
chunked records and the packed phone book records with their two checksums.
It walks every file named on the command line and prints one line per
problem; the exit status is 1 when any file has one.

    python3 pbkread.py FILE...
"""
import struct
import sys

BLOCK = 1024
AREA = 1012
LETTERS = {0: b"V", 3: b"A", 6: b"L", 9: b"I", 12: b"D", 15: b"A", 20: b"T", 23: b"E"}
# The phone book table: (type, key type, duplicates, index) of name, group, text.
PHONE_FIELDS = [("S", "S", "D", 1), ("S", "S", "D", 2), ("S", "N", "N", 0)]


def s8(b):
    return b - 256 if b > 127 else b


def descriptor_sum(fields):
    h = 0
    for t, k, d, i in fields:
        h = (h + ord(t)) & 0xFFFF
        h = (2 * h + ord(k)) & 0xFFFF
        h = (2 * h + ord(d)) & 0xFFFF
        h = (2 * h + i) & 0xFFFF
        h = (2 * h) & 0xFFFF
    return h


def record_sum(data):
    h = 0
    for b in data:
        h = (2 * (h + s8(b))) & 0xFFFF
    return h


class Problem(Exception):
    pass


class Entry:
    def __init__(self, skey, rec, flag, tail):
        self.skey, self.rec, self.flag, self.tail = skey, rec, flag, tail

    def order(self):
        return (self.skey, self.rec, self.flag)


class Node:
    def __init__(self, number, raw):
        self.number = number
        self.level, self.count, self.free, self.leftmost, self.next, self.prev = struct.unpack_from("<hhhhhh", raw, 0)
        self.entries = []
        off = 12
        leaf = self.level == 0
        if not 0 <= self.count <= 150:
            raise Problem("node %d: %d entries" % (number, self.count))
        for i in range(self.count):
            if off >= BLOCK:
                raise Problem("node %d: entry %d starts past the block" % (number, i))
            length = raw[off]
            body = raw[off + 1:off + 1 + length]
            if off + 1 + length > BLOCK or len(body) != length:
                raise Problem("node %d: entry %d runs past the block" % (number, i))
            nul = body.find(b"\0")
            if nul < 1:
                raise Problem("node %d: entry %d has no stored key" % (number, i))
            skey = body[:nul]
            if not 1 <= skey[0] <= 20:
                raise Problem("node %d: entry %d has index byte %d" % (number, i, skey[0]))
            if len(body) < nul + 6:
                raise Problem("node %d: entry %d is too short" % (number, i))
            rec = struct.unpack_from("<I", body, nul + 1)[0]
            flag = body[nul + 5]
            tail = body[nul + 6:]
            if not leaf and len(tail) != 2:
                raise Problem("node %d: internal entry %d of length %d" % (number, i, length))
            if leaf and len(tail) > 248 - len(skey):
                raise Problem("node %d: chunk of %d bytes under a key of %d" % (number, len(tail), len(skey)))
            self.entries.append(Entry(skey, rec, flag, tail))
            off += 1 + length
        used = off - 12
        if self.free != AREA - used:
            raise Problem("node %d: free bytes %d, entries use %d" % (number, self.free, used))
        if any(raw[off:BLOCK]):
            raise Problem("node %d: bytes after the entries are not zero" % number)
        for a, b in zip(self.entries, self.entries[1:]):
            if not a.order() < b.order():
                raise Problem("node %d: entries out of order" % number)

    def child(self, e):
        return struct.unpack("<h", e.tail)[0]


class PbkFile:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.raw = f.read()
        self.path = path
        self.nodes = {}

    def control(self):
        if len(self.raw) < 28:
            raise Problem("shorter than the control record")
        for at, letter in LETTERS.items():
            if self.raw[at:at + 1] != letter:
                raise Problem("letter %r missing at %d" % (letter, at))
        self.root = struct.unpack_from("<h", self.raw, 1)[0]
        self.height = struct.unpack_from("<h", self.raw, 10)[0]
        self.nextnode = struct.unpack_from("<h", self.raw, 13)[0]
        self.nextrec = struct.unpack_from("<I", self.raw, 16)[0]
        self.blocks = struct.unpack_from("<h", self.raw, 21)[0]
        if not (1 <= self.height and 1 <= self.nextnode <= self.blocks and 0 <= self.root < self.nextnode):
            raise Problem("control record root %d height %d next %d blocks %d" %
                          (self.root, self.height, self.nextnode, self.blocks))
        if len(self.raw) < (self.blocks + 1) * BLOCK:
            raise Problem("%d blocks present, file holds %d bytes" % (self.blocks, len(self.raw)))
        for n in range(self.nextnode, self.blocks):
            if any(self.block(n)):
                raise Problem("spare block %d is not zero" % n)

    def block(self, n):
        return self.raw[(n + 1) * BLOCK:(n + 2) * BLOCK]

    def node(self, n):
        if not 0 <= n < self.nextnode:
            raise Problem("node number %d outside 0-%d" % (n, self.nextnode - 1))
        if n not in self.nodes:
            self.nodes[n] = Node(n, self.block(n))
        return self.nodes[n]

    def levels(self):
        """Nodes by level from the root down, children one level lower."""
        root = self.node(self.root)
        if root.level != self.height - 1:
            raise Problem("root level %d in a tree of height %d" % (root.level, self.height))
        if root.next != -1 or root.prev != -1:
            raise Problem("the root has siblings")
        level = {self.root}
        found = []
        for depth in range(self.height):
            found.append(level)
            if depth == self.height - 1:
                break
            below = set()
            for n in level:
                node = self.node(n)
                for c in [node.leftmost] + [node.child(e) for e in node.entries]:
                    if self.node(c).level != node.level - 1:
                        raise Problem("child %d of node %d is not one level lower" % (c, n))
                    below.add(c)
            level = below
        if self.node(min(found[-1], key=lambda x: x)).level != 0:
            raise Problem("the lowest level is not made of leaves")
        return found

    def chain(self, members):
        """The sibling chain of one level: it starts at the node without a
        left sibling, links both ways and holds exactly the level's nodes."""
        starts = [n for n in members if self.node(n).prev == -1]
        if len(starts) != 1:
            raise Problem("level with %d first nodes" % len(starts))
        order, seen, n = [], set(), starts[0]
        while n != -1:
            if n in seen:
                raise Problem("sibling cycle at node %d" % n)
            seen.add(n)
            order.append(n)
            nxt = self.node(n).next
            if nxt != -1 and self.node(nxt).prev != n:
                raise Problem("node %d links to %d, which links back to %d" % (n, nxt, self.node(nxt).prev))
            n = nxt
        if seen != members:
            raise Problem("sibling chain holds %d of the level's %d nodes" % (len(seen), len(members)))
        return order

    def bounds(self, n, memo):
        """Smallest and greatest entry under node n (None for empty)."""
        if n in memo:
            return memo[n]
        node = self.node(n)
        if node.level == 0:
            result = (node.entries[0].order(), node.entries[-1].order()) if node.entries else None
        else:
            entries = node.entries
            # A split leaves its separator as the last entry of the left node;
            # that entry's child is the leftmost child of the new right node,
            # which alone leads to it.
            if node.next != -1 and entries and node.child(entries[-1]) == self.node(node.next).leftmost:
                entries = entries[:-1]
            parts = [self.bounds(node.leftmost, memo)] + [self.bounds(node.child(e), memo) for e in entries]
            parts = [p for p in parts if p]
            result = (min(p[0] for p in parts), max(p[1] for p in parts)) if parts else None
            # Entry i separates: everything to its left is not greater, its
            # own child holds greater entries only.
            left = self.bounds(node.leftmost, memo)
            for e in entries:
                if left and left[1] > e.order():
                    raise Problem("node %d: separator below entries on its left" % n)
                right = self.bounds(node.child(e), memo)
                if right and right[0] <= e.order():
                    raise Problem("node %d: entries right of a separator are not greater" % n)
                left = right
        memo[n] = result
        return result

    def records(self, leaves):
        """Records of every index from the leaf chain: runs of chunks."""
        entries = [e for n in leaves for e in self.node(n).entries]
        for a, b in zip(entries, entries[1:]):
            if not a.order() < b.order():
                raise Problem("leaf chain out of order")
        out = []
        i = 0
        while i < len(entries):
            first = entries[i]
            data, chunk = b"", 0
            while True:
                e = entries[i]
                if e.skey != first.skey or e.rec != first.rec or (e.flag & 0x7F) != chunk:
                    raise Problem("record %d under index %d: chunk %d missing" % (first.rec, first.skey[0], chunk))
                data += e.tail
                i += 1
                if e.flag & 0x80:
                    break
                chunk += 1
                if i == len(entries):
                    raise Problem("record %d under index %d has no last chunk" % (first.rec, first.skey[0]))
            if len(data) > 1024:
                raise Problem("record %d holds %d bytes" % (first.rec, len(data)))
            out.append((first.skey[0], first.skey[1:], first.rec, data))
        return out

    def check_table(self, recs):
        """Packed records of index 19, checked against their keys and the
        free record numbers of index 18."""
        keys = {(i, k, r) for i, k, r, _ in recs if 1 <= i <= 15}
        data = [(r, d) for i, k, r, d in recs if i == 19]
        free = {r for i, k, r, _ in recs if i == 18}
        if not data:
            return 0
        want = descriptor_sum(PHONE_FIELDS)
        stored = set()
        for rec, d in data:
            if len(d) < 7:
                raise Problem("record %d: %d bytes" % (rec, len(d)))
            dsum, rsum = struct.unpack_from("<HH", d, 0)
            if dsum != want:
                raise Problem("record %d: descriptor checksum %04x, not %04x" % (rec, dsum, want))
            if rsum != record_sum(d[4:]):
                raise Problem("record %d: record checksum %04x, bytes give %04x" % (rec, rsum, record_sum(d[4:])))
            at, values = 5, {}
            while True:
                ordinal = struct.unpack_from("<H", d, at)[0]
                at += 2
                if ordinal == 0xFFFF:
                    break
                if ordinal >= len(PHONE_FIELDS):
                    raise Problem("record %d: field %d" % (rec, ordinal))
                end = d.index(b"\0", at)
                values[ordinal] = d[at:end]
                at = end + 1
            if at != len(d):
                raise Problem("record %d: bytes after the end mark" % rec)
            for ordinal, (_, keytype, _, index) in enumerate(PHONE_FIELDS):
                if keytype != "N":
                    if ordinal not in values:
                        raise Problem("record %d: key field %d missing" % (rec, ordinal))
                    if (index, values[ordinal], rec) not in keys:
                        raise Problem("record %d: no index %d entry for its key" % (rec, index))
                    stored.add((index, values[ordinal], rec))
            if rec in free:
                raise Problem("record %d is stored and listed as free" % rec)
            if rec >= self.nextrec:
                raise Problem("record %d not below the next record number %d" % (rec, self.nextrec))
        if keys != stored:
            raise Problem("%d index entries without a record" % len(keys - stored))
        return len(data)

    def check(self):
        self.control()
        levels = self.levels()
        for members in levels:
            chain = self.chain(members)
        leaves = chain  # the last level's chain
        self.bounds(self.root, {})
        reachable = set().union(*levels)
        for n in range(self.nextnode):
            if n not in reachable and any(self.block(n)):
                raise Problem("node %d is in use but not in the tree" % n)
        recs = self.records(leaves)
        stored = self.check_table(recs)
        return "%d levels, %d leaves, %d records, %d table records" % (self.height, len(leaves), len(recs), stored)


def main(paths):
    bad = 0
    for path in paths:
        try:
            print("%s: ok, %s" % (path, PbkFile(path).check()))
        except (Problem, struct.error, ValueError) as p:
            print("%s: %s" % (path, p))
            bad += 1
    return 1 if bad or not paths else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
