#!/usr/bin/python3
"""The work of sigcodec_decode_bench with python3-canmatrix, for the ratio.

Builds the same generated network (8000 messages of 8 signals), loads it and
decodes frames made by the same rule; prints the load time and the time per
frame. Decoding a million frames takes long in python, so by default a sample
of 100000 frames is decoded and the time per frame is what to compare.
Usage: /usr/bin/python3 bench/sigcodec_canmatrix.py [frames]
"""
import os
import sys
import tempfile
import time

import canmatrix
import canmatrix.formats

MESSAGES = 8000
STANDARD = 1700


def message_id(j):
    return 0x100 + j if j < STANDARD else 0x80000000 | (0x18A00000 + j)


def network_text():
    t = ['VERSION ""\n\nNS_ :\n\nBS_:\n\nBU_: Ecu Dash\n\n']
    for j in range(MESSAGES):
        t.append("BO_ %d Msg%d: 8 Ecu\n" % (message_id(j), j))
        for k in range(8):
            motorola = j % 2 == 1
            start = k * 8 + 7 if motorola else k * 8
            t.append(' SG_ Sig%d_%d : %d|8@%s%s (0.5,%d) [0|0] "unit" Dash\n'
                     % (j, k, start, "0" if motorola else "1", "-" if k % 2 else "+", k))
        t.append("\n")
    for j in range(MESSAGES):
        t.append('CM_ BO_ %d "Message number %d";\n' % (message_id(j), j))
    for j in range(MESSAGES):
        t.append('VAL_ %d Sig%d_0 0 "Off" 1 "On" 2 "Error";\n' % (message_id(j), j))
    return "".join(t)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "large.dbc")
        with open(path, "w") as f:
            f.write(network_text())
        size = os.path.getsize(path)
        start = time.perf_counter()
        db = canmatrix.formats.loadp_flat(path)
        load = time.perf_counter() - start
    frames = {}
    for j in range(MESSAGES):
        ident = message_id(j)
        frames[j] = db.frame_by_id(canmatrix.ArbitrationId(ident & 0x1FFFFFFF, extended=bool(ident & 0x80000000)))
    total = 0.0
    start = time.perf_counter()
    for i in range(count):
        data = bytes(((i * 7 + k * 13) & 0xFF) for k in range(8))
        for value in frames[i % MESSAGES].decode(data).values():
            total += float(value.phys_value)
    decode = time.perf_counter() - start
    print("canmatrix: load %.1f MB in %.3f s; %d frames in %.3f s = %.2f us per frame (%.1f s per million)"
          % (size / 1e6, load, count, decode, decode / count * 1e6, decode / count * 1e6))


if __name__ == "__main__":
    main()
