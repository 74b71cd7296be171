"""Another program shortens or lengthens the file or drive image the real
program shows; then PgDn, F3 with F4 and Y, F8 and F2. The program never
crashes, never changes the source's size and never writes a byte the user
did not see: a file shortened below the bytes shown is not written, one
grown keeps its new bytes, and a drive sector past the image's new end is
a read error that is neither written nor saved. The Recovery File holds
whole records."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import main, parse_args, program, started, status  # noqa: E402

ARGS = None
SIZE_CHANGED = "Sector NOT written:  the file's size changed!"
NOT_FOUND = "Sector NOT written:  sector not found!"
NOT_SAVED = "Sector NOT saved:  it could not be read!"
UNREAD = "Unread sector:  these are not its bytes; a write replaces all 512 bytes!"


def read_mode(screen):
    """Read mode's key bar, whatever row 2 says of the sector."""
    return "F1:Save F2:Write" in screen.split("\n")[-1]


def contents(path):
    with open(path, "rb") as f:
        return f.read()


class ChangingSource(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-changing-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def make(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def start(self, *parameters):
        return started(self, [program(ARGS.bin_dir), *parameters], cwd=self.dir)

    def dismiss(self, tty, message):
        """The message stands; a key takes it away."""
        tty.wait_for(message)
        tty.send_keys("Escape")
        tty.wait_for(lambda s: message not in s)

    def end_blinking(self, tty):
        """A key while the read error blinks only ends the blinking: Ins,
        which in Read mode turns on the colours that are on already."""
        tty.send_keys("IC")
        tty.wait_for(lambda s: not tty.colour_row(2)[64].blink)

    def write_first_byte(self, tty, answer_shown, notice=None):
        """F3 (and the notice it gives), 00 over the first byte, F4 and Y;
        waits for `answer_shown` (a refusal) or, given None, for Read mode
        after the write."""
        tty.send_keys("F3")
        if notice:
            self.dismiss(tty, notice)
        tty.wait_for(lambda s: "Mode: Edit" in s and "Abs.:" in s, timeout=15)
        tty.send_text("00")
        tty.wait_for(lambda s: s.split("\n")[2][3:5] == "00")
        tty.send_keys("F4")
        tty.wait_for("WRITE the Sector")
        tty.send_text("y")
        if answer_shown is None:
            tty.wait_for(lambda s: read_mode(s) and "WRITE" not in s)
            return
        self.dismiss(tty, answer_shown)
        tty.send_keys("Escape")
        tty.wait_for(read_mode)

    def search(self, tty, text, start):
        tty.send_keys("F8")
        tty.wait_for("Enter text to find:")
        tty.send_text(text + "\r")
        tty.wait_for("Start at sector:")
        tty.send_keys("C-e")
        tty.send_text(f"{start}\r")
        return tty.wait_for("Press any key:", timeout=30)

    def save(self, tty, recovery, refusal=None):
        """F2 into the open Recovery File: one more record, or the refusal."""
        before = os.path.getsize(recovery)
        tty.send_keys("F2")
        if refusal:
            self.dismiss(tty, refusal)
            self.assertEqual(os.path.getsize(recovery), before)
        else:
            tty.wait_for(lambda s: os.path.getsize(recovery) == before + 512)

    def open_recovery(self, tty, name):
        tty.send_keys("F1")
        tty.wait_for("File to use for saving (Esc to close):")
        tty.send_text(name + "\r")
        tty.wait_for(lambda s: status(s)[75:78] == "[S]")
        return os.path.join(self.dir, name)

    def test_a_file_shortened_while_shown(self):
        data = b"".join(bytes([0x41 + i]) * 512 for i in range(20))
        path = self.make("twenty.bin", data)
        tty = self.start("-s", "10", "twenty.bin")
        recovery = self.open_recovery(tty, "saved.rec")
        os.truncate(path, 5 * 512 + 100)
        kept = data[:5 * 512 + 100]

        tty.send_keys("PgDn")
        tty.wait_for("Sector:    11 of    20")
        self.write_first_byte(tty, SIZE_CHANGED)  # nothing of sector 11 is left to write
        tty.send_keys("F4")
        tty.wait_for("Sector number to seek:")
        tty.send_text("5\r")
        tty.wait_for("Sector:     5 of    20")
        self.write_first_byte(tty, SIZE_CHANGED)  # 100 of the 512 bytes shown are left
        self.assertEqual(contents(path), kept)

        screen = self.search(tty, "PPP", 0)  # sector 15's bytes are gone
        self.assertIn("Text NOT found.  Press any key:", screen)
        tty.send_keys("Escape")
        tty.wait_for("Sector:     5 of    20")
        self.save(tty, recovery)
        self.assertEqual(contents(recovery)[:100], kept[5 * 512:])
        self.assertEqual(tty.leave(), 0)
        self.assertEqual(contents(path), kept)
        self.assertEqual(os.path.getsize(recovery) % 512, 0)

    def test_a_file_grown_while_shown(self):
        data = b"".join(bytes([0x41 + i]) * 512 for i in range(3)) + b"D" * 256
        path = self.make("short.bin", data)
        tty = self.start("short.bin")
        tty.send_keys("End")
        tty.wait_for("Sector:     3 of     3")
        with open(path, "ab") as f:
            f.write(b"\xee" * 2000)
        tty.send_keys("PgDn")  # still the last sector the program knows
        self.write_first_byte(tty, None)
        self.assertEqual(contents(path), data[:3 * 512] + b"\x00" + b"D" * 255 + b"\xee" * 2000)
        screen = self.search(tty, "AAA", 1)  # to the last sector known, not into the new bytes
        self.assertIn("Text NOT found.  Press any key:", screen)
        tty.send_keys("Escape")
        recovery = self.open_recovery(tty, "saved.rec")
        self.save(tty, recovery)
        self.assertEqual(tty.leave(), 0)
        self.assertEqual(os.path.getsize(path), len(data) + 2000)

    def test_a_drive_image_shortened_while_shown(self):
        image = os.path.join(self.dir, "floppy.img")
        shutil.copyfile(os.path.join(ARGS.bin_dir, "sample", "floppy.img"), image)
        tty = self.start("-s", "999", "--drive", f"A={image}", "A:")
        recovery = self.open_recovery(tty, "saved.rec")
        os.truncate(image, 1000 * 512 + 256)
        kept = contents(image)
        for sector in (1000, 1001):  # half left, then none
            with self.subTest(sector=sector):
                tty.send_keys("PgDn")
                tty.wait_for(lambda s: f"Sector:  {sector} of  2879" in s and "Read Error!" in status(s))
                self.end_blinking(tty)
                self.save(tty, recovery, NOT_SAVED)
                self.write_first_byte(tty, NOT_FOUND, UNREAD)
                self.assertEqual(contents(image), kept)
        screen = self.search(tty, "nowhere", 990)
        # 1000 (half left) to 2879
        self.assertIn("Text NOT found.  Unreadable sectors: 1880.  Press any key:", screen)
        tty.send_keys("Escape")
        tty.wait_for(lambda s: "Sector:  1001 of  2879" in s and "Read Error!" in status(s))
        self.end_blinking(tty)
        self.assertEqual(tty.leave(), 0)
        self.assertEqual(contents(image), kept)
        self.assertEqual(os.path.getsize(recovery), 0)

    def test_a_drive_image_grown_while_shown(self):
        image = os.path.join(self.dir, "floppy.img")
        shutil.copyfile(os.path.join(ARGS.bin_dir, "sample", "floppy.img"), image)
        tty = self.start("--drive", f"A={image}", "A:")
        with open(image, "ab") as f:
            f.write(b"\xee" * 4096)
        grown = contents(image)
        tty.send_keys("End")
        tty.wait_for("Sector:  2879 of  2879")
        self.write_first_byte(tty, None)
        expected = bytearray(grown)
        expected[2879 * 512] = 0
        self.assertEqual(contents(image), bytes(expected))
        self.assertEqual(tty.leave(), 0)


if __name__ == "__main__":
    ARGS = parse_args()
    main(ARGS)
