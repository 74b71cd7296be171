"""Ctrl-W and Ctrl-F on a real terminal: the sample floppy as drive A:,
and a GPT image of ext4 and FAT32 made here as a file; the sector a run
starts at shows the file's own bytes, as icat gives them."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import parse_args, program, started  # noqa: E402

ARGS = None


def tool(name):
    return shutil.which(name) or (os.path.exists(f"/usr/sbin/{name}") and f"/usr/sbin/{name}")


def shown_bytes(screen):
    """The bytes of the hex pane (rows 3 to 24) as the screen shows them."""
    rows = screen.splitlines()[2:24]
    digits = "".join(row[3:51].replace(" ", "") for row in rows)
    return bytes.fromhex(digits[:1024])


class Where(unittest.TestCase):
    def setUp(self):
        if not tool("icat"):
            self.skipTest("icat (sleuthkit) is missing")
        self.dir = tempfile.mkdtemp(prefix="bexlor-where-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def start(self, *arguments):
        return started(self, [program(ARGS.bin_dir), *arguments], cwd=self.dir)

    def go_to_file(self, tty, path):
        tty.send_keys("C-f")
        tty.wait_for("Go to a file")
        tty.send_text(path)
        tty.send_keys("Enter")
        tty.wait_for("First sector")
        tty.send_keys("Enter")
        return tty.wait_for(lambda s: "First sector" not in s)

    def file_bytes(self, image, inode, offset=None):
        command = ["icat"] + (["-o", str(offset)] if offset is not None else []) + [image, str(inode)]
        data = subprocess.run(command, check=True, capture_output=True).stdout[:512]
        return data + bytes(512 - len(data))

    def test_the_sample_floppy_as_a_drive(self):
        image = os.path.join(self.dir, "floppy.img")
        shutil.copyfile(os.path.join(ARGS.bin_dir, "sample", "floppy.img"), image)
        tty = self.start("--drive", f"A={image}", "A:")
        tty.send_keys("F4")
        tty.wait_for("Sector number to seek:")
        tty.send_text("34")
        tty.send_keys("Enter")
        tty.wait_for("Sector:    34 of  2879")
        tty.send_keys("C-w")
        screen = tty.wait_for("What is here")
        self.assertIn("/FOX.TXT", screen)
        self.assertIn("FAT12, blocks of 512 bytes; block 34", screen)
        tty.send_keys("Escape")
        tty.wait_for(lambda s: "What is here" not in s)

        tty.send_keys("Home")
        tty.wait_for("Sector:     0 of  2879")
        screen = self.go_to_file(tty, "/FOX.TXT")
        self.assertIn("Sector:    34 of  2879", screen)
        self.assertEqual(shown_bytes(screen), self.file_bytes(image, 5))
        self.assertEqual(tty.leave(), 0)

    def test_a_gpt_image_of_ext4_and_fat32(self):
        if not all(tool(t) for t in ("sgdisk", "mkfs.ext4", "ifind")):
            self.skipTest("sgdisk, mkfs.ext4 or ifind is missing")
        os.makedirs(os.path.join(self.dir, "d", "etc"))
        with open(os.path.join(self.dir, "d", "etc", "fstab"), "wb") as f:
            f.write(bytes(range(256)) * 12)
        image = os.path.join(self.dir, "gpt.img")
        run = lambda *c: subprocess.run(c, cwd=self.dir, check=True, capture_output=True)  # noqa: E731
        run("mkfs.ext4", "-q", "-F", "-b", "1024", "-d", "d", "p1.img", "16384")
        with open(image, "wb") as f:
            f.truncate(60 << 20)
        run("dd", "if=p1.img", f"of={image}", "bs=512", "seek=2048", "conv=notrunc")
        run("sgdisk", "-o", "-n", "1:2048:34815", "-t", "1:8300", "-c", "1:root", image)
        inode = run("ifind", "-o", "2048", "-n", "/etc/fstab", image).stdout.decode().split()[0]

        tty = self.start(image)
        screen = self.go_to_file(tty, "1:/etc/fstab")
        self.assertEqual(shown_bytes(screen), self.file_bytes(image, inode, 2048))
        tty.send_keys("C-w")
        screen = tty.wait_for("What is here")
        self.assertIn("/etc/fstab", screen)
        self.assertIn('1, Linux filesystem, named "root"', screen)
        self.assertIn("0 in the file", screen)
        tty.send_keys("Escape")
        tty.wait_for(lambda s: "What is here" not in s)
        self.assertEqual(tty.leave(), 0)


if __name__ == "__main__":
    ARGS = parse_args()
    unittest.main(argv=ARGS.rest)
