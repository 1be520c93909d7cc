#!/usr/bin/env python3
"""Times brdshufl /C, with its undo material, and /U against copying the files the import changes,
and /V, the check of the installation, beside them.

For the largest installation the sample generator writes, and for a quarter and a half of it,
runs /C (plain output: standard output to a file, standard input empty, QUICK set, in the WORK
directory), /U after a /C, and `cp -a` of the files of the installation that the import changes
(not the message texts, MSGTXT.BBS, which no import touches), alternating, each on a fresh copy,
and prints the median times, their ratios, and the peak resident memory of /C and /U; /V runs
on the installation as written (it changes nothing), timed for the report with no target of its
own, and a /V that finds a problem is said so but fails nothing. It also times /P after a /O,
and the /I it previews on the same copy after it, for /P's target of taking no longer than /I.
The
program writes replaced files to disk before renaming them, so the yardstick is also timed as
`cp -a` followed by `sync FILE...` of the copied files, and both ratios are printed. With strace
at hand, one more /C of the largest installation runs under it: the summary of its system calls,
and for each file the reads and writes with the bytes each moved, so that a pass making one call
per record shows; one /V of it runs under strace too, for the same check.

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

# Targets, for the largest installation.
MAX_TIME_RATIO = 1.5  # /C against the yardstick
MAX_UNDO_RATIO = 1.2  # /U, which reads every file it puts back, against the same yardstick
MAX_PREVIEW_RATIO = 1.0  # /P against the /I it previews
MAX_PEAK_RSS_MIB = 8.0
MAX_RSS_GROWTH = 1.2  # largest against quarter
MAX_TIME_GROWTH = 4.4  # largest against quarter

# The parts that grow with an installation: headers, users and menu files. The area
# configuration is bounded by its 200 slots and stays the same at every size.
AREAS = ["--areas", "150", "--areas-lines", "400", "--links", "30", "--menu-records", "40",
         "--relative-paths"]
SIZES = [
    ("quarter", ["--messages", "8192", "--users", "5000", "--menus", "25"]),
    ("half", ["--messages", "16384", "--users", "10000", "--menus", "50"]),
    ("largest", ["--messages", "32767", "--users", "20000", "--menus", "100"]),
]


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
class SizeResult:
    name: str
    installation_bytes: int
    compress: list = field(default_factory=list)  # seconds
    compress_cpu: list = field(default_factory=list)  # user and system seconds
    changed_bytes: int = 0  # of the files the import changes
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
        "preview", "import_", "copy" or "copy_sync"."""
        return statistics.median(getattr(self, kind))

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
        self.scratch = scratch
        self.runs = runs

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

    def environment(self, root):
        return {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "QUICK": str(root / "QBBS"),
        }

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

    def spawn(self, switch, done_line, root, out_path, prefix=(), codes=(0,)):
        """Runs switch in root/WORK, which must end with one of `codes` and show done_line;
        returns (seconds, peak RSS in KiB, CPU seconds)."""
        code, seconds, rss, cpu = self.launch(list(prefix) + [self.brdshufl, switch],
                                              cwd=root / "WORK", env=self.environment(root),
                                              out_path=out_path)
        output = Path(out_path).read_bytes()
        if code not in codes or done_line not in output:
            tail = output.decode(errors="replace")[-2000:]
            raise HarnessError(f"{switch} in {root} ended with {code}:\n{tail}")
        return seconds, rss, cpu

    def spawn_compress(self, root, out_path, prefix=()):
        return self.spawn("/C", READY_LINE, root, out_path, prefix)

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
        """/P and then /I after an untimed /O: (seconds of /P, seconds of /I)."""
        copy = self.fresh_copy(pristine, "preview")
        try:
            self.spawn("/O", b"Re-Run with the /I switch", copy, copy.parent / "preview-o.out")
            fsync_tree(copy)
            preview, _, _ = self.spawn("/P", PREVIEWED_LINE, copy, copy.parent / "preview.out")
            imported, _, _ = self.spawn("/I", READY_LINE, copy, copy.parent / "import.out")
            return preview, imported
        finally:
            shutil.rmtree(copy)
    def time_verify(self, pristine, prefix=()):
        """/V of the installation as written, which it leaves as it is: (seconds, peak RSS in
        KiB, whether it found a problem). Exit code 1, problems found, fails nothing."""
        out_path = pristine.parent / "verify.out"
        seconds, rss, _ = self.spawn("/V", CHECKED_LINE, pristine, out_path, prefix, codes=(0, 1))
        return seconds, rss, CLEAN_LINE not in Path(out_path).read_bytes()

    def time_compress(self, pristine):
        copy = self.fresh_copy(pristine, "compress")
        try:
            seconds, rss, cpu = self.spawn_compress(copy, copy.parent / "compress.out")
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

    def measure(self, name, options):
        pristine = self.generate(name, options)
        result = SizeResult(name, tree_bytes(pristine))
        relative_files = self.changed_files(pristine)
        result.changed_bytes = sum((pristine / f).stat().st_size for f in relative_files)
        # One round of each first, not counted: it brings the programs and the files into memory.
        expected = self.time_compress(pristine)[-1]
        self.time_copy(pristine, relative_files)
        self.time_undo(pristine)
        self.time_preview(pristine)
        unchecked = tree_digest(pristine)
        self.time_verify(pristine)
        for run in range(self.runs):
            kinds = ("compress", "copy", "undo", "verify", "preview")
            for kind in kinds if run % 2 == 0 else reversed(kinds):
                if kind == "preview":
                    preview, imported = self.time_preview(pristine)
                    result.preview.append(preview)
                    result.import_.append(imported)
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

    def trace(self, pristine):
        """/C under strace: (the strace -c summary, reads and writes by file, fsync calls); and
        the reads by file of one /V."""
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
            log_path = copy.parent / "strace-io.txt"
            calls = "read,write,pread64,pwrite64,readv,writev,preadv,pwritev,preadv2,pwritev2"
            self.spawn_compress(copy, copy.parent / "traced-io.out",
                                ["strace", "-f", "-y", "-s", "0", "-e", f"trace={calls}",
                                 "-o", log_path])
            by_file = io_by_file(log_path.read_text(), str(copy))
            verify_log = copy.parent / "strace-verify.txt"
            self.time_verify(copy, ["strace", "-f", "-y", "-s", "0", "-e", f"trace={calls}",
                                    "-o", verify_log])
            verify_by_file = io_by_file(verify_log.read_text(), str(copy))
        finally:
            shutil.rmtree(copy)
        return summary, by_file, sync_calls(summary), verify_by_file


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


def check_targets(results, syncs, per_record):
    by_name = {r.name: r for r in results}
    largest, quarter = by_name["largest"], by_name["quarter"]
    yardstick = largest.median("copy_sync" if syncs else "copy")
    yardstick_name = "cp -a + sync FILE..." if syncs else "cp -a"
    checks = [
        (f"time of /C : {yardstick_name}", largest.median("compress") / yardstick, MAX_TIME_RATIO),
        (f"time of /U : {yardstick_name}", largest.median("undo") / yardstick, MAX_UNDO_RATIO),
        ("time of /P : /I", largest.median("preview") / largest.median("import_"),
         MAX_PREVIEW_RATIO),
        ("peak RSS of /C (MiB)", largest.peak_rss_mib, MAX_PEAK_RSS_MIB),
        ("peak RSS of /U (MiB)", largest.undo_peak_rss_mib, MAX_PEAK_RSS_MIB),
        ("peak RSS, largest : quarter", largest.peak_rss_mib / quarter.peak_rss_mib,
         MAX_RSS_GROWTH),
        ("time of /C, largest : quarter", largest.median("compress") / quarter.median("compress"),
         MAX_TIME_GROWTH),
    ]
    print("\nTargets (largest installation):")
    failed = False
    for label, value, limit in checks:
        ok = value <= limit
        failed |= not ok
        print(f"  {label:<38} {value:>7.2f}  at most {limit:<4}  {'pass' if ok else 'FAIL'}")
    if per_record is not None:
        ok = not per_record
        failed |= not ok
        detail = "none" if ok else ", ".join(per_record)
        print(f"  {'files read or written per record':<38} {detail}  {'pass' if ok else 'FAIL'}")
        print("    (by /C or /V; the menu reports, a block per reported record, are not counted)")
    return not failed


def print_verify_trace(by_file):
    print("\nReads by file (strace -f -y), one /V of the largest installation:")
    print(f"  {'file':<52} {'calls':>7} {'bytes':>11} {'bytes/call':>10}")
    for path, (calls, moved) in sorted(by_file.items(), key=lambda item: -item[1][0]):
        print(f"  {path:<52} {calls:>7} {moved:>11} {moved // max(calls, 1):>10}")


def print_trace(summary, by_file, syncs):
    print("\nstrace -c -f of one /C of the largest installation:")
    print(summary.rstrip())
    print(f"\nfsync-type calls: {syncs}")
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
    for name in ("brdshufl", "brdshufl-sample", "brdshufl_bench_run"):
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
        print_results(results, args.runs)

        syncs, per_record = None, None
        if not args.no_trace and shutil.which("strace"):
            summary, by_file, syncs, verify_by_file = bench.trace(pristine)
            per_record = sorted(set(per_record_files(by_file)) |
                                set(per_record_files(verify_by_file)))
            print_trace(summary, by_file, syncs)
            print_verify_trace(verify_by_file)
        else:
            print("\nstrace not run: the yardstick is cp -a + sync FILE..., as brdshufl "
                  "syncs replaced files (host/file_handle.cpp)")
        if syncs is None:
            syncs = 1
        print(f"\nload at the end: {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
        return 0 if check_targets(results, syncs > 0, per_record) else 1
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
