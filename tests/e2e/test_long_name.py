"""A source named by a path longer than the prompt's field, on a real
terminal: F5 offers the whole name, so Enter opens the same file again,
not the file its first 35 characters would name. A path of 200 bytes (a
long folder name and a long file name, each within Linux's 255) opens
whole from the command line, typed after F5 and picked in the browser."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, parse_args, program  # noqa: E402

ARGS = None
FIELD_WIDTH = 35
NAME = "sample_data_file_long_name.bin"


def frame(tty, condition):
    """The rows of the first whole frame after condition holds."""
    tty.wait_for(condition)
    return tty.wait_for_frame().split("\n")


def main_screen(text):
    return "Mode: Read" in text and "Enter file/disk" not in text and "*****  Bexlor  *****" not in text


class LongNameAtNewSource(unittest.TestCase):
    def setUp(self):
        # Under /tmp itself, whatever TMPDIR says, so that the field's width
        # falls inside the file's name and the decoy can be made beside it.
        base = tempfile.mkdtemp(prefix="bexlor-long-", dir="/tmp")
        self.addCleanup(shutil.rmtree, base, True)
        folder = os.path.join(base, "d")
        os.mkdir(folder)
        self.path = os.path.join(folder, NAME)
        self.assertGreater(len(self.path), FIELD_WIDTH)
        self.assertLess(len(folder) + 1, FIELD_WIDTH, "the cut must fall inside the name")
        with open(self.path, "wb") as f:
            f.write(b"L" * 600)
        # The file a name cut to the field's width would open.
        self.decoy = self.path[:FIELD_WIDTH]
        with open(self.decoy, "wb") as f:
            f.write(b"S" * 600)

    def test_f5_and_enter_open_the_same_file(self):
        with Tmux([program(ARGS.bin_dir), self.path], cwd="/") as tty:
            before = frame(tty, main_screen)
            self.assertIn(" sample_data_file_lo", before[1])  # row 2 shortens a long name
            self.assertIn("4C4C", before[2])
            tty.send_keys("F5")
            tty.wait_for(lambda s: "Enter file/disk" in s)
            tty.send_keys("Enter")
            after = frame(tty, main_screen)
            self.assertEqual(after[1], before[1], "row 2 names the same file")
            self.assertEqual(after[2], before[2], "the same bytes")
            self.assertNotIn("5353", after[2], "not the decoy's bytes")
            self.assertEqual(tty.leave(), 0)


class TwoHundredBytePath(unittest.TestCase):
    LENGTH = 200
    CUT = 120  # a decoy stands where a name cut to 120 bytes would end

    def setUp(self):
        base = tempfile.mkdtemp(prefix="bexlor-long-", dir="/tmp")
        self.addCleanup(shutil.rmtree, base, True)
        self.folder = os.path.join(base, "d" * 80)
        os.mkdir(self.folder)
        name = "f" * (self.LENGTH - len(self.folder) - 1 - 4) + ".bin"
        self.path = os.path.join(self.folder, name)
        self.assertEqual(len(self.path.encode()), self.LENGTH)
        self.assertLess(len(name), 255)
        self.assertLess(len(self.folder) + 1, self.CUT, "the cut must fall inside the file's name")
        with open(self.path, "wb") as f:
            f.write(b"L" * 600)
        self.decoy = self.path[: self.CUT]
        with open(self.decoy, "wb") as f:
            f.write(b"S" * 600)

    def opened_whole(self, tty):
        """The main screen on the long file: its bytes and its name."""
        rows = frame(tty, main_screen)
        self.assertIn("4C4C4C", rows[2], "the long file's bytes")
        self.assertNotIn("5353", rows[2], "not the decoy's")
        self.assertIn(" fffffffffffffffffff~ ", rows[1], "row 2 shortens the name")

    def test_from_the_command_line(self):
        with Tmux([program(ARGS.bin_dir), self.path], cwd="/") as tty:
            self.opened_whole(tty)
            self.assertEqual(tty.leave(), 0)

    def test_typed_after_f5(self):
        with Tmux([program(ARGS.bin_dir), self.decoy], cwd="/") as tty:
            frame(tty, main_screen)
            tty.send_keys("F5")
            tty.wait_for(lambda s: "Enter file/disk" in s)
            tty.send_text(self.path)
            tty.send_keys("Enter")
            self.opened_whole(tty)
            self.assertEqual(tty.leave(), 0)

    def test_picked_in_the_browser(self):
        with Tmux([program(ARGS.bin_dir), self.decoy], cwd="/") as tty:
            frame(tty, main_screen)
            tty.send_keys("F5")
            tty.wait_for(lambda s: "Enter file/disk" in s)
            tty.send_keys("C-e", "Enter")
            tty.wait_for("Directory path?")
            tty.send_text(self.folder + "/")
            tty.send_keys("Enter")
            # The decoy's name comes first in byte order, the long one beside it.
            tty.wait_for(lambda s: "fffffffffffff~" in s)
            tty.send_keys("Right", "Enter")
            self.opened_whole(tty)
            self.assertEqual(tty.leave(), 0)


if __name__ == "__main__":
    ARGS = parse_args()
    unittest.main(argv=ARGS.rest)
