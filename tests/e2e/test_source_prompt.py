"""Choosing the source on a real terminal: the prompt's messages, drive
letters, and the console line and exit code of a name on the command line
that cannot be opened."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, main, parse_args, program, shell_quote  # noqa: E402

ARGS = None


class SourcePrompt(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-prompt-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        os.mkdir(os.path.join(self.dir, "sub"))
        with open(os.path.join(self.dir, "Data.Bin"), "wb") as f:
            f.write(b"x" * 1000)
        self.image = os.path.join(self.dir, "floppy.img")
        shutil.copyfile(os.path.join(ARGS.bin_dir, "sample", "floppy.img"), self.image)

    def test_prompt_reports_and_offers_the_name_again(self):
        with Tmux([program(ARGS.bin_dir), "--drive", f"A={self.image}"], cwd=self.dir) as tty:
            tty.wait_for("Enter file/disk (Esc:exit CR:dir):")
            tty.send_text("data.bin")
            tty.send_keys("Enter")
            tty.wait_for("File not found:  try again!")
            screen = tty.wait_for(lambda s: "File not found" not in s and "Enter file/disk" in s)
            self.assertIn("data.bin", screen.split("\n")[8])  # the field offers it again
            tty.send_text("sub")
            tty.send_keys("Enter")
            tty.wait_for("Not a file or disk device:  try again!")
            tty.wait_for(lambda s: "Not a file" not in s and "Enter file/disk" in s)
            tty.send_text("1:")
            tty.send_keys("Enter")
            tty.wait_for("Invalid disk letter:  try again!")
            tty.wait_for(lambda s: "Invalid disk" not in s and "Enter file/disk" in s)
            tty.send_text("a:")
            tty.send_keys("Enter")
            screen = tty.wait_for("Mode: Read")
            self.assertIn("of  2879", screen)
            self.assertEqual(tty.leave(), 0)

    def test_esc_at_the_prompt_ends_the_program(self):
        with Tmux([program(ARGS.bin_dir)], cwd=self.dir) as tty:
            tty.wait_for("Enter file/disk")
            tty.send_keys("Escape")
            self.assertEqual(tty.wait_exit(), 0)

    def test_command_line_failures_leave_a_line_and_an_exit_code(self):
        cases = [
            (["Data.bin"], "Bexlor Error:  File not found.", 1),
            (["sub"], "Bexlor Error:  Not a file or block device.", 1),
            (["Q:"], "Invalid disk letter or disk read error!", 1),
        ]
        with Tmux(None, cwd=self.dir) as tty:
            tty.wait_for("$ ")
            for parameters, line, code in cases:
                tty.send_text(shell_quote([program(ARGS.bin_dir), *parameters]) + "; echo status=$?\n")
                screen = tty.wait_for(f"status={code}")
                self.assertIn(line, screen)
                tty.send_text("clear\n")
                tty.wait_for(lambda s: "status" not in s)


def attach_loop(image):
    """A loop device over image, or None where that cannot be done here."""
    if os.geteuid() != 0 or shutil.which("losetup") is None:
        return None
    result = subprocess.run(["losetup", "-f", "--show", image], capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else None


class DeviceInUse(unittest.TestCase):
    """A block device held exclusively (as a mounted file system holds it)
    is opened for reading only, with a notice, whether named as a file or
    mapped as a drive."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-device-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        image = os.path.join(self.dir, "disk.img")
        shutil.copyfile(os.path.join(ARGS.bin_dir, "sample", "floppy.img"), image)
        self.device = attach_loop(image)
        if self.device is None:
            self.skipTest("no loop device (needs root and losetup)")
        self.addCleanup(subprocess.run, ["losetup", "-d", self.device])
        holder = os.open(self.device, os.O_RDONLY | os.O_EXCL)
        self.addCleanup(os.close, holder)

    def open_and_leave(self, command):
        with Tmux(command, cwd=self.dir) as tty:
            tty.wait_for("Device in use (mounted):  Read-Only!")
            screen = tty.wait_for("Mode: Read")
            self.assertEqual(tty.leave(), 0)
        return screen

    def test_device_named_as_a_file(self):
        self.assertIn("of  2880", self.open_and_leave([program(ARGS.bin_dir), self.device]))

    def test_device_mapped_as_a_drive(self):
        self.assertIn("of  2879", self.open_and_leave([program(ARGS.bin_dir), "--drive", f"B={self.device}", "B:"]))


if __name__ == "__main__":
    ARGS = parse_args()
    main(ARGS)
