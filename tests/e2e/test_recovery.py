"""The directory browser and the Recovery File on a real terminal: a file
picked from the browser opens, and sectors saved with F2 are the source's
sectors byte for byte."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, parse_args, program, status  # noqa: E402

ARGS = None


class BrowserAndRecovery(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-recovery-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_a_file_picked_in_the_browser_opens(self):
        for name, size, byte in (("alpha.bin", 1024, b"A"), ("beta.dat", 1536, b"B"), (".hidden", 10, b"H")):
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(byte * size)
        os.mkdir(os.path.join(self.dir, "subdir"))
        with Tmux([program(ARGS.bin_dir)], cwd=self.dir) as tty:
            tty.wait_for("Enter file/disk (Esc:exit CR:dir):")
            tty.send_keys("Enter")
            tty.wait_for("Directory path?")
            tty.send_keys("Enter")
            screen = tty.wait_for("beta    .dat")
            self.assertIn("alpha   .bin   beta    .dat", screen.split("\n")[6])
            self.assertNotIn("hidden", screen)
            self.assertNotIn("subdir", screen)
            tty.send_keys("Right")
            tty.send_keys("Enter")
            screen = tty.wait_for("Mode: Read")
            self.assertIn("beta.dat", status(screen))
            self.assertIn("Sector:     0 of     3", status(screen))
            self.assertTrue(screen.split("\n")[2][3:].startswith("424242"), screen)

    def test_saved_sectors_are_the_floppys_sectors(self):
        image = os.path.join(self.dir, "floppy.img")
        shutil.copyfile(os.path.join(ARGS.bin_dir, "sample", "floppy.img"), image)
        saved = os.path.join(self.dir, "saved.rec")
        with Tmux([program(ARGS.bin_dir), "--drive", f"A={image}", "A:"], cwd=self.dir) as tty:
            tty.wait_for("Mode: Read")
            tty.send_keys("F1")
            tty.wait_for("File to use for saving (Esc to close):")
            tty.send_text("saved.rec")
            tty.send_keys("Enter")
            tty.wait_for(lambda s: status(s)[75:78] == "[S]")
            tty.send_keys("PgDn")
            tty.wait_for("Sector:     1 of  2879")
            tty.send_keys("F2")
            tty.send_keys("PgDn")
            tty.wait_for("Sector:     2 of  2879")
            tty.send_keys("F2")
            tty.send_keys("F1")  # the close question comes once the save is done
            tty.wait_for("Do you want to close saved.rec? (Y/N):")
            with open(saved, "rb") as f:
                self.assertEqual(len(f.read()), 1024, "both records are on disk before the file is closed")
            tty.send_text("y")
            tty.wait_for(lambda s: "Do you want" not in s and status(s)[75:78] == "   ")
            tty.send_keys("Escape")
            tty.wait_for("Exit to DOS?")
            tty.send_text("y")
            self.assertEqual(tty.wait_exit(), 0)
        compare = subprocess.run(["cmp", "--ignore-initial=0:512", "--bytes=1024", saved, image],
                                 capture_output=True, text=True)
        self.assertEqual(compare.returncode, 0, compare.stdout + compare.stderr)
        self.assertEqual(os.path.getsize(saved), 1024)


if __name__ == "__main__":
    ARGS = parse_args()
    unittest.main(argv=ARGS.rest)
