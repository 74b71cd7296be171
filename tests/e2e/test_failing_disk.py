"""Sectors that cannot be read, on a disk that fails for real (nbdkit and
nbdfuse, see failingdisk.py), opened as a file and mapped as a drive: row 2
names the sector and keeps it marked unread, F2 saves nothing, F3 warns
before Edit mode, and a search for 00 bytes counts the sectors instead of
"finding" their zeros."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devices import DriveTest, run_tests  # noqa: E402
from failingdisk import PAGE_SECTORS, failing_disk, sectors  # noqa: E402
from harness import parse_args, poll_until, status  # noqa: E402

SECTORS = 32
BAD_FIRST = PAGE_SECTORS  # sectors 8 to 15: one whole page of the disk


class FailingDisk(DriveTest):
    def disk(self):
        """A disk of ABh bytes, no 00 anywhere, whose sectors 8 to 15 fail."""
        image = os.path.join(self.dir, "bad.img")
        with open(image, "wb") as f:
            f.write(b"\xab" * SECTORS * 512)
        return failing_disk(self, image, bad_reads=[sectors(BAD_FIRST, BAD_FIRST + PAGE_SECTORS - 1)])

    def wait_steady_mark(self, tty):
        """Waits until the read error on row 2 no longer blinks: the 3-second
        report is over and the mark stays."""
        def steady(cells):
            return "".join(c.char for c in cells) == "Read Error!" and not any(c.blink for c in cells)

        poll_until(lambda: tty.colour_row(2)[63:74], steady, 10,
                   lambda _: f"no steady read error on row 2; the screen:\n{tty.screen_text()}")

    def check_unread_sector(self, *arguments):
        tty = self.run_program(*arguments)
        tty.wait_for("Mode: Read")
        saved = os.path.join(self.dir, "saved.rec")
        tty.send_keys("F1")
        tty.wait_for("Open a Recovery File")
        tty.send_text("saved.rec")
        tty.send_keys("Enter")
        tty.wait_for(lambda s: "[S]" in status(s))

        tty.send_keys("F4")
        tty.wait_for("Sector number to seek:")
        tty.send_text(str(BAD_FIRST + 1))
        tty.send_keys("Enter")
        screen = tty.wait_for(lambda s: "Read Error!" in status(s))
        self.assertIn(f"Sector: {BAD_FIRST + 1:5d} of", status(screen), "row 2 names the sector that failed")
        self.wait_steady_mark(tty)
        self.assertIn("0" * 48, tty.screen()[2])

        tty.send_keys("F2")
        tty.wait_for("Sector NOT saved:  it could not be read!")
        tty.wait_for(lambda s: "NOT saved" not in s)
        self.assertEqual(os.path.getsize(saved), 0, "nothing saved")

        tty.send_keys("F3")
        tty.wait_for("Unread sector:  these are not its bytes; a write replaces all 512 bytes!")
        tty.wait_for(lambda s: "Mode: Edit" in status(s))
        tty.send_keys("Escape")
        tty.wait_for(lambda s: "Mode:Read Error!" in status(s))

        tty.send_keys("F6")
        tty.wait_for("Find Hex Sequence")
        tty.send_text("00")
        tty.send_keys("Enter")
        tty.wait_for("Start at sector:")
        tty.send_keys("C-e", "Enter")  # the field offers the sector sought: from the first instead
        tty.wait_for(f"Text NOT found.  Unreadable sectors: {PAGE_SECTORS}.  Press any key:", timeout=30)
        tty.send_text(" ")
        self.wait_steady_mark(tty)  # the sector shown before is read again, and fails again
        self.assertEqual(tty.leave(), 0)

    def test_unread_sector_of_a_file(self):
        disk = self.disk()
        self.check_unread_sector(disk.path)

    def test_unread_sector_of_a_drive(self):
        disk = self.disk()
        self.check_unread_sector("--drive", f"A={disk.path}", "A:")


if __name__ == "__main__":
    ARGS = parse_args()
    DriveTest.bin_dir = ARGS.bin_dir
    run_tests(ARGS)
