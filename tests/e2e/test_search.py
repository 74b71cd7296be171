"""Seeks and searches on a real terminal: F8 and F6 on the sample floppy
with the found bytes in their colour, a 7-digit F4 on a 1 GiB file, and a
scan of a large file stopped by a key."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import parse_args, program, started, PC_TO_ANSI  # noqa: E402

ARGS = None
FOUND = 0x1A  # the delivered "Bytes Found by Search" colour


def pc(attribute):
    """(fg, bg) as the terminal shows a PC attribute."""
    fg = attribute & 15
    return PC_TO_ANSI[fg & 7] + (8 if fg & 8 else 0), PC_TO_ANSI[(attribute >> 4) & 7]


class Search(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-search-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def start(self, *arguments):
        return started(self, [program(ARGS.bin_dir), *arguments], cwd=self.dir)

    def sparse(self, name, size, marks):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.truncate(size)
            for at, data in marks:
                f.seek(at)
                f.write(data)
        return path

    def assert_marked(self, tty, byte, marked=True):
        """Byte `byte` of the sector shown: its hex digits and character in
        the found colour (or not)."""
        cells = tty.colour_row(3 + byte // 24)
        hex_column = 4 + 2 * (byte % 24)
        for column in (hex_column, hex_column + 1, 54 + byte % 24):
            colours = (cells[column - 1].fg, cells[column - 1].bg)
            self.assertEqual(colours == pc(FOUND), marked, f"byte {byte} at column {column}")

    def answer(self, tty, prompt, text=""):
        """Waits for a field's prompt, types text into it and presses Enter."""
        tty.wait_for(prompt)
        if text:
            tty.send_text(text)
        tty.send_keys("Enter")

    def search(self, tty, key, prompt, pattern):
        """A search for pattern from the first sector."""
        tty.send_keys(key)
        self.answer(tty, prompt, pattern)
        self.answer(tty, "Start at sector:")

    def quit(self, tty):
        tty.send_keys("Escape")
        tty.wait_for("Exit to DOS?")
        tty.send_text("y")
        self.assertEqual(tty.wait_exit(), 0)

    def test_text_and_bytes_of_the_sample_files(self):
        image = os.path.join(self.dir, "floppy.img")
        shutil.copyfile(os.path.join(ARGS.bin_dir, "sample", "floppy.img"), image)
        tty = self.start("--drive", f"A={image}", "A:")

        # FOX.TXT's text lies in sector 34 from byte 4.
        self.search(tty, "F8", "Enter text to find:", "quick brown")
        screen = tty.wait_for("Sector:    34 of  2879")
        self.assertIn("The quick brown fox", screen)
        self.assertNotIn("Scanning...", screen)
        for byte in range(4, 15):
            self.assert_marked(tty, byte)
        self.assert_marked(tty, 15, marked=False)

        # BYTES.BIN holds 0..255 three times: FD FE FF 00 01 first stands
        # in sector 35 at byte 253.
        self.search(tty, "F6", "Find Hex Sequence", "fd fe ff 00 01")
        screen = tty.wait_for("Sector:    35 of  2879")
        for byte in range(253, 258):
            self.assert_marked(tty, byte)
        self.assert_marked(tty, 252, marked=False)

        tty.send_keys("PgDn")  # the move clears the marks before it runs
        tty.wait_for("Sector:    36 of  2879")
        tty.send_keys("PgUp")
        tty.wait_for("Sector:    35 of  2879")
        self.assert_marked(tty, 253, marked=False)
        self.quit(tty)

    def test_seven_digit_sector_of_a_gibibyte(self):
        path = self.sparse("gib.img", 1 << 30, [(1234567 * 512, b"SEVEN-DIGITS")])
        tty = self.start(path)
        tty.send_keys("F4")
        self.answer(tty, "Sector number to seek:", "1234567")
        screen = tty.wait_for("Sector: 1234567 of 2097152")
        self.assertIn("SEVEN-DIGITS", screen)
        self.quit(tty)

    def test_a_key_stops_the_scan_of_a_large_file(self):
        size = 64 << 30
        path = self.sparse("big.img", size, [(40_000_000 * 512, b"FAR-PAST-FOUR-GIB")])
        tty = self.start(path)
        tty.send_keys("F4")
        self.answer(tty, "Sector number to seek:", "40000000")
        screen = tty.wait_for("Sector: 40000000 of 134217728")
        self.assertIn("FAR-PAST-FOUR-GIB", screen)

        self.search(tty, "F8", "Enter text to find:", "never there")
        tty.wait_for("Scanning...")
        tty.send_text("x")
        screen = tty.wait_for("Search ABORTED.  Press any key:")
        self.assertNotIn("Scanning...", screen)
        tty.send_text("x")
        screen = tty.wait_for(lambda s: "ABORTED" not in s and "Sector: 40000000 of 134217728" in s)
        self.assertIn("FAR-PAST-FOUR-GIB", screen)
        self.quit(tty)


if __name__ == "__main__":
    ARGS = parse_args()
    unittest.main(argv=ARGS.rest)
