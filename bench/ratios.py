#!/usr/bin/python3
"""Prints the side-by-side ratios of one bench run (scripts/bench.sh).

Usage: ratios.py FOLDER, where FOLDER holds framexport_convert_bench.json,
sigcodec_decode_bench.json and sigcodec_canmatrix.txt; the A2L reading rows come from
a2lreader_parse_bench.json when it is there.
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


def a2l_rows(folder):
    """The A2L reading rows against their goals: wall time and peak memory over the file size."""
    path = os.path.join(folder, "a2lreader_parse_bench.json")
    if not os.path.exists(path):
        return
    print()
    print("%-28s %8s %8s %9s %9s %8s  %s" % ("A2L reading", "wall s", "CPU s", "peak MiB", "peak/file", "load", "goal"))
    for name, r in rates(path).items():
        goal_s, goal_peak = r.get("goal_s"), r.get("goal_peak_over_file")
        wall, peak_over = r.get("wall_s"), r.get("peak_over_file")
        met = goal_s is not None and wall is not None and wall < goal_s and peak_over < goal_peak
        print("%-28s %8.2f %8.2f %9.1f %8.2fx %8.1f  %s" % (
            name.replace("BM_", ""), wall, r.get("cpu_s", 0.0), r.get("peak_MB", 0.0), peak_over,
            r.get("load_1min", 0.0),
            "%s (< %.1f s, < %.1fx)" % ("met" if met else "missed", goal_s, goal_peak) if goal_s else "-"))


if __name__ == "__main__":
    main()
    a2l_rows(sys.argv[1])
