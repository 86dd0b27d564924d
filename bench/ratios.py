#!/usr/bin/python3
"""Prints the rows of one bench run (scripts/bench.sh) and every goal beside its target.

Usage: ratios.py FOLDER, where FOLDER holds framexport_convert_bench.json,
sigcodec_decode_bench.json and sigcodec_canmatrix.txt; the A2L reading rows come from
a2lreader_parse_bench.json when it is there.
"""
import json
import os
import re
import sys


def rows(path):
    try:
        with open(path) as f:
            runs = json.load(f)["benchmarks"]
    except (OSError, ValueError, KeyError):
        return {}
    return {r["name"].split("/")[0]: r for r in runs if "error_occurred" not in r}


def seconds(row):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[row["time_unit"]]
    return row["real_time"] * scale


def main():
    folder = sys.argv[1]
    fx = rows(os.path.join(folder, "framexport_convert_bench.json"))

    print("%-26s %10s %8s %9s %14s" % ("row", "wall s", "cpu s", "peak MiB", "frames/s"))
    for name, r in fx.items():
        print("%-26s %10.3f %8s %9s %14.0f" % (name[3:], seconds(r), "%.3f" % r["cpu_s"] if "cpu_s" in r else "-",
                                               "%.1f" % r["peak_MiB"] if "peak_MiB" in r else "-", r["frames/s"]))
    print()

    def wall_ratio(ours, theirs):
        if ours not in fx or theirs not in fx:
            return None
        return fx[ours]["frames/s"] / fx[theirs]["frames/s"]

    def cpu_ratio(ours, theirs):
        a, b = fx.get(ours, {}).get("frames/cpu_s"), fx.get(theirs, {}).get("frames/cpu_s")
        return a / b if a and b else None

    def value(name, counter):
        return fx.get(name, {}).get(counter)

    goals = []  # (goal, measured, target, met, unit)

    def at_least(what, got, target, unit="x"):
        goals.append((what, got, ">= %g%s" % (target, unit), got is not None and got >= target, unit))

    def at_most(what, got, target, unit="x"):
        goals.append((what, got, "<= %g%s" % (target, unit), got is not None and got <= target, unit))

    at_least("ASC vs python-can", wall_ratio("BM_ConvertToAsc", "BM_PythonCanAscWriter"), 20)
    for what, ours, theirs in (("CSV", "BM_ConvertToCsv", "BM_PythonCanCsvWriter"),
                               ("TRC", "BM_ConvertToTrc", "BM_PythonCanTrcWriter")):
        at_least(what + " vs python-can", wall_ratio(ours, theirs), 6)
        at_least(what + " vs python-can, CPU-s", cpu_ratio(ours, theirs), 3)
    at_least("BLF vs python-can", wall_ratio("BM_ConvertToBlf", "BM_PythonCanBlfWriter"), 8)
    at_least("DBC-decoded CSV vs canmatrix", wall_ratio("BM_ConvertToDbcSignalCsv", "BM_CanmatrixDecode"), 60)
    mat = value("BM_ConvertToMat", "frames/s")
    at_least("MAT frames/s", mat / 1e6 if mat else None, 1, "M")
    at_most("MAT peak", value("BM_ConvertToMat", "peak_MiB"), 64, " MiB")
    at_most("MAT gridded peak", value("BM_ConvertToMatGridded", "peak_MiB"), 64, " MiB")
    many, few = value("BM_ConvertManySmallFiles", "cpu_s"), value("BM_ConvertFewLargeFiles", "cpu_s")
    at_most("many small / few large, CPU-s", many / few if many and few else None, 1.2)

    sig = rows(os.path.join(folder, "sigcodec_decode_bench.json")).get("BM_DecodeMillionFrames")
    ours = 1e6 / seconds(sig) if sig else None
    theirs = None
    try:
        with open(os.path.join(folder, "sigcodec_canmatrix.txt")) as f:
            m = re.search(r"([0-9.]+) us per frame", f.read())
            theirs = 1e6 / float(m.group(1)) if m else None
    except OSError:
        pass
    goals.append(("sigcodec decode vs canmatrix", ours / theirs if ours and theirs else None, "-", None, "x"))

    print("%-32s %12s %12s  %s" % ("goal", "measured", "target", "met"))
    for what, got, target, met, unit in goals:
        shown = "-" if got is None else "%.2f%s" % (got, unit)
        print("%-32s %12s %12s  %s" % (what, shown, target, "-" if met is None else "yes" if met else "NO"))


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
