"""Scan speed and memory of the built program on a real terminal (tmux),
each figure beside the machine's own reference from the same run.

For a 1 GiB file of random bytes with the pattern only in its last sector:
F8 and F6 are timed from the Enter that starts the scan to the screen
showing the found sector; beside them, `grep -c -F` of the same pattern
and a plain 128 KiB read() loop (dd bs=128K) over the same, page-cached
file. The same F8 on a 16 GiB sparse file against the read loop. The peak
resident size of the program after each scan.

    python3 bench/scan.py --bin-dir build [--dir /tmp] [--runs 3]

Python standard library only; needs tmux, grep and dd.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Tmux, binary  # noqa: E402

TEXT = b"needle-at-the-end"
GIB = 1 << 30


def make_random(path, size, pattern):
    chunk = 16 << 20
    with open(path, "wb") as f:
        for _ in range(size // chunk):
            block = bytearray(os.urandom(chunk))
            # No accidental hit: the pattern's first byte never stands here.
            block = block.replace(pattern[:1], b"\x00")
            f.write(block)
        f.seek(size - 512 + 100)
        f.write(pattern)


def make_sparse(path, size, pattern):
    with open(path, "wb") as f:
        f.truncate(size)
        f.seek(size - 512 + 100)
        f.write(pattern)


def timed(argv):
    start = time.monotonic()
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    elapsed = time.monotonic() - start
    return elapsed, result.stdout


def read_loop(path):
    return timed(["dd", f"if={path}", "of=/dev/null", "bs=128K"])[0]


def grep_count(path, pattern):
    elapsed, out = timed(["grep", "-c", "-F", "-a", "-e", pattern.decode("latin-1"), path])
    return elapsed, out.decode().strip()


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))


def program_scan(program, path, command, entry, sector, last):
    """Seconds from the Enter at "Start at sector:" to the found screen."""
    with Tmux([program, path]) as tty:
        tty.wait_for("Mode: Read", timeout=30)
        pid = tty.pid()
        tty.send_keys(command)
        tty.wait_for("Find")
        tty.send_text(entry)
        tty.send_keys("Enter")
        tty.wait_for("Start at sector:")
        found = f"Sector: {sector} of {last}"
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


def best(runs, measure):
    results = [measure() for _ in range(runs)]
    return min(results, key=lambda r: r[0] if isinstance(r, tuple) else r)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", default="build")
    parser.add_argument("--dir", default=tempfile.gettempdir())
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    program = os.path.abspath(binary(args.bin_dir, "bexlor"))
    work = tempfile.mkdtemp(prefix="bexlor-scan-", dir=args.dir)
    try:
        random_file = os.path.join(work, "random-1g.img")
        sparse_file = os.path.join(work, "sparse-16g.img")
        make_random(random_file, GIB, TEXT)
        make_sparse(sparse_file, 16 * GIB, TEXT)
        hex_entry = " ".join(f"{b:02X}" for b in TEXT)
        # Sizes that are multiples of 512 end in an empty sector: the
        # pattern stands in the one before it.
        at_1g, at_16g = (GIB // 512 - 1, GIB // 512), (16 * GIB // 512 - 1, 16 * GIB // 512)
        read_loop(random_file)  # into the page cache

        loop_1g = best(args.runs, lambda: read_loop(random_file))
        grep_1g, count = best(args.runs, lambda: grep_count(random_file, TEXT))
        f8_1g, f8_peak = best(args.runs, lambda: program_scan(program, random_file, "F8", TEXT.decode(), *at_1g))
        f6_1g, f6_peak = best(args.runs, lambda: program_scan(program, random_file, "F6", hex_entry, *at_1g))
        # The first read of a sparse file fills the page cache with its
        # holes, at a fraction of the cached speed: the reference is timed
        # warm, as the scan after it runs.
        read_loop(sparse_file)
        loop_16g = best(1, lambda: read_loop(sparse_file))
        f8_16g, peak_16g = best(1, lambda: program_scan(program, sparse_file, "F8", TEXT.decode(), *at_16g))
    finally:
        shutil.rmtree(work, True)

    def line(name, seconds, reference, ref_name):
        print(f"{name:<32} {seconds:8.3f} s   {ref_name:<22} {reference:8.3f} s   ratio {seconds / reference:5.2f}")

    print(f"1 GiB random file, page-cached (grep -c -F counted {count} line)")
    line("F8 scan to the last sector", f8_1g, grep_1g, "grep -c -F")
    line("F6 scan to the last sector", f6_1g, grep_1g, "grep -c -F")
    line("F8 scan to the last sector", f8_1g, loop_1g, "128 KiB read loop")
    print("16 GiB sparse file")
    line("F8 scan to the last sector", f8_16g, loop_16g, "128 KiB read loop")
    print(f"peak resident size: 1 GiB F8 {f8_peak} KiB, F6 {f6_peak} KiB; 16 GiB F8 {peak_16g} KiB")


if __name__ == "__main__":
    main()
