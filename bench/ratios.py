#!/usr/bin/python3
"""Prints the side-by-side ratios of one bench run (scripts/bench.sh).

Usage: ratios.py FOLDER, where FOLDER holds framexport_convert_bench.json,
sigcodec_decode_bench.json and sigcodec_canmatrix.txt.
"""
import json
import os
import re
import sys


def rates(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    return {r["name"].split("/")[0]: r for r in runs if "error_occurred" not in r}


def main():
    folder = sys.argv[1]
    fx = rates(os.path.join(folder, "framexport_convert_bench.json"))

    def fps(name):
        return fx[name]["frames/s"] if name in fx else None

    rows = []
    for what, ours, theirs, tool in (
        ("ASC", "BM_ConvertToAsc", "BM_PythonCanAscWriter", "python-can"),
        ("CSV", "BM_ConvertToCsv", "BM_PythonCanCsvWriter", "python-can"),
        ("TRC", "BM_ConvertToTrc", "BM_PythonCanTrcWriter", "python-can"),
        ("BLF", "BM_ConvertToBlf", "BM_PythonCanBlfWriter", "python-can"),
        ("DBC-decoded CSV", "BM_ConvertToDbcSignalCsv", "BM_CanmatrixDecode", "canmatrix"),
        ("MAT (every signal)", "BM_ConvertToMat", "BM_CanmatrixDecode", "canmatrix"),
        ("MAT gridded (1 s)", "BM_ConvertToMatGridded", "BM_CanmatrixDecode", "canmatrix"),
    ):
        a, b = fps(ours), fps(theirs)
        peak = fx[ours]["peak_MiB"] if ours in fx else None
        rows.append((what, a, b, tool, peak))

    sig = rates(os.path.join(folder, "sigcodec_decode_bench.json")).get("BM_DecodeMillionFrames")
    ours = None
    if sig:
        ours = 1e6 / (sig["real_time"] / 1000.0) if sig["time_unit"] == "ms" else None
    theirs = None
    try:
        with open(os.path.join(folder, "sigcodec_canmatrix.txt")) as f:
            m = re.search(r"([0-9.]+) us per frame", f.read())
            theirs = 1e6 / float(m.group(1)) if m else None
    except OSError:
        pass
    rows.append(("sigcodec decode", ours, theirs, "canmatrix", None))

    print("%-20s %14s %14s %8s  %-10s %9s" % ("export", "frames/s", "theirs/s", "ratio", "against", "peak MiB"))
    for what, a, b, tool, peak in rows:
        ratio = "%.1fx" % (a / b) if a and b else "-"
        print("%-20s %14s %14s %8s  %-10s %9s" % (what, "%.0f" % a if a else "-", "%.0f" % b if b else "-", ratio, tool,
                                               "%.1f" % peak if peak else "-"))


if __name__ == "__main__":
    main()
