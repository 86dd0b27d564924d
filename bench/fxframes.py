#!/usr/bin/python3
"""The frames of the conversion benchmarks, and the outside tools' timed runs over them.

Usage: fxframes.py MODE PATH COUNT [FILES]
  write      PATH: one version-3 file of COUNT mixed CAN and CAN FD frames (zlib blocks of 800 records)
  write2     PATH: the same as a version-2 file (blocks of 2000 records; a CAN FD frame's first 8 bytes)
  split      PATH: folder; the same frames cut into FILES files of COUNT / FILES frames, one after the other
  dbc        PATH: folder; net.dbc (1016 messages of four signals), src/dbc.CRF of COUNT frames of them
             and src/dev.ini, a timed-record configuration naming them
  candump    PATH: the mixed frames as a candump log (can0, can1), for can-utils' log2asc
  canmatrix  PATH: a DBC; decodes COUNT frames of it with canmatrix (its load not timed)
  asc, blf, csv, trc  PATH: output; the mixed frames through python-can's writer (the building of the
             messages not timed)
The timed modes print: seconds of the timed part, its processor seconds, the process's peak resident KiB.
"""
import logging
import resource
import struct
import sys
import time
import zlib

T0 = 1700000000000000
IDS = range(0x100, 0x800, 2)


def frames(first, n):
    """(microseconds, identifier, extended, fd, channel, data) of the mixed frames first .. first + n."""
    for i in range(first, first + n):
        k = i % 4
        data = bytes((i + j) & 0xFF for j in range((8, 8, 12, 64)[k]))
        ext = k == 1
        fd = k >= 2
        yield T0 + i * 100, (0x18FF0000 + i % 256) if ext else (0x100 + i % 0x700), ext, fd, i % 2, data


def dbc_frames(count, first=0):
    for i in range(first, first + count):
        yield T0 + i * 100, IDS[i % len(IDS)], False, False, 0, bytes((i * 7 + j * 13) & 0xFF for j in range(8))


def report(began, cpu):
    print(time.perf_counter() - began, time.process_time() - cpu, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)


def header(t0, n, payload):
    """The version-3 file header of n frames from t0 on, `payload` bytes of blocks behind it: closed
    as a logger closes it, its record count and length written (a header whose count and length
    are still 0 is one the logger never brought up to date)."""
    return struct.pack('<HH36sIIIIII', 0x0201, 3, bytes(36), t0 // 1000000, (t0 + n * 100) // 1000000,
                       t0 // 1000000, 0, n, payload)


def write_blocks(f, source):
    """The frames of `source` as zlib blocks of 800 records (the last one shorter)."""
    block = []

    def flush():
        raw = b''.join(block)
        z = zlib.compress(raw)
        f.write(struct.pack('<III', 1, len(raw), len(z)) + z)
        block.clear()
    for t, ident, ext, fd, ch, data in source:
        flags = (0x40 if ext else 0) | (0x110 if fd else 0)
        block.append(struct.pack('<QIHBB', t, ident, flags, ch, len(data)) + data.ljust(64, b'\0'))
        if len(block) == 800:
            flush()
    if block:
        flush()


def write_v2_blocks(f, source, t0):
    """The frames of `source` as version-2 blocks of 2000 records (the last one shorter), their
    times in 100 us after `t0`: classic frames, a CAN FD frame's first 8 bytes."""
    block = []

    def flush():
        f.write(struct.pack('<II', 0, 20 * len(block)) + b''.join(block))
        block.clear()
    for t, ident, ext, fd, ch, data in source:
        data = data[:8]
        block.append(struct.pack('<IIBBBB', (t - t0) // 100, ident, 0x40 if ext else 0, 0, ch, len(data)) + data.ljust(8, b'\0'))
        if len(block) == 2000:
            flush()
    if block:
        flush()


def header_v2(t0, payload, last_block):
    """The version-2 file header from t0 on, closed as a logger closes it: the length of the blocks'
    data (`payload`: the bytes behind the header, block headers and all) and its last block's offset."""
    blocks = (payload + 20 * 2000 + 7) // (8 + 20 * 2000)
    return struct.pack('<HHIQIi', 0x0101, 2, payload - 8 * blocks, t0 // 1000 + 28800000, last_block, 0)


def close_v2(f, t0, n):
    """Writes the header of a version-2 file of n frames whose blocks `f` holds behind it."""
    payload = f.tell() - 24
    last = 24 + payload - (8 + 20 * (n % 2000 or 2000))
    f.seek(0)
    f.write(header_v2(t0, payload, last))


def write_v2(path, source, t0, n):
    with open(path, 'wb') as f:
        f.write(bytes(24))
        write_v2_blocks(f, source, t0)
        close_v2(f, t0, n)


def write(path, source, t0, n):
    with open(path, 'wb') as f:
        f.write(header(t0, n, 0))
        write_blocks(f, source)
        payload = f.tell() - 64
        f.seek(0)
        f.write(header(t0, n, payload))


def write_split(folder, count, files):
    each = count // files
    for k in range(files):
        write('%s/part%04d.CRF' % (folder, k), frames(k * each, each), T0 + k * each * 100, each)


def write_dbc_config(folder):
    """net.dbc and src/dev.ini of a DBC folder, whose record files go to src/."""
    with open(folder + '/net.dbc', 'w') as f:
        f.write('VERSION ""\n\nBU_: Ecu\n\n')
        for ident in IDS:
            f.write('BO_ %d M%x: 8 Ecu\n' % (ident, ident))
            for k in range(4):
                f.write(' SG_ S%x_%d : %d|16@1%s (0.5,%d) [0|0] "u" Ecu\n' % (ident, k, 16 * k, '-' if k % 2 else '+', k))
            f.write('\n')
    with open(folder + '/src/dev.ini', 'w') as f:
        f.write('[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=100\r\nTrgCnt=%d\r\n' % len(IDS))
        for n, ident in enumerate(IDS):
            f.write('[TRG%d]\r\nChnl=0\r\nIdS=%d\r\nOp=0\r\n' % (n, ident))


def write_dbc(folder, count):
    write_dbc_config(folder)
    write(folder + '/src/dbc.CRF', dbc_frames(count), T0, count)


def write_candump(path, count):
    """candump's log form: (seconds) canN ID#DATA, CAN FD as ID##<flags>DATA with the bit-rate switch."""
    with open(path, 'w') as f:
        for t, ident, ext, fd, ch, data in frames(0, count):
            ident_text = '%08X' % ident if ext else '%03X' % ident
            sep = '##1' if fd else '#'
            f.write('(%d.%06d) can%d %s%s%s\n' % (t // 1000000, t % 1000000, ch, ident_text, sep, data.hex().upper()))


def canmatrix_decode(path, count):
    import canmatrix
    import canmatrix.formats
    db = canmatrix.formats.loadp_flat(path)
    msgs = [(db.frame_by_id(canmatrix.ArbitrationId(ident)), data) for t, ident, ext, fd, ch, data in dbc_frames(count)]
    total = 0.0
    began, cpu = time.perf_counter(), time.process_time()
    for frame, data in msgs:
        for value in frame.decode(data).values():
            total += float(value.phys_value)
    report(began, cpu)


def python_can_write(mode, path, count):
    logging.disable(logging.WARNING)  # python-can's TRC writer warns once per CAN FD frame
    import can
    msgs = [can.Message(timestamp=t / 1e6, arbitration_id=ident, is_extended_id=ext, is_fd=fd,
                        bitrate_switch=fd, channel=ch, data=data) for t, ident, ext, fd, ch, data in frames(0, count)]
    writer_class = {'asc': can.ASCWriter, 'blf': can.BLFWriter, 'csv': can.CSVWriter, 'trc': can.TRCWriter}[mode]
    began, cpu = time.perf_counter(), time.process_time()
    with writer_class(path) as writer:
        for m in msgs:
            writer.on_message_received(m)
    report(began, cpu)


def main(argv):
    mode, path, count = argv[1], argv[2], int(argv[3])
    if mode == 'write':
        write(path, frames(0, count), T0, count)
    elif mode == 'write2':
        write_v2(path, frames(0, count), T0, count)
    elif mode == 'split':
        write_split(path, count, int(argv[4]))
    elif mode == 'dbc':
        write_dbc(path, count)
    elif mode == 'candump':
        write_candump(path, count)
    elif mode == 'canmatrix':
        canmatrix_decode(path, count)
    else:
        python_can_write(mode, path, count)


if __name__ == '__main__':
    main(sys.argv)
