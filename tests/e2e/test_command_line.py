"""The command line on a real terminal: -R on a writable file and drive
refusing the write, -s and -o starting where they ask (the byte marked),
an unknown option and a second name refused with a usage line, and a file
that cannot be opened named with its cause; each with its exit code."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devices import attach_loop, detach_loop  # noqa: E402
from harness import Tmux, binary, main, parse_args  # noqa: E402

ARGS = None

READ_ONLY_FILE = "This is a Read-Only file!"
READ_ONLY_NOTICE = "Read-Only source:  this sector cannot be written back!"
REFUSED = "Sector NOT written:  the source is Read-Only!"
NOBODY = 65534


def program():
    return os.path.abspath(binary(ARGS.bin_dir, "bexlor"))


def status(screen):
    return screen.split("\n")[1]


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-cmdline-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.image = os.path.join(self.dir, "floppy.img")
        shutil.copyfile(os.path.join(ARGS.bin_dir, "sample", "floppy.img"), self.image)
        os.chmod(self.image, 0o644)
        with open(self.image, "rb") as f:
            self.original = f.read()

    def run_program(self, *args):
        tty = Tmux([program(), *args], cwd=self.dir)
        self.addCleanup(tty.close)
        return tty

    def unchanged(self):
        with open(self.image, "rb") as f:
            self.assertEqual(f.read(), self.original)

    def test_read_only_refuses_the_write_on_a_writable_file_and_drive(self):
        for args in (["-R", self.image], ["--drive", f"A={self.image}", "--read-only", "A:"]):
            with self.subTest(args=args):
                self.assertTrue(os.access(self.image, os.W_OK))
                tty = self.run_program(*args)
                tty.wait_for(READ_ONLY_FILE)
                tty.wait_for("Mode: Read", timeout=15)
                tty.send_keys("F3")
                tty.wait_for(READ_ONLY_NOTICE)
                tty.wait_for(lambda s: READ_ONLY_NOTICE not in s and "Mode: Edit" in s, timeout=15)
                tty.send_text("00")
                tty.wait_for(" Abs.:        1")
                tty.send_keys("F4")
                screen = tty.wait_for(lambda s: REFUSED in s or "WRITE the Sector" in s)
                if "WRITE the Sector" in screen:
                    tty.send_text("y")
                    tty.wait_for(REFUSED)
                tty.wait_for(lambda s: REFUSED not in s, timeout=15)
                tty.send_keys("Escape")
                tty.wait_for("Mode: Read")
                self.assertEqual(tty.leave(), 0)
                self.unchanged()

    def test_sector_starts_there_and_past_the_end_at_the_last(self):
        for args, shown in ((["-s", "5"], "Sector:     5 of  2880"),
                            (["--sector=$10"], "Sector:    16 of  2880"),
                            (["-s", "1M"], "Sector:  2880 of  2880")):
            with self.subTest(args=args):
                tty = self.run_program(*args, self.image)
                screen = tty.wait_for_frame()
                self.assertIn(shown, status(screen))
                self.assertEqual(tty.leave(), 0)

    def test_offset_starts_at_its_sector_with_the_byte_marked(self):
        # Byte 513 is the second byte of sector 1 (F0 FF FF ...): row 3's
        # second hex pair and its character are marked, their neighbours not.
        tty = self.run_program("-o", "0x201", self.image)
        screen = tty.wait_for_frame()
        self.assertIn("Sector:     1 of  2880", status(screen))
        cells = tty.colour_row(3)
        marked, plain = cells[5], cells[3]
        self.assertEqual(cells[5].char + cells[6].char, "FF")
        self.assertNotEqual((marked.fg, marked.bg), (plain.fg, plain.bg))
        self.assertEqual((cells[7].fg, cells[7].bg), (plain.fg, plain.bg))
        self.assertNotEqual((cells[54].fg, cells[54].bg), (cells[53].fg, cells[53].bg))
        self.assertEqual(tty.leave(), 0)

    def test_wrong_command_lines_are_refused_with_a_usage_line(self):
        for args, message in ((["-r", self.image], 'unknown option "-r"'),
                              ([self.image, self.image], "one file or drive at most"),
                              (["-s", "12q", self.image], "--sector wants a number"),
                              (["-o"], 'option "-o" wants a value'),
                              (["-s", "1", "-o", "1", self.image], "either --sector or --offset")):
            with self.subTest(args=args):
                tty = self.run_program(*args)
                self.assertEqual(tty.wait_exit(), 2)
                screen = tty.screen_text()
                self.assertIn(message, screen)
                self.assertIn("Usage: bexlor [OPTION]...", screen)
                self.assertEqual(tty.display("#{alternate_on}"), "0")
        self.unchanged()

    def test_a_file_that_cannot_be_opened_is_named_with_its_cause(self):
        missing = os.path.join(self.dir, "missing.img")
        cases = [([missing], "Bexlor Error:  File not found.", f"bexlor: {missing}: not found")]
        command = [program()]
        if os.geteuid() == 0 and shutil.which("setpriv") is not None:
            os.chmod(self.dir, 0o755)
            os.chmod(self.image, 0o600)
            command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", program()]
            cases.append(([self.image], "Bexlor Error:  Access denied.", f"bexlor: {self.image}: access denied"))
        elif os.geteuid() != 0:
            os.chmod(self.image, 0o000)
            cases.append(([self.image], "Bexlor Error:  Access denied.", f"bexlor: {self.image}: access denied"))
        for args, line, detail in cases:
            with self.subTest(args=args):
                tty = Tmux(command + args, cwd=self.dir)
                self.addCleanup(tty.close)
                self.assertEqual(tty.wait_exit(), 1)
                rows = [row.rstrip() for row in tty.wait_for(detail).split("\n")]
                self.assertEqual(rows[rows.index(line) + 1], detail)

    def test_a_block_device_refused_says_what_it_needs(self):
        if shutil.which("setpriv") is None:
            self.skipTest("needs setpriv to run as an ordinary user")
        device, why = attach_loop(self.image)
        if device is None:
            self.skipTest(why)
        self.addCleanup(detach_loop, device)
        os.chmod(device, 0o660)  # root and the disk group, as udev leaves disks
        user = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", program()]
        tty = Tmux(user + [device], cwd="/")
        self.addCleanup(tty.close)
        self.assertEqual(tty.wait_exit(), 1)
        rows = [row.rstrip() for row in tty.wait_for("disk group").split("\n")]
        detail = rows[rows.index("Bexlor Error:  Access denied.") + 1]
        self.assertTrue(detail.startswith(f"bexlor: {device}: access denied"), detail)
        # The line is longer than the terminal is wide: its rows joined again.
        self.assertIn("run as root, or as a member of the disk group", "".join(tty.screen()))
        # The same device behind a drive letter is refused before the program runs.
        drive = Tmux(user + ["--drive", f"A={device}", "A:"], cwd="/")
        self.addCleanup(drive.close)
        self.assertEqual(drive.wait_exit(), 2)
        drive.wait_for("disk group")
        self.assertIn(f'bexlor: drive A: "{device}": access denied (a block device: run as root, or as a member'
                      " of the disk group)", "".join(row.rstrip() for row in drive.screen()))

    def test_a_drive_letter_mapped_twice_is_refused(self):
        tty = self.run_program("--drive", f"A={self.image}", "--drive", f"a={self.image}", "A:")
        self.assertEqual(tty.wait_exit(), 2)
        self.assertIn(f'bexlor: --drive maps drive letter A twice: "{self.image}" and "{self.image}"',
                      "".join(row.rstrip() for row in tty.screen()))
        self.unchanged()

if __name__ == "__main__":
    ARGS = parse_args()
    main(ARGS)
