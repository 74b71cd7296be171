"""PgDn on a real terminal, beside the terminal peers in the same run.

The built program and three other hex viewers (hexedit, bvi and dhex, as
yardsticks) each run in an 80 x 25 window of one private tmux server
(`tmux -L NAME -f /dev/null`, TERM=tmux-256color, status line off) on the
same page-cached file of random bytes. Beside the program as built runs
"bexlor-1c": a copy of it in the run's fixture folder whose Even Bytes /
Main Window colour was set to the Odd Bytes' 1Fh through its own
customization screen (/I, then Permanent), so the page is in one colour as
the peers' are; its first screen is checked to show rows 3-24 in one
attribute before anything is timed.

Every PgDn is timed two ways, in every run:

- Control mode. A control-mode client of the server sends the key and sees
  every piece of output tmux reads from the pane (`%output`), stamped as it
  arrives; once the pane has been quiet for a while, the time from the key
  to its last piece is "key to final screen". Beside it: the program's CPU
  (/proc/PID/task/*/schedstat), the bytes it wrote and its write() calls
  (/proc/PID/io), the pieces tmux read, and the tmux server's CPU. This
  way sees the program's own output as it leaves the program; but tmux
  formats every byte it passes to a control client (each byte below a
  space as an octal escape), a cost no user's terminal has, so its tmux
  CPU runs high.
- A real terminal. A plain `tmux attach` client runs on a pseudo-terminal
  of the benchmark's own (80 x 25, TERM=xterm-256color) showing a session
  grouped with the first, the program's window selected before its key;
  the key's bytes are typed into that terminal and timed to the last byte
  the terminal receives. Here tmux parses the pane's output into its grid
  and redraws the changed cells to the terminal in its own encoding, as a
  user's terminal gets them: the time and tmux's CPU are what a user's
  tmux spends, the bytes are tmux's redraw (not the program's), and no
  control-mode formatting is paid (the control client takes no output
  meanwhile, and the attached client shows an idle window during the
  control-mode keys).

So the control-mode figures say what the program sends, the real-terminal
figures what a user waits for; the two differ by tmux's formatting for the
control client on one side and by its redraw on the other. A screen's
colours cost tmux in both: every colour change in the pane's output is a
change of its pen, and every one in its redraw a sequence more.

A run is one series of PgDns in every program, the keys taken in turn (one
to each program the control-mode way, then one to each the terminal way,
then again), so that all see the same load; the screen after each key is
captured and must differ from the one before. Each run's figure is its
median; the closing lines give the median over the runs with the spread
(lowest to highest run), and for bexlor and bexlor-1c the ratio to the
best peer of the same run.

    python3 bench/pgdn.py --bin-dir build [--runs 5] [--keys 30] [--mib 1024]

Python standard library only; needs tmux, and skips a peer that is not
installed.
"""

import argparse
import fcntl
import os
import pty
import re
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Tmux, binary, parse_sgr_screen  # noqa: E402

QUIET_S = 0.05        # a pane this long without output has drawn its screen
FIRST_OUTPUT_S = 5    # the longest a key may wait for the first output
START_TIMEOUT_S = 60  # bvi reads the whole file before it shows anything
OCTAL = re.compile(rb"\\([0-7]{3})")
ONE_COLOUR = "bexlor-1c"
OURS = ("bexlor", ONE_COLOUR)
# The bytes a terminal sends for each program's page-down key.
TYPED = {"PageDown": b"\x1b[6~", "C-f": b"\x06"}


def make_random(path, mib):
    with open(path, "wb") as f:
        for _ in range(mib):
            f.write(os.urandom(1 << 20))


# ---- the one-colour copy

def make_one_colour_copy(folder, bexlor):
    """A copy of the program whose Even Bytes / Main Window colour (1Eh) is
    the Odd Bytes' 1Fh, set on its own customization screen and stored in
    it with Permanent."""
    copy = os.path.join(folder, ONE_COLOUR)
    shutil.copy2(bexlor, copy)
    with Tmux([copy, "/I"], cwd=folder) as tty:
        tty.wait_for("Customization for Bexlor")
        # From the first item, five Downs reach the sixth: Even Bytes.
        for _ in range(5):
            tty.send_keys("Down")
        tty.send_keys("Enter")
        tty.wait_for("Pick a Color")
        tty.send_keys("Right")  # 1Eh to 1Fh: yellow to white, on blue
        tty.send_keys("Enter")
        tty.wait_for(lambda s: "Pick a Color" not in s)
        tty.send_keys("Escape")
        tty.wait_for("Update?")
        tty.send_text("p")
        if tty.wait_exit() != 0:
            raise RuntimeError(f"{ONE_COLOUR}: the customization screen did not end well")
    with open(bexlor, "rb") as f:
        before = f.read()
    with open(copy, "rb") as f:
        after = f.read()
    changed = [(i, a, b) for i, (a, b) in enumerate(zip(before, after)) if a != b]
    if len(before) != len(after) or [(a, b) for _, a, b in changed] != [(0x1E, 0x1F)]:
        raise RuntimeError(f"{ONE_COLOUR}: expected one setting byte 1Eh -> 1Fh, the copy differs in "
                           f"{[(hex(i), hex(a), hex(b)) for i, a, b in changed[:8]]}")
    return copy


def check_one_colour(name, screen):
    """Rows 3-24 (the bytes, their frame and the position bar) in one
    attribute, or the figures of this copy mean nothing."""
    rows = parse_sgr_screen(screen.decode(errors="replace"))[2:24]
    pens = {(c.fg, c.bg, c.bold, c.blink, c.reverse, c.underline) for row in rows for c in row}
    if len(rows) != 22 or len(pens) != 1:
        raise RuntimeError(f"{name}: rows 3-24 are not in one attribute ({len(pens)} seen: {sorted(map(str, pens))}):\n"
                           f"{screen.decode(errors='replace')}")


# ---- the server and its control client

class Server:
    """A private tmux server with one window per program, a control-mode
    client that reads what tmux reads from each pane, and a second session
    grouped with the first for the attached terminal."""

    def __init__(self, folder):
        self.name = f"bexlor-pgdn-{os.getpid()}"
        self.folder = folder
        self._run("new-session", "-d", "-s", "bench", "-x", "80", "-y", "25", "-n", "idle", "sleep", "86400")
        self._run("set-option", "-g", "status", "off")
        self._run("new-session", "-d", "-t", "bench", "-s", "view")
        self.socket = self._run("display-message", "-p", "#{socket_path}").strip()
        self.pid = int(self._run("display-message", "-p", "#{pid}").strip())
        self.client = subprocess.Popen(["tmux", "-L", self.name, "-f", "/dev/null", "-C", "attach", "-t", "bench"],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self._pending, self._unread = b"", []
        self._reply("attach")  # the client's own first block
        # The windows take the size of the latest client: this one's.
        self.command("refresh-client -C 80x25")

    def _run(self, *args):
        result = subprocess.run(["tmux", "-L", self.name, "-f", "/dev/null", *args],
                                capture_output=True, text=True, errors="replace")
        if result.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def close(self):
        if self.client.poll() is None:
            self.client.stdin.close()
            try:
                self.client.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.client.kill()
                self.client.wait()
        subprocess.run(["tmux", "-L", self.name, "-f", "/dev/null", "kill-server"], capture_output=True)
        if os.path.exists(self.socket):
            os.unlink(self.socket)

    def _lines(self, timeout):
        """The lines the client has for us within timeout s, each with the
        time it arrived; those left over by the last reply first."""
        if self._unread:
            lines, self._unread = self._unread, []
            return lines
        ready, _, _ = select.select([self.client.stdout], [], [], timeout)
        if not ready:
            return []
        chunk = os.read(self.client.stdout.fileno(), 1 << 20)
        stamp = time.monotonic()
        if not chunk:
            raise RuntimeError("the tmux control client ended")
        data = self._pending + chunk
        lines = data.split(b"\n")
        self._pending = lines.pop()
        return [(stamp, line) for line in lines]

    def command(self, text, outputs=None):
        """Runs a tmux command through the client; returns its reply lines.
        Pane output seen meanwhile goes to outputs (pane id -> pieces)."""
        self.client.stdin.write(text.encode() + b"\n")
        return self._reply(text, outputs)

    def _reply(self, text, outputs=None):
        reply, inside = [], False
        while True:
            lines = self._lines(10)
            for at, (stamp, line) in enumerate(lines):
                if self._output(stamp, line, outputs):
                    continue
                if line.startswith(b"%begin"):
                    inside = True
                elif line.startswith(b"%end") or line.startswith(b"%error"):
                    self._unread = lines[at + 1:] + self._unread
                    if line.startswith(b"%error"):
                        raise RuntimeError(f"tmux {text}: {b' '.join(reply).decode(errors='replace')}")
                    return reply
                elif inside:
                    reply.append(line)

    @staticmethod
    def _output(stamp, line, outputs):
        if not line.startswith(b"%output "):
            return False
        _, pane, data = line.split(b" ", 2)
        if outputs is not None:
            size = len(OCTAL.sub(b"x", data))
            outputs.setdefault(pane.decode(), []).append((stamp, size))
        return True

    def quiet(self, outputs, seconds):
        """Reads pane output until none has come for `seconds`."""
        while True:
            lines = self._lines(seconds)
            if not lines:
                return
            for stamp, line in lines:
                self._output(stamp, line, outputs)

    def take_output(self, yes):
        """Whether the control client is sent the panes' output: not while
        the attached terminal is timed, so tmux formats none for it."""
        self.command("refresh-client -f " + ("!no-output" if yes else "no-output"))

    def start(self, name, argv):
        env = ["env", "TERM=tmux-256color", "LC_ALL=C.UTF-8"]
        reply = self.command(f"new-window -d -P -F '#{{window_index}} #{{pane_id}} #{{pane_pid}}' -t bench: "
                             f"-n {name} -c {self.folder} " + " ".join(f"'{a}'" for a in env + argv))
        window, pane, pid = reply[-1].decode().split()
        return window, pane, int(pid)

    def screen(self, pane, colours=True):
        return b"\n".join(self.command(f"capture-pane -p {'-e ' if colours else ''}-t {pane}"))

    def size(self, pane):
        return self.command(f"display-message -p -t {pane} '#{{pane_width}}x#{{pane_height}}'")[-1].decode()


# ---- the attached terminal

class Terminal:
    """A plain `tmux attach` client on a pseudo-terminal of our own, 80 x 25,
    TERM=xterm-256color, on the grouped session: what it receives is what a
    user's terminal would."""

    def __init__(self, server):
        self.server = server
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = {k: v for k, v in os.environ.items() if k != "TMUX"}
        env.update(TERM="xterm-256color", LC_ALL="C.UTF-8")
        self.process = subprocess.Popen(
            ["tmux", "-L", server.name, "-f", "/dev/null", "attach", "-t", "view"],
            stdin=slave, stdout=slave, stderr=slave, env=env, start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        try:
            deadline = time.monotonic() + 10
            while not self.attached():
                self.quiet(0.05)
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise RuntimeError("the attached tmux client did not come up")
            self.show("view:idle")
        except BaseException:
            self.process.kill()
            self.close()
            raise

    def attached(self):
        reply = self.server.command("list-clients -F '#{client_session} #{client_control_mode}'")
        return b"view 0" in reply

    def show(self, target):
        """Selects a window in the grouped session and waits out its redraw."""
        self.server.command(f"select-window -t {target}")
        self.quiet(QUIET_S)

    def read(self, timeout):
        """What the terminal received within timeout s: (time, bytes), or None."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return None
        try:
            chunk = os.read(self.master, 1 << 20)
        except OSError:  # the client has gone
            chunk = b""
        if not chunk:
            raise RuntimeError("the attached tmux client ended")
        return time.monotonic(), len(chunk)

    def quiet(self, seconds, pieces=None):
        """Reads until nothing has come for `seconds`."""
        while (piece := self.read(seconds)) is not None:
            if pieces is not None:
                pieces.append(piece)

    def close(self):
        """After the server has gone: the client ends with it."""
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.master)


# ---- the programs

def cpu_ns(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/schedstat") as f:
            total += int(f.read().split()[0])
    return total


def io_counts(pid):
    counts = {}
    with open(f"/proc/{pid}/io") as f:
        for line in f:
            key, value = line.split(":")
            counts[key] = int(value)
    return counts["wchar"], counts["syscw"]


class Program:
    def __init__(self, server, name, argv, ready, key):
        self.name, self.server, self.key = name, server, key
        self.window, self.pane, self.pid = server.start(name, argv)
        deadline = time.monotonic() + START_TIMEOUT_S
        while ready.encode() not in (screen := server.screen(self.pane, colours=False)):
            if b"[Hit return to continue]" in screen:  # bvi, after a long file name
                server.command(f"send-keys -t {self.pane} Enter")
            if time.monotonic() > deadline:
                raise RuntimeError(f"{name} did not start:\n{server.screen(self.pane).decode(errors='replace')}")
            server.quiet({}, 0.1)
        server.quiet({}, 0.5)
        self.last = server.screen(self.pane)

    def changed_screen(self, deadline, wait):
        """The screen once it differs from the one before; under load a
        screen may come in parts further apart than the quiet."""
        screen = self.server.screen(self.pane)
        while screen == self.last and time.monotonic() < deadline:
            wait()
            screen = self.server.screen(self.pane)
        return screen

    def fail_unless_changed(self, screen, pieces, way):
        if not pieces or screen == self.last:
            raise RuntimeError(f"PgDn changed nothing in {self.name}, {way} ({len(pieces)} pieces, screen "
                               f"{'as before' if screen == self.last else 'changed'}):\n"
                               f"{self.last.decode(errors='replace')}\n{screen.decode(errors='replace')}")
        self.last = screen

    def page_down(self):
        """One PgDn through the control client; its key to final screen (s),
        CPU (s), bytes, write() calls, pieces, and the tmux server's CPU (s)
        until the screen was quiet."""
        cpu, (wchar, syscw) = cpu_ns(self.pid), io_counts(self.pid)
        server_cpu = cpu_ns(self.server.pid)
        outputs = {}
        sent = time.monotonic()
        self.server.command(f"send-keys -t {self.pane} {self.key}", outputs)
        deadline = sent + FIRST_OUTPUT_S
        while self.pane not in outputs and time.monotonic() < deadline:
            self.server.quiet(outputs, 0.01)
        self.server.quiet(outputs, QUIET_S)
        server_cpu = cpu_ns(self.server.pid) - server_cpu
        screen = self.changed_screen(deadline, lambda: self.server.quiet(outputs, QUIET_S))
        pieces = outputs.get(self.pane, [])
        self.fail_unless_changed(screen, pieces, "control mode")
        wchar_after, syscw_after = io_counts(self.pid)
        return (pieces[-1][0] - sent, (cpu_ns(self.pid) - cpu) / 1e9, wchar_after - wchar,
                syscw_after - syscw, len(pieces), server_cpu / 1e9)

    def page_down_typed(self, terminal):
        """One PgDn typed into the attached terminal, the program's window
        shown there first; its key to the terminal's last byte (s), the bytes
        the terminal received, and the tmux server's CPU (s) meanwhile."""
        terminal.show(f"view:{self.window}")
        server_cpu = cpu_ns(self.server.pid)
        pieces = []
        sent = time.monotonic()
        os.write(terminal.master, TYPED[self.key])
        deadline = sent + FIRST_OUTPUT_S
        while not pieces and time.monotonic() < deadline:
            terminal.quiet(0.01, pieces)
        terminal.quiet(QUIET_S, pieces)
        server_cpu = cpu_ns(self.server.pid) - server_cpu
        screen = self.changed_screen(deadline, lambda: terminal.quiet(QUIET_S, pieces))
        self.fail_unless_changed(screen, pieces, "typed")
        return pieces[-1][0] - sent, sum(size for _, size in pieces), server_cpu / 1e9


# dhex asks for every key at its first start unless its config names them:
# the bytes tmux sends for them under tmux-256color.
DHEX_KEYS = {"ESC": "1b", "BACKSPACE": "7f", "DEL": "1b 5b 33 7e", "ENTER": "0d", "TAB": "09",
             "UP": "1b 4f 41", "DOWN": "1b 4f 42", "RIGHT": "1b 4f 43", "LEFT": "1b 4f 44",
             "PGUP": "1b 5b 35 7e", "PGDOWN": "1b 5b 36 7e", "HOME": "1b 5b 31 7e", "END": "1b 5b 34 7e",
             **{f"F{n}": code for n, code in enumerate(
                 ["1b 4f 50", "1b 4f 51", "1b 4f 52", "1b 4f 53", "1b 5b 31 35 7e", "1b 5b 31 37 7e",
                  "1b 5b 31 38 7e", "1b 5b 31 39 7e", "1b 5b 32 30 7e", "1b 5b 32 31 7e"], 1)}}


def write_dhex_config(folder):
    path = os.path.join(folder, "dhexrc")
    with open(path, "w") as f:
        f.write("".join(f"KEY{name}:{code}\n" for name, code in DHEX_KEYS.items()))
    return path


def peers(path, bexlor, one_colour):
    """Each program: name, command line, text its first screen shows, and
    its page-down key when that is not PageDown."""
    candidates = [
        ("bexlor", [bexlor, path], "Mode: Read"),
        (ONE_COLOUR, [one_colour, path], "Mode: Read"),
        ("hexedit", ["hexedit", path], "00000000"),
        # bvi reads an Esc that comes alone as a key of its own: its own
        # page key, Ctrl-F, cannot be split under load.
        ("bvi", ["bvi", "-R", path], "00000000", "C-f"),
        ("dhex", ["dhex", "-f", write_dhex_config(os.path.dirname(path)), path], "Goto"),
    ]
    return [(c + ("PageDown",))[:4] for c in candidates if shutil.which(c[1][0])]


def run_once(folder, path, bexlor, one_colour, keys, warm):
    """One run: every program started, then `keys` rounds of one PgDn to
    each through the control client and one typed into the terminal; each
    program's lists of per-key figures, (control mode, typed)."""
    server = Server(folder)
    terminal = None
    try:
        programs = [Program(server, *peer) for peer in peers(path, bexlor, one_colour)]
        for program in programs:
            if program.name == ONE_COLOUR:
                check_one_colour(program.name, program.last)
        terminal = Terminal(server)
        figures = {program.name: ([], []) for program in programs}
        for round_number in range(warm + keys):
            control = [program.page_down() for program in programs]
            server.take_output(False)
            typed = [program.page_down_typed(terminal) for program in programs]
            server.take_output(True)
            terminal.show("view:idle")
            if round_number >= warm:
                for program, one, other in zip(programs, control, typed):
                    figures[program.name][0].append(one)
                    figures[program.name][1].append(other)
        sizes = {program.name: server.size(program.pane) for program in programs}
        if any(size != "80x25" for size in sizes.values()):
            raise RuntimeError(f"the panes are not 80 x 25: {sizes}")
        return figures
    finally:
        server.close()
        if terminal is not None:
            terminal.close()


# ---- the report

def spread(values, scale, digits):
    return (f"{statistics.median(values) * scale:.{digits}f} "
            f"({min(values) * scale:.{digits}f}-{max(values) * scale:.{digits}f})")


CONTROL_COLUMNS = [("key to final screen, ms", 0, 1e3, 2), ("program CPU, ms", 1, 1e3, 3),
                   ("bytes written", 2, 1, 0), ("write() calls", 3, 1, 2), ("pieces tmux read", 4, 1, 2),
                   ("tmux server CPU, ms", 5, 1e3, 3)]
TYPED_COLUMNS = [("key to the terminal's last byte, ms", 0, 1e3, 2), ("bytes the terminal received", 1, 1, 0),
                 ("tmux server CPU, ms", 2, 1e3, 3)]


def print_way(runs, way, columns):
    """Per figure: each program's median of the runs' medians with the
    lowest-highest run, then ours over the best peer of each run."""
    names = list(runs[0])
    peer_names = [name for name in names if name not in OURS]
    for title, index, scale, digits in columns:
        print(f"  {title}")
        medians = [{name: statistics.median(f[index] for f in run[name][way]) for name in names} for run in runs]
        for name in names:
            print(f"    {name:<10} {spread([m[name] for m in medians], scale, digits)}")
        if not peer_names:
            continue
        for name in (n for n in OURS if n in names):
            ratios = [m[name] / best for m in medians if (best := min(m[p] for p in peer_names)) > 0]
            if ratios:
                print(f"    {name + ' / best peer':<22} {spread(ratios, 1, 2)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", default="build")
    parser.add_argument("--program", help="the program to time, instead of BIN_DIR/bexlor")
    parser.add_argument("--dir", default=tempfile.gettempdir())
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keys", type=int, default=30, help="PgDns timed per program, way and run")
    parser.add_argument("--mib", type=int, default=1024, help="size of the random file")
    args = parser.parse_args()
    bexlor = os.path.abspath(args.program or binary(args.bin_dir, "bexlor"))
    folder = tempfile.mkdtemp(prefix="bexlor-pgdn-", dir=args.dir)
    try:
        one_colour = make_one_colour_copy(folder, bexlor)
        path = os.path.join(folder, "random.img")
        make_random(path, args.mib)
        runs = [run_once(folder, path, bexlor, one_colour, args.keys, 3) for _ in range(args.runs)]
    finally:
        shutil.rmtree(folder, True)

    print(f"PgDn on a {args.mib} MiB random file, page-cached, 80 x 25 tmux panes, TERM=tmux-256color;")
    print(f"{args.runs} runs of {args.keys} PgDns per program and way, keys in turn; per PgDn, median of the runs'"
          " medians (lowest-highest run); ours / best peer: the ratio within each run")
    print(f"{ONE_COLOUR}: the program with Even Bytes / Main Window in the Odd Bytes' 1Fh, the page in one colour")
    print(f"load average at the end: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    print("Through a control-mode client (%output: the program's own output, formatted by tmux for the client)")
    print_way(runs, 0, CONTROL_COLUMNS)
    print("Typed into an attached client's terminal (TERM=xterm-256color: tmux's redraw, as a user's terminal gets it)")
    print_way(runs, 1, TYPED_COLUMNS)


if __name__ == "__main__":
    main()
