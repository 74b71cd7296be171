"""The function keys and the screen under a terminal type other than
tmux's own, one type a run (--term NAME): CTest runs it once for each type
and shows it as skipped where this machine has no terminfo entry for it."""

import argparse
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, main, parse_args, program, status  # noqa: E402

ARGS = None
TERM = None


def terminfo_known(term):
    return any(os.path.exists(os.path.join(d, term[0], term))
               for d in ("/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"))


class FunctionKeys(unittest.TestCase):
    def setUp(self):
        if not terminfo_known(TERM):
            self.skipTest(f"no terminfo entry for {TERM}")
        self.dir = tempfile.mkdtemp(prefix="bexlor-term-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.image = os.path.join(self.dir, "floppy.img")
        shutil.copyfile(os.path.join(ARGS.bin_dir, "sample", "floppy.img"), self.image)

    def test_function_keys(self):
        tty = Tmux([program(ARGS.bin_dir), "--drive", f"A={self.image}", "A:"], cwd=self.dir, term=TERM)
        self.addCleanup(tty.close)
        tty.wait_for("Mode: Read")
        tty.send_keys("S-F7")
        tty.wait_for("Sector:  0000 of  0B3F")
        tty.send_keys("F7")  # control bytes shown as their glyphs
        tty.wait_for(lambda s: "δ<É" in s.split("\n")[2])
        tty.send_keys("F7")
        tty.wait_for(lambda s: s.split("\n")[2][51:56] == "  .<.")
        tty.send_keys("End")
        tty.wait_for("Sector:  0B3F of  0B3F")
        tty.send_keys("F10")
        tty.wait_for("[ Read Mode Command Keys ]")
        tty.send_keys("F1")  # closes the help only
        screen = tty.wait_for(lambda s: "Command Keys" not in s)
        self.assertIn("Sector:  0B3F of  0B3F", status(screen))
        tty.send_keys("Home", "S-F7", "F5")
        tty.wait_for("Enter file/disk")
        tty.send_text("A:\r")
        tty.wait_for("Sector:     0 of  2879")
        self.assertEqual(tty.leave(), 0)


if __name__ == "__main__":
    ARGS = parse_args()
    term_parser = argparse.ArgumentParser()
    term_parser.add_argument("--term", required=True)
    options, rest = term_parser.parse_known_args(ARGS.rest[1:])
    TERM, ARGS.rest = options.term, [ARGS.rest[0]] + rest
    main(ARGS)
