"""Random keys through the real terminal host, with a shadow copy of the
sources: whatever is typed, the program never crashes, never reports a
sanitizer fault (run it on the sanitizer build), never hangs, and never
changes a byte it was not told to write.

The program runs on a file (s.bin, 9.5 sectors) and, in turn, on a drive
image (d.img as A:, 10 sectors), started again each time the keys end it.
Keys go one at a time, each chosen at random from weights that depend on
what the screen shows (so that the runs reach Edit mode, its question,
the customization screen and the other dialogs), with now and then a burst
typed ahead. A sector counts as written when Y answered "WRITE the Sector"
while it was shown, or F4 wrote it with no question (Confirm Writes off).
After the run:

- each source has its size, and differs from its shadow only in sectors
  written;
- every other file in the folder (Recovery Files) holds whole records;
- the program file (a copy, which Ctrl-Z may update) is the old one or
  differs only in its settings record, runs, and has nothing beside it;
- every start ended with exit code 0 and no sanitizer report.

Names typed are letters and digits only, and while a name prompt shows
nothing deletes its offered text, so the program can only reach the run's
own folder; as root it runs as nobody. CTest runs it briefly; by hand, on
the sanitizer build, for ten minutes or more:

    make build BUILD=build-asan SANITIZE=ON
    python3 tests/e2e/test_random_keys.py --bin-dir build-asan --source-dir . --minutes 10 [--seed N]
"""

import argparse
import collections
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, main, parse_args, poll_until, program, status  # noqa: E402

ARGS = None
MINUTES = 1 / 6
SEED = None
NOBODY = 65534
RECORD = 4096
SECTOR = 512

NAME_PROMPTS = ("Enter file/disk", "Directory path?", "File to use for saving", "Enter the filename you have chosen")
LETTERS = list("abcdefghijklmnopqrstuvwxyzABCDEF0123456789 ")
# Keys by tmux name, each with its weight in Read mode and most dialogs.
KEYS = {
    **{f"F{n}": 3 for n in range(1, 11)}, "F9": 1, "S-F4": 2, "S-F7": 2, "S-F8": 2,
    **{f"M-{n}": 1 for n in range(10)}, "M-$": 1, "M-&": 1, "M-*": 1,
    "Up": 3, "Down": 3, "Left": 3, "Right": 3, "PgUp": 3, "PgDn": 3, "Home": 2, "End": 2,
    "Tab": 2, "BTab": 1, "IC": 1, "DC": 1, "Enter": 5, "Escape": 2, "BSpace": 2,
    "C-c": 1, "C-e": 1, "C-r": 1, "C-z": 1, "y": 3, "n": 2, **{c: 1 for c in LETTERS},
}
# What deletes part of a name field's offered text, which could leave a
# folder above the run's own: never typed at a name prompt. Ctrl-E, which
# clears the field whole, is: a name typed after it is in the run's folder.
DELETING = {"BSpace", "DC"}
# Never typed ahead: the keys that write, and Esc, which joins the key
# after it into an Alt chord.
NOT_AHEAD = {"F4", "M-4", "y", "Y", "Escape"}
# Where the screen asks one thing, the likely answers weigh more (over a
# weight of 1 for every other key); the first marker on the screen counts.
CONTEXTS = (
    ("WRITE the Sector", {"y": 40, "n": 10}),
    ("Exit to DOS?", {"y": 2, "n": 10}),
    ("Press:  <P>ermanent, <T>emporary", {"p": 6, "t": 6}),
    ("ppend or ", {"a": 6, "o": 6}),
    ("Pick a Color", {"Up": 3, "Down": 3, "Left": 3, "Right": 3, "Enter": 4, "b": 2, "Escape": 2}),
    ("Customization for", {"Up": 4, "Down": 8, "Enter": 8, "Escape": 3, "y": 3, "n": 3, "F3": 1, "F4": 1}),
    ("Directory of", {"Up": 3, "Down": 3, "Left": 3, "Right": 3, "PgDn": 1, "Enter": 6, "Escape": 2}),
    ("Enter file/disk", {"C-e": 6, "Enter": 8}),
    ("Directory path?", {"Enter": 8}),
    ("File to use for saving", {"C-e": 3, "Enter": 6}),
)
EDIT_KEYS = {**{c: 3 for c in "0123456789abcdefABCDEF"}, "F4": 8, "M-4": 2, "Tab": 3, "Escape": 2, "F3": 1}
SECTOR_ON_ROW_2 = re.compile(r"Sector:\s+([0-9A-F]+) of")


def sector_shown(screen):
    match = SECTOR_ON_ROW_2.search(status(screen))
    if match is None:
        return None
    text = match.group(1)
    return int(text, 16) if not text.isdigit() or (len(text) == 4 and text.startswith("0")) else int(text)


def name_shown(screen):
    """Row 2's name: the text before "Sector:", after the position bar."""
    return status(screen)[1:].split("Sector:")[0].strip()


def steady(tty, timeout=20.0):
    """The screen once two looks 30 ms apart agree."""
    previous = [None]

    def read():
        time.sleep(0.03)
        return tty.screen_text()

    def same(text):
        agreed, previous[0] = text == previous[0], text
        return agreed

    return poll_until(read, same, timeout, lambda text: f"the screen never settled:\n{text}")


class Run:
    """One random-key run: the folder, the sources and their shadows, the
    program copy, and what the keys wrote."""

    def __init__(self, test, chance):
        self.test, self.chance = test, chance
        self.top = tempfile.mkdtemp(prefix="bexlor-random-")
        # The program's folder is short, so row 2 shows its paths whole.
        self.work = tempfile.mkdtemp(prefix="b", dir="/tmp")
        test.addCleanup(shutil.rmtree, self.top, True)
        test.addCleanup(shutil.rmtree, self.work, True)
        for folder in ("program", "shadow", "reports"):
            os.mkdir(os.path.join(self.top, folder))
        self.sources = {"s.bin": bytes(chance.randrange(256) for _ in range(9 * SECTOR + 256)),
                        "d.img": self.drive_image()}
        for name, data in self.sources.items():
            for folder in (self.work, os.path.join(self.top, "shadow")):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
        self.copy = os.path.join(self.top, "program", "bexlor")
        shutil.copy2(program(ARGS.bin_dir), self.copy)
        with open(self.copy, "rb") as f:
            self.original_program = f.read()
        self.reports = os.path.join(self.top, "reports")
        self.names = {"s.bin": "s.bin", f"{self.work}/s.bin": "s.bin", "d.img": "d.img",
                      f"{self.work}/d.img": "d.img", "A:": "d.img"}
        self.written = {"s.bin": set(), "d.img": set()}
        self.keys = self.starts = 0
        self.trail = collections.deque(maxlen=40)  # the last keys, for a failure's message
        self.seen = collections.Counter()  # the dialogs the keys reached
        if os.geteuid() == 0:
            os.chmod(self.top, 0o755)  # nobody finds the program file in it
            for path in (self.work, *(os.path.join(self.work, n) for n in self.sources),
                         os.path.join(self.top, "program"), self.copy, self.reports):
                os.chown(path, NOBODY, NOBODY)

    def drive_image(self):
        image = bytearray(self.chance.randrange(256) for _ in range(10 * SECTOR))
        image[19:21] = (10).to_bytes(2, "little")
        return bytes(image)

    def command(self):
        parameters = ["s.bin"] if self.starts % 2 == 0 else ["--drive", "A=d.img", "A:"]
        command = [self.copy, *parameters]
        if os.geteuid() == 0:
            command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", *command]
        return command

    def start(self):
        self.starts += 1
        report = os.path.join(self.reports, "report")
        env = {"ASAN_OPTIONS": f"log_path={report}",
               "UBSAN_OPTIONS": f"log_path={report}:print_stacktrace=1:halt_on_error=1"}
        tty = Tmux(self.command(), cwd=self.work, env=env)
        self.test.addCleanup(tty.close)
        return tty

    # ---- choosing keys

    def weights(self, screen):
        weights = KEYS
        for marker, answers in CONTEXTS:
            if marker in screen:
                weights = {**{k: 1 for k in KEYS}, **answers}
                break
        else:
            if "Mode: Edit" in status(screen) and "Abs.:" in screen:
                weights = {**{k: 1 for k in KEYS}, **EDIT_KEYS}
        if any(prompt in screen for prompt in NAME_PROMPTS):
            weights = {k: w for k, w in weights.items() if k not in DELETING}
        return weights

    def pick(self, weights):
        keys = list(weights)
        return self.chance.choices(keys, [weights[k] for k in keys])[0]

    def send(self, tty, key):
        self.trail.append(key)
        if len(key) == 1:
            tty.send_text(key)
        else:
            tty.send_keys(key)
        self.keys += 1

    # ---- what was written

    def note_write(self, screen):
        source = self.names.get(name_shown(screen))
        sector = sector_shown(screen)
        if source is not None and sector is not None:
            self.written[source].add(sector)

    def step(self, tty, screen):
        """One key (or a burst typed ahead); returns the screen after it."""
        weights = self.weights(screen)
        for marker in ("WRITE the Sector", "Mode: Edit", "Customization for", "Pick a Color", "Directory of",
                       "File to use for saving", "ppend or ", "Scanning", "Press any key to exit Help"):
            self.seen[marker] += marker in screen
        if self.chance.random() < 0.05 and not any(p in screen for p in NAME_PROMPTS):
            burst = [k for k in (self.pick(weights) for _ in range(self.chance.randint(2, 5))) if k not in NOT_AHEAD]
            for key in burst:
                self.send(tty, key)
            return steady(tty)
        key = self.pick(weights)
        asked = "WRITE the Sector" in screen
        editing = "Mode: Edit" in status(screen) and not asked
        self.send(tty, key)
        after = steady(tty)
        if asked and key in ("y", "Y"):
            self.note_write(screen)
        elif editing and key in ("F4", "M-4") and "WRITE the Sector" not in after:
            self.note_write(screen)  # Confirm Writes is off: F4 wrote at once
        return after

    # ---- the way out, and the checks

    def leave(self, tty):
        """Answers whatever is asked until the program ends; False if it
        does not end within 60 keys (it hangs)."""
        for _ in range(60):
            if tty.exit_status() is not None:
                return True
            screen = steady(tty)
            if tty.exit_status() is not None:
                return True
            answer = next((a for m, a in (("WRITE the Sector", "n"), ("Exit to DOS?", "y"),
                                          ("Press:  <P>ermanent", "t"), ("ppend or ", "a"))
                           if m in screen), "Escape")
            self.send(tty, answer)
        return tty.exit_status() is not None

    def check_end(self, tty):
        code = tty.wait_exit(timeout=30)
        reports = os.listdir(self.reports)
        report = ""
        for name in reports:
            with open(os.path.join(self.reports, name), errors="replace") as f:
                report += f.read()
        self.test.assertEqual(reports, [], f"a sanitizer reported, after {self.keys} keys, the last "
                                           f"{list(self.trail)}:\n{report}")
        self.test.assertEqual(code, 0, f"start {self.starts} ended with {code} after {self.keys} keys, the last "
                                       f"{list(self.trail)}; the screen:\n{tty.screen_text()}")

    def check_files(self):
        for name, data in self.sources.items():
            with open(os.path.join(self.work, name), "rb") as f:
                now = f.read()
            self.test.assertEqual(len(now), len(data), f"{name} changed size")
            changed = {i // SECTOR for i in range(len(data)) if now[i] != data[i]}
            self.test.assertLessEqual(changed, self.written[name],
                                      f"{name}: sectors changed that were never written")
        for name in os.listdir(self.work):
            if name not in self.sources:
                size = os.path.getsize(os.path.join(self.work, name))
                self.test.assertEqual(size % SECTOR, 0, f"{name} holds {size} bytes: not whole records")
        with open(self.copy, "rb") as f:
            now = f.read()
        self.test.assertEqual(len(now), len(self.original_program))
        outside = [i for i in range(len(now)) if now[i] != self.original_program[i]
                   and not RECORD <= i < RECORD + SECTOR]
        self.test.assertEqual(outside[:10], [], "the program file changed outside its settings record")
        self.test.assertEqual(os.listdir(os.path.dirname(self.copy)), ["bexlor"])
        self.test.assertEqual(subprocess.run([self.copy, "--version"], capture_output=True,
                                             timeout=60).returncode, 0, "the program file does not run")


class RandomKeys(unittest.TestCase):
    def test_random_keys(self):
        if os.geteuid() == 0 and shutil.which("setpriv") is None:
            self.skipTest("running as root without setpriv")
        seed = SEED if SEED is not None else random.randrange(1 << 32)
        print(f"seed {seed}, {MINUTES} minutes", flush=True)
        run = Run(self, random.Random(seed))
        deadline = time.monotonic() + MINUTES * 60
        while time.monotonic() < deadline:
            tty = run.start()
            screen = tty.wait_for(lambda s: "Mode: Read" in s or tty.exit_status() is not None, timeout=30)
            quiet = 0
            while time.monotonic() < deadline and tty.exit_status() is None:
                after = run.step(tty, screen)
                quiet = quiet + 1 if after == screen else 0
                screen = after
                if quiet >= 200:  # nothing moved for long: it must still find its way out
                    break
            if tty.exit_status() is None:
                self.assertTrue(run.leave(tty), f"the program does not end after {list(run.trail)}; "
                                                f"the screen:\n{tty.screen_text()}")
            run.check_end(tty)
            tty.close()
        run.check_files()
        print(f"{run.keys} keys, {run.starts} starts, sectors written: "
              f"{ {n: sorted(s) for n, s in run.written.items()} }; screens seen: {dict(run.seen)}", flush=True)


if __name__ == "__main__":
    own = argparse.ArgumentParser(add_help=False)
    own.add_argument("--minutes", type=float, default=MINUTES)
    own.add_argument("--seed", type=int)
    known, rest = own.parse_known_args(sys.argv[1:])
    MINUTES, SEED = known.minutes, known.seed
    ARGS = parse_args([sys.argv[0]] + rest)
    main(ARGS)
