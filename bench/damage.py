#!/usr/bin/python3
"""What damage costs a conversion beside the bytes it covers: processor time, peak memory, how long the
progress goes quiet and how long a Stop takes, for record files a card damaged, each against the same
file undamaged.

Usage: damage.py [--build DIR] [--against BIN] [--cores LIST] [--repeat N] [--keep DIR]
                 [--tails 1,8,64,500] [--v3-mb 96] [--v2-mb 190] [--type 5] [--stop-at 0.9]

--build    the Release build with the benchmarks (default: build-release beside this folder); its
           bench/convert_timer converts and its bin/ holds the library timed as "this"
--against  the program folder (bin/) of another build, timed the same way, alternating run by run
           (an older reader takes minutes on the longest tails)
--cores    the cores every conversion is pinned to ("0,1" for a laptop's two)
--repeat   runs of each case (3); each figure is the median, the spread beside the wall
--keep     make the files there once and take them again (about 3.3 GB with the default tails)
--tails    MiB of zeros behind the files (a card that lost what followed them)
--v3-mb    megabytes of records of the version-3 files (96: a file of about 101 MB of plain blocks, and
           one of compressed blocks)
--v2-mb    megabytes of records of the version-2 file (190: about 200 MB)
--type     the output type (5: ASC)
--stop-at  when a Stop is pressed, as a share of the case's own wall time: into the search of a tail
           (0.9; half way for a cluster in the middle of the file)

The cases: a version-3 file of plain blocks of a bus's frames and one of the same frames in compressed
blocks, each undamaged and with each tail of zeros behind it; a version-2 file, undamaged, with each
tail; the compressed version-3 file and the version-2 one each with one 4 KiB cluster in its middle
read back as zeros, and with one cluster lost (the bytes behind it moved up). Each is converted --repeat
times watched (its progress reports timed: the longest quiet, from the start to the first report
and from the last to the end too), then once stopped in its damage (--stop-at) to time the Stop.
The goals, each against the same file undamaged: processor time at most twice, peak memory at most
32 MiB more, the progress never quiet for a second, and a Stop answered within a second. A
benchmark: the figures move with the machine's load (shown before and after each block).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import cardfiles  # noqa: E402
from ratios import bin_folder, load_text, machine, parse_cores, pinning  # noqa: E402

MIB = 1 << 20


def convert(timer, bin_dir, kind, src, dst, cores, env):
    """wall, processor seconds, peak MiB, result, longest quiet, stop seconds of one conversion."""
    shutil.rmtree(dst, ignore_errors=True)
    child_env = dict(os.environ, **env)
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        child = subprocess.Popen([timer, bin_dir, str(kind), src, dst], stdout=out, stderr=err,
                                 preexec_fn=pinning(cores), env=child_env)
        child.wait()
        out.seek(0)
        fields = out.read().decode(errors="replace").split()
    shutil.rmtree(dst, ignore_errors=True)
    if len(fields) < 8:
        raise RuntimeError("convert_timer gave no figures for %s" % src)
    return (float(fields[0]), float(fields[1]), float(fields[2]) / 1024.0, int(fields[3]), float(fields[6]),
            float(fields[7]))


def make_cases(args, work):
    """(name, version, folder, tail MiB) of every case, the files made in folders of their own."""
    cases = []

    def folder(name, kind, tail=0, lose=False, zero=False):
        path = os.path.join(work, name)
        done = os.path.join(path, ".complete")
        if not os.path.exists(done):
            shutil.rmtree(path, ignore_errors=True)
            os.makedirs(path)
            mb = args.v2_mb if kind == "v2" else args.v3_mb
            cardfiles.make(kind, os.path.join(path, "rec.CRF"), mb, tail, lose, zero)
            open(done, "w").close()
        return path

    for kind in ("v3", "v3z", "v2"):
        version = VERSIONS[kind]
        cases.append(("%s undamaged" % version, kind, folder("%s-sound" % kind, kind), 0))
        for tail in args.tails:
            cases.append(("%s, %d MiB of zeros behind" % (version, tail), kind,
                          folder("%s-zeros-%d" % (kind, tail), kind, tail=tail), tail))
        if kind != "v3":
            cases.append(("%s, a cluster of zeros" % version, kind, folder("%s-zero-cluster" % kind, kind, zero=True), 0))
            cases.append(("%s, a cluster lost" % version, kind, folder("%s-lost-cluster" % kind, kind, lose=True), 0))
    return cases


# The files of each kind: version 3 of plain blocks, of compressed blocks, version 2.
VERSIONS = {"v3": "version 3", "v3z": "version 3 compressed", "v2": "version 2"}


def median(runs, i):
    return statistics.median(r[i] for r in runs)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(HERE), "build-release"))
    parser.add_argument("--against")
    parser.add_argument("--cores")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--keep")
    parser.add_argument("--tails", default="1,8,64,500")
    parser.add_argument("--v3-mb", type=int, default=96)
    parser.add_argument("--v2-mb", type=int, default=190)
    parser.add_argument("--type", type=int, default=5)
    parser.add_argument("--stop-at", type=float, default=0.9)
    args = parser.parse_args()
    args.tails = [int(t) for t in args.tails.split(",") if t]
    cores = parse_cores(args.cores)
    timer = os.path.join(args.build, "bench", "convert_timer")
    builds = [("this", os.path.join(args.build, "bin"))]
    if args.against:
        builds.append(("other", bin_folder(args.against)))

    print(machine("before"))
    work = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp()
    os.makedirs(work, exist_ok=True)
    try:
        began = time.perf_counter()
        cases = make_cases(args, work)
        print("files made or found in %s (%.0f s)" % (work, time.perf_counter() - began))
        dst = os.path.join(work, "out")
        figures = {}  # (case, build) -> runs, stop run
        for name, kind, src, _ in cases:
            load = load_text()
            runs = {b: [] for b, _ in builds}
            for _ in range(args.repeat):
                for b, bin_dir in builds:
                    runs[b].append(convert(timer, bin_dir, args.type, src, dst, cores, {"CONVERT_TIMER_WATCH": "1"}))
            for b, bin_dir in builds:
                figures[(name, b)] = [runs[b], None]
            print("%-40s load %s -> %s" % (name, load, load_text()))
        # A Stop pressed into the damage: a tail is read last, a cluster in the middle of the file.
        for name, kind, src, tail in cases:
            if name.endswith("undamaged"):
                continue
            for b, bin_dir in builds:
                after = median(figures[(name, b)][0], 0) * (args.stop_at if tail else 0.5)
                figures[(name, b)][1] = convert(timer, bin_dir, args.type, src, dst, cores,
                                                {"CONVERT_TIMER_STOP_AFTER": "%.3f" % after})
        print()
        print("medians of %d runs%s; %s" % (args.repeat, ", pinned to cores %s" % args.cores if args.cores else "",
                                            machine("now")))
        head = "%-40s %-5s %8s %17s %7s %8s %8s %7s %6s" % ("case", "build", "wall s", "(spread)", "CPU s",
                                                              "peak MiB", "quiet s", "stop s", "result")
        print(head)
        goals = []
        for name, kind, _, _ in cases:
            sound = "%s undamaged" % VERSIONS[kind]
            for b, _ in builds:
                runs, stopped = figures[(name, b)]
                walls = [r[0] for r in runs]
                stop = "-" if stopped is None or stopped[5] == 0 else "%.3f" % stopped[5]
                print("%-40s %-5s %8.3f %17s %7.2f %8.1f %8.3f %7s %6d" % (
                    name, b, median(runs, 0), "(%.3f..%.3f)" % (min(walls), max(walls)), median(runs, 1),
                    median(runs, 2), median(runs, 4), stop, runs[0][3]))
                if name == sound:
                    continue
                base = figures[(sound, b)][0]
                cpu = median(runs, 1) / median(base, 1)
                peak = median(runs, 2) - median(base, 2)
                goals.append((name, b, cpu, peak, median(runs, 4), stopped[5] if stopped else None))
        print()
        print("%-40s %-5s %12s %16s %10s %9s" % ("goal (against the file undamaged)", "build", "CPU <= 2x",
                                                 "peak <= +32 MiB", "quiet < 1s", "stop < 1s"))
        for name, b, cpu, peak, quiet, stop in goals:
            print("%-40s %-5s %7.2fx %-4s %+10.1f %-4s %6.3f %-3s %9s" % (
                name, b, cpu, "yes" if cpu <= 2 else "NO", peak, "yes" if peak <= 32 else "NO", quiet,
                "yes" if quiet < 1 else "NO",
                "-" if not stop else "%.3f %s" % (stop, "yes" if stop < 1 else "NO")))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print()
    print(machine("after"))


if __name__ == "__main__":
    main()
