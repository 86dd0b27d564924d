#!/usr/bin/python3
"""Conversion, A2L and start-up figures of a Release build in one run, each beside what it is
measured against, with the machine's core count and load.

Usage: ratios.py [--build DIR] [--against BIN] [--cores LIST] [--frames N] [--files N] [--repeat N]
                 [--sample N] [--one-core] [--only conversions,a2l,startup,folders] [--keep DIR]
                 [--folders 4,40,400] [--file-frames N] [--small N] [--small-frames N]
                 [--card FILESxFRAMES] [--one-file N,...] [--large] [--formats ASC,CSV,...]
                 [--goal-wall X] [--goal-cpu X] [--goal-scan X] [--scan-cold] [--version 2|3]

--build    the Release build with the benchmarks (default: build-release beside this folder;
           scripts/bench.sh makes it); its bin/ holds the export library timed as "ours"
--against  the program folder (bin/) of another build, an older commit's say: each conversion
           runs with its export library too, and the speed-up over it is shown; its bench/
           folder, if there, gives the A2L and start-up figures of that build as well
--cores    the cores every timed program of both builds is pinned to (sched_setaffinity before
           it starts, so its threads and its worker count follow): "0,1" for a laptop's two,
           "0-7" for all eight; by default those of this process
--frames   frames of the bench folders (1,000,000), --files: files of the mixed folder (4)
--repeat   runs of each conversion (3); the builds alternate run by run (A B A B ...), and the
           median of each figure is shown with its spread (least..most) over the runs
--sample   frames canmatrix decodes (200,000; it takes long per frame; its rate is per frame)
--one-core each conversion once more on one core (the first of --cores)
--keep     leave the generated folders and outputs there; the folders of the folder-size axis are
           made there once and taken again by later runs with the same sizes
--only     the parts to run; "folders" (the folder-size axis) only when named

The folder-size axis (--only folders): the same frames as folders of 4, 40 and 400 files of
--file-frames frames each (100,000; a folder of n files holds the first n files of the largest),
and one folder of --small files of --small-frames frames each (1,000 of 2,000: a card of short
recordings), the mixed frames and the DBC frames alike. --card 120x350000 adds a full card of 120
files of 350,000 frames and --one-file 40000000 one file of 40M frames (--large: both; a file of
more than 400,000 frames is made by several processes, --make-jobs, in runs of whole blocks; the
two, mixed and DBC frames, take about 1.2 GB and 10 minutes of four processes on a busy machine,
made once with --keep; a text output of either is some GB, written and removed at every run); --version 2 makes
the files of the mixed frames version-2 files (blocks of 2,000 records, a CAN FD frame's first 8 bytes, the
header closed), the DBC folder stays version 3. Each format of --formats (ASC, CSV, TRC,
TXT, BLF, DBC-CSV: the DBC-decoded CSV, MAT: with every signal, MAT-1S: gridded; all but the
last by default) converts each folder, alternating with the other build's library (--against):
wall time of the conversion, processor time (user and system time of all its threads, from the
start of the conversion to its end: the loading of the libraries is left out) with the user and
the system part apart (the system's: mostly the copy of the text into the page cache, whose cost
moves with the machine more than with the engine, and what the engine asks of the system's
memory) and its peak resident memory. Each block shows the load at its start and end, each
figure the median of the --repeat runs with its spread; then the ratios of the medians as a
table (wall, other / this; processor time per frame and peak, this / other) and the goals:
for the text formats (ASC, CSV, TRC, TXT) processor time per frame at most --goal-cpu (1.0)
times the other's and the wall at least --goal-wall (2.0) times shorter, for the others processor
time per frame at most the other's; for all the peak at most the other's and at most 1.2x that of
the four files (two cores: --goal-wall 1.3 --goal-cpu 0.9).
Each folder of the mixed frames is first listed as the conversion page lists it (ScanFiles: the
files and each one's first and last frame), --repeat times each build, alternating: wall and
processor time of the list, the read calls it made, the bytes they gave and the bytes the disk
gave for them (0 where the system held the pages); its goal: processor time at most --goal-scan
(1.1) times the other's. With --scan-cold the folder's pages are dropped from the system's cache
before each list (posix_fadvise), as a card just put in gives them: the bytes from the disk are
what a card reader has to deliver.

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
import statistics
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


def load_text():
    return "%.2f %.2f %.2f" % os.getloadavg()


def machine(label):
    return "%s: %d cores (%d usable), load %s (1, 5, 15 min)" % (
        label, os.cpu_count(), len(os.sched_getaffinity(0)), load_text())


def parse_cores(text):
    """"0,1" or "0-3,6": the cores a conversion is pinned to (None: those of this process)."""
    if not text:
        return None
    cores = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cores.update(range(int(first), int(last or first) + 1))
    return cores


def pinning(cores):
    """What a child runs first: pinned to `cores` (a set) before it starts, its threads with it."""
    return (lambda: os.sched_setaffinity(0, cores)) if cores else None


class CoreWatch:
    """How busy the cores of a block were with other work than the timed programs: the busy time of
    the cores (/proc/stat) less the processor time of the children timed meanwhile and, where this
    script may run on those cores, its own (removing the outputs). The system's writing back of the
    outputs to the disk stays in it."""

    def __init__(self, cores):
        self.cores = sorted(cores or os.sched_getaffinity(0))
        self.ours = 0.0
        self.began = self.read()
        self.mine = self.own()

    def own(self):
        if not set(self.cores) & os.sched_getaffinity(0):
            return 0.0
        t = os.times()
        return t.user + t.system

    def read(self):
        busy = total = 0
        with open("/proc/stat") as stat:
            for line in stat:
                fields = line.split()
                if fields[0].startswith("cpu") and fields[0][3:].isdigit() and int(fields[0][3:]) in self.cores:
                    ticks = [int(v) for v in fields[1:]]
                    total += sum(ticks[:8])
                    busy += sum(ticks[:8]) - ticks[3] - ticks[4]
        return busy, total

    def text(self):
        busy, total = (now - then for now, then in zip(self.read(), self.began))
        if total <= 0:
            return ""
        hz = os.sysconf("SC_CLK_TCK")
        others = max(0.0, busy / hz - self.ours - (self.own() - self.mine)) / (total / hz)
        return "other work took %.0f %% of cores %s" % (100 * others, ",".join(map(str, self.cores)))


WATCH = None  # the CoreWatch of the block going on


def run_child(argv, cores=None, env=None):
    """Runs a program: wall seconds, standard output, standard error, exit code."""
    began = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=pinning(cores),
                             env=env)
    out, err = child.communicate()
    wall = time.perf_counter() - began
    return wall, out.decode(errors="replace"), err.decode(errors="replace"), child.returncode


def timed_by_itself(argv, cores=None):
    """A program that prints 'seconds cpu_seconds peak_KiB ...' of its timed part."""
    wall, out, err, code = run_child(argv, cores)
    fields = out.split()
    if code != 0 or len(fields) < 3:
        raise RuntimeError("%s failed (%d): %s%s" % (os.path.basename(argv[0]), code, out, err[-2000:]))
    return float(fields[0]), float(fields[1]), float(fields[2]) / 1024.0


def timed_whole(argv, cores=None):
    """Wall, processor seconds and peak MiB of a whole program run (log2asc)."""
    began = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=pinning(cores))
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - began
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError("%s failed" % argv[0])
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def timed_child(argv, cores=None):
    """A conversion timer's run: wall seconds of its timed part, its processor seconds (every
    thread; not the loading of the libraries, which differs from build to build and is no part of
    a conversion), the child's peak resident MiB, and the processor seconds apart: system, user."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        child = subprocess.Popen(argv, stdout=out, stderr=err, preexec_fn=pinning(cores))
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        text = out.read().decode(errors="replace")
        fields = text.split()
        if child.returncode != 0 or len(fields) < 6:
            raise RuntimeError("%s failed (%d): %s%s" % (os.path.basename(argv[0]), child.returncode, text,
                                                         err.read().decode(errors="replace")[-2000:]))
    if WATCH:
        WATCH.ours += usage.ru_utime + usage.ru_stime  # the whole child's: all of it ran on the cores watched
    # The child's own peak (it prints it): ru_maxrss starts at this python's resident size, inherited at fork.
    return float(fields[0]), float(fields[1]), float(fields[2]) / 1024.0, float(fields[5]), float(fields[4])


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
        cores = self.args.cores
        if one_core:
            cores = {min(cores or os.sched_getaffinity(0))}
        src = self.mixed if folder == "mixed" else os.path.join(self.dbc_dir, "src")
        dst = os.path.join(self.work, "out")
        shutil.rmtree(dst, ignore_errors=True)
        argv = [self.timer, bin_dir, str(kind), src, dst]
        if folder == "dbc":
            argv.append(self.dbc)
            if step:
                argv.append(step)
        return timed_by_itself(argv, cores)

    def peers(self):
        n = self.args.frames
        rows = {}
        script = os.path.join(HERE, "fxframes.py")
        for mode in ("asc", "csv", "trc", "blf"):
            out = os.path.join(self.work, "python." + mode)
            rows[mode] = ("python-can %s writer" % mode.upper(),) + timed_by_itself(
                [sys.executable, script, mode, out, str(n)], self.args.cores)
            os.remove(out)
        if shutil.which("log2asc"):
            out = os.path.join(self.work, "log2asc.asc")
            rows["log2asc"] = ("can-utils log2asc (candump log)",) + timed_whole(
                ["log2asc", "-I", self.candump, "-O", out, "can0", "can1"], self.args.cores)
            os.remove(out)
        sample = min(self.args.sample, n)
        sec, cpu, peak = timed_by_itself([sys.executable, script, "canmatrix", self.dbc, str(sample)],
                                         self.args.cores)
        # Scaled to the frames of the folder: its rate is per frame.
        rows["canmatrix"] = ("canmatrix decode, scaled from %d" % sample, sec * n / sample, cpu * n / sample, peak)
        return rows

    def run(self):
        print()
        self.generate()
        ours, theirs, single, spreads = {}, {}, {}, {}

        def median(runs):
            return tuple(statistics.median(r[i] for r in runs) for i in range(3)) if runs else None

        for row in FORMATS:
            runs, runs_theirs = [], []
            # The builds alternate run by run (A B A B ...): a change of the machine's load meets both.
            for _ in range(self.args.repeat):
                runs.append(self.convert(self.ours, row))
                if self.theirs:
                    runs_theirs.append(self.convert(self.theirs, row))
            ours[row[0]], theirs[row[0]] = median(runs), median(runs_theirs)
            spreads[row[0]] = [(min(r[0] for r in rs), max(r[0] for r in rs)) for rs in (runs, runs_theirs) if rs]
            if self.args.one_core:
                single[row[0]] = self.convert(self.ours, row, one_core=True)
        peers = self.peers()

        print()
        print("medians of %d runs each%s; the wall's spread (least..most) beside; %s" % (
            self.args.repeat, ", pinned to cores %s" % ",".join(map(str, sorted(self.args.cores)))
            if self.args.cores else "", machine("machine")))
        head = "%-20s %8s %15s %7s %8s" % ("output", "wall s", "(spread)", "CPU s", "peak MiB")
        if self.args.one_core:
            head += " %9s" % "1 core s"
        if self.theirs:
            head += " | %9s %15s %7s %8s %8s" % ("before s", "(spread)", "CPU s", "peak MiB", "speed-up")
        print(head)
        for row in FORMATS:
            name = row[0]
            sec, cpu, peak = ours[name]
            line = "%-20s %8.3f %15s %7.2f %8.1f" % (name, sec, "(%.3f..%.3f)" % spreads[name][0], cpu, peak)
            if self.args.one_core:
                line += " %9.3f" % single[name][0]
            if self.theirs:
                t = theirs[name]
                line += " | %9.3f %15s %7.2f %8.1f %7.2fx" % (t[0], "(%.3f..%.3f)" % spreads[name][1], t[1], t[2],
                                                             t[0] / sec)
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
    """A record file of the folder-size axis, or a run of blocks of one (run in a process of its own);
    `start`: the first frame of the file the run is of."""
    kind, path, first, n, whole, start = job
    source = fxframes.dbc_frames(n, first) if kind == "dbc" else fxframes.frames(first, n)
    t0 = fxframes.T0 + start * 100
    if kind == "mixed2":
        if whole:
            fxframes.write_v2(path, source, t0, n)
        else:
            with open(path, "wb") as f:
                fxframes.write_v2_blocks(f, source, t0)
    elif whole:
        fxframes.write(path, source, t0, n)
    else:
        with open(path, "wb") as f:
            fxframes.write_blocks(f, source)


# A large file is made by several processes, this many frames each (whole blocks of 800).
SEGMENT_FRAMES = 400000


def spread(values, form):
    """The median of the runs and their spread: "median (least..most)"."""
    return ("%s (%s..%s)" % (form, form, form)) % (statistics.median(values), min(values), max(values))


def frames_text(n):
    return "%gM" % (n / 1e6) if n >= 1000000 else "%gk" % (n / 1e3)


class Folders:
    """The same conversions over folders of more and more files (see the folder-size axis above)."""

    # The names --formats takes, and the formats of the axis by default.
    NAMES = {"ASC": "ASC", "CSV": "CSV", "TRC": "TRC", "TXT": "TXT", "BLF": "BLF", "DBC-CSV": "DBC-decoded CSV",
             "MAT": "MAT, every signal", "MAT-1S": "MAT gridded (1 s)"}
    FORMATS = ("ASC", "CSV", "TRC", "TXT", "BLF", "DBC-CSV", "MAT")
    TEXT = ("ASC", "CSV", "TRC", "TXT")

    def __init__(self, args, work):
        self.args = args
        self.timer = os.path.join(args.build, "bench", "convert_timer")
        self.ours = os.path.join(args.build, "bin")
        self.theirs = bin_folder(args.against) if args.against else None
        self.cores = args.cores
        self.sizes = sorted({int(n) for n in args.folders.split(",") if n})
        asked = [n for n in args.formats.split(",") if n]
        unknown = [n for n in asked if n not in self.NAMES]
        if unknown:
            raise SystemExit("unknown format(s): %s (known: %s)" % (",".join(unknown), ",".join(self.NAMES)))
        self.rows = [row for row in FORMATS if row[0] in {self.NAMES[n] for n in asked}]
        # (--version 2: the mixed frames as version-2 files, classic frames of 8 bytes at the most.)
        if args.version == 2:
            self.rows = [row[:2] + ("mixed2",) + row[3:] if row[2] == "mixed" else row for row in self.rows]
        self.kinds = sorted({row[2] for row in self.rows})
        # (label, files, frames each, the made set it is the first files of)
        self.runs = []
        if self.sizes:
            made = (max(self.sizes), args.file_frames)
            self.runs += [("%d files" % n, n, args.file_frames, made) for n in self.sizes]
        if args.small > 0:
            self.runs.append(("%d small" % args.small, args.small, args.small_frames, (args.small, args.small_frames)))
        if args.card:
            files, each = (int(v) for v in args.card.lower().split("x"))
            self.runs.append(("card %dx%s" % (files, frames_text(each)), files, each, (files, each)))
        for n in (int(v) for v in args.one_file.split(",") if v):
            self.runs.append(("1 file of %s" % frames_text(n), 1, n, (1, n)))
        # Made once for each set: a later run with --keep takes them again.
        self.work = work
        self.out = os.path.join(work, "folders-out")

    def made(self, kind, made):
        return os.path.join(self.work, "records-%dx%d" % made, kind)

    def folder(self, kind, files, made):
        whole = self.made(kind, made)
        return whole if files == made[0] else "%s-first-%d" % (whole, files)

    def generate(self):
        todo = []
        for made in sorted({run[3] for run in self.runs}):
            for kind in self.kinds:
                if os.path.exists(self.made(kind, made) + ".complete"):
                    print("folders: %d x %d %s frames taken again from %s" % (made + (kind, self.made(kind, made))))
                else:
                    todo.append((kind, made))
        if todo:
            self.make(todo)
        # A folder of n files is the first n files of the largest: linked, not written again.
        for label, n, each, made in self.runs:
            for kind in self.kinds:
                whole, folder = self.made(kind, made), self.folder(kind, n, made)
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

    def make(self, todo):
        jobs, joins = [], []
        for kind, (files, each) in todo:
            folder = self.made(kind, (files, each))
            shutil.rmtree(folder, ignore_errors=True)
            records = os.path.join(folder, "src") if kind == "dbc" else folder
            os.makedirs(records)
            if kind == "dbc":
                fxframes.write_dbc_config(folder)
            for k in range(files):
                path, first = os.path.join(records, "part%04d.CRF" % k), k * each
                if each <= SEGMENT_FRAMES:
                    jobs.append((kind, path, first, each, True, first))
                    continue
                # A large file in runs of whole blocks, made side by side and joined behind its header.
                parts = []
                for at in range(0, each, SEGMENT_FRAMES):
                    parts.append(path + ".%06d" % (at // SEGMENT_FRAMES))
                    jobs.append((kind, parts[-1], first + at, min(SEGMENT_FRAMES, each - at), False, first))
                joins.append((path, first, each, parts))
        began = time.perf_counter()
        with multiprocessing.Pool(self.args.make_jobs) as pool:
            pool.map(make_record_file, jobs, chunksize=1)
        for path, first, each, parts in joins:
            v2 = path.find(os.sep + "mixed2" + os.sep) >= 0
            with open(path, "wb") as f:
                f.write(bytes(24) if v2 else fxframes.header(fxframes.T0 + first * 100, each, 0))
                for part in parts:
                    with open(part, "rb") as piece:
                        shutil.copyfileobj(piece, f, 1 << 20)
                    os.remove(part)
                # (Closed as a logger closes it: its length written once the blocks are.)
                if v2:
                    fxframes.close_v2(f, fxframes.T0 + first * 100, each)
                else:
                    payload = f.tell() - 64
                    f.seek(0)
                    f.write(fxframes.header(fxframes.T0 + first * 100, each, payload))
        for kind, made in todo:
            open(self.made(kind, made) + ".complete", "w").close()
        size = sum(os.path.getsize(os.path.join(d, f)) for kind, made in todo
                   for d, _, names in os.walk(self.made(kind, made)) for f in names)
        print("folders: %s made in %.0f s (%d processes, %.1f GB) in %s" % (
            ", ".join("%d x %d %s frames" % (m + (k,)) for k, m in todo), time.perf_counter() - began,
            self.args.make_jobs, size / 1e9, self.work))

    def convert(self, bin_dir, row, files, made):
        name, kind, folder, step, _, _ = row
        base = self.folder(folder, files, made)
        src = os.path.join(base, "src") if folder == "dbc" else base
        shutil.rmtree(self.out, ignore_errors=True)
        argv = [self.timer, bin_dir, str(kind), src, self.out]
        if folder == "dbc":
            argv.append(os.path.join(base, "net.dbc"))
            if step:
                argv.append(step)
        try:
            return timed_child(argv, self.cores)
        finally:
            shutil.rmtree(self.out, ignore_errors=True)

    def scan(self, bin_dir, files, made):
        """The file list of the folder of mixed frames: wall, processor seconds, read calls, bytes
        read, bytes the disk gave."""
        kind = "mixed2" if self.args.version == 2 else "mixed"
        folder = self.folder(kind, files, made)
        if self.args.scan_cold:
            for name in os.listdir(folder):
                fd = os.open(os.path.join(folder, name), os.O_RDONLY)
                try:
                    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
                finally:
                    os.close(fd)
        argv = [self.timer, bin_dir, "scan", folder]
        wall, out, err, code = run_child(argv, self.cores)
        fields = out.split()
        if code != 0 or len(fields) < 9 or int(fields[3]) != files:
            raise RuntimeError("scan failed (%d): %s%s" % (code, out, err[-2000:]))
        return float(fields[0]), float(fields[1]), int(fields[7]), int(fields[6]), int(fields[8])

    def scans(self, label, files, made, results):
        ours, theirs = [], []
        for _ in range(self.args.repeat):
            ours.append(self.scan(self.ours, files, made))
            if self.theirs:
                theirs.append(self.scan(self.theirs, files, made))
        o = tuple(statistics.median(r[i] for r in ours) for i in range(5))
        t = tuple(statistics.median(r[i] for r in theirs) for i in range(5)) if theirs else None
        results[(label, "scan")] = (o, t)
        for who, runs, med in (("this", ours, o), ("other", theirs, t)):
            if runs:
                print("%-18s %-5s %-22s %-22s %8d read calls, %.1f MB read, %.1f MB from the disk" % (
                    "file list" if who == "this" else "", who, spread([r[0] for r in runs], "%.3f"),
                    spread([r[1] for r in runs], "%.3f"), med[2], med[3] / 1e6, med[4] / 1e6))
        if t:
            print("%-18s %-5s wall %.2fx shorter, CPU %.2fx, read calls %.2fx of the other's" % (
                "", "", t[0] / o[0], o[1] / t[1], o[2] / t[2] if t[2] else 0.0), flush=True)

    def run(self):
        global WATCH
        print()
        self.generate()
        results = {}  # (label, format) -> (ours, theirs): the median of each figure
        where = "pinned to cores %s" % ",".join(map(str, sorted(self.cores))) if self.cores else "not pinned"
        # The system's share of the processor time apart: mostly the copy of the text into the page
        # cache, whose cost moves with the machine more than with the engine.
        head = "%-18s %-5s %-22s %-22s %-22s %9s %6s %6s" % ("output", "build", "wall s (least..most)", "CPU s",
                                                             "peak MiB", "CPU ns/fr", "user s", "sys s")
        for label, files, each, made in self.runs:
            frames = files * each
            print()
            print("%s: %d file(s) of %d frames, %s runs each build, alternating, %s; load at start %s" % (
                label, files, each, self.args.repeat, where, load_text()))
            print(head)
            WATCH = CoreWatch(self.cores)
            self.scans(label, files, made, results)
            for row in self.rows:
                ours, theirs = [], []
                # The builds alternate run by run (A B A B ...): a change of the machine's load meets both.
                for _ in range(self.args.repeat):
                    ours.append(self.convert(self.ours, row, files, made))
                    if self.theirs:
                        theirs.append(self.convert(self.theirs, row, files, made))
                o = tuple(statistics.median(r[i] for r in ours) for i in range(5))
                t = tuple(statistics.median(r[i] for r in theirs) for i in range(5)) if theirs else None
                results[(label, row[0])] = (o, t)
                for who, runs, med in (("this", ours, o), ("other", theirs, t)):
                    if not runs:
                        continue
                    print("%-18s %-5s %-22s %-22s %-22s %9.1f %6.2f %6.2f" % (
                        row[0] if who == "this" else "", who, spread([r[0] for r in runs], "%.3f"),
                        spread([r[1] for r in runs], "%.2f"), spread([r[2] for r in runs], "%.1f"),
                        med[1] / frames * 1e9, med[4], med[3]))
                if t:
                    print("%-18s %-5s wall %.2fx shorter, CPU %.2fx (user %.2fx, system %.2fx), peak %.2fx of the "
                          "other's" % ("", "", t[0] / o[0], o[1] / t[1], o[4] / t[4] if t[4] else 0.0,
                                       o[3] / t[3] if t[3] else 0.0, o[2] / t[2]), flush=True)
            print("%s: load at end %s; %s" % (label, load_text(), WATCH.text()))
            WATCH = None
        print()
        print(machine("folders done"))
        self.table(results)
        self.goals(results)

    def table(self, results):
        """The ratios of the medians, one column for each folder, as a markdown table."""
        if not self.theirs:
            return
        print()
        print("| | " + " | ".join(run[0] for run in self.runs) + " |")
        print("|---|" + "---|" * len(self.runs))
        short = {full: name for name, full in self.NAMES.items()}
        for what, ratio in (("wall, other / this", lambda o, t: t[0] / o[0]),
                            ("CPU per frame, this / other", lambda o, t: o[1] / t[1]),
                            ("user, this / other", lambda o, t: o[4] / t[4] if t[4] else float("nan")),
                            ("system, this / other", lambda o, t: o[3] / t[3] if t[3] else float("nan")),
                            ("peak, this / other", lambda o, t: o[2] / t[2])):
            for row in self.rows:
                cells = ["%.2fx" % ratio(*results[(run[0], row[0])]) for run in self.runs]
                print("| %s: %s | %s |" % (what, short[row[0]], " | ".join(cells)))
        scans = [results[(run[0], "scan")] for run in self.runs]
        print("| file list CPU, this / other | %s |" % " | ".join("%.2fx" % (o[1] / t[1]) for o, t in scans))
        print("| file list read calls, this / other | %s |" % " | ".join("%.2fx" % (o[2] / t[2]) for o, t in scans))

    def goals(self, results):
        """One line for each goal of each format, one column for each folder (the medians)."""
        print()
        width = max([14] + [len(run[0]) + 2 for run in self.runs])
        print("%-40s" % "goal (measured, met)" + "".join("%*s" % (width, run[0]) for run in self.runs))
        if self.theirs:
            cells = []
            for label, _, _, _ in self.runs:
                o, t = results[(label, "scan")]
                cells.append("%*s" % (width, "%.2fx %s" % (o[1] / t[1], "yes" if o[1] <= self.args.goal_scan * t[1] else "NO")))
            print("%-40s" % ("file list CPU <= %gx before" % self.args.goal_scan) + "".join(cells))
        short = {full: name for name, full in self.NAMES.items()}
        four = self.runs[0][0] if self.sizes else None
        wall, cpu = self.args.goal_wall, self.args.goal_cpu
        for row in self.rows:
            name = row[0]
            lines = []
            if self.theirs:
                # The goals of the speed-up are the text formats'; the others' processor time is
                # held at the other build's.
                most = cpu if name in self.TEXT else 1.0
                lines.append(("CPU per frame <= %gx before" % most,
                              lambda o, t, label, most=most: (o[1] / t[1], o[1] <= most * t[1])))
                lines.append(("peak <= before", lambda o, t, label: (o[2] / t[2], o[2] <= t[2])))
                if name in self.TEXT:
                    lines.append(("wall >= %gx shorter" % wall,
                                  lambda o, t, label: (t[0] / o[0], t[0] / o[0] >= wall)))
            if four is not None and len(self.runs) > 1:
                # The peak does not grow with the number or the size of the files.
                base = results[(four, name)][0][2]
                lines.append(("peak <= 1.2x that of %s" % four,
                              lambda o, t, label: (o[2] / base, o[2] <= 1.2 * base) if label != four else None))
            for what, judge in lines:
                cells = []
                for label, _, _, _ in self.runs:
                    o, t = results[(label, name)]
                    got = judge(o, t, label)
                    cells.append("%*s" % (width, "" if got is None else "%.2fx %s" % (got[0], "yes" if got[1] else "NO")))
                print("%-40s" % ("%s %s" % (short[name], what)) + "".join(cells))


def bench_json(program, *extra, cores=None):
    if not os.path.exists(program):
        return None
    wall, out, err, code = run_child([program, "--benchmark_format=json"] + list(extra), cores)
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
    # A file in UTF-8, and one in the legacy page (GBK) whose texts are decoded first.
    files = [("", "BM_ParseA2lFile/"), (", GBK", "BM_ParseA2lFileInTheLegacyPage")]
    for label, folder in builds:
        rows = bench_json(os.path.join(folder, "a2lreader_parse_bench"),
                          "--benchmark_filter=BM_ParseA2lFile/|BM_ParseA2lFileInTheLegacyPage",
                          "--benchmark_repetitions=%d" % args.repeat, cores=args.cores)
        for kind, name in files:
            runs = [r for r in rows or [] if r.get("run_type", "iteration") == "iteration" and "wall_s" in r
                    and r.get("name", "").startswith(name)]
            if not runs:
                print("%-36s (no %s in %s's a2lreader_parse_bench)" % (label + kind, name.rstrip("/"), folder))
                continue
            c = min(runs, key=lambda r: r["wall_s"])
            met = c["wall_s"] <= 0.3 and c["peak_over_file"] <= 1.5
            print("%-36s %8.3f %8.3f %9.1f %9.2fx  %s" % (label + kind, c["wall_s"], c["cpu_s"], c["peak_MB"],
                                                          c["peak_over_file"],
                                                          "%s (<= 0.3 s, <= 1.5x)" % ("met" if met else "missed")))


def startup(args):
    print()
    print("%-30s %9s %9s %9s  %s" % ("logstudio's first window", "median s", "fastest s", "slowest s", "goal"))
    builds = [("this build (2 cores, Xvfb)", os.path.join(args.build, "bench"))]
    if args.against:
        builds.append(("the other build", os.path.join(os.path.dirname(bin_folder(args.against)), "bench")))
    for label, folder in builds:
        rows = bench_json(os.path.join(folder, "shell_startup_bench"), cores=args.cores)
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
    parser.add_argument("--version", type=int, default=3, choices=(2, 3),
                        help="the version of the folder-size axis' files of the mixed frames")
    parser.add_argument("--card", default="", help="one more folder, FILESxFRAMES (120x350000)")
    parser.add_argument("--one-file", default="", help="folders of one file of so many frames (40000000)")
    parser.add_argument("--large", action="store_true", help="--card 120x350000 --one-file 40000000")
    parser.add_argument("--cores", help="the cores every conversion of both builds is pinned to (0,1 or 0-7)")
    parser.add_argument("--goal-wall", type=float, default=2.0)
    parser.add_argument("--goal-cpu", type=float, default=1.0)
    parser.add_argument("--goal-scan", type=float, default=1.1)
    parser.add_argument("--scan-cold", action="store_true", help="each file list from a cold cache")
    parser.add_argument("--make-jobs", type=int, default=4, help="processes that make the folders' files")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.cores = parse_cores(args.cores)
    if args.large:
        args.card = args.card or "120x350000"
        args.one_file = args.one_file or "40000000"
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
