#!/usr/bin/python3
"""Record files of a logger's bus, sound and damaged as cards damage them, for the damage benchmark.

A bus of 30 periodic messages (10, 20, 100 and 1000 ms in turn, a little jitter), every third a
status frame whose payload never changes, every other one a rolling counter in its first byte, the
rest a measured value in their last byte, as a logger records it:
  version 3: a 64-byte header, blocks of 1000 records (80 bytes), plain or zlib
  version 2: a 24-byte header, blocks of 1000 records (20 bytes), rings never wrapped

Usage: cardfiles.py v3|v3z|v2 PATH MB [--per-block N] [--zeros MIB] [--lose-cluster] [--zero-cluster]
  MB              megabytes of records
  --per-block N   records a block (1000)
  --zeros MIB     that many MiB of zeros behind the file (a card that lost what followed)
  --lose-cluster  one 4 KiB cluster of the file, in its middle, lost (the bytes behind move up)
  --zero-cluster  one 4 KiB cluster of the file, in its middle, read back as zeros
"""
import argparse
import struct
import zlib

import numpy as np

START_US = 1672628645123000  # 2023-01-02 03:04:05.123 UTC
PERIODS_MS = (10, 20, 100, 1000)
MESSAGES = 30
PER_BLOCK = 1000
CLUSTER = 4096


def bus(count):
    """Times (us after the start), identifiers and 8 data bytes of the first `count` frames."""
    rate = sum(1000.0 / PERIODS_MS[m % len(PERIODS_MS)] for m in range(MESSAGES))
    seconds = int(count / rate) + 2
    rng = np.random.default_rng(7)
    times, ids, index = [], [], []
    for m in range(MESSAGES):
        period = PERIODS_MS[m % len(PERIODS_MS)] * 1000
        n = seconds * 1000000 // period
        t = np.arange(n, dtype=np.int64) * period + m * 137 + rng.integers(0, 16, n)
        times.append(t)
        ids.append(np.full(n, 0x100 + m * 0x31, dtype=np.uint32))
        index.append(np.arange(n, dtype=np.int64))
    times, ids, index = np.concatenate(times), np.concatenate(ids), np.concatenate(index)
    order = np.argsort(times, kind="stable")[:count]
    times, ids, index = times[order], ids[order], index[order]
    data = np.zeros((count, 8), dtype=np.uint8)
    message = (ids - 0x100) // 0x31
    status = message % 3 == 0
    counter = ~status & (message % 2 == 1)
    value = ~status & ~counter
    data[status] = np.array([0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88], dtype=np.uint8)
    data[counter, 0] = (index[counter] & 0xFF).astype(np.uint8)
    data[counter, 1:] = 0x5A
    data[value, :7] = 0x0F
    data[value, 7] = ((index[value] * 7) % 200).astype(np.uint8)
    return times, ids, data


def v3_records(count):
    times, ids, data = bus(count)
    rec = np.zeros(count, dtype=[("t", "<u8"), ("id", "<u4"), ("flags", "<u2"), ("ch", "u1"), ("len", "u1"),
                                 ("data", "u1", 64)])
    rec["t"] = START_US + times
    rec["id"] = ids
    rec["len"] = 8
    rec["data"][:, :8] = data
    return rec


def v2_records(count, header_ms):
    times, ids, data = bus(count)
    rec = np.zeros(count, dtype=[("t", "<u4"), ("id", "<u4"), ("flags", "u1"), ("pad", "u1"), ("ch", "u1"),
                                 ("dlc", "u1"), ("data", "u1", 8)])
    # 100 us units after the header's start (the logger's clock, UTC+8)
    rec["t"] = ((START_US + times) // 100 - (header_ms - 28800000) * 10).astype(np.uint32)
    rec["id"] = ids
    rec["dlc"] = 8
    rec["data"] = data
    return rec


def write_v3(f, mb, compressed, per_block=PER_BLOCK):
    count = (mb << 20) // 80
    rec = v3_records(count)
    blocks = []
    for first in range(0, count, per_block):
        raw = rec[first:first + per_block].tobytes()
        stored = zlib.compress(raw, 6) if compressed else raw
        blocks.append(struct.pack("<III", 1 if compressed else 0, len(raw), len(stored)) + stored)
    payload = sum(len(b) for b in blocks)
    first_s, last_s = int(rec["t"][0] // 1000000), int(rec["t"][-1] // 1000000)
    header = struct.pack("<HH36sIIIIII", 0x0201, 3, bytes(36), first_s, last_s, first_s, 0, count, payload)
    f.write(header)
    for b in blocks:
        f.write(b)


def write_v2(f, mb, per_block=PER_BLOCK):
    count = (mb << 20) // 20
    header_ms = START_US // 1000 + 28800000 - 77
    rec = v2_records(count, header_ms)
    blocks = [rec[first:first + per_block].tobytes() for first in range(0, count, per_block)]
    payload = sum(len(b) for b in blocks)
    last = 24 + sum(8 + len(b) for b in blocks[:-1])
    f.write(struct.pack("<HHIQIi", 0x0101, 2, payload, header_ms, last, 0))
    for b in blocks:
        f.write(struct.pack("<II", 0, len(b)) + b)


def make(kind, path, mb, zeros_mib=0, lose_cluster=False, zero_cluster=False, per_block=PER_BLOCK):
    with open(path, "wb") as f:
        if kind == "v2":
            write_v2(f, mb, per_block)
        else:
            write_v3(f, mb, kind == "v3z", per_block)
        chunk = bytes(1 << 20)
        for _ in range(zeros_mib):
            f.write(chunk)
    if zero_cluster:
        with open(path, "r+b") as f:
            f.seek(0, 2)
            f.seek(f.tell() // 2 // CLUSTER * CLUSTER)
            f.write(bytes(CLUSTER))
    if lose_cluster:
        with open(path, "r+b") as f:
            f.seek(0, 2)
            size = f.tell()
            at = size // 2 // CLUSTER * CLUSTER
            f.seek(at + CLUSTER)
            rest = f.read()
            f.seek(at)
            f.write(rest)
            f.truncate(size - CLUSTER)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("kind", choices=("v3", "v3z", "v2"))
    parser.add_argument("path")
    parser.add_argument("mb", type=int)
    parser.add_argument("--per-block", type=int, default=PER_BLOCK)
    parser.add_argument("--zeros", type=int, default=0)
    parser.add_argument("--lose-cluster", action="store_true")
    parser.add_argument("--zero-cluster", action="store_true")
    args = parser.parse_args()
    make(args.kind, args.path, args.mb, args.zeros, args.lose_cluster, args.zero_cluster, args.per_block)


if __name__ == "__main__":
    main()
