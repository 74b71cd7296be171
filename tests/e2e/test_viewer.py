"""Read mode on a real terminal: the sample floppy opened as drive A:, the
sector moves, the view switches, the help and exit windows with their
colours, and sources far larger than 65536 sectors."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, main, parse_args, program, program_version, status, PC_TO_ANSI  # noqa: E402

ARGS = None


def ansi(pc_colour):
    """The terminal colour number of a PC colour (0-15) on a 16-colour terminal."""
    return PC_TO_ANSI[pc_colour & 7] + (8 if pc_colour & 8 else 0)


def colours(cell):
    return cell.fg, cell.bg


def pc(attribute):
    """(fg, bg) as the terminal shows a PC attribute."""
    return ansi(attribute & 15), PC_TO_ANSI[(attribute >> 4) & 7]


class SampleFloppy(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-viewer-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.image = os.path.join(self.dir, "floppy.img")
        shutil.copyfile(os.path.join(ARGS.bin_dir, "sample", "floppy.img"), self.image)

    def open_floppy(self):
        tty = Tmux([program(ARGS.bin_dir), "--drive", f"A={self.image}", "A:"], cwd=self.dir)
        self.addCleanup(tty.close)
        tty.wait_for("Mode: Read")
        tty.wait_for_frame()
        return tty

    def test_pages_through_the_floppy(self):
        tty = self.open_floppy()
        screen = tty.wait_for_frame()
        self.assertIn("(TOF)", status(screen))
        rows = screen.split("\n")
        title = f"═[ Bexlor {program_version(ARGS.bin_dir)} ]═"
        self.assertEqual(rows[0][31:31 + len(title)], title)
        self.assertIn("   A:                    Sector:     0 of  2879          Mode: Read (TOF)", rows[1])
        self.assertTrue(rows[2].startswith("░  EB3C90"), rows[2])
        self.assertEqual(rows[23][3:21], "00000000000055AA  ", "sector 0 ends with the boot signature")
        self.assertIn("F1:Save F2:Write F3:Edit F4:Seek F5:New F6:►Hex F7:ASCII F8:►Text F10:Help", rows[24])
        self.assertEqual(rows[1][0], "▓")
        self.assertEqual(rows[2][0], "░")

        tty.send_keys("PgDn")
        tty.wait_for("Sector:     1 of  2879")
        screen = tty.wait_for_frame()
        self.assertNotIn("TOF", status(screen))
        self.assertTrue(screen.split("\n")[2].startswith("░  F0FFFF"), "sector 1 is the first FAT")
        tty.send_keys("PgUp")
        tty.wait_for("Sector:     0 of  2879")
        tty.send_keys("End")
        tty.wait_for("Sector:  2879 of  2879")
        screen = tty.wait_for_frame()
        self.assertIn("(EOF)", status(screen))
        self.assertTrue(all(row[0] == "▓" for row in screen.split("\n")[1:24]), "the bar is full")
        tty.send_keys("PgDn")  # refused on the last sector: only a click
        tty.send_keys("Home")
        tty.wait_for("Sector:     0 of  2879")

        tty.send_keys("F7")  # control bytes shown as their glyphs
        screen = tty.wait_for(lambda s: "δ<É" in s.split("\n")[2])
        tty.send_keys("F7")
        tty.wait_for(lambda s: s.split("\n")[2][51:56] == "  .<.")

        tty.send_keys("S-F7")
        screen = tty.wait_for("Sector:  0000 of  0B3F")
        tty.send_keys("S-F7")
        tty.wait_for("Sector:     0 of  2879")

        tty.send_keys("Escape")
        tty.wait_for("Exit to DOS?")
        tty.send_text("n")
        tty.wait_for(lambda s: "Exit to DOS?" not in s)
        tty.send_keys("F9")
        screen = tty.wait_for("Exit to DOS?")
        self.assertIn(" F9 has been struck.", screen)
        tty.send_text("Y")
        self.assertEqual(tty.wait_exit(), 0)
        self.assertEqual(tty.display("#{alternate_on}"), "0")

    def test_colours_of_the_main_screen(self):
        tty = self.open_floppy()
        row2, row3 = tty.colour_row(2), tty.colour_row(3)
        self.assertEqual(colours(row2[4]), pc(0x4F), "the source name")
        self.assertEqual(colours(row2[27]), pc(0x4E), "the status label")
        self.assertEqual(colours(row3[3]), pc(0x1E), "an even byte")
        self.assertEqual(colours(row3[5]), pc(0x1F), "an odd byte")
        self.assertEqual(colours(row3[53]), pc(0x1E), "an even character")
        self.assertEqual(colours(tty.colour_row(1)[0]), pc(0x1E), "the frame")

        tty.send_keys("DC")  # colours off: the fixed monochrome scheme
        tty.wait_for(lambda s: colours(tty.colour_row(3)[3]) == pc(0x0F))
        self.assertEqual(colours(tty.colour_row(3)[5]), pc(0x07))
        self.assertEqual(colours(tty.colour_row(2)[4]), pc(0x0F))
        tty.send_keys("IC")
        tty.wait_for(lambda s: colours(tty.colour_row(3)[3]) == pc(0x1E))

        tty.send_keys("F10")
        screen = tty.wait_for("[ Read Mode Command Keys ]")
        self.assertIn("F9 or Esc: EXIT to DOS", screen)
        row5 = tty.colour_row(5)
        self.assertEqual(colours(row5[8]), pc(0x4F), "a key name in the help")
        self.assertEqual(colours(row5[12]), pc(0x4E), "a description in the help")
        tty.send_keys("PgDn")  # closes the help, does not move
        screen = tty.wait_for(lambda s: "Command Keys" not in s)
        self.assertIn("Sector:     0 of  2879", screen)

        tty.send_keys("Escape")
        tty.wait_for("Exit to DOS?")
        row12 = tty.colour_row(12)
        self.assertEqual(colours(row12[21]), pc(0x4F), "the key name in the exit prompt")
        self.assertEqual(colours(row12[27]), pc(0x4E))
        tty.send_text("y")
        self.assertEqual(tty.wait_exit(), 0)


class LargeSources(unittest.TestCase):
    """Sector numbers past 65535 are shown whole, End reaches the last
    sector at once, and memory does not grow with the source."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-large-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def sparse(self, name, size, marker_at=None):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.truncate(size)
            if marker_at is not None:
                f.seek(marker_at)
                f.write(b"LAST-SECTOR-MARK")
        return path

    def open(self, path, hex_numbers=False):
        tty = Tmux([program(ARGS.bin_dir), path], cwd=self.dir)
        self.addCleanup(tty.close)
        tty.wait_for("Mode: Read")
        return tty

    def test_one_gibibyte_in_decimal_and_hex(self):
        path = self.sparse("gib.img", 1 << 30, marker_at=70000 * 512)
        tty = self.open(path)
        tty.wait_for("Sector:     0 of 2097152")
        tty.send_keys("Home")
        tty.wait_for("Sector:     0 of 2097152")
        # Seeking comes later: walk there, 70000 PgDn keys in one go.
        tty.send_keys("-N", "70000", "PgDn")
        tty.wait_for("Sector: 70000 of 2097152", timeout=120)
        screen = tty.wait_for_frame()
        self.assertIn("Sector: 70000 of 2097152        Mode: Read      ", status(screen))
        self.assertIn("LAST-SECTOR-MARK", screen)
        tty.send_keys("S-F7")
        screen = tty.wait_for("Sector:  11170 of  200000")
        self.assertIn("Sector:  11170 of  200000       Mode: Read      ", status(screen))
        tty.send_keys("Escape")
        tty.wait_for("Exit to DOS?")
        tty.send_text("y")
        self.assertEqual(tty.wait_exit(), 0)

    def check_end(self, path, last_sector, marker):
        tty = self.open(path)
        pid = tty.pid()
        tty.send_keys("End")
        tty.wait_for(f"Sector: {last_sector} of {last_sector}")
        screen = tty.wait_for_frame()
        if marker:
            self.assertIn("LAST-SECTOR-MARK", screen)
        with open(f"/proc/{pid}/status") as f:
            rss = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
        self.assertLess(rss, 64 * 1024, "peak memory grows with the source")
        tty.send_keys("Home")
        tty.wait_for(f"Sector:     0 of {last_sector}")

    def test_sixteen_gibibyte_sparse_file(self):
        size = 16 << 30
        last = size // 512  # the size is a multiple of 512: an empty last sector
        path = self.sparse("big.img", size, marker_at=size - 512)
        tty = self.open(path)
        tty.send_keys("End")
        screen = tty.wait_for(f"Sector: {last} of {last}")
        tty.send_keys("PgUp")
        tty.wait_for(f"Sector: {last - 1} of {last}")
        screen = tty.wait_for_frame()
        self.assertIn("LAST-SECTOR-MARK", screen)
        self.check_end(path, last, marker=False)

    def test_large_block_device(self):
        size = 8 << 30
        image = self.sparse("disk.img", size, marker_at=size - 16)
        device = None
        if os.geteuid() == 0 and shutil.which("losetup"):
            run = subprocess.run(["losetup", "-f", "--show", image], capture_output=True, text=True)
            if run.returncode == 0:
                device = run.stdout.strip()
                self.addCleanup(subprocess.run, ["losetup", "-d", device])
        if device is None:
            # No loop device here: the same large image, opened as a file.
            self.check_end(image, size // 512, marker=False)
            return
        # A device's size comes from the device: 8 GiB is 16777216 sectors,
        # the last one empty.
        self.check_end(device, size // 512, marker=False)


if __name__ == "__main__":
    ARGS = parse_args()
    main(ARGS)
