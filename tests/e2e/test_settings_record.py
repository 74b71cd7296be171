"""The settings record inside the built program file, and a patched copy.

The built `bexlor` holds the settings stretch at file offset 4416 (record 8
at 4096, record offset 320) with the delivered values. A copy whose setting
bytes are changed in the file starts with the changed values: the program
reads them from its own loaded image, not from constants it was built with.
"""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, main, parse_args, program  # noqa: E402

ARGS = None

RECORD = 4096
STRETCH = RECORD + 320
NO_CONFIRM = RECORD + 362
HEX_NUMBERS = RECORD + 367
FIRST_COLOUR = RECORD + 372
DELIVERED_COLOURS = [79, 78, 31, 30, 47, 29, 1, 26, 78, 79, 79]
MARKER = b"Data goes here:"


def colour_offset(i):
    return FIRST_COLOUR + 5 * i


class StoredRecord(unittest.TestCase):
    def setUp(self):
        with open(program(ARGS.bin_dir), "rb") as f:
            self.image = f.read()

    def test_stretch_holds_marker_and_delivered_values(self):
        self.assertEqual(self.image[STRETCH], 15)
        self.assertEqual(self.image[STRETCH + 1:STRETCH + 16], MARKER)
        self.assertEqual(self.image[NO_CONFIRM], 0)
        self.assertEqual(self.image[HEX_NUMBERS], 0)
        self.assertEqual([self.image[colour_offset(i)] for i in range(11)], DELIVERED_COLOURS)

    def test_marker_appears_once(self):
        # The program reads the record at a fixed offset; a second copy of
        # the stretch elsewhere would mean the record is not the one in use.
        self.assertEqual(self.image.count(b"\x0f" + MARKER), 1)


class PatchedCopy(unittest.TestCase):
    """Runs the original and a patched copy on the same file and compares."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-settings-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.source = os.path.join(self.dir, "data.bin")
        with open(self.source, "wb") as f:
            f.write(bytes(range(256)) * 2 * 20)  # 20 sectors: lastSector 20

    def patched(self, changes):
        original = program(ARGS.bin_dir)
        copy = os.path.join(self.dir, "bexlor-patched")
        shutil.copy2(original, copy)
        with open(copy, "r+b") as f:
            for offset, value in changes.items():
                f.seek(offset)
                f.write(bytes([value]))
        return copy

    def main_screen(self, program):
        """Row 2 text and the first cell of row 24 (colour 3) once the main
        screen is up; the program is then left with F9."""
        with Tmux([program, self.source], cwd=self.dir) as tty:
            tty.wait_for("Mode: Read")
            status = tty.wait_for_frame().split("\n")[1]
            cell = tty.colour_row(24)[0]
            self.assertEqual(tty.leave(), 0)
        return status, cell

    def test_copy_starts_with_the_patched_values(self):
        status, cell = self.main_screen(program(ARGS.bin_dir))
        self.assertIn("Sector:     0 of    20", status)
        self.assertEqual(cell.bg, 4)  # colour 3 = 1Eh: blue background

        copy = self.patched({HEX_NUMBERS: 1, colour_offset(3): 0x4E})
        status, cell = self.main_screen(copy)
        self.assertIn("Sector:  0000 of  0014", status)
        self.assertEqual(cell.bg, 1)  # 4Eh: red background (ANSI red is 1)

    def test_no_confirm_byte_skips_the_exit_prompt(self):
        copy = self.patched({NO_CONFIRM: 1})
        with Tmux([copy, self.source], cwd=self.dir) as tty:
            tty.wait_for("Mode: Read")
            tty.send_keys("F9")
            self.assertEqual(tty.wait_exit(), 0)

    def test_the_hidden_failure_line_is_blank_without_colours(self):
        # A copy whose record has no marker fails its own check: its failure
        # line shows, then is hidden in black on black before the name is
        # asked for. A terminal without colours must show it gone too.
        copy = self.patched({STRETCH + 1: ord("X")})
        with Tmux([copy, "/I"], cwd=self.dir, term="vt100") as tty:
            tty.wait_for("holds no settings - try again!")
            screen = tty.wait_for("Enter the filename you have chosen")
            self.assertEqual(screen.split("\n")[6][4:74].strip(), "")  # row 7, columns 5 to 74
            tty.send_keys("Escape")
            self.assertEqual(tty.wait_exit(), 0)


if __name__ == "__main__":
    ARGS = parse_args()
    main(ARGS)
