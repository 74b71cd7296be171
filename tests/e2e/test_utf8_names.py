"""UTF-8 names on a real terminal: `café.bin` typed after F5 (the é as
the terminal sends it, in UTF-8) and picked in the browser opens that file,
not `caf.bin`, and row 2 shows it as `café.bin`. A name that is not UTF-8
(Latin-1 `caf\\xe9.bin`) is listed as its bytes' glyphs and opens by its
bytes. The browser shows a long highlighted name whole below the list."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, binary, main, parse_args  # noqa: E402

ARGS = None


def program():
    return os.path.abspath(binary(ARGS.bin_dir, "bexlor"))


def main_screen(text):
    return "Mode: Read" in text and "Enter file/disk" not in text and "Directory" not in text


class Utf8Names(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-names-", dir="/tmp")
        self.addCleanup(shutil.rmtree, self.dir, True)
        files = {
            "start.bin".encode(): b"S",
            "café.bin".encode(): b"E",
            b"caf.bin": b"X",  # what the name opened while the field dropped the é
            b"caf\xe9.bin": b"L",  # Latin-1: no UTF-8
            "backup-2024-01-01.img".encode(): b"1",
            "backup-2024-01-02.img".encode(): b"2",
        }
        for name, byte in files.items():
            with open(os.path.join(os.fsencode(self.dir), name), "wb") as f:
                f.write(byte * 600)

    def opened(self, tty, shown, byte):
        tty.wait_for(main_screen)
        rows = tty.wait_for_frame().split("\n")
        self.assertIn(f" {shown} ", rows[1], "row 2 names the file as the list did")
        self.assertIn(f"{byte:02X}" * 8, rows[2], "the file's own bytes")

    def new_source(self, tty):
        tty.wait_for(main_screen)
        tty.send_keys("F5")
        tty.wait_for("Enter file/disk")

    def test_typed_after_f5(self):
        with Tmux([program(), "start.bin"], cwd=self.dir) as tty:
            self.new_source(tty)
            tty.send_text("café.bin")
            tty.wait_for("café.bin")
            tty.send_keys("Enter")
            self.opened(tty, "café.bin", ord("E"))
            self.assertEqual(tty.leave(), 0)

    def test_picked_in_the_browser(self):
        # In byte order: backup-...-01, -02, caf.bin, café.bin, cafΘ.bin,
        # start.bin; three columns of two.
        cases = [(["Down", "Right"], "café.bin", "E"), (["Right", "Right"], "cafΘ.bin", "L")]
        for keys, shown, byte in cases:
            with self.subTest(shown), Tmux([program(), "start.bin"], cwd=self.dir) as tty:
                self.new_source(tty)
                tty.send_keys("C-e", "Enter")
                tty.wait_for("Directory path?")
                tty.send_keys("Enter")
                screen = tty.wait_for("start   .bin")
                self.assertIn("café    .bin", screen)
                self.assertIn("cafΘ    .bin", screen)
                tty.send_keys(*keys, "Enter")
                self.opened(tty, shown, ord(byte))
                self.assertEqual(tty.leave(), 0)

    def test_the_browser_shows_a_cut_name_whole(self):
        with Tmux([program(), "start.bin"], cwd=self.dir) as tty:
            self.new_source(tty)
            tty.send_keys("C-e", "Enter")
            tty.wait_for("Directory path?")
            tty.send_keys("Enter")
            rows = tty.wait_for("start   .bin").split("\n")
            self.assertIn("backup-2024-0~ caf     .bin", rows[6])
            self.assertIn("backup-2024-0~ café    .bin", rows[7])
            self.assertIn(" backup-2024-01-01.img ", rows[8])
            tty.send_keys("Down")
            rows = tty.wait_for(" backup-2024-01-02.img ").split("\n")
            self.assertIn(" backup-2024-01-02.img ", rows[8])
            tty.send_keys("Right")
            rows = tty.wait_for(lambda s: "backup-2024-01-02" not in s).split("\n")
            self.assertEqual(rows[8][8:71].strip(), "", "café.bin is not cut: the row is blank")
            tty.send_keys("Escape")
            tty.wait_for("Enter file/disk")
            tty.send_keys("Escape")
            self.assertEqual(tty.wait_exit(), 0)


if __name__ == "__main__":
    ARGS = parse_args()
    main(ARGS)
