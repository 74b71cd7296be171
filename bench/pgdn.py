"""PgDn on a real terminal, beside the terminal peers in the same run.

The built program and three other hex viewers (hexedit, bvi and dhex, as
yardsticks) each run in an 80 x 25 window of one private tmux server
(`tmux -L NAME -f /dev/null`, TERM=tmux-256color) on the same page-cached
file of random bytes. A control-mode client of that server sends PgDn to
each in turn and sees every piece of output tmux reads from the pane
(`%output`), stamped as it arrives; once a pane has been quiet for a
while, the time from the key to its last piece is that key's "key to final
screen". The screen is captured then, and must differ from the one before.
Beside it, per PgDn: the program's CPU (/proc/PID/task/*/schedstat), the
bytes it wrote and its write() calls (/proc/PID/io), the pieces tmux
received, and the tmux server's CPU meanwhile, which grows with the bytes
it parses.

A run is one series of PgDns in every program, the keys taken in turn
(one to each program, then again), so that all see the same load; each
run's figure is its median, and the closing lines give the median over the
runs with the spread (lowest to highest) beside the peers of the same runs.

    python3 bench/pgdn.py --bin-dir build [--runs 5] [--keys 40] [--mib 1024]

Python standard library only; needs tmux, and skips a peer that is not
installed.
"""

import argparse
import os
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import binary  # noqa: E402

QUIET_S = 0.05        # a pane this long without output has drawn its screen
FIRST_OUTPUT_S = 5    # the longest a key may wait for the first output
START_TIMEOUT_S = 60  # bvi reads the whole file before it shows anything
OCTAL = re.compile(rb"\\([0-7]{3})")


def make_random(path, mib):
    with open(path, "wb") as f:
        for _ in range(mib):
            f.write(os.urandom(1 << 20))


class Server:
    """A private tmux server with one window per program and a control-mode
    client that reads what tmux reads from each pane."""

    def __init__(self, folder):
        self.name = f"bexlor-pgdn-{os.getpid()}"
        self.folder = folder
        self._run("new-session", "-d", "-s", "bench", "-x", "80", "-y", "25", "-n", "idle", "sleep", "86400")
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

    # ---- the control client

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

    # ---- the programs

    def start(self, name, argv):
        env = ["env", "TERM=tmux-256color", "LC_ALL=C.UTF-8"]
        reply = self.command(f"new-window -d -P -F '#{{pane_id}} #{{pane_pid}}' -t bench: -n {name} -c {self.folder} "
                             + " ".join(f"'{a}'" for a in env + argv))
        pane, pid = reply[-1].decode().split()
        return pane, int(pid)

    def screen(self, pane, colours=True):
        return b"\n".join(self.command(f"capture-pane -p {'-e ' if colours else ''}-t {pane}"))

    def size(self, pane):
        return self.command(f"display-message -p -t {pane} '#{{pane_width}}x#{{pane_height}}'")[-1].decode()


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
        self.pane, self.pid = server.start(name, argv)
        deadline = time.monotonic() + START_TIMEOUT_S
        while ready.encode() not in (screen := server.screen(self.pane, colours=False)):
            if b"[Hit return to continue]" in screen:  # bvi, after a long file name
                server.command(f"send-keys -t {self.pane} Enter")
            if time.monotonic() > deadline:
                raise RuntimeError(f"{name} did not start:\n{server.screen(self.pane).decode(errors='replace')}")
            server.quiet({}, 0.1)
        server.quiet({}, 0.5)
        self.last = server.screen(self.pane)
        self.runs = []

    def page_down(self):
        """One PgDn; its key to final screen (s), CPU (s), bytes, write() calls,
        pieces, and the tmux server's CPU (s) until the screen was quiet."""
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
        screen = self.server.screen(self.pane)
        # Under load a screen may come in parts further apart than the quiet.
        while screen == self.last and time.monotonic() < deadline:
            self.server.quiet(outputs, QUIET_S)
            screen = self.server.screen(self.pane)
        pieces = outputs.get(self.pane, [])
        if not pieces or screen == self.last:
            raise RuntimeError(f"PgDn changed nothing in {self.name} ({len(pieces)} pieces, screen "
                               f"{'as before' if screen == self.last else 'changed'}):\n"
                               f"{self.last.decode(errors='replace')}\n{screen.decode(errors='replace')}")
        self.last = screen
        wchar_after, syscw_after = io_counts(self.pid)
        return (pieces[-1][0] - sent, (cpu_ns(self.pid) - cpu) / 1e9, wchar_after - wchar,
                syscw_after - syscw, len(pieces), server_cpu / 1e9)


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


def peers(path, bexlor):
    """Each program: name, command line, text its first screen shows, and
    its page-down key when that is not PageDown."""
    candidates = [
        ("bexlor", [bexlor, path], "Mode: Read"),
        ("hexedit", ["hexedit", path], "00000000"),
        # bvi reads an Esc that comes alone as a key of its own: its own
        # page key, Ctrl-F, cannot be split under load.
        ("bvi", ["bvi", "-R", path], "00000000", "C-f"),
        ("dhex", ["dhex", "-f", write_dhex_config(os.path.dirname(path)), path], "Goto"),
    ]
    return [(c + ("PageDown",))[:4] for c in candidates if shutil.which(c[1][0])]


def run_once(folder, path, bexlor, keys, warm):
    """One run: every program started, then `keys` PgDns to each in turn;
    each program's list of per-key figures."""
    server = Server(folder)
    try:
        programs = [Program(server, *peer) for peer in peers(path, bexlor)]
        for _ in range(warm):
            for program in programs:
                program.page_down()
        figures = {program.name: [] for program in programs}
        for _ in range(keys):
            for program in programs:
                figures[program.name].append(program.page_down())
        sizes = {program.name: server.size(program.pane) for program in programs}
        if any(size != "80x25" for size in sizes.values()):
            raise RuntimeError(f"the panes are not 80 x 25: {sizes}")
        return figures
    finally:
        server.close()


def spread(values, scale, digits):
    return (f"{statistics.median(values) * scale:.{digits}f} "
            f"({min(values) * scale:.{digits}f}-{max(values) * scale:.{digits}f})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", default="build")
    parser.add_argument("--program", help="the program to time, instead of BIN_DIR/bexlor")
    parser.add_argument("--dir", default=tempfile.gettempdir())
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keys", type=int, default=40, help="PgDns timed per program and run")
    parser.add_argument("--mib", type=int, default=1024, help="size of the random file")
    args = parser.parse_args()
    bexlor = os.path.abspath(args.program or binary(args.bin_dir, "bexlor"))
    folder = tempfile.mkdtemp(prefix="bexlor-pgdn-", dir=args.dir)
    try:
        path = os.path.join(folder, "random.img")
        make_random(path, args.mib)
        runs = [run_once(folder, path, bexlor, args.keys, 3) for _ in range(args.runs)]
    finally:
        shutil.rmtree(folder, True)

    names = list(runs[0])
    columns = [("key to final screen, ms", 0, 1e3, 2), ("program CPU, ms", 1, 1e3, 3),
               ("bytes written", 2, 1, 0), ("write() calls", 3, 1, 2), ("pieces tmux read", 4, 1, 2),
               ("tmux server CPU, ms", 5, 1e3, 3)]
    print(f"PgDn on a {args.mib} MiB random file, page-cached, 80 x 25 tmux panes, TERM=tmux-256color;")
    print(f"{args.runs} runs of {args.keys} PgDns per program, keys in turn; per PgDn, median of the runs' medians"
          " (lowest-highest run)")
    print(f"load average at the end: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    for title, index, scale, digits in columns:
        print(f"  {title}")
        for name in names:
            per_run = [statistics.median(f[index] for f in run[name]) for run in runs]
            print(f"    {name:<8} {spread(per_run, scale, digits)}")
    best = {name: [] for name in names}
    for run in runs:
        ours = statistics.median(f[0] for f in run["bexlor"])
        peer_best = min(statistics.median(f[0] for f in run[name]) for name in names if name != "bexlor")
        best[names[0]].append(ours / peer_best)
    if len(names) > 1:
        print(f"  key to final screen / the best peer's, same run: {spread(best[names[0]], 1, 2)}")


if __name__ == "__main__":
    main()
