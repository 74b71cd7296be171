"""Resizes as a window manager or a user dragging a corner makes them: a
storm of random sizes, from 1 x 1 to 300 x 100, during a scan and in a
dialog, and starts at 1 x 1, 79 x 24 and 300 x 100. The program never
crashes and takes no resize for a key: the scan goes on, the dialog keeps
what was typed, and back at 80 x 25 the screen is whole again. Too small,
it says so; large, it draws its 80 x 25 at the top left."""

import os
import random
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import main, parse_args, program, started, status  # noqa: E402

ARGS = None
STORM = 40


def notice(width, height):
    return f"Bexlor needs 80 x 24; this terminal is {width} x {height}"


class ResizeStorms(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-resize-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.image = os.path.join(self.dir, "floppy.img")
        shutil.copyfile(os.path.join(ARGS.bin_dir, "sample", "floppy.img"), self.image)
        self.chance = random.Random(os.environ.get("BEXLOR_SEED", "storm"))

    def start(self, *parameters, **kwargs):
        return started(self, [program(ARGS.bin_dir), *parameters], cwd=self.dir, wait=None, **kwargs)

    def storm(self, tty):
        """Random sizes one after another as fast as tmux makes them, the
        smallest and largest among them; then 80 x 25 again."""
        sizes = [(1, 1), (300, 100), (79, 24), (80, 24)]
        sizes += [(self.chance.randint(1, 300), self.chance.randint(1, 100)) for _ in range(STORM)]
        self.chance.shuffle(sizes)
        for width, height in sizes:
            tty.resize(width, height)
        self.assertIsNone(tty.exit_status(), "the program ended in the storm")
        tty.resize(80, 25)

    def test_during_a_scan(self):
        big = os.path.join(self.dir, "big.img")
        with open(big, "wb") as f:
            f.truncate(16 << 30)
        tty = self.start("big.img")
        tty.wait_for("Mode: Read")
        before = tty.wait_for_frame().split("\n")
        tty.send_keys("F8")
        tty.wait_for("Enter text to find:")
        tty.send_text("nowhere\r")
        tty.wait_for("Start at sector:")
        tty.send_keys("Enter")
        tty.wait_for("Searching for nowhere")
        self.storm(tty)
        # Still scanning: no resize stopped it as a key would.
        first = tty.wait_for(lambda s: "Searching for nowhere" in s and "Mode: Read" in s)
        tty.wait_for(lambda s: "Searching for nowhere" in s and status(s) != status(first))
        self.assertNotIn("ABORTED", tty.screen_text())
        tty.send_text("x")
        tty.wait_for("Search ABORTED.  Press any key:")
        tty.send_keys("Escape")
        self.assertEqual(tty.wait_for(lambda s: s.split("\n") == before).split("\n"), before)
        self.assertEqual(tty.leave(), 0)

    def test_in_a_dialog(self):
        tty = self.start("--drive", "A=floppy.img", "A:")
        tty.wait_for("Mode: Read")
        tty.send_keys("F4")
        tty.wait_for("Sector number to seek:")
        tty.send_text("12")
        before = tty.wait_for(lambda s: "seek: 12" in s).split("\n")
        cursor = tty.display("#{cursor_flag} #{cursor_x},#{cursor_y}")
        self.storm(tty)
        self.assertEqual(tty.wait_for(lambda s: s.split("\n") == before).split("\n"), before)
        self.assertEqual(tty.display("#{cursor_flag} #{cursor_x},#{cursor_y}"), cursor)
        tty.send_text("3\r")
        tty.wait_for("Sector:   123 of  2879")
        self.assertEqual(tty.leave(), 0)
        with open(self.image, "rb") as f, open(os.path.join(ARGS.bin_dir, "sample", "floppy.img"), "rb") as g:
            self.assertTrue(f.read() == g.read(), "the image changed")

    def test_started_at_odd_sizes(self):
        for width, height in ((1, 1), (79, 24), (300, 100)):
            with self.subTest(size=f"{width} x {height}"):
                tty = self.start("--drive", "A=floppy.img", "A:", width=width, height=height)
                if width >= 80:
                    screen = tty.wait_for(lambda s: "F10:Help" in s.split("\n")[24]).split("\n")
                    self.assertIn("A:", status("\n".join(screen)))
                    self.assertEqual("".join(row[80:] for row in screen).strip(), "", "drawn beside the screen")
                    self.assertEqual("".join(screen[25:]).strip(), "", "drawn below the screen")
                else:
                    shown = notice(width, height)[:width]
                    tty.wait_for(lambda s: s.split("\n")[0].rstrip() == shown)
                    tty.send_keys("F3", "PgDn")  # dropped with the bell
                    tty.resize(80, 25)
                    tty.wait_for("Mode: Read")
                    self.assertIn("Sector:     0 of  2879", status(tty.wait_for_frame()))
                self.assertIsNone(tty.exit_status())
                self.assertEqual(tty.leave(), 0)


if __name__ == "__main__":
    ARGS = parse_args()
    main(ARGS)
