"""The program under the terminal types people run it in: the bytes it
sends (terminfo's padding obeyed, never printed), the screen folded to
24 rows, and the keys each type sends as raw bytes."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, binary, main, parse_args  # noqa: E402

ARGS = None


def terminfo_known(term):
    return any(os.path.exists(os.path.join(d, term[0], term))
               for d in ("/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"))


class Sample(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-terms-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.image = os.path.join(self.dir, "floppy.img")
        shutil.copyfile(os.path.join(ARGS.bin_dir, "sample", "floppy.img"), self.image)

    def program(self, term="tmux-256color", **kwargs):
        if not terminfo_known(term):
            self.skipTest(f"no terminfo entry for {term}")
        program = os.path.abspath(binary(ARGS.bin_dir, "bexlor"))
        tty = Tmux([program, "--drive", f"A={self.image}", "A:"], cwd=self.dir, term=term, **kwargs)
        self.addCleanup(tty.close)
        return tty


class Padding(Sample):
    def test_padding_is_obeyed_not_printed(self):
        for term in ("vt100", "vt102"):
            with self.subTest(term=term):
                tty = self.program(term)
                tty.wait_for("Mode: Read")
                tty.record()
                tty.send_keys("End")  # a frame of moves and colours
                tty.wait_for("Sector:  2879 of  2879")
                tty.send_keys("F10")
                tty.wait_for("[ Read Mode Command Keys ]")
                data = tty.recorded(until=b"Command Keys")
                self.assertNotIn(b"$<", data)
                self.assertNotIn("$<", tty.screen_text())
                tty.close()


class TwentyFourRows(Sample):
    def test_the_top_row_is_folded_away(self):
        tall = self.program()
        tall_screen = tall.wait_for_frame()
        short = self.program(height=24)
        short_screen = short.wait_for_frame()
        self.assertEqual(short_screen.split("\n"), tall_screen.split("\n")[1:25])
        self.assertIn("Mode: Read", short_screen.split("\n")[0])
        short.send_keys("End")
        short.wait_for("Sector:  2879 of  2879")
        short.resize(80, 23)
        short.wait_for("Bexlor needs 80 x 24; this terminal is 80 x 23")
        short.resize(80, 24)
        screen = short.wait_for_frame()
        self.assertIn("Sector:  2879 of  2879", screen.split("\n")[0])


def send_bytes(tty, data):
    """Bytes as the terminal sends them, whole (tmux send-keys -H)."""
    tty._tmux("send-keys", "-t", "main", "-H", *(f"{b:02x}" for b in data))


class AltDigits(Sample):
    def test_alt_4_seeks_as_f4(self):
        tty = self.program()
        tty.wait_for("Mode: Read")
        for how in (lambda: tty.send_keys("M-4"), lambda: send_bytes(tty, b"\0334")):
            how()
            tty.wait_for("Sector number to seek:")
            tty.send_text("100")
            tty.send_keys("Enter")
            tty.wait_for("Sector:   100 of  2879")
            tty.send_keys("Home")
            tty.wait_for("Sector:     0 of  2879")


if __name__ == "__main__":
    ARGS = parse_args()
    main(ARGS)
