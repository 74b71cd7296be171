"""Signals sent to the real program from a shell, at the moments where the
most is at stake: a long scan, Edit mode with edits not yet written, and
a Permanent update of the program file.

SIGTERM, SIGHUP and SIGQUIT end the program by that signal (128+N) with the
shell's screen, cursor and terminal modes given back as they were;
SIGINT is Ctrl-Break, which stops the scan and changes nothing else. The
source is never changed by a signal. A signal that comes during a
Permanent update (strace sends it at the copy's sync) lets the update
finish: the program file is the new one whole and runs.

SIGKILL at random moments of an update (slowed by strace so that the
moments spread over its steps) leaves the program file old or new, whole
and runnable, and at most a complete copy beside it, which the next update
removes. CTest runs a few; by hand, many:

    python3 tests/e2e/test_signals.py --bin-dir build --source-dir . --kills 50 [--seed N]
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, change_two_settings, main, parse_args, poll_until, program, shell_quote  # noqa: E402

ARGS = None
KILLS = 3
SEED = None

RECORD = 4096
HEX_NUMBERS = RECORD + 367
FILE_NAME_COLOUR = RECORD + 372
EVERY = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT)
# The program under strace with every step of its copy slowed: the reads and
# writes, the mode, the sync, the name and the rename. A sanitizer build's
# leak check cannot run under a tracer, and would fail the exit.
SLOWED = ["env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=read,write,fchmod,fsync,linkat,rename",
          "-e", "inject=read,write,fchmod,fsync,linkat,rename:delay_exit=4000"]


def strace_usable():
    """Why strace cannot be used here, or None."""
    if shutil.which("strace") is None:
        return "strace is not installed"
    traced = subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"], capture_output=True, text=True)
    return None if traced.returncode == 0 else f"strace cannot trace here: {traced.stderr.strip()}"


class Shell:
    """A shell in a pane of its own; the program typed into it."""

    def __init__(self, test, cwd):
        self.tty = Tmux(None, cwd=cwd)
        test.addCleanup(self.tty.close)
        self.modes_file = os.path.join(cwd, ".modes")
        self.tty.wait_for("$ ")
        self.modes = self.stty()
        self.runs = 0

    def stty(self):
        """The pane's terminal modes, as `stty -g` in the shell prints them."""
        if os.path.exists(self.modes_file):
            os.unlink(self.modes_file)
        self.tty.send_text(f"stty -g > {self.modes_file}.part && mv {self.modes_file}.part {self.modes_file}\n")

        def read():
            try:
                with open(self.modes_file) as f:
                    return f.read().strip()
            except FileNotFoundError:
                return ""

        return poll_until(read, bool, 10, lambda _: f"stty never answered; the screen:\n{self.tty.screen_text()}")

    def run(self, command):
        """Types the command (core dumps off: SIGQUIT would leave one)."""
        self.runs += 1
        self.tty.send_text(f"ulimit -c 0; {shell_quote(command)}; echo EXIT-{self.runs}:$?\n")

    def given_back(self, test, what):
        """Once the program has ended: its exit code, after checking that the
        shell has its screen (no alternate screen), its cursor and its modes
        back."""
        mark = f"EXIT-{self.runs}:"
        screen = self.tty.wait_for(lambda s: mark in s and s.rsplit(mark, 1)[1][:1].isdigit())
        code = int(screen.rsplit(mark, 1)[1].split()[0])
        test.assertEqual(self.tty.display("#{alternate_on} #{cursor_flag}"), "0 1", f"{what}:\n{screen}")
        test.assertEqual(self.stty(), self.modes, f"{what}: the terminal modes")
        return code


def copying(pid):
    """Whether the program holds its unnamed copy open: an update is under way."""
    try:
        return any(os.readlink(f"/proc/{pid}/fd/{fd}").endswith(" (deleted)") for fd in os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return False


def tracee(tty, parent):
    """The pid of the one child of `parent` (the program under strace)."""
    def read():
        try:
            with open(f"/proc/{parent}/task/{parent}/children") as f:
                return [int(p) for p in f.read().split()]
        except FileNotFoundError:
            return []

    return poll_until(read, bool, 10, lambda _: f"{parent} has no child; the screen:\n{tty.screen_text()}")[0]


class Signals(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-signals-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.original = os.path.join(ARGS.bin_dir, "sample", "floppy.img")
        self.image = os.path.join(self.dir, "floppy.img")
        shutil.copyfile(self.original, self.image)

    def unchanged(self, path, reference, what):
        with open(path, "rb") as f, open(reference, "rb") as g:
            self.assertTrue(f.read() == g.read(), f"{what}: {path} changed")

    def test_during_a_long_scan(self):
        """A 64 GiB sparse file searched for a text it lacks: the scan runs
        for minutes, so each signal comes while it runs."""
        big = os.path.join(self.dir, "big.img")
        with open(big, "wb") as f:
            f.truncate(64 << 30)
        before = os.stat(big)
        shell = Shell(self, self.dir)
        tty = shell.tty
        for number in EVERY:
            with self.subTest(signal=signal.Signals(number).name):
                shell.run([program(ARGS.bin_dir), "big.img"])
                tty.wait_for("Mode: Read")
                tty.send_keys("F8")
                tty.wait_for("Enter text to find:")
                tty.send_text("nowhere\r")
                tty.wait_for("Start at sector:")
                tty.send_keys("Enter")
                tty.wait_for(lambda s: "Searching for nowhere" in s and "Sector:     0 " not in s)
                tty.signal(number, tty.pid())
                if number == signal.SIGINT:
                    # Ctrl-Break is a key: it stops the scan.
                    tty.wait_for("Search ABORTED.  Press any key:")
                    self.leave(tty)
                code = shell.given_back(self, signal.Signals(number).name)
                self.assertEqual(code, 0 if number == signal.SIGINT else 128 + number)
                after = os.stat(big)
                self.assertEqual((after.st_size, after.st_blocks, after.st_mtime_ns),
                                 (before.st_size, before.st_blocks, before.st_mtime_ns))

    def leave(self, tty):
        """F9 and Y at the question, from a message or Read mode."""
        tty.send_keys("Escape")
        tty.wait_for(lambda s: "Press any key" not in s)
        tty.send_keys("F9")
        tty.wait_for("Exit to DOS?")
        tty.send_text("y")

    def test_in_edit_mode_with_edits_not_written(self):
        shell = Shell(self, self.dir)
        tty = shell.tty
        for number in EVERY:
            with self.subTest(signal=signal.Signals(number).name):
                shell.run([program(ARGS.bin_dir), "--drive", "A=floppy.img", "A:"])
                tty.wait_for("Mode: Read")
                tty.send_keys("PgDn")
                tty.wait_for("Sector:     1 of  2879")
                tty.send_keys("F3")
                tty.wait_for("Mode: Edit")
                tty.send_text("5a")
                tty.wait_for(lambda s: s.split("\n")[2][3:5] == "5A" and "Abs.:      513" in s)
                tty.signal(number, tty.pid())
                if number == signal.SIGINT:
                    # Ctrl-Break types nothing in Edit mode: the edit stays,
                    # Esc drops it.
                    tty.send_text("0")
                    screen = tty.wait_for(lambda s: s.split("\n")[2][3:6] == "5A0")
                    self.assertIn("Mode: Edit", screen)
                    self.assertNotIn("Exit to DOS?", screen)
                    tty.send_keys("Escape")
                    tty.wait_for(lambda s: "Mode: Read" in s and s.split("\n")[2][3:6] == "F0F")
                    tty.send_keys("F9")
                    tty.wait_for("Exit to DOS?")
                    tty.send_text("y")
                code = shell.given_back(self, signal.Signals(number).name)
                self.assertEqual(code, 0 if number == signal.SIGINT else 128 + number)
                self.unchanged(self.image, self.original, signal.Signals(number).name)

    def test_during_a_permanent_update(self):
        """Each signal comes while the program copies itself (strace slows
        the copy): the update finishes, and the program file is the new one."""
        reason = strace_usable()
        if reason:
            self.skipTest(reason)
        copy = os.path.join(self.dir, "bexlor")
        shell = Shell(self, self.dir)
        tty = shell.tty
        with open(program(ARGS.bin_dir), "rb") as f:
            new = bytearray(f.read())
        new[HEX_NUMBERS], new[FILE_NAME_COLOUR] = 1, 0x5F
        for number in EVERY:
            name = signal.Signals(number).name
            with self.subTest(signal=name):
                shutil.copy2(program(ARGS.bin_dir), copy)
                shell.run(SLOWED + [copy, "floppy.img"])
                tty.wait_for("Mode: Read")
                tty.send_keys("C-z")
                tty.wait_for("Customization for")
                change_two_settings(tty, "p")
                pid = tracee(tty, tty.pid())
                poll_until(lambda: copying(pid), bool, 10, lambda _: "the update never began its copy")
                os.kill(pid, number)
                if number == signal.SIGINT:
                    screen = tty.wait_for("Exit to DOS?")
                    self.assertIn("Ctrl-Break has been struck.", screen)
                    tty.send_text("y")
                code = shell.given_back(self, name)
                self.assertEqual(code, 0 if number == signal.SIGINT else 128 + number)
                with open(copy, "rb") as f:
                    self.assertTrue(f.read() == new, f"{name}: the program file is not the new one")
                self.assertEqual(sorted(os.listdir(self.dir)), [".modes", "bexlor", "floppy.img"])
                self.assertEqual(subprocess.run([copy, "--version"], capture_output=True, timeout=30).returncode, 0)
                self.unchanged(self.image, self.original, name)

    def test_sigkill_at_random_moments_of_an_update(self):
        reason = strace_usable()
        if reason:
            self.skipTest(reason)
        seed = SEED if SEED is not None else random.randrange(1 << 32)
        print(f"seed {seed}, {KILLS} kills", flush=True)
        chance = random.Random(seed)
        copy = os.path.join(self.dir, "bexlor")
        shutil.copy2(program(ARGS.bin_dir), copy)
        with open(copy, "rb") as f:
            old = f.read()
        new = bytearray(old)
        new[HEX_NUMBERS], new[FILE_NAME_COLOUR] = 1, 0x5F
        new = bytes(new)

        def update(kill_after=None):
            with Tmux(SLOWED + [copy, "/I"], cwd=self.dir) as tty:
                tty.wait_for("Customization for")
                change_two_settings(tty, "p")
                start = time.monotonic()
                if kill_after is None:
                    self.assertEqual(tty.wait_exit(timeout=60), 0)
                    return time.monotonic() - start
                pid = tracee(tty, tty.pid())
                time.sleep(kill_after)
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass  # the update was over
                return tty.wait_exit(timeout=60)

        span = update()
        outcomes = {}
        for run in range(KILLS):
            with open(copy, "wb") as f:
                f.write(old)
            moment = chance.uniform(0, span * 1.2)
            code = update(moment)
            with open(copy, "rb") as f:
                held = f.read()
            left = sorted(n for n in os.listdir(self.dir) if n not in ("bexlor", "floppy.img"))
            what = f"kill {run} at {moment * 1000:.0f} ms of {span * 1000:.0f} (exit {code}, left {left})"
            self.assertIn(held, (old, new), f"{what}: the program file is neither old nor new")
            for name in left:
                self.assertTrue(name.startswith(".bexlor.new-"), what)
                with open(os.path.join(self.dir, name), "rb") as f:
                    self.assertTrue(f.read() == new, f"{what}: {name} is not a whole copy")
            self.assertEqual(subprocess.run([copy, "--version"], capture_output=True, timeout=30).returncode, 0, what)
            outcome = ("new" if held == new else "old") + (" and a copy beside it" if left else "")
            outcomes[outcome] = outcomes.get(outcome, 0) + 1
        print(f"update of {span * 1000:.0f} ms, killed {KILLS} times: {outcomes}", flush=True)
        # The next update completes and removes any copy an earlier one left.
        with open(copy, "wb") as f:
            f.write(old)
        update()
        self.assertEqual(sorted(os.listdir(self.dir)), ["bexlor", "floppy.img"])
        with open(copy, "rb") as f:
            self.assertTrue(f.read() == new)


if __name__ == "__main__":
    own = argparse.ArgumentParser(add_help=False)
    own.add_argument("--kills", type=int, default=KILLS)
    own.add_argument("--seed", type=int)
    known, rest = own.parse_known_args(sys.argv[1:])
    KILLS, SEED = known.kills, known.seed
    ARGS = parse_args([sys.argv[0]] + rest)
    main(ARGS)
