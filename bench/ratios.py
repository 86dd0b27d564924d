#!/usr/bin/python3
"""Conversion, A2L and start-up figures of a Release build in one run, each beside what it is
measured against, with the machine's core count and load.

Usage: ratios.py [--build DIR] [--against BIN] [--frames N] [--files N] [--repeat N] [--sample N]
                 [--one-core] [--only conversions,a2l,startup,folders] [--keep DIR]
                 [--folders 4,40,400] [--file-frames N] [--small N] [--small-frames N] [--formats ASC,CSV,...]

--build    the Release build with the benchmarks (default: build-release beside this folder;
           scripts/bench.sh makes it); its bin/ holds the export library timed as "ours"
--against  the program folder (bin/) of another build, an older commit's say: each conversion
           runs with its export library too, and the speed-up over it is shown; its bench/
           folder, if there, gives the A2L and start-up figures of that build as well
--frames   frames of the bench folders (1,000,000), --files: files of the mixed folder (4)
--repeat   runs of each conversion (3); the fastest is shown with the lowest peak, the runs of both
           builds alternate
--sample   frames canmatrix decodes (200,000; it takes long per frame; its rate is per frame)
--one-core each conversion once more on one core
--keep     leave the generated folders and outputs there; the folders of the folder-size axis are
           made there once and taken again by later runs with the same sizes
--only     the parts to run; "folders" (the folder-size axis) only when named

The folder-size axis (--only folders): the same frames as folders of 4, 40 and 400 files of
--file-frames frames each (100,000; a folder of n files holds the first n files of the largest),
and one folder of --small files of --small-frames frames each (1,000 of 2,000: a card of short
recordings), the mixed frames and the DBC frames alike. Each format of --formats (ASC, CSV, TRC,
TXT, BLF, DBC-CSV: the DBC-decoded CSV, MAT: with every signal, MAT-1S: gridded; all but the last
by default) converts each folder, alternating with the other build's library (--against): wall time
of the conversion, processor time (user and system time of the whole child, all its threads) and
its peak resident memory; the load is shown with each folder. The fastest wall, the least
processor time and the lowest peak of the --repeat runs are shown, as each only grows with the
machine's load.

Conversions: the mixed folder (CAN and CAN FD, standard and extended, as bench/fxframes.py makes
them) to ASC, CSV, TRC, BLF and TXT, against python-can's writers of the same frames and, for
ASC, can-utils' log2asc from a candump log of them; a DBC folder (896 messages of four signals)
to the DBC-decoded CSV against canmatrix's decode of the same frames, and to MAT with every signal
(plain and gridded). Times are of the conversion itself (the timed part of the python runs);
peak is the process's peak resident memory.
"""
import argparse
import json
import multiprocessing
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxframes  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# Output types of the export library.
SCOPIX, RECVIX, CSV_MULTI, CSV_SINGLE, TXT, ASC, PROVIX, CSV, CSV_DBC, TRC, MAT, BLF = range(12)

# name, type, folder ("mixed" or "dbc"), grid step in seconds, python-can writer, goal of the speed-up
FORMATS = [
    ("ASC", ASC, "mixed", None, "asc", 3),
    ("CSV", CSV, "mixed", None, "csv", 3),
    ("TRC", TRC, "mixed", None, "trc", 3),
    ("BLF", BLF, "mixed", None, "blf", 2),
    ("TXT", TXT, "mixed", None, None, None),
    ("DBC-decoded CSV", CSV_DBC, "dbc", None, None, 2),
    ("MAT, every signal", MAT, "dbc", None, None, 3),
    ("MAT gridded (1 s)", MAT, "dbc", "1", None, None),
]


def machine(label):
    one, five, fifteen = os.getloadavg()
    return "%s: %d cores (%d usable), load %.2f %.2f %.2f (1, 5, 15 min)" % (
        label, os.cpu_count(), len(os.sched_getaffinity(0)), one, five, fifteen)


def run_child(argv, one_core=False, env=None):
    """Runs a program: wall seconds, standard output, standard error, exit code."""
    pre = (lambda: os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})) if one_core else None
    began = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=pre, env=env)
    out, err = child.communicate()
    wall = time.perf_counter() - began
    return wall, out.decode(errors="replace"), err.decode(errors="replace"), child.returncode


def timed_by_itself(argv, one_core=False):
    """A program that prints 'seconds cpu_seconds peak_KiB ...' of its timed part."""
    wall, out, err, code = run_child(argv, one_core)
    fields = out.split()
    if code != 0 or len(fields) < 3:
        raise RuntimeError("%s failed (%d): %s%s" % (os.path.basename(argv[0]), code, out, err[-2000:]))
    return float(fields[0]), float(fields[1]), float(fields[2]) / 1024.0


def timed_whole(argv):
    """Wall, processor seconds and peak MiB of a whole program run (log2asc)."""
    began = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - began
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError("%s failed" % argv[0])
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def timed_child(argv):
    """A conversion timer's run: wall seconds of its timed part, processor seconds (user and system
    time of the whole child, every thread) and the child's peak resident MiB."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        child = subprocess.Popen(argv, stdout=out, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        text = out.read().decode(errors="replace")
        fields = text.split()
        if child.returncode != 0 or len(fields) < 3:
            raise RuntimeError("%s failed (%d): %s%s" % (os.path.basename(argv[0]), child.returncode, text,
                                                         err.read().decode(errors="replace")[-2000:]))
    # The child's own peak (it prints it): ru_maxrss starts at this python's resident size, inherited at fork.
    return float(fields[0]), usage.ru_utime + usage.ru_stime, float(fields[2]) / 1024.0


def bin_folder(path):
    return os.path.join(path, "bin") if os.path.isdir(os.path.join(path, "bin")) else path


def fmt(value, form="%.3f"):
    return "-" if value is None else form % value


class Conversions:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.timer = os.path.join(args.build, "bench", "convert_timer")
        self.ours = os.path.join(args.build, "bin")
        self.theirs = bin_folder(args.against) if args.against else None
        self.mixed = os.path.join(work, "mixed")
        self.dbc_dir = os.path.join(work, "dbc")
        self.dbc = os.path.join(self.dbc_dir, "net.dbc")
        self.candump = os.path.join(work, "frames.log")

    def generate(self):
        n = self.args.frames
        os.makedirs(self.mixed)
        os.makedirs(os.path.join(self.dbc_dir, "src"))
        fxframes.write_split(self.mixed, n, self.args.files)
        fxframes.write_dbc(self.dbc_dir, n)
        fxframes.write_candump(self.candump, n)
        size = sum(os.path.getsize(os.path.join(self.mixed, f)) for f in os.listdir(self.mixed))
        print("frames: %d CAN and CAN FD frames in %d version-3 files (%.1f MB); the DBC folder: %d frames of "
              "%d messages" % (n, self.args.files, size / 1e6, n, len(fxframes.IDS)))

    def convert(self, bin_dir, fmt_row, one_core=False):
        name, kind, folder, step, _, _ = fmt_row
        src = self.mixed if folder == "mixed" else os.path.join(self.dbc_dir, "src")
        dst = os.path.join(self.work, "out")
        shutil.rmtree(dst, ignore_errors=True)
        argv = [self.timer, bin_dir, str(kind), src, dst]
        if folder == "dbc":
            argv.append(self.dbc)
            if step:
                argv.append(step)
        return timed_by_itself(argv, one_core)

    def peers(self):
        n = self.args.frames
        rows = {}
        script = os.path.join(HERE, "fxframes.py")
        for mode in ("asc", "csv", "trc", "blf"):
            out = os.path.join(self.work, "python." + mode)
            rows[mode] = ("python-can %s writer" % mode.upper(),) + timed_by_itself(
                [sys.executable, script, mode, out, str(n)])
            os.remove(out)
        if shutil.which("log2asc"):
            out = os.path.join(self.work, "log2asc.asc")
            rows["log2asc"] = ("can-utils log2asc (candump log)",) + timed_whole(
                ["log2asc", "-I", self.candump, "-O", out, "can0", "can1"])
            os.remove(out)
        sample = min(self.args.sample, n)
        sec, cpu, peak = timed_by_itself([sys.executable, script, "canmatrix", self.dbc, str(sample)])
        # Scaled to the frames of the folder: its rate is per frame.
        rows["canmatrix"] = ("canmatrix decode, scaled from %d" % sample, sec * n / sample, cpu * n / sample, peak)
        return rows

    def run(self):
        print()
        self.generate()
        ours, theirs, single = {}, {}, {}

        def best(runs):
            # The fastest run's times and the lowest peak: both only grow with the machine's load.
            if not runs:
                return None
            fastest = min(runs, key=lambda r: r[0])
            return fastest[0], fastest[1], min(r[2] for r in runs)

        for row in FORMATS:
            runs, runs_theirs = [], []
            for _ in range(self.args.repeat):
                runs.append(self.convert(self.ours, row))
                if self.theirs:
                    runs_theirs.append(self.convert(self.theirs, row))
            ours[row[0]], theirs[row[0]] = best(runs), best(runs_theirs)
            if self.args.one_core:
                single[row[0]] = self.convert(self.ours, row, one_core=True)
        peers = self.peers()

        print()
        head = "%-20s %8s %7s %8s" % ("output", "wall s", "CPU s", "peak MiB")
        if self.args.one_core:
            head += " %9s" % "1 core s"
        if self.theirs:
            head += " | %9s %7s %8s %8s" % ("before s", "CPU s", "peak MiB", "speed-up")
        print(head)
        for row in FORMATS:
            name = row[0]
            sec, cpu, peak = ours[name]
            line = "%-20s %8.3f %7.2f %8.1f" % (name, sec, cpu, peak)
            if self.args.one_core:
                line += " %9.3f" % single[name][0]
            if self.theirs:
                t = theirs[name]
                line += " | %9.3f %7.2f %8.1f %7.2fx" % (t[0], t[1], t[2], t[0] / sec)
            print(line)

        print()
        print("%-20s %-36s %8s %7s %8s %12s" % ("output", "against", "wall s", "CPU s", "peak MiB", "ours faster"))
        pairs = [("ASC", "asc"), ("ASC", "log2asc"), ("CSV", "csv"), ("TRC", "trc"), ("BLF", "blf"),
                 ("DBC-decoded CSV", "canmatrix")]
        for name, key in pairs:
            if key not in peers:
                continue
            what, sec, cpu, peak = peers[key]
            print("%-20s %-36s %8.3f %7.2f %8.1f %11.1fx" % (name, what, sec, cpu, peak, sec / ours[name][0]))

        if self.theirs:
            print()
            print("%-34s %10s %10s  %s" % ("goal against the other build", "measured", "target", "met"))
            for name, _, _, _, _, goal in FORMATS:
                if goal is None:
                    continue
                got = theirs[name][0] / ours[name][0]
                print("%-34s %9.2fx %9s  %s" % (name + " speed-up", got, ">= %gx" % goal, "yes" if got >= goal else "NO"))
            for name in ("ASC", "CSV", "MAT, every signal"):
                got, before = ours[name][2], theirs[name][2]
                print("%-34s %10s %10s  %s" % (name + " peak memory", "%.1f MiB" % got, "<= %.1f" % before,
                                               "yes" if got <= before else "NO"))


def make_record_file(job):
    """One record file of the folder-size axis (run in a process of its own)."""
    kind, path, first, n = job
    source = fxframes.frames(first, n) if kind == "mixed" else fxframes.dbc_frames(n, first)
    fxframes.write(path, source, fxframes.T0 + first * 100, n)


class Folders:
    """The same conversions over folders of more and more files (see the folder-size axis above)."""

    # The names --formats takes, and the formats of the axis by default.
    NAMES = {"ASC": "ASC", "CSV": "CSV", "TRC": "TRC", "TXT": "TXT", "BLF": "BLF", "DBC-CSV": "DBC-decoded CSV",
             "MAT": "MAT, every signal", "MAT-1S": "MAT gridded (1 s)"}
    FORMATS = ("ASC", "CSV", "TRC", "TXT", "BLF", "DBC-CSV", "MAT")

    def __init__(self, args, work):
        self.args = args
        self.timer = os.path.join(args.build, "bench", "convert_timer")
        self.ours = os.path.join(args.build, "bin")
        self.theirs = bin_folder(args.against) if args.against else None
        self.sizes = sorted({int(n) for n in args.folders.split(",") if n})
        asked = [n for n in args.formats.split(",") if n]
        unknown = [n for n in asked if n not in self.NAMES]
        if unknown:
            raise SystemExit("unknown format(s): %s (known: %s)" % (",".join(unknown), ",".join(self.NAMES)))
        self.rows = [row for row in FORMATS if row[0] in {self.NAMES[n] for n in asked}]
        # Made once for these sizes: a later run with --keep takes them again.
        self.root = os.path.join(work, "folders-%dx%d-small-%dx%d" % (
            max(self.sizes or [0]), args.file_frames, args.small, args.small_frames))
        self.out = os.path.join(work, "folders-out")

    def folder(self, kind, label):
        return os.path.join(self.root, "%s-%s" % (kind, label))

    def generate(self):
        stamp = os.path.join(self.root, "complete")
        if os.path.exists(stamp):
            print("folders: taken again from %s" % self.root)
        else:
            self.make()
            open(stamp, "w").close()
        # A folder of n files is the first n files of the largest: linked, not written again.
        for n in self.sizes:
            for kind in ("mixed", "dbc"):
                whole, folder = self.folder(kind, "all"), self.folder(kind, str(n))
                if os.path.isdir(folder):
                    continue
                records = ("src",) if kind == "dbc" else ()
                os.makedirs(os.path.join(folder, *records))
                if kind == "dbc":
                    os.link(os.path.join(whole, "net.dbc"), os.path.join(folder, "net.dbc"))
                    os.link(os.path.join(whole, "src", "dev.ini"), os.path.join(folder, "src", "dev.ini"))
                for k in range(n):
                    name = "part%04d.CRF" % k
                    os.link(os.path.join(whole, *records, name), os.path.join(folder, *records, name))

    def make(self):
        shutil.rmtree(self.root, ignore_errors=True)
        jobs = []
        sets = [("all", max(self.sizes or [0]), self.args.file_frames), ("small", self.args.small, self.args.small_frames)]
        for label, files, each in sets:
            if files <= 0:
                continue
            for kind in ("mixed", "dbc"):
                folder = self.folder(kind, label)
                records = os.path.join(folder, "src") if kind == "dbc" else folder
                os.makedirs(records)
                if kind == "dbc":
                    fxframes.write_dbc_config(folder)
                jobs += [(kind, os.path.join(records, "part%04d.CRF" % k), k * each, each) for k in range(files)]
        began = time.perf_counter()
        with multiprocessing.Pool(self.args.make_jobs) as pool:
            pool.map(make_record_file, jobs, chunksize=4)
        print("folders: %d record files made in %.0f s (%d processes) in %s" % (
            len(jobs), time.perf_counter() - began, self.args.make_jobs, self.root))

    def convert(self, bin_dir, row, label):
        name, kind, folder, step, _, _ = row
        base = self.folder(folder, label)
        src = os.path.join(base, "src") if folder == "dbc" else base
        shutil.rmtree(self.out, ignore_errors=True)
        argv = [self.timer, bin_dir, str(kind), src, self.out]
        if folder == "dbc":
            argv.append(os.path.join(base, "net.dbc"))
            if step:
                argv.append(step)
        try:
            return timed_child(argv)
        finally:
            shutil.rmtree(self.out, ignore_errors=True)

    def run(self):
        print()
        self.generate()
        runs = [(str(n), n, self.args.file_frames) for n in self.sizes]
        if self.args.small > 0:
            runs.append(("small", self.args.small, self.args.small_frames))
        results = {}  # (label, format) -> (ours, theirs)

        def best(figures):
            # Each figure only grows with the machine's load: the least of each.
            return tuple(min(f[i] for f in figures) for i in range(3)) if figures else None

        head = "%-7s %10s %-18s %8s %7s %8s %9s" % ("files", "frames", "output", "wall s", "CPU s", "peak MiB",
                                                  "CPU ns/fr")
        if self.theirs:
            head += " | %8s %7s %8s %9s | %7s %6s %6s" % ("before s", "CPU s", "peak MiB", "CPU ns/fr", "wall x",
                                                         "CPU x", "peak x")
        for label, files, each in runs:
            frames = files * each
            print()
            print("%d files of %d frames; %s" % (files, each, machine("machine").split(": ", 1)[1]))
            print(head)
            for row in self.rows:
                ours, theirs = [], []
                for _ in range(self.args.repeat):
                    ours.append(self.convert(self.ours, row, label))
                    if self.theirs:
                        theirs.append(self.convert(self.theirs, row, label))
                o, t = best(ours), best(theirs)
                results[(label, row[0])] = (o, t)
                line = "%-7d %10d %-18s %8.3f %7.2f %8.1f %9.1f" % (files, frames, row[0], o[0], o[1], o[2],
                                                                   o[1] / frames * 1e9)
                if t:
                    line += " | %8.3f %7.2f %8.1f %9.1f | %6.2fx %5.2fx %5.2fx" % (
                        t[0], t[1], t[2], t[1] / frames * 1e9, t[0] / o[0], o[1] / t[1], o[2] / t[2])
                print(line, flush=True)
        print()
        print(machine("folders done"))
        self.goals(runs, results)

    def goals(self, runs, results):
        """One line for each goal of each format, one column for each folder."""
        print()
        cols = ["%d files" % files if label != "small" else "%d small" % files for label, files, _ in runs]
        print("%-40s" % "goal (measured, met)" + "".join("%14s" % c for c in cols))
        short = {full: name for name, full in self.NAMES.items()}
        four = runs[0][0] if runs and runs[0][0] != "small" else None
        for row in self.rows:
            name = row[0]
            lines = []
            if self.theirs:
                lines.append(("CPU per frame <= before", lambda o, t, label: (o[1] / t[1], o[1] <= t[1])))
                lines.append(("peak <= before", lambda o, t, label: (o[2] / t[2], o[2] <= t[2])))
                if name in ("ASC", "CSV", "TRC"):
                    lines.append(("wall >= 2x faster", lambda o, t, label: (t[0] / o[0], t[0] / o[0] >= 2)))
            if four is not None and len(runs) > 1:
                # The peak does not grow with the number or the size of the files.
                base = results[(four, name)][0][2]
                lines.append(("peak <= 1.2x that of %s files" % four,
                              lambda o, t, label: (o[2] / base, o[2] <= 1.2 * base) if label != four else None))
            for what, judge in lines:
                cells = []
                for label, _, _ in runs:
                    o, t = results[(label, name)]
                    got = judge(o, t, label)
                    cells.append("%14s" % ("" if got is None else "%.2fx %s" % (got[0], "yes" if got[1] else "NO")))
                print("%-40s" % ("%s %s" % (short[name], what)) + "".join(cells))


def bench_json(program, *extra):
    if not os.path.exists(program):
        return None
    wall, out, err, code = run_child([program, "--benchmark_format=json"] + list(extra))
    if code != 0:
        print("%s failed: %s" % (program, err[-500:]))
        return None
    try:
        return [r for r in json.loads(out)["benchmarks"] if "error_occurred" not in r]
    except (ValueError, KeyError):
        return None


def a2l(args):
    print()
    print("%-36s %8s %8s %9s %10s  %s" % ("A2L of about 100 MB (fastest of %d)" % args.repeat, "wall s", "CPU s",
                                          "peak MiB", "peak/file", "goal"))
    builds = [("this build", os.path.join(args.build, "bench"))]
    if args.against:
        builds.append(("the other build", os.path.join(os.path.dirname(bin_folder(args.against)), "bench")))
    for label, folder in builds:
        rows = bench_json(os.path.join(folder, "a2lreader_parse_bench"), "--benchmark_filter=BM_ParseA2lFile",
                          "--benchmark_repetitions=%d" % args.repeat)
        runs = [r for r in rows or [] if r.get("run_type", "iteration") == "iteration" and "wall_s" in r]
        if not runs:
            print("%-36s (no a2lreader_parse_bench in %s)" % (label, folder))
            continue
        c = min(runs, key=lambda r: r["wall_s"])
        met = c["wall_s"] <= 0.3 and c["peak_over_file"] <= 1.5
        print("%-36s %8.3f %8.3f %9.1f %9.2fx  %s" % (label, c["wall_s"], c["cpu_s"], c["peak_MB"],
                                                      c["peak_over_file"],
                                                      "%s (<= 0.3 s, <= 1.5x)" % ("met" if met else "missed")))


def startup(args):
    print()
    print("%-30s %9s %9s %9s  %s" % ("logstudio's first window", "median s", "fastest s", "slowest s", "goal"))
    builds = [("this build (2 cores, Xvfb)", os.path.join(args.build, "bench"))]
    if args.against:
        builds.append(("the other build", os.path.join(os.path.dirname(bin_folder(args.against)), "bench")))
    for label, folder in builds:
        rows = bench_json(os.path.join(folder, "shell_startup_bench"))
        if not rows:
            print("%-30s (no shell_startup_bench in %s)" % (label, folder))
            continue
        c = rows[0]
        if "median_s" in c:
            median, fastest, slowest = c["median_s"], c["fastest_s"], c["slowest_s"]
        else:  # a start-up bench that gives only the mean
            median = fastest = slowest = c["real_time"] / 1000.0
        print("%-30s %9.3f %9.3f %9.3f  %s" % (label, median, fastest, slowest,
                                               "%s (<= 0.25 s)" % ("met" if median <= 0.25 else "missed")))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(HERE), "build-release"))
    parser.add_argument("--against")
    parser.add_argument("--frames", type=int, default=1000000)
    parser.add_argument("--files", type=int, default=4)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--sample", type=int, default=200000)
    parser.add_argument("--one-core", action="store_true")
    parser.add_argument("--only", default="conversions,a2l,startup")
    parser.add_argument("--keep")
    parser.add_argument("--folders", default="4,40,400")
    parser.add_argument("--file-frames", type=int, default=100000)
    parser.add_argument("--small", type=int, default=1000)
    parser.add_argument("--small-frames", type=int, default=2000)
    parser.add_argument("--formats", default=",".join(Folders.FORMATS))
    parser.add_argument("--make-jobs", type=int, default=4, help="processes that make the folders' files")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    parts = set(args.only.split(","))

    print(machine("before"))
    if "conversions" in parts:
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            Conversions(args, tempfile.mkdtemp(dir=args.keep)).run()
        else:
            with tempfile.TemporaryDirectory() as work:
                Conversions(args, work).run()
    if "folders" in parts:
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            Folders(args, os.path.abspath(args.keep)).run()
        else:
            with tempfile.TemporaryDirectory() as work:
                Folders(args, work).run()
    if "a2l" in parts:
        a2l(args)
    if "startup" in parts:
        startup(args)
    print()
    print(machine("after"))


if __name__ == "__main__":
    main()
