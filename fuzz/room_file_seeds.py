#!/usr/bin/env python3
"""Writes the room-file fuzzer's seeds: hand-built room files of the layouts
8, 10, 12 and 15 (two players each, news in 15), one of layout 4, and a
mailbox file with one item."""
import os
import struct

corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "room_file")
os.makedirs(corpus, exist_ok=True)

def s32(v): return struct.pack("<i", v)
def u32(v): return struct.pack("<I", v)
def u16(v): return struct.pack("<H", v)
def u8(v): return struct.pack("<B", v)
def text(t): return s32(len(t)) + t
TIME = b"".join(u16(f) for f in (2024, 5, 3, 16, 21, 7, 9, 250))
GUID = bytes(range(1, 17))

def news(item_id, kind, sender):
    return s32(item_id) + s32(kind) + TIME + s32(sender) + text(b"Sender") + text(b"Subject") + text(b"Body")

def record(v, pid, name, reserved=b"reserved text"):
    out = s32(pid) + (u16(0x08) if v > 2 else b"")
    out += text(name) + text(b"notes") + text(reserved) + s32(3) + s32(2) + s32(1)
    if v >= 5: out += text(b"") + s32(9) + u8(1)
    if v >= 6: out += s32(77)
    if v >= 9: out += TIME
    if v >= 11: out += u8(1) + u8(1)
    if v >= 12: out += s32(0)
    at = lambda i: reserved[i] if i < len(reserved) else 0
    check = pid + len(name) + 5 + 3 + 2 + 1 + at(0) + at(5) + at(10)
    return out, (check & 0xFF if v >= 10 else 0)

def room(v, players):
    out = s32(v) + s32(0)
    if v > 7: out += GUID + text(b"Hand Room") + text(b"") + text(b"Harbour") + text(b"room notes") + u8(1)
    total = 0
    if v > 12:
        out += s32(12) + s32(1) + news(12, 1, 2)
        total += 12 + 1 + 2
    out += s32(players[0][0]) + s32(len(players))
    for pid, name in players:
        body, check = record(v, pid, name)
        out += body + (u8(check) if v > 9 else b"")
        total += check
    return out + struct.pack("<I", total & 0xFFFFFFFF)

for v in (4, 8, 10, 12, 15):
    with open(os.path.join(corpus, "room%d.kvl" % v), "wb") as f:
        f.write(room(v, [(5, b"Ella"), (9, b"Finn")]))
with open(os.path.join(corpus, "mailbox.kvn"), "wb") as f:
    f.write(u32(0x5A514D4C) + u32(15) + u32(6) + s32(12) + s32(34) + u32(1) + news(5, 2, -1))
