"""Edit mode on a real terminal: two bytes of a copy of the sample floppy
changed, one in each pane, and written after the question; the same edit
left with Esc; a read-only file and a read-only loop device refusing the
write with a message."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, parse_args, program  # noqa: E402

ARGS = None

READ_ONLY_NOTICE = "Read-Only source:  this sector cannot be written back!"
REFUSED = "Sector NOT written:  the source is Read-Only!"


def changed_bytes(original, copy):
    """cmp -l of the two files: (offset from 1, old byte, new byte) of each
    byte that differs, in octal as cmp prints them."""
    result = subprocess.run(["cmp", "-l", original, copy], capture_output=True, text=True)
    lines = [line.split() for line in result.stdout.splitlines()]
    return [(int(offset), int(old, 8), int(new, 8)) for offset, old, new in lines]


class EditTheFloppy(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-edit-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.original = os.path.join(ARGS.bin_dir, "sample", "floppy.img")
        self.image = os.path.join(self.dir, "floppy.img")
        shutil.copyfile(self.original, self.image)

    def open_floppy(self, command=None):
        tty = Tmux(command or [program(ARGS.bin_dir), "--drive", f"A={self.image}", "A:"], cwd=self.dir)
        self.addCleanup(tty.close)
        tty.wait_for("Mode: Read")
        return tty

    def edit_two_bytes(self, tty):
        """Sector 1 (the first FAT, F0 FF FF ...): 5A typed over its first
        byte in the hex pane, "q" over its second in the character pane."""
        tty.send_keys("PgDn")
        tty.wait_for("Sector:     1 of  2879")
        tty.send_keys("F3")
        tty.wait_for(lambda s: "Mode: Edit" in s and " Abs.:      512    Sector:    0" in s)
        tty.send_text("5a")
        tty.wait_for(" Abs.:      513    Sector:    1")
        tty.send_keys("Tab")
        tty.send_text("q")
        screen = tty.wait_for(" Abs.:      514    Sector:    2")
        rows = screen.split("\n")
        self.assertEqual(rows[2][3:9], "5A71FF", rows[2])
        self.assertEqual(rows[2][53:56], "Zq.", rows[2])

    def test_confirmed_edit_changes_exactly_the_two_bytes(self):
        tty = self.open_floppy()
        self.edit_two_bytes(tty)
        tty.send_keys("F4")
        screen = tty.wait_for("WRITE the Sector")
        self.assertIn("ARE YOU SURE you want to", screen)
        self.assertIn("make these changes to sector", screen)
        self.assertIn("number     1?", screen)
        self.assertIn("<Y>es or <N>o:", screen)
        tty.send_text("n")
        tty.wait_for(lambda s: "WRITE the Sector" not in s)
        self.assertEqual(changed_bytes(self.original, self.image), [], "No writes nothing")
        tty.send_keys("F4")
        tty.wait_for("WRITE the Sector")
        tty.send_text("y")
        screen = tty.wait_for(lambda s: "Mode: Read" in s and "WRITE" not in s)
        self.assertEqual(screen.split("\n")[2][3:9], "5A71FF")
        self.assertEqual(tty.leave(), 0)
        self.assertEqual(changed_bytes(self.original, self.image), [(513, 0xF0, 0x5A), (514, 0xFF, ord("q"))])

    def test_edit_left_with_esc_changes_nothing(self):
        tty = self.open_floppy()
        self.edit_two_bytes(tty)
        tty.send_keys("Escape")
        screen = tty.wait_for("Mode: Read")
        self.assertEqual(screen.split("\n")[2][3:9], "F0FFFF")
        self.assertEqual(tty.leave(), 0)
        self.assertEqual(changed_bytes(self.original, self.image), [])

    def refuse(self, tty, refused=REFUSED, warned=True):
        """F3 warns (when the source is known to be read-only), editing
        goes on, and F4 refuses with a message; the source is untouched."""
        tty.send_keys("F3")
        screen = tty.wait_for(lambda s: READ_ONLY_NOTICE in s or "Mode: Edit" in s)
        if warned:
            self.assertIn(READ_ONLY_NOTICE, screen)
        tty.wait_for(lambda s: READ_ONLY_NOTICE not in s and "Mode: Edit" in s, timeout=15)
        tty.send_text("00")
        tty.wait_for(" Abs.:        1")
        tty.send_keys("F4")
        screen = tty.wait_for(lambda s: refused in s or "WRITE the Sector" in s)
        if "WRITE the Sector" in screen:
            tty.send_text("y")
            screen = tty.wait_for(refused)
        self.assertIn(refused, screen)
        tty.wait_for(lambda s: refused not in s, timeout=15)
        tty.send_keys("Escape")
        tty.wait_for("Mode: Read")
        self.assertEqual(tty.leave(), 0)
        self.assertEqual(changed_bytes(self.original, self.image), [])

    def test_read_only_file_refuses_the_write(self):
        os.chmod(self.image, 0o444)
        command = [program(ARGS.bin_dir), self.image]
        if os.geteuid() == 0:
            # root writes any file: the program runs as nobody, who cannot.
            if shutil.which("setpriv") is None:
                self.skipTest("running as root without setpriv")
            os.chmod(self.dir, 0o755)
            command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + command
        tty = Tmux(command, cwd=self.dir)
        self.addCleanup(tty.close)
        tty.wait_for("This is a Read-Only file!")
        tty.wait_for("Mode: Read", timeout=15)
        self.refuse(tty)

    def test_read_only_loop_device_refuses_the_write(self):
        if os.geteuid() != 0 or shutil.which("losetup") is None:
            self.skipTest("no loop device (needs root and losetup)")
        run = subprocess.run(["losetup", "-r", "-f", "--show", self.image], capture_output=True, text=True)
        if run.returncode != 0:
            self.skipTest(f"losetup -r failed: {run.stderr.strip()}")
        device = run.stdout.strip()
        self.addCleanup(subprocess.run, ["losetup", "-d", device])
        tty = self.open_floppy([program(ARGS.bin_dir), "--drive", f"A={device}", "A:"])
        # A kernel that holds the device read-only may only say so at the
        # write (EPERM): then the question comes first, and the write fails.
        self.refuse(tty, refused="Sector NOT written:", warned=False)


if __name__ == "__main__":
    ARGS = parse_args()
    unittest.main(argv=ARGS.rest)
