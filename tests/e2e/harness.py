"""Drives a built program on a real terminal: tmux, on a private server.

Each `Tmux` runs one command in a detached session of its own tmux server
(`tmux -L <unique name> -f /dev/null`), at 80 x 25 unless told otherwise,
and kills that server when it is closed. Use it as a context manager:

    with Tmux([probe, "--", "/B"], term="screen") as tty:
        tty.wait_for("KEY FFFF")
        tty.send_keys("F1")
        screen = tty.wait_for(lambda s: "KEY 3B00" in s)
        row = tty.colour_row(12)          # cells of row 12 (1-based)
        tty.send_text("qqq")
        assert tty.wait_exit() == 0

The command gets TERM=term (tmux-256color unless told) and LC_ALL=C.UTF-8;
`env` adds or overrides variables. With command=None the pane runs an interactive `sh` (prompt "$ "), for
tests that type a command line and look at the shell afterwards.

The exit code comes from a small sh wrapper that stays the pane's process:
128+N when signal N ended the program. With the shell in the pane,
exit_status is the shell's; read the program's from what it prints.

`record()` keeps every byte the pane's programs write from then on, and
`recorded()` returns them: proof of what was (or was never) sent to the
terminal, such as the sequence that enters the alternate screen.

Public API: Tmux (send_keys, send_text, screen, screen_text, colour_row,
wait_for, wait_for_frame, wait_exit, exit_status, resize, pid, signal, display, record,
recorded, close),
Cell, parse_sgr_screen, parse_sgr_row, parse_args, main, binary, program, status, program_version,
shell_quote, poll_until (the one wait: every other polls through it),
PC_TO_ANSI, SKIPPED.
Python standard library only.
"""

import argparse
import itertools
import os
import shlex
import subprocess
import sys
import time
import unittest
from dataclasses import dataclass, field

__all__ = ["Tmux", "Cell", "parse_sgr_row", "parse_sgr_screen", "parse_args", "main", "binary", "program",
           "status", "program_version", "shell_quote", "poll_until", "PC_TO_ANSI", "SKIPPED"]

# The terminal colour number of each PC colour 0-7: blue and red swap places.
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]

_counter = itertools.count()


def parse_args(argv=None):
    """The two arguments CTest passes (--bin-dir, --source-dir); the rest is
    left in `rest` for unittest (argv[0] first)."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    argv = sys.argv if argv is None else argv
    args, rest = parser.parse_known_args(argv[1:])
    args.rest = [argv[0]] + rest
    return args


# The exit code of a script whose every test was skipped: CTest shows it as
# "Skipped" (SKIP_RETURN_CODE in tests/CMakeLists.txt).
SKIPPED = 77


def main(args):
    """Runs the script's tests (unittest, verbose). Prints a "skipped:" line
    for each test skipped; exits 1 when one failed, SKIPPED when every test
    was skipped, else 0."""
    result = unittest.main(argv=args.rest, verbosity=2, exit=False).result
    for test, reason in result.skipped:
        print(f"skipped: {test.id()}: {reason}")
    if not result.wasSuccessful():
        sys.exit(1)
    skipped = {test.id().split(" ")[0] for test, _ in result.skipped}
    sys.exit(SKIPPED if result.testsRun and len(skipped) == result.testsRun else 0)


def binary(bin_dir, name):
    """The path of a built executable: BIN_DIR/name or BIN_DIR/tests/name."""
    for candidate in (os.path.join(bin_dir, name), os.path.join(bin_dir, "tests", name)):
        if os.access(candidate, os.X_OK):
            return candidate
    raise FileNotFoundError(f"{name} is not built under {bin_dir}")


def program(bin_dir):
    """The built program's absolute path, which a pane started in another
    directory still finds."""
    return os.path.abspath(binary(bin_dir, "bexlor"))


def status(screen):
    """Row 2 of a screen text: the source, the sector, the mode and the marks."""
    return screen.split("\n")[1]


def program_version(bin_dir):
    """The version the built program reports (`bexlor --version`), such as
    "6.5": texts that name the version read it from here."""
    shown = subprocess.run([binary(bin_dir, "bexlor"), "--version"], capture_output=True, text=True,
                           check=True, timeout=10).stdout
    return shown.split()[-1]


@dataclass
class Cell:
    """One screen cell: fg/bg are colour numbers 0-255 (None: the default
    colour); the flags are the SGR attributes in force."""
    char: str = " "
    fg: object = None
    bg: object = None
    bold: bool = False
    blink: bool = False
    reverse: bool = False
    underline: bool = False


@dataclass
class _Pen:
    fg: object = None
    bg: object = None
    flags: dict = field(default_factory=dict)


def _apply_sgr(pen, params):
    """Applies one SGR parameter list to the pen."""
    values = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(values):
        v = values[i]
        if v == 0:
            pen.fg, pen.bg, pen.flags = None, None, {}
        elif v in (1, 4, 5, 7):
            pen.flags[{1: "bold", 4: "underline", 5: "blink", 7: "reverse"}[v]] = True
        elif v in (22, 24, 25, 27):
            pen.flags.pop({22: "bold", 24: "underline", 25: "blink", 27: "reverse"}[v], None)
        elif 30 <= v <= 37:
            pen.fg = v - 30
        elif 40 <= v <= 47:
            pen.bg = v - 40
        elif 90 <= v <= 97:
            pen.fg = v - 90 + 8
        elif 100 <= v <= 107:
            pen.bg = v - 100 + 8
        elif v == 39:
            pen.fg = None
        elif v == 49:
            pen.bg = None
        elif v in (38, 48) and i + 1 < len(values):
            if values[i + 1] == 5 and i + 2 < len(values):
                colour = values[i + 2]
                i += 2
            else:  # 24-bit colour: kept as a tuple
                colour = tuple(values[i + 2:i + 5])
                i += 4
            if v == 38:
                pen.fg = colour
            else:
                pen.bg = colour
        i += 1


def parse_sgr_screen(text):
    """The cells of every line of `capture-pane -e` output. tmux carries the
    attributes of one line's end into the next, so the lines are read in
    order with one pen."""
    rows = []
    pen = _Pen()
    for line in text.split("\n"):
        rows.append(_parse_line(line, pen))
    return rows


def parse_sgr_row(line):
    """The cells of one line that starts in the default attributes."""
    return _parse_line(line, _Pen())


def _parse_line(line, pen):
    cells = []
    i = 0
    while i < len(line):
        ch = line[i]
        if ch == "\x1b" and i + 1 < len(line) and line[i + 1] == "[":
            end = i + 2
            while end < len(line) and not ("@" <= line[end] <= "~"):
                end += 1
            if end < len(line) and line[end] == "m":
                _apply_sgr(pen, line[i + 2:end])
            i = end + 1
            continue
        if ch == "\x1b":  # another escape (charset and the like): skip it
            i += 2
            continue
        cells.append(Cell(ch, pen.fg, pen.bg, pen.flags.get("bold", False),
                          pen.flags.get("blink", False), pen.flags.get("reverse", False),
                          pen.flags.get("underline", False)))
        i += 1
    return cells


def change_two_settings(tty, answer):
    """On the customization screen: Display Values in Hex? := Yes, and
    Filename Display one row down the colour grid (4Fh to 5Fh); then the
    answer at "Update?"."""
    tty.send_keys("Down")
    tty.send_text("y")
    tty.wait_for(lambda s: s.split("\n")[4][32:35] == "Yes")
    tty.send_keys("Down")
    tty.send_keys("Enter")
    tty.wait_for("Pick a Color")
    tty.send_keys("Down")
    tty.send_keys("Enter")
    tty.wait_for(lambda s: "Pick a Color" not in s)
    tty.send_keys("Escape")
    tty.wait_for("Update?")
    tty.send_text(answer)


def poll_until(read, done, timeout, failure):
    """Calls read() every 20 ms until done(what it read) is true, and returns
    what it read. Past timeout seconds raises AssertionError(failure(what it
    read last)), so the message can show the screen that stood there."""
    deadline = time.monotonic() + timeout
    while True:
        value = read()
        if done(value):
            return value
        if time.monotonic() > deadline:
            raise AssertionError(failure(value))
        time.sleep(0.02)


class Tmux:
    """One command on a private tmux server; see the module text."""

    def __init__(self, command=None, *, term="tmux-256color", width=80, height=25,
                 env=None, cwd=None):
        self.name = f"bexlor-e2e-{os.getpid()}-{next(_counter)}"
        self.width, self.height = width, height
        variables = {"TERM": term, "LC_ALL": "C.UTF-8"}
        self._interactive = command is None
        if command is None:
            variables["PS1"] = "$ "
            variables["ENV"] = "/dev/null"
            command = ["sh"]
        variables.update(env or {})
        self._status_file = f"/tmp/{self.name}.status"
        self._output_file = f"/tmp/{self.name}.output"
        for path in (self._status_file, self._output_file):
            if os.path.exists(path):
                os.unlink(path)
        argv = ["env"] + [f"{k}={v}" for k, v in variables.items()] + list(command)
        # sh stays as the pane's process so the program's exit code (128+N
        # for signal N) is written down; the program is its only child. The
        # pane then lives on (a dead pane would scroll its screen away).
        wrapper = ["sh", "-c", '"$@"; echo $? > "$STATUS_FILE"; exec sleep 86400',
                   "wrapper", *argv]
        self._tmux("new-session", "-d", "-s", "main", "-x", str(width), "-y", str(height),
                   "-e", f"STATUS_FILE={self._status_file}",
                   *(["-c", cwd] if cwd else []), *wrapper)
        # The server leaves its socket behind when killed: close() removes it.
        self._socket = self.display("#{socket_path}")

    # ---- plumbing

    def _tmux(self, *args, check=True):
        result = subprocess.run(["tmux", "-L", self.name, "-f", "/dev/null", *args],
                                capture_output=True, text=True, errors="replace")
        if check and result.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def close(self):
        """Kills the private server (and with it the program)."""
        self._tmux("kill-server", check=False)
        for path in (self._status_file, self._output_file, self._socket):
            if os.path.exists(path):
                os.unlink(path)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def display(self, fmt):
        """A tmux format of the pane, such as '#{pane_pid}' or '#{alternate_on}'."""
        return self._tmux("display-message", "-p", "-t", "main", fmt).strip()

    # ---- input

    def send_keys(self, *keys):
        """Keys by tmux name: 'F1', 'S-F1', 'BTab', 'Home', 'M-x', 'C-c', 'Enter'."""
        self._tmux("send-keys", "-t", "main", *keys)

    def send_text(self, text):
        """Literal text, byte for byte as typed (UTF-8)."""
        self._tmux("send-keys", "-t", "main", "-l", text)

    # ---- output

    def screen(self):
        """The rows of the pane as text (index 0 is row 1), each padded to the width."""
        text = self._tmux("capture-pane", "-p", "-N", "-t", "main")
        rows = text.split("\n")[: self.height]
        return [row.ljust(self.width) for row in rows]

    def screen_text(self):
        return "\n".join(self.screen())

    def colour_row(self, row):
        """The cells of row `row` (1-based) with their colours and attributes."""
        text = self._tmux("capture-pane", "-p", "-e", "-N", "-t", "main")
        return parse_sgr_screen(text)[row - 1]

    def wait_for(self, condition, timeout=10.0):
        """Waits until the screen holds a substring, or a predicate over the
        screen text is true; returns the screen text. On timeout raises
        AssertionError with the screen dumped."""
        test = (lambda s: condition in s) if isinstance(condition, str) else condition
        return poll_until(self.screen_text, test, timeout,
                          lambda text: f"timed out waiting for {condition!r}; the screen:\n{text}")

    def wait_for_frame(self, bar="F10:Help", timeout=10.0):
        """Waits for a whole frame: the key bar (`bar`) drawn on the last
        row, which the program draws last, and the screen, colours included,
        the same over two polls; returns the screen text."""
        previous = None

        def read():
            return self.screen_text(), self._tmux("capture-pane", "-p", "-e", "-N", "-t", "main")

        def whole(poll):
            nonlocal previous
            steady, previous = poll == previous, poll
            rows = poll[0].split("\n")
            return steady and len(rows) >= self.height and bar in rows[self.height - 1]

        return poll_until(read, whole, timeout,
                          lambda poll: f"timed out waiting for a whole frame; the screen:\n{poll[0]}")[0]

    def record(self):
        """Keeps what the pane's programs write to the terminal from now on."""
        self._tmux("pipe-pane", "-t", "main", "-o", f"cat >> {shlex.quote(self._output_file)}")

    def recorded(self, until=b"", timeout=10.0):
        """The bytes written to the terminal since record(), once they hold
        `until` (they reach the file a little after the screen)."""

        def read():
            try:
                with open(self._output_file, "rb") as f:
                    return f.read()
            except FileNotFoundError:
                return b""

        return poll_until(read, lambda data: until in data, timeout,
                          lambda data: f"{until!r} was never written; the output:\n{data!r}")

    # ---- the program's life

    def pid(self, timeout=10.0):
        """The pid of the program: the command, or with the shell in the
        pane, the command the shell is running."""
        wrapper = int(self.display("#{pane_pid}"))
        child = self._child_of(wrapper, timeout)
        return child if self._interactive is False else self._child_of(child, timeout)

    def _child_of(self, parent, timeout):
        def read():
            children = []
            try:
                for task in os.listdir(f"/proc/{parent}/task"):
                    with open(f"/proc/{parent}/task/{task}/children") as f:
                        children += [int(p) for p in f.read().split()]
            except FileNotFoundError:
                pass
            return children

        return poll_until(read, bool, timeout,
                          lambda _: f"process {parent} has no child; the screen:\n{self.screen_text()}")[0]

    def signal(self, number, pid=None):
        """Sends a signal to the program (or to the given pid)."""
        os.kill(self.pid() if pid is None else pid, number)

    def exit_status(self):
        """None while the command runs; then its exit code (128+N when
        signal N ended it)."""
        try:
            with open(self._status_file) as f:
                text = f.read().strip()
        except FileNotFoundError:
            return None
        return int(text) if text else None

    def leave(self):
        """Leaves the program as a user does (F9, then Y at its question);
        returns the exit status."""
        self.send_keys("F9")
        self.wait_for("Exit to DOS?")
        self.send_text("y")
        return self.wait_exit()

    def wait_exit(self, timeout=10.0):
        """Waits for the command to end; returns exit_status()."""
        return poll_until(self.exit_status, lambda status: status is not None, timeout,
                          lambda _: f"the program did not end; the screen:\n{self.screen_text()}")

    def resize(self, width, height):
        self.width, self.height = width, height
        self._tmux("resize-window", "-t", "main", "-x", str(width), "-y", str(height))


def shell_quote(args):
    """A command line for typing into the shell pane."""
    return " ".join(shlex.quote(a) for a in args)


def started(case, command, *, cwd, wait="Mode: Read", **kwargs):
    """command in tmux for the test case, closed when the case ends; by
    default returned once Read mode shows (wait=None: at once)."""
    tty = Tmux(command, cwd=cwd, **kwargs)
    case.addCleanup(tty.close)
    if wait:
        tty.wait_for(wait)
    return tty
