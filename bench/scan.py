"""Scan speed and memory of the built program on a real terminal (tmux),
each figure beside the machine's own references from the same run.

The fixtures are plain: a 1 GiB file of random bytes (so the pattern's
first byte turns up every 256 bytes or so, as on real data) and a 16 GiB
sparse file, each with the pattern 4 KiB before its end. F8 and F6 are
timed from the Enter that starts the scan to the screen showing the found
sector. In every run each scan is timed beside `grep -c -F -a` of the same
pattern and a plain 128 KiB read() loop (dd bs=128K) over the same file:

- 1 GiB random, page-cached: F8 and F6 against grep and the read loop;
- 16 GiB sparse, page-cached: F8 against the read loop;
- 1 GiB random with the page cache dropped (echo 3 > /proc/sys/vm/drop_caches)
  before the scan and before the read loop alike: F8 against the read loop.
  Needs root; skipped, and said so, without it.

Each figure is the median of --runs runs (at least 5) with its spread
(min-max); a ratio is taken within each run, and its median is shown. The
peak resident size of the program is read after each scan. The fixtures
live in a folder of their own (removed at the end), so two runs never
share a file; the 1 GiB one is written, the 16 GiB one is sparse.

    python3 bench/scan.py --bin-dir build [--dir /tmp] [--runs 5] [--skip-cold]

Python standard library only; needs tmux, grep and dd.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Tmux, binary  # noqa: E402

TEXT = b"needle-at-the-end"
GIB = 1 << 30
MARK_BEFORE_END = 4096


def write_random(path, size):
    chunk = 16 << 20
    with open(path, "wb") as f:
        for _ in range(size // chunk):
            f.write(os.urandom(chunk))
        f.seek(size - MARK_BEFORE_END)
        f.write(TEXT)


def write_sparse(path, size):
    with open(path, "wb") as f:
        f.truncate(size)
        f.seek(size - MARK_BEFORE_END)
        f.write(TEXT)


def found_at(size):
    """The sector that holds the pattern, and the last sector."""
    return (size - MARK_BEFORE_END) // 512, size // 512


def timed(argv):
    start = time.monotonic()
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    return time.monotonic() - start, result.stdout


def read_loop(path):
    return timed(["dd", f"if={path}", "of=/dev/null", "bs=128K"])[0]


def grep_count(path):
    seconds, out = timed(["grep", "-c", "-F", "-a", "-e", TEXT.decode("latin-1"), path])
    if out.decode().strip() != "1":
        raise RuntimeError(f"grep counted {out.decode().strip()!r} lines, not 1")
    return seconds


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))


def program_scan(program, path, size, command, entry, before=None):
    """Seconds from the Enter at "Start at sector:" to the found screen, and
    the program's peak resident KiB. `before` runs just before that Enter."""
    sector, last = found_at(size)
    with Tmux([program, path]) as tty:
        tty.wait_for("Mode: Read", timeout=30)
        pid = tty.pid()
        tty.send_keys(command)
        tty.wait_for("Find")
        tty.send_text(entry)
        tty.send_keys("Enter")
        tty.wait_for("Start at sector:")
        found = f"Sector: {sector} of {last}"
        if before:
            before()
        start = time.monotonic()
        tty.send_keys("Enter")
        while True:
            screen = tty.screen_text()
            if found in screen and "Scanning..." not in screen:
                elapsed = time.monotonic() - start
                break
            if "NOT found" in screen or time.monotonic() - start > 600:
                raise RuntimeError("the scan did not find the pattern:\n" + screen)
            time.sleep(0.002)
        peak = peak_kib(pid)
        tty.send_keys("Escape")
        tty.wait_for("Exit to DOS?")
        tty.send_text("y")
        tty.wait_exit()
    return elapsed, peak


def spread(values):
    return f"{statistics.median(values):7.3f} s ({min(values):.3f}-{max(values):.3f})"


def report(name, runs, key, references):
    """One line a reference: the figure, the reference, the ratio in each run."""
    for ref in references:
        ratios = [run[key] / run[ref] for run in runs]
        print(f"  {name:<24} {spread([run[key] for run in runs])}   {ref:<22} "
              f"{spread([run[ref] for run in runs])}   ratio {statistics.median(ratios):5.2f} "
              f"({min(ratios):.2f}-{max(ratios):.2f})")


def warm_runs(program, path, size, runs, with_f6):
    hex_entry = " ".join(f"{b:02X}" for b in TEXT)
    read_loop(path)  # into the page cache
    results, peaks = [], []
    for _ in range(runs):
        run = {"128 KiB read loop": read_loop(path)}
        if with_f6:
            run["grep -c -F -a"] = grep_count(path)
        run["F8"], peak = program_scan(program, path, size, "F8", TEXT.decode())
        peaks.append(peak)
        if with_f6:
            run["F6"], peak = program_scan(program, path, size, "F6", hex_entry)
            peaks.append(peak)
        results.append(run)
    return results, max(peaks)


def cold_runs(program, path, size, runs):
    results, peaks = [], []
    for _ in range(runs):
        drop_caches()
        run = {"read loop, cache dropped": read_loop(path)}
        run["F8"], peak = program_scan(program, path, size, "F8", TEXT.decode(), before=drop_caches)
        peaks.append(peak)
        results.append(run)
    return results, max(peaks)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", default="build")
    parser.add_argument("--dir", default=tempfile.gettempdir())
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--skip-cold", action="store_true", help="leave out the dropped-cache case")
    args = parser.parse_args()
    runs = max(args.runs, 5)
    program = os.path.abspath(binary(args.bin_dir, "bexlor"))
    cold = not args.skip_cold and os.geteuid() == 0
    work = tempfile.mkdtemp(prefix="bexlor-scan-", dir=args.dir)
    try:
        random_file = os.path.join(work, "random-1g.img")
        sparse_file = os.path.join(work, "sparse-16g.img")
        write_random(random_file, GIB)
        write_sparse(sparse_file, 16 * GIB)
        warm, warm_peak = warm_runs(program, random_file, GIB, runs, True)
        sparse, sparse_peak = warm_runs(program, sparse_file, 16 * GIB, runs, False)
        dropped, dropped_peak = cold_runs(program, random_file, GIB, runs) if cold else ([], 0)
    finally:
        shutil.rmtree(work, True)

    print(f"scan on the terminal host: medians of {runs} runs (min-max), ratios within each run; "
          f"load average {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    print("1 GiB random file, page-cached, pattern 4 KiB before the end")
    report("F8 text search", warm, "F8", ["grep -c -F -a", "128 KiB read loop"])
    report("F6 hex search", warm, "F6", ["grep -c -F -a", "128 KiB read loop"])
    print("16 GiB sparse file, page-cached")
    report("F8 text search", sparse, "F8", ["128 KiB read loop"])
    if dropped:
        print("1 GiB random file, page cache dropped before each")
        report("F8 text search", dropped, "F8", ["read loop, cache dropped"])
    else:
        print("1 GiB random file, page cache dropped: skipped (needs root, or --skip-cold)")
    print(f"peak resident size: 1 GiB {warm_peak} KiB; 16 GiB {sparse_peak} KiB"
          + (f"; cache dropped {dropped_peak} KiB" if dropped else ""))


if __name__ == "__main__":
    main()
