#!/usr/bin/env python3
"""Writes the board fuzzer's campaign-stage seeds: copies of the small seed
board whose stage byte (the header's last byte) is 1 to 7 and 255 (the seed itself has 0), each with
its seal made good again, so that the full load reads them whole:
    fuzz/board_seeds.py"""
import os
import struct

K, M = 0x9E3779B1, 0x4B4C5631
here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(here, "corpus", "board")
data = bytearray(open(os.path.join(corpus, "small.tbs"), "rb").read())

# version, id, name, pack id, pack name, thumbnail, hidden, then the stage.
at = 8
for field in ("name", "pack id", "pack name", "thumbnail"):
    if field == "pack id":
        at += 4
        continue
    (length,) = struct.unpack_from("<i", data, at)
    at += 4 + length
stage_at = at + 1
stored = struct.unpack_from("<I", data, len(data) - 4)[0]
running = ((stored ^ M) * pow(K, -1, 1 << 32)) & 0xFFFFFFFF
old = data[stage_at]
for stage in list(range(1, 8)) + [255]:
    seed = bytearray(data)
    seed[stage_at] = stage
    total = (running - old + stage) & 0xFFFFFFFF
    struct.pack_into("<I", seed, len(seed) - 4, ((total * K) & 0xFFFFFFFF) ^ M)
    open(os.path.join(corpus, "stage%d.tbs" % stage), "wb").write(seed)
