#!/usr/bin/env python3
"""Writes the lobby-message fuzzer's seeds: one message per code of the
lobby protocol, each sent the way its code travels (into the host from a
member, into a member from its server link, or out of band), with fields
that name the room's players, its public chat room and its id."""
import os
import struct

corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "lobby_message")
os.makedirs(corpus, exist_ok=True)

FIRST = 0x15
ROOM = struct.pack(">IHH", 0x01020304, 0x0506, 0x0708) + bytes(range(9, 17))
def u32(v): return struct.pack(">I", v)
def text(t): return t + b"\0"

HOST, MEMBER, HOST_OOB, MEMBER_OOB = 0, 1, 4, 5
# code: (way, fields)
seeds = {
    0x15: (HOST, u32(1) + b"\x07"), 0x16: (MEMBER, u32(2) + b"\x07"),
    0x19: (HOST_OOB, u32(0x4B4C5606)), 0x1A: (MEMBER_OOB, ROOM + text(b"Room") + text(b"") + text(b"") + u32(3) + u32(2) + u32(0x4B4C5606)),
    0x1B: (HOST_OOB, bytes(16) + b"\x5e\x88"), 0x1C: (MEMBER_OOB, bytes(16) + b"\x5e\x88"),
    0x21: (MEMBER, u32(5)), 0x22: (MEMBER, u32(5) + text(b"Room") + text(b"Here") + text(b"Notes")), 0x23: (HOST, u32(0)),
    0x25: (HOST, u32(0) + text(b"ANN") + text(b"") + u32(21) + text(b"pw") + b"\x80" + ROOM),
    0x26: (MEMBER, u32(1) + u32(1) + text(b"ANN")),
    0x32: (HOST, u32(1) + text(b"ANN") + b"\x80"),
    0x35: (HOST_OOB, ROOM + u32(1)), 0x36: (MEMBER_OOB, ROOM + u32(2)),
    0x40: (HOST, u32(2) + u32(1) + text(b"ANN") + b"\x02" + text(b"hi")),
    0x41: (HOST, u32(1) + u32(1) + u32(2) + text(b"Ann's")),
    0x42: (HOST, u32(1) + u32(2) + u32(1)), 0x43: (HOST, u32(2) + u32(2) + u32(1) + u32(1)),
    0x45: (HOST, u32(1) + u32(1)), 0x46: (HOST, u32(1) + u32(1) + text(b"hello room")),
    0x47: (HOST, u32(2) + u32(1) + u32(1)), 0x48: (MEMBER, u32(1) + u32(1) + text(b"Public") + u32(0)),
    0x4A: (MEMBER, u32(1) + u32(2) + u32(1) + u32(2)), 0x4C: (HOST, u32(1) + u32(1) + u32(0xFFFFFFFF)),
}
CODES = [0x15, 0x16, 0x19, 0x1A, 0x1B, 0x1C, 0x21, 0x22, 0x23, 0x25, 0x26, 0x27, 0x28, 0x29, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x64, 0x65, 0x66, 0x67, 0x70, 0x71, 0x72, 0x74]
for code in CODES:
    way, fields = seeds.get(code, (HOST, u32(1) + u32(2) + u32(1) + text(b"x")))
    with open(os.path.join(corpus, "code_%02x" % code), "wb") as f:
        f.write(bytes([way, code - FIRST]) + fields)
