#!/usr/bin/env python3
"""Times brdshufl /C, with its undo material, and /U against copying the files the import changes,
and /V, the check of the installation, beside them; measures the processor time of /C and /I
against the floor (brdshufl_floor: only the input and output a crash-safe import must do).

For the largest installation the sample generator writes, runs /C (plain output: standard output to a file, standard input empty, QUICK set, in the WORK
directory), /U after a /C, and `cp -a` of the files of the installation that the import changes
(not the message texts, MSGTXT.BBS, which no import touches), alternating, each on a fresh copy,
and prints the median times, their ratios, and the peak resident memory of /C and /U; /V runs
on the installation as written (it changes nothing), timed for the report with no target of its
own, and a /V that finds a problem is said so but fails nothing. It also times /P after a /O,
and the /I it previews on the same copy after it, and runs the floor on the files /C changes
and on those /I changes after a /O, each on a fresh copy too. Every brdshufl run has
BRDSHUFL_IGNORE_OPEN_FILES set; where the program knows that variable, /C also runs without it,
and the difference is the open-files check's own cost. Then, for the cost per user, per
message and per menu file, /C and the floor run at three sizes of each (the others as in the
largest installation): the slope between the outer two, and whether the middle one lies on
the line. The
program writes replaced files to disk before renaming them, so the yardstick is also timed as
`cp -a` followed by `sync FILE...` of the copied files, and both ratios are printed. With strace
at hand, one more /C of the largest installation runs under it: the summary of its system calls,
and for each file the reads and writes with the bytes each moved, so that a pass making one call
per record shows; one /V of it runs under strace too, for the same check. The system calls of
/C and its bytes read and written are targets of their own; the floor's system calls are
shown beside them.

Only figures that hold still from run to run (processor time, system calls, bytes, memory)
pass or fail; wall times are reported with their spread over the paired runs.

Exit code: 0 when every target holds, 1 when one fails, 2 when the harness itself fails.
"""

import argparse
import hashlib
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

READY_LINE = b"QuickBBS Message Base Is Ready For Use!"
UNDONE_LINE = b"The Installation Is As It Was Before The Import"
PREVIEWED_LINE = b"Nothing Has Been Changed; BRDSHUFL /I Does The Import"
CHECKED_LINE = b" Found, Nothing Has Been Changed"
CLEAN_LINE = b"No Problem Found, Nothing Has Been Changed"
MIN_RUNS = 7

# Targets, for the largest installation; they pass or fail.
MAX_CPU_RATIO = 1.3  # processor time of /C, and of /I after /O, against the floor's
MAX_SYSCALLS = 2500  # of /C, strace -c -f
MAX_READ_RATIO = 1.3  # bytes /C reads, against the bytes of the files it changes
MAX_WRITE_RATIO = 1.1  # bytes /C writes, likewise
MAX_USER_COST_US = 0.6  # processor time of /C per user, the slope between the outer sizes
MAX_LINE_DEVIATION = 0.10  # the middle size's time off the line through the outer two
MAX_PEAK_RSS_MIB = 8.0  # at every size
# Goals of the wall times, reported with their spread and not failed: they move with the load.
GOAL_COMPRESS_RATIO = 1.2  # /C against cp -a + sync
GOAL_UNDO_RATIO = 1.2  # /U against cp -a + sync
GOAL_PREVIEW_RATIO = 0.5  # /P against the /I it previews
GOAL_VERIFY_RATIO = 0.3  # /V against cp -a + sync

# The parts that grow with an installation: headers, users and menu files. The area
# configuration is bounded by its 200 slots and stays the same at every size.
AREAS = ["--areas", "150", "--areas-lines", "400", "--links", "30", "--menu-records", "40",
         "--relative-paths"]
SIZES = [
    ("largest", ["--messages", "32767", "--users", "20000", "--menus", "100"]),
]
# The sizes of the cost per unit: each varies one option of the largest installation, the
# middle size lying between the outer two.
LARGEST = {"--messages": 32767, "--users": 20000, "--menus": 100}
SERIES = [
    ("user", "--users", (20000, 50000, 80000)),
    ("message", "--messages", (8192, 20480, 32767)),
    ("menu file", "--menus", (20, 60, 100)),
]
IGNORE_OPEN_FILES = "BRDSHUFL_IGNORE_OPEN_FILES"


# A file that takes this many reads or writes, moving less than this on average, is read or
# written a record at a time.
PER_RECORD_MIN_CALLS = 64
PER_RECORD_MAX_BYTES = 4096
# The menu reports are written a block per reported record, each block opened, written and
# closed on its own: not a pass over a file, so left out of that check.
REPORT_FILES = ("work/badmenu.txt", "work/menu.err")


class HarnessError(Exception):
    pass


@dataclass
class SeriesPoint:
    """/C and the floor at one size of a series: CPU seconds of each run, /C's peak RSS."""
    compress_cpu: list = field(default_factory=list)
    floor_cpu: list = field(default_factory=list)
    peak_rss_kib: list = field(default_factory=list)


@dataclass
class SizeResult:
    name: str
    installation_bytes: int
    compress: list = field(default_factory=list)  # seconds
    compress_cpu: list = field(default_factory=list)  # user and system seconds
    floor_cpu: list = field(default_factory=list)  # the floor on the files /C changes
    import_cpu: list = field(default_factory=list)  # /I after /P
    import_floor_cpu: list = field(default_factory=list)  # the floor on the files /I changes
    checked: list = field(default_factory=list)  # /C with the open-files check
    checked_cpu: list = field(default_factory=list)
    changed_bytes: int = 0  # of the files the import changes
    changed: list = field(default_factory=list)  # those files, relative to the installation
    undo: list = field(default_factory=list)
    preview: list = field(default_factory=list)
    import_: list = field(default_factory=list)
    copy: list = field(default_factory=list)
    copy_sync: list = field(default_factory=list)
    peak_rss_kib: list = field(default_factory=list)
    undo_peak_rss_kib: list = field(default_factory=list)
    verify: list = field(default_factory=list)
    verify_peak_rss_kib: list = field(default_factory=list)
    verify_found_problems: bool = False

    def median(self, kind):
        """The median of the list `kind`: "compress", "compress_cpu", "undo", "verify",
        "preview", "import_", "copy", "copy_sync", "floor_cpu", ..."""
        return statistics.median(getattr(self, kind))

    def paired(self, kind, against):
        """The ratios of the runs of `kind` to those of `against`, run by run."""
        return [a / b for a, b in zip(getattr(self, kind), getattr(self, against))]

    @property
    def peak_rss_mib(self):
        return max(self.peak_rss_kib) / 1024

    @property
    def undo_peak_rss_mib(self):
        return max(self.undo_peak_rss_kib) / 1024

    @property
    def verify_peak_rss_mib(self):
        return max(self.verify_peak_rss_kib) / 1024


def run_checked(args, **kwargs):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kwargs)
    if result.returncode != 0:
        output = result.stdout.decode(errors="replace")[-2000:]
        raise HarnessError(f"{' '.join(map(str, args))} ended with {result.returncode}:\n{output}")
    return result


def files_below(root):
    return sorted(p for p in Path(root).rglob("*") if p.is_file() and not p.is_symlink())


def installation_digests(root):
    """{path below root: digest} of the installation's files, the undo material left out."""
    return {str(p.relative_to(root)): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in files_below(root / "QBBS") if "BRDSHUFL.UND" not in str(p)}


def tree_bytes(root):
    return sum(p.stat().st_size for p in files_below(root))


def tree_digest(root):
    """A digest of every file below root but the undo material, whose journal names inodes."""
    digest = hashlib.sha256()
    for path in files_below(root):
        if "BRDSHUFL.UND" in str(path):
            continue
        digest.update(str(path.relative_to(root)).encode() + b"\0")
        digest.update(path.read_bytes())
    return digest.hexdigest()


def fsync_tree(root):
    """Puts a copy on disk before a timed run, so that no run pays for an earlier one's writes."""
    for path in files_below(root):
        fd = os.open(path, os.O_RDONLY)
        try:
            os.fsync(fd)
        finally:
            os.close(fd)


class Bench:
    def __init__(self, build_dir, scratch, runs):
        self.brdshufl = build_dir / "brdshufl"
        self.generator = build_dir / "brdshufl-sample"
        self.launcher = build_dir / "brdshufl_bench_run"
        self.floor = build_dir / "brdshufl_floor"
        self.scratch = scratch
        self.runs = runs
        # Whether the program has an open-files check that the variable turns off.
        self.open_files_check = IGNORE_OPEN_FILES.encode() in self.brdshufl.read_bytes()

    def launch(self, args, cwd=None, env=None, out_path=os.devnull):
        """Runs args through the launcher: (exit code, seconds, peak RSS in KiB, CPU seconds)."""
        report = self.scratch / "launch.report"
        with open(out_path, "wb") as out:
            launcher = subprocess.run([self.launcher, report] + [str(a) for a in args], cwd=cwd,
                                      env=env, stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=subprocess.STDOUT)
        if launcher.returncode != 0:
            raise HarnessError(f"{self.launcher} could not run {args[0]}")
        code, seconds, rss, cpu = report.read_text().split()
        return int(code), float(seconds), int(rss), float(cpu)

    def environment(self, root, ignore_open_files=True):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "QUICK": str(root / "QBBS"),
        }
        if ignore_open_files:
            env[IGNORE_OPEN_FILES] = "1"
        return env

    def generate(self, name, options):
        root = self.scratch / name / "pristine"
        run_checked([self.generator, "--dir", root, "--seed", "1"] + AREAS + options)
        fsync_tree(root)
        return root

    def fresh_copy(self, pristine, name):
        copy = pristine.parent / name
        run_checked(["cp", "-a", pristine, copy])
        fsync_tree(copy)
        return copy

    def spawn(self, switch, done_line, root, out_path, prefix=(), codes=(0,),
              ignore_open_files=True):
        """Runs switch in root/WORK, which must end with one of `codes` and show done_line;
        returns (seconds, peak RSS in KiB, CPU seconds)."""
        code, seconds, rss, cpu = self.launch(list(prefix) + [self.brdshufl, switch],
                                              cwd=root / "WORK",
                                              env=self.environment(root, ignore_open_files),
                                              out_path=out_path)
        output = Path(out_path).read_bytes()
        if code not in codes or done_line not in output:
            tail = output.decode(errors="replace")[-2000:]
            raise HarnessError(f"{switch} in {root} ended with {code}:\n{tail}")
        return seconds, rss, cpu

    def spawn_compress(self, root, out_path, prefix=(), ignore_open_files=True):
        return self.spawn("/C", READY_LINE, root, out_path, prefix,
                          ignore_open_files=ignore_open_files)

    def run_floor(self, root, changed, read=(), prefix=()):
        """The floor in root/WORK on the files `changed` (and reading `read`), all relative to
        root: (seconds, CPU seconds)."""
        args = [self.floor, root / "QBBS" / "BRDSHUFL.UND"]
        for path in read:
            args += ["--read", root / path]
        args += [root / path for path in changed]
        code, seconds, _, cpu = self.launch(list(prefix) + args, cwd=root / "WORK",
                                            out_path=root.parent / "floor.out")
        if code != 0:
            output = (root.parent / "floor.out").read_text(errors="replace")[-2000:]
            raise HarnessError(f"{self.floor} in {root} ended with {code}:\n{output}")
        return seconds, cpu

    def time_floor(self, pristine, changed):
        """The floor on a fresh copy, on the files a /C changes: CPU seconds."""
        copy = self.fresh_copy(pristine, "floor")
        try:
            return self.run_floor(copy, changed)[1]
        finally:
            shutil.rmtree(copy)

    def time_import_floor(self, pristine, changed, read):
        """The floor after an untimed /O on a fresh copy, on the files the /I changes: CPU
        seconds."""
        copy = self.fresh_copy(pristine, "import-floor")
        try:
            self.spawn("/O", b"Re-Run with the /I switch", copy, copy.parent / "floor-o.out")
            fsync_tree(copy)
            return self.run_floor(copy, changed, read)[1]
        finally:
            shutil.rmtree(copy)

    def time_undo(self, pristine):
        """/U after an untimed /C: (seconds, peak RSS in KiB); checks that it puts every file
        back."""
        copy = self.fresh_copy(pristine, "undo")
        try:
            self.spawn_compress(copy, copy.parent / "undo-c.out")
            fsync_tree(copy)
            seconds, rss, _ = self.spawn("/U", UNDONE_LINE, copy, copy.parent / "undo.out")
            before = installation_digests(pristine)
            after = installation_digests(copy)
            after.pop("QBBS/MSGCFG.OLD", None)
            if after != before:
                raise HarnessError("/U did not put back every file of the installation")
            return seconds, rss
        finally:
            shutil.rmtree(copy)

    def time_preview(self, pristine):
        """/P and then /I after an untimed /O: (seconds of /P, seconds of /I, CPU seconds of
        /I)."""
        copy = self.fresh_copy(pristine, "preview")
        try:
            self.spawn("/O", b"Re-Run with the /I switch", copy, copy.parent / "preview-o.out")
            fsync_tree(copy)
            preview, _, _ = self.spawn("/P", PREVIEWED_LINE, copy, copy.parent / "preview.out")
            imported, _, cpu = self.spawn("/I", READY_LINE, copy, copy.parent / "import.out")
            return preview, imported, cpu
        finally:
            shutil.rmtree(copy)

    def time_verify(self, pristine, prefix=()):
        """/V of the installation as written, which it leaves as it is: (seconds, peak RSS in
        KiB, whether it found a problem). Exit code 1, problems found, fails nothing."""
        out_path = pristine.parent / "verify.out"
        seconds, rss, _ = self.spawn("/V", CHECKED_LINE, pristine, out_path, prefix, codes=(0, 1))
        return seconds, rss, CLEAN_LINE not in Path(out_path).read_bytes()

    def time_compress(self, pristine, ignore_open_files=True):
        copy = self.fresh_copy(pristine, "compress")
        try:
            seconds, rss, cpu = self.spawn_compress(copy, copy.parent / "compress.out",
                                                    ignore_open_files=ignore_open_files)
            return seconds, rss, cpu, tree_digest(copy)
        finally:
            shutil.rmtree(copy)

    def time_copy(self, pristine, relative_files):
        """cp -a of `relative_files` of `pristine` (with their directories), then their sync."""
        copy = pristine.parent / "copy"
        copied = [str(copy / f) for f in relative_files]
        try:
            copy.mkdir()
            code, copy_seconds, _, _ = self.launch(
                ["cp", "-a", "--parents"] + [str(f) for f in relative_files] + [copy], cwd=pristine)
            if code != 0:
                raise HarnessError(f"cp -a of {pristine} ended with {code}")
            code, sync_seconds, _, _ = self.launch(["sync", "--"] + copied)
            if code != 0:
                raise HarnessError(f"sync of {copy} ended with {code}")
            return copy_seconds, copy_seconds + sync_seconds
        finally:
            shutil.rmtree(copy, ignore_errors=True)

    def changed_files(self, pristine):
        """The files of the installation that a /C changes, below pristine."""
        copy = self.fresh_copy(pristine, "changes")
        try:
            self.spawn_compress(copy, copy.parent / "changes.out")
            before, after = installation_digests(pristine), installation_digests(copy)
        finally:
            shutil.rmtree(copy)
        return sorted(Path(f) for f, digest in before.items() if after.get(f) != digest)

    def import_changes(self, pristine):
        """(the files of the installation that /I changes after a /O, the files /O leaves in
        WORK for it), below pristine."""
        copy = self.fresh_copy(pristine, "changes")
        try:
            self.spawn("/O", b"Re-Run with the /I switch", copy, copy.parent / "changes-o.out")
            lists = sorted(p.relative_to(copy) for p in files_below(copy / "WORK"))
            before = installation_digests(copy)
            self.spawn("/I", READY_LINE, copy, copy.parent / "changes-i.out")
            after = installation_digests(copy)
        finally:
            shutil.rmtree(copy)
        return sorted(Path(f) for f, digest in before.items() if after.get(f) != digest), lists

    def measure(self, name, options):
        pristine = self.generate(name, options)
        result = SizeResult(name, tree_bytes(pristine))
        relative_files = self.changed_files(pristine)
        result.changed_bytes = sum((pristine / f).stat().st_size for f in relative_files)
        result.changed = relative_files
        import_files, import_lists = self.import_changes(pristine)
        # One round of each first, not counted: it brings the programs and the files into memory.
        expected = self.time_compress(pristine)[-1]
        self.time_copy(pristine, relative_files)
        self.time_undo(pristine)
        self.time_preview(pristine)
        self.time_floor(pristine, relative_files)
        self.time_import_floor(pristine, import_files, import_lists)
        if self.open_files_check:
            self.time_compress(pristine, ignore_open_files=False)
        unchecked = tree_digest(pristine)
        self.time_verify(pristine)
        os.sync()  # the warm-up round's writes are not the first timed runs' to wait for
        for run in range(self.runs):
            kinds = ["compress", "copy", "undo", "verify", "preview", "floor", "import-floor"]
            if self.open_files_check:
                kinds.append("checked")
            for kind in kinds if run % 2 == 0 else reversed(kinds):
                if kind == "preview":
                    preview, imported, cpu = self.time_preview(pristine)
                    result.preview.append(preview)
                    result.import_.append(imported)
                    result.import_cpu.append(cpu)
                    continue
                if kind == "floor":
                    result.floor_cpu.append(self.time_floor(pristine, relative_files))
                    continue
                if kind == "import-floor":
                    result.import_floor_cpu.append(
                        self.time_import_floor(pristine, import_files, import_lists))
                    continue
                if kind == "checked":
                    seconds, rss, cpu, _ = self.time_compress(pristine, ignore_open_files=False)
                    result.checked.append(seconds)
                    result.checked_cpu.append(cpu)
                    result.peak_rss_kib.append(rss)
                    continue
                if kind == "verify":
                    seconds, rss, found = self.time_verify(pristine)
                    result.verify.append(seconds)
                    result.verify_peak_rss_kib.append(rss)
                    result.verify_found_problems |= found
                    continue
                if kind == "undo":
                    seconds, rss = self.time_undo(pristine)
                    result.undo.append(seconds)
                    result.undo_peak_rss_kib.append(rss)
                    continue
                if kind == "compress":
                    seconds, rss, cpu, digest = self.time_compress(pristine)
                    if digest != expected:
                        raise HarnessError(f"/C of the {name} installation wrote other files "
                                           f"in run {run + 1} than in the warm-up run")
                    result.compress.append(seconds)
                    result.compress_cpu.append(cpu)
                    result.peak_rss_kib.append(rss)
                else:
                    copy_seconds, sync_seconds = self.time_copy(pristine, relative_files)
                    result.copy.append(copy_seconds)
                    result.copy_sync.append(sync_seconds)
        if tree_digest(pristine) != unchecked:
            raise HarnessError(f"/V changed the {name} installation")
        return result, pristine

    def measure_series(self, largest):
        """/C and the floor at each size of SERIES, `largest` the installation already written
        for the largest size: {(option, value): SeriesPoint}. Every size is written first, and
        each round runs /C and the floor at every size, so that a change in the machine's load
        falls on all sizes alike."""
        points, installations = {}, {}
        for _, option, values in SERIES:
            for value in values:
                options = dict(LARGEST, **{option: value})
                key = tuple(sorted(options.items()))
                if key not in installations:
                    if options == LARGEST:
                        pristine = largest
                    else:
                        args = [str(a) for item in options.items() for a in item]
                        pristine = self.generate(f"{option.lstrip('-')}-{value}", args)
                    installations[key] = (pristine, self.changed_files(pristine), SeriesPoint())
                points[(option, value)] = installations[key][2]
        sizes = list(installations.values())
        for pristine, changed, _ in sizes:
            self.time_compress(pristine)
            self.time_floor(pristine, changed)
        os.sync()
        for run in range(self.runs):
            for pristine, changed, point in sizes if run % 2 == 0 else reversed(sizes):
                kinds = ("compress", "floor")
                for kind in kinds if run % 2 == 0 else reversed(kinds):
                    if kind == "compress":
                        _, rss, cpu, _ = self.time_compress(pristine)
                        point.compress_cpu.append(cpu)
                        point.peak_rss_kib.append(rss)
                    else:
                        point.floor_cpu.append(self.time_floor(pristine, changed))
        for pristine, _, _ in sizes:
            if pristine != largest:
                shutil.rmtree(pristine.parent)
        return points

    def trace(self, pristine, changed):
        """/C under strace: the strace -c summary, reads and writes by file and in all, fsync
        calls, and the reads by file of one /V; the system calls of the floor on the files
        `changed`."""
        copy = self.fresh_copy(pristine, "traced")
        try:
            summary_path = copy.parent / "strace-summary.txt"
            self.spawn_compress(copy, copy.parent / "traced-c.out",
                                ["strace", "-f", "-c", "-o", summary_path])
            summary = summary_path.read_text()
        finally:
            shutil.rmtree(copy)
        copy = self.fresh_copy(pristine, "traced")
        try:
            floor_path = copy.parent / "strace-floor.txt"
            self.run_floor(copy, changed, prefix=["strace", "-f", "-c", "-o", floor_path])
            floor_calls = total_calls(floor_path.read_text())
        finally:
            shutil.rmtree(copy)
        copy = self.fresh_copy(pristine, "traced")
        try:
            log_path = copy.parent / "strace-io.txt"
            calls = "read,write,pread64,pwrite64,readv,writev,preadv,pwritev,preadv2,pwritev2"
            self.spawn_compress(copy, copy.parent / "traced-io.out",
                                ["strace", "-f", "-y", "-s", "0", "-e", f"trace={calls}",
                                 "-o", log_path])
            by_file = io_by_file(log_path.read_text(), str(copy))
            read_bytes, written_bytes = io_totals(log_path.read_text(), str(copy))
            verify_log = copy.parent / "strace-verify.txt"
            self.time_verify(copy, ["strace", "-f", "-y", "-s", "0", "-e", f"trace={calls}",
                                    "-o", verify_log])
            verify_by_file = io_by_file(verify_log.read_text(), str(copy))
        finally:
            shutil.rmtree(copy)
        return Trace(summary, by_file, sync_calls(summary), verify_by_file, total_calls(summary),
                     read_bytes, written_bytes, floor_calls)


@dataclass
class Trace:
    """What the runs under strace found."""
    summary: str  # strace -c -f of one /C
    by_file: dict  # {file: [calls, bytes]} of its reads and writes
    syncs: int  # its fsync-type calls
    verify_by_file: dict  # the reads of one /V, likewise
    calls: int  # the system calls of the /C
    read_bytes: int  # what it read from the installation's files
    written_bytes: int  # what it wrote to them
    floor_calls: int  # the system calls of the floor on the same files
    per_record: list = field(default_factory=list)  # files /C or /V reads a record at a time


CALL_LINE = re.compile(r"^(?:\d+\s+)?(\w+)\((\d+)<(.*?)>,.*\)\s+=\s+(-?\d+)")
TEMP_SUFFIX = re.compile(r"\.brdshufl-[A-Za-z0-9]{3,6}$")


def io_by_file(log, root):
    """{file: [calls, bytes]} from strace -y output; temporary names folded together."""
    files = {}
    for line in log.splitlines():
        match = CALL_LINE.match(line)
        if not match:
            continue
        path = match.group(3)
        if path.startswith(root + "/"):
            path = path[len(root) + 1:]
        path = TEMP_SUFFIX.sub(".brdshufl-XXXXXX", path)
        entry = files.setdefault(path, [0, 0])
        entry[0] += 1
        entry[1] += max(0, int(match.group(4)))
    return files


READ_CALLS = ("read", "pread64", "readv", "preadv", "preadv2")


def io_totals(log, root):
    """(bytes read, bytes written) from strace -y output, of the files below root only."""
    moved = [0, 0]
    for line in log.splitlines():
        match = CALL_LINE.match(line)
        if match and match.group(3).startswith(root + "/"):
            moved[match.group(1) not in READ_CALLS] += max(0, int(match.group(4)))
    return moved[0], moved[1]


def total_calls(summary):
    """The count of system calls in a strace -c summary."""
    for line in summary.splitlines():
        fields = line.split()
        if fields and fields[-1] == "total":
            return int(fields[3])
    raise HarnessError("strace -c gave no total")


def sync_calls(summary):
    count = 0
    for line in summary.splitlines():
        fields = line.split()
        if fields and fields[-1] in ("fsync", "fdatasync", "sync_file_range", "syncfs"):
            count += int(fields[3])
    return count


def per_record_files(by_file):
    return sorted(path for path, (calls, moved) in by_file.items()
                  if path.startswith(("QBBS/", "WORK/")) and path.lower() not in REPORT_FILES
                  and calls >= PER_RECORD_MIN_CALLS and moved / calls < PER_RECORD_MAX_BYTES)


def mib(n):
    return f"{n / (1 << 20):.1f} MiB"


def ms(seconds):
    return f"{seconds * 1000:.1f}"


def describe_machine(repo, scratch):
    model = "unknown"
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    fs_type = subprocess.run(["stat", "-f", "-c", "%T", scratch], stdout=subprocess.PIPE,
                             text=True).stdout.strip()
    commit = subprocess.run(["git", "-C", repo, "rev-parse", "--short", "HEAD"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True).stdout.strip() or "unknown"
    dirty = subprocess.run(["git", "-C", repo, "status", "--porcelain", "--untracked-files=no"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    load = " ".join(f"{x:.1f}" for x in os.getloadavg())
    return [
        f"date      {time.strftime('%Y-%m-%d %H:%M %Z')}",
        f"machine   {os.cpu_count()} CPUs, {model}; {platform.system()} {platform.release()}",
        f"files     {scratch} ({fs_type})",
        f"commit    {commit}{' with uncommitted changes' if dirty.strip() else ''}",
        f"load      {load} (1, 5, 15 minutes) at the start",
    ]


def print_results(results, runs):
    print(f"\nMedians of {runs} runs of each, alternating; times in ms (/C cpu: its user and "
          "system time); cp -a and sync of the files the import changes.")
    header = (f"{'size':<8} {'changed':>10} {'/C':>8} {'/C cpu':>7} {'/U':>8} {'/V':>7} "
              f"{'cp -a':>8} {'cp+sync':>8} {'/C:cp+sync':>10} {'/U:cp+sync':>10} {'/C RSS':>9} "
              f"{'/U RSS':>9} {'/V RSS':>9}")
    print(header)
    print("-" * len(header))
    for r in results:
        compress, cpu, undo = r.median("compress"), r.median("compress_cpu"), r.median("undo")
        verify, copy, copy_sync = r.median("verify"), r.median("copy"), r.median("copy_sync")
        print(f"{r.name:<8} {mib(r.changed_bytes):>10} {ms(compress):>8} {ms(cpu):>7} "
              f"{ms(undo):>8} {ms(verify):>7} {ms(copy):>8} {ms(copy_sync):>8} "
              f"{compress / copy_sync:>10.2f} {undo / copy_sync:>10.2f} "
              f"{r.peak_rss_mib:>5.2f} MiB {r.undo_peak_rss_mib:>5.2f} MiB "
              f"{r.verify_peak_rss_mib:>5.2f} MiB")
    for r in results:
        print(f"  {r.name} /C runs (ms): {' '.join(ms(s) for s in r.compress)}")
        print(f"  {r.name} /U runs (ms): {' '.join(ms(s) for s in r.undo)}")
        print(f"  {r.name} /V runs (ms): {' '.join(ms(s) for s in r.verify)}")
        print(f"  {r.name} cp -a + sync runs (ms): {' '.join(ms(s) for s in r.copy_sync)}")
        print(f"  {r.name} /P runs (ms): {' '.join(ms(s) for s in r.preview)}")
        print(f"  {r.name} /I runs (ms), each after its /P: "
              f"{' '.join(ms(s) for s in r.import_)}")
        if r.verify_found_problems:
            print(f"  {r.name}: /V found problems in the installation (reported, not a target)")


def spread(values, digits=2):
    """ "median (lowest to highest)" of `values`."""
    return (f"{statistics.median(values):.{digits}f} ({min(values):.{digits}f} to "
            f"{max(values):.{digits}f})")


def print_processor_times(results):
    print("\nProcessor time (user + system), medians in ms; the floor does only the input and "
          "output of a crash-safe import (brdshufl_floor):")
    for r in results:
        print(f"  {r.name}: /C {ms(r.median('compress_cpu'))}, floor "
              f"{ms(r.median('floor_cpu'))}, /C : floor {spread(r.paired('compress_cpu', 'floor_cpu'))}"
              f"; /I {ms(r.median('import_cpu'))}, floor {ms(r.median('import_floor_cpu'))}, "
              f"/I : floor {spread(r.paired('import_cpu', 'import_floor_cpu'))}")
        print(f"  {r.name} /C cpu runs (ms): {' '.join(ms(s) for s in r.compress_cpu)}")
        print(f"  {r.name} floor cpu runs (ms): {' '.join(ms(s) for s in r.floor_cpu)}")
        print(f"  {r.name} /I cpu runs (ms): {' '.join(ms(s) for s in r.import_cpu)}")
        print(f"  {r.name} /I floor cpu runs (ms): {' '.join(ms(s) for s in r.import_floor_cpu)}")


def print_open_files_check(results, supported):
    print("\nThe open-files check's own cost (/C without BRDSHUFL_IGNORE_OPEN_FILES, against /C "
          "with it):")
    if not supported:
        print("  not measured: this build of brdshufl has no open-files check")
        return
    for r in results:
        print(f"  {r.name}: wall {ms(r.median('checked') - r.median('compress'))} ms, "
              f"processor time {ms(r.median('checked_cpu') - r.median('compress_cpu'))} ms "
              f"(medians: {ms(r.median('checked'))} and {ms(r.median('checked_cpu'))} ms)")


def print_wall_ratios(largest, yardstick):
    """The wall times against their goals, reported with their spread over the paired runs."""
    print(f"\nWall times, largest installation, reported and not failed (median, and lowest to "
          f"highest of the {len(largest.compress)} paired runs):")
    rows = [
        (f"/C : {yardstick}", largest.paired("compress", "copy_sync"), GOAL_COMPRESS_RATIO),
        (f"/U : {yardstick}", largest.paired("undo", "copy_sync"), GOAL_UNDO_RATIO),
        ("/P : /I", largest.paired("preview", "import_"), GOAL_PREVIEW_RATIO),
        (f"/V : {yardstick}", largest.paired("verify", "copy_sync"), GOAL_VERIFY_RATIO),
    ]
    for label, ratios, goal in rows:
        print(f"  {label:<28} {spread(ratios):<22} goal at most {goal}")


@dataclass
class Slope:
    unit: str
    sizes: tuple
    compress: tuple  # median CPU seconds of /C at each size
    floor: tuple  # and of the floor

    @staticmethod
    def per_unit(sizes, seconds):
        return (seconds[2] - seconds[0]) / (sizes[2] - sizes[0]) * 1e6

    @property
    def cost_us(self):
        return self.per_unit(self.sizes, self.compress)

    @property
    def floor_cost_us(self):
        return self.per_unit(self.sizes, self.floor)

    @property
    def deviation(self):
        """How far the middle size's time lies off the line through the outer two, as a share
        of the line's time there."""
        x, y = self.sizes, self.compress
        on_line = y[0] + (y[2] - y[0]) * (x[1] - x[0]) / (x[2] - x[0])
        return abs(y[1] - on_line) / on_line


def slopes(points):
    found = []
    for unit, option, values in SERIES:
        series = [points[(option, value)] for value in values]
        found.append(Slope(unit, values,
                           tuple(statistics.median(p.compress_cpu) for p in series),
                           tuple(statistics.median(p.floor_cpu) for p in series)))
    return found


def print_slopes(found):
    print("\nProcessor time by size (medians in ms; each series varies one part of the largest "
          "installation):")
    for s in found:
        sizes = ", ".join(f"{size}: /C {ms(c)} floor {ms(f)}"
                          for size, c, f in zip(s.sizes, s.compress, s.floor))
        print(f"  per {s.unit:<10} {sizes}")
        print(f"  {'':<14} /C {s.cost_us:.3f} us per {s.unit} (floor {s.floor_cost_us:.3f}); "
              f"middle size {s.deviation * 100:.1f} % off the line")


def check_targets(results, found, peak_rss_mib, trace):
    by_name = {r.name: r for r in results}
    largest = by_name["largest"]
    checks = [
        ("processor time of /C : floor", largest.median("compress_cpu") /
         largest.median("floor_cpu"), MAX_CPU_RATIO),
        ("processor time of /I : floor", largest.median("import_cpu") /
         largest.median("import_floor_cpu"), MAX_CPU_RATIO),
    ]
    if trace is not None:
        checks += [
            ("system calls of /C", trace.calls, MAX_SYSCALLS),
            ("bytes read by /C : changed", trace.read_bytes / largest.changed_bytes,
             MAX_READ_RATIO),
            ("bytes written by /C : changed", trace.written_bytes / largest.changed_bytes,
             MAX_WRITE_RATIO),
        ]
    for s in found:
        if s.unit == "user":
            checks.append((f"/C us per {s.unit}", s.cost_us, MAX_USER_COST_US))
        checks.append((f"/C linear in {s.unit}s (off the line)", s.deviation, MAX_LINE_DEVIATION))
    checks.append(("peak RSS at any size (MiB)", peak_rss_mib, MAX_PEAK_RSS_MIB))
    print("\nTargets (largest installation):")
    failed = False
    for label, value, limit in checks:
        ok = value <= limit
        failed |= not ok
        shown = f"{value:>7}" if isinstance(value, int) else f"{value:>7.2f}"
        print(f"  {label:<38} {shown}  at most {limit:<4}  {'pass' if ok else 'FAIL'}")
    if trace is None:
        print("  system calls and bytes of /C: not measured (strace not run)")
    else:
        ok = not trace.per_record
        failed |= not ok
        detail = "none" if ok else ", ".join(trace.per_record)
        print(f"  {'files read or written per record':<38} {detail}  {'pass' if ok else 'FAIL'}")
        print("    (by /C or /V; the menu reports, a block per reported record, are not counted)")
    return not failed


def print_verify_trace(by_file):
    print("\nReads by file (strace -f -y), one /V of the largest installation:")
    print(f"  {'file':<52} {'calls':>7} {'bytes':>11} {'bytes/call':>10}")
    for path, (calls, moved) in sorted(by_file.items(), key=lambda item: -item[1][0]):
        print(f"  {path:<52} {calls:>7} {moved:>11} {moved // max(calls, 1):>10}")


def print_trace(trace, changed_bytes):
    summary, by_file, syncs = trace.summary, trace.by_file, trace.syncs
    print("\nstrace -c -f of one /C of the largest installation:")
    print(summary.rstrip())
    print(f"\nfsync-type calls: {syncs}")
    print(f"system calls: /C {trace.calls}, the floor on the same files {trace.floor_calls}")
    print(f"bytes of the installation's files: /C read {trace.read_bytes:,} and wrote "
          f"{trace.written_bytes:,}; the files it changes hold {changed_bytes:,}")
    print("\nReads and writes by file (strace -f -y), one /C of the largest installation:")
    print(f"  {'file':<52} {'calls':>7} {'bytes':>11} {'bytes/call':>10}")
    for path, (calls, moved) in sorted(by_file.items(), key=lambda item: -item[1][0]):
        print(f"  {path:<52} {calls:>7} {moved:>11} {moved // max(calls, 1):>10}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True, type=Path,
                        help="holds brdshufl, brdshufl-sample and brdshufl_bench_run")
    parser.add_argument("--runs", type=int, default=MIN_RUNS,
                        help=f"timed runs of each kind and size, at least {MIN_RUNS}")
    parser.add_argument("--no-trace", action="store_true", help="skip the strace run")
    args = parser.parse_args()
    if args.runs < MIN_RUNS:
        parser.error(f"--runs must be at least {MIN_RUNS}")
    build_dir = args.build_dir.resolve()
    for name in ("brdshufl", "brdshufl-sample", "brdshufl_bench_run", "brdshufl_floor"):
        if not os.access(build_dir / name, os.X_OK):
            raise HarnessError(f"{build_dir / name} is missing; build it first")

    # A break or a termination still removes the installations.
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda *_: sys.exit(2))
    scratch = Path(tempfile.mkdtemp(prefix="brdshufl-bench-"))
    try:
        repo = Path(__file__).resolve().parent.parent
        bench = Bench(build_dir, scratch, args.runs)
        print("brdshufl /C and /U against cp -a of the files the import changes, and /V")
        for line in describe_machine(repo, scratch):
            print("  " + line)
        floor = bench.launch(["true"])[2]
        print(f"  RSS floor {floor / 1024:.2f} MiB: what the launcher reports for true(1)")
        results = []
        pristine = None
        for name, options in SIZES:
            result, pristine = bench.measure(name, options)
            results.append(result)
            print(f"  {name}: {mib(result.installation_bytes)} measured", flush=True)
        print("Cost per user, per message and per menu file:", flush=True)
        points = bench.measure_series(pristine)
        print(f"  {len({id(p) for p in points.values()})} sizes measured", flush=True)
        print_results(results, args.runs)
        print_processor_times(results)
        print_open_files_check(results, bench.open_files_check)
        found = slopes(points)
        print_slopes(found)

        trace = None
        if not args.no_trace and shutil.which("strace"):
            largest = results[-1]
            trace = bench.trace(pristine, largest.changed)
            trace.per_record = sorted(set(per_record_files(trace.by_file)) |
                                      set(per_record_files(trace.verify_by_file)))
            print_trace(trace, largest.changed_bytes)
            print_verify_trace(trace.verify_by_file)
        else:
            print("\nstrace not run: the yardstick is cp -a + sync FILE..., as brdshufl "
                  "syncs replaced files (host/file_handle.cpp)")
        syncs = 1 if trace is None else trace.syncs
        print_wall_ratios(results[-1], "cp -a + sync" if syncs > 0 else "cp -a")
        print(f"\nload at the end: {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
        peak_rss_kib = [rss for r in results for rss in r.peak_rss_kib + r.undo_peak_rss_kib]
        peak_rss_kib += [rss for point in points.values() for rss in point.peak_rss_kib]
        return 0 if check_targets(results, found, max(peak_rss_kib) / 1024, trace) else 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except HarnessError as error:
        print(f"compress_bench: {error}", file=sys.stderr)
        sys.exit(2)
    except KeyboardInterrupt:
        sys.exit(2)
