"""The customization screen on the real binary, in tmux.

A copy of the built executable is started with /I; a colour and a switch
are changed and the answer given at "Update?". P changes exactly those
setting bytes of the copy's record 8 and the next start of the copy shows
them; T leaves the copy as it was. A copy that may not be written (a
read-only file, a read-only directory, a read-only file system) is
reported and left unchanged. An update killed before its rename leaves
nothing beside the program.
"""

import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, change_two_settings, parse_args, program, program_version  # noqa: E402

ARGS = None

RECORD = 4096
HEX_NUMBERS = RECORD + 367
FILE_NAME_COLOUR = RECORD + 372  # colour 0, delivered 4Fh
NOBODY = 65534


def title():
    return f"Customization for Bexlor {program_version(ARGS.bin_dir)}"


def differences(before, after):
    """{offset: new byte} where two files of one size differ, as `cmp -l`
    lists them (offsets from 1, bytes in octal)."""
    run = subprocess.run(["cmp", "-l", before, after], capture_output=True, text=True, timeout=30)
    assert run.returncode in (0, 1) and not run.stderr, run.stderr
    return {int(offset) - 1: int(new, 8) for offset, _, new in (line.split() for line in run.stdout.splitlines())}


class Customize(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-customize-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.copy = os.path.join(self.dir, "bexlor")
        shutil.copy2(program(ARGS.bin_dir), self.copy)
        os.chmod(self.copy, 0o751)
        with open(self.copy, "rb") as f:
            self.original = f.read()
        self.data = os.path.join(self.dir, "data.bin")
        with open(self.data, "wb") as f:
            f.write(bytes(range(256)) * 2 * 20)

    def stored(self):
        with open(self.copy, "rb") as f:
            return f.read()

    def edit_and_answer(self, tty, answer):
        tty.wait_for(title())
        change_two_settings(tty, answer)

    def first_start(self, command):
        """The name cell's background and row 2 of the main screen."""
        with Tmux(command + [self.data], cwd=self.dir) as tty:
            screen = tty.wait_for("Mode: Read")
            status = screen.split("\n")[1]
            cell = tty.colour_row(2)[status.index("data.bin")]
            self.assertEqual(tty.leave(), 0)
        return status, cell.bg

    def test_permanent_stores_the_bytes_and_the_next_start_uses_them(self):
        with Tmux([self.copy, "/I"], cwd=self.dir) as tty:
            self.edit_and_answer(tty, "p")
            self.assertEqual(tty.wait_exit(), 0)
        self.assertEqual(differences(program(ARGS.bin_dir), self.copy), {HEX_NUMBERS: 1, FILE_NAME_COLOUR: 0x5F})
        self.assertEqual(stat.S_IMODE(os.stat(self.copy).st_mode), 0o751)
        self.assertEqual(sorted(os.listdir(self.dir)), ["bexlor", "data.bin"])

        status, background = self.first_start([self.copy])
        self.assertIn("Sector:  0000 of  0014", status)
        self.assertEqual(background, 5)  # 5Fh: magenta
        status, background = self.first_start([program(ARGS.bin_dir)])
        self.assertIn("Sector:     0 of    20", status)
        self.assertEqual(background, 1)  # 4Fh: red (ANSI red is 1)

    def test_ctrl_z_replaces_the_running_program_and_reads_it_again(self):
        with Tmux([self.copy, self.data], cwd=self.dir) as tty:
            tty.wait_for("Mode: Read")
            tty.send_keys("C-z")
            self.edit_and_answer(tty, "P")
            tty.wait_for("Sector:  0000 of  0014")
            tty.send_keys("C-z")
            tty.wait_for(title())
            tty.wait_for(lambda s: s.split("\n")[4][32:35] == "Yes")  # read from the new file
            tty.send_keys("Escape")
            tty.wait_for("Update?")
            tty.send_text("t")
            tty.wait_for("Mode: Read")
            self.assertEqual(tty.leave(), 0)
        self.assertEqual(differences(program(ARGS.bin_dir), self.copy), {HEX_NUMBERS: 1, FILE_NAME_COLOUR: 0x5F})

    def test_temporary_leaves_the_file_as_it_was(self):
        with Tmux([self.copy, "/I"], cwd=self.dir) as tty:
            self.edit_and_answer(tty, "t")
            self.assertEqual(tty.wait_exit(), 0)
        self.assertEqual(self.stored(), self.original)

    def as_nobody(self, command):
        """The command as an ordinary user: root may write any file."""
        if os.geteuid() != 0:
            return command
        os.chown(self.dir, NOBODY, NOBODY)
        os.chown(self.copy, NOBODY, NOBODY)
        return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", *command]

    def test_a_copy_that_may_not_be_written_is_reported_and_kept(self):
        if os.geteuid() == 0 and shutil.which("setpriv") is None:
            self.skipTest("needs setpriv to run as an ordinary user")
        for what, file_mode, directory_mode in (("read-only file", 0o555, 0o755),
                                                ("read-only directory", 0o755, 0o555)):
            with self.subTest(what):
                command = self.as_nobody([self.copy, "/I"])
                os.chmod(self.copy, file_mode)
                os.chmod(self.dir, directory_mode)
                try:
                    with Tmux(command, cwd=self.dir) as tty:
                        self.edit_and_answer(tty, "p")
                        tty.wait_for("Not saved (access denied):  the new values apply for this run only.")
                        self.assertEqual(tty.wait_exit(), 0)
                finally:
                    os.chmod(self.dir, 0o755)
                self.assertEqual(self.stored(), self.original)
                self.assertEqual(sorted(os.listdir(self.dir)), ["bexlor", "data.bin"])

    # strace stops the program with SIGKILL at the sync of its copy, the
    # last step before the copy gets a name and is renamed over the file.
    def test_an_update_killed_before_its_rename_leaves_nothing_behind(self):
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed")
        traced = subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"], capture_output=True, text=True)
        if traced.returncode != 0:
            self.skipTest(f"strace cannot trace here: {traced.stderr.strip()}")
        killer = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync,fdatasync",
                  "-e", "inject=fsync,fdatasync:signal=SIGKILL:when=1"]
        with Tmux(killer + [self.copy, "/I"], cwd=self.dir) as tty:
            self.edit_and_answer(tty, "p")
            self.assertEqual(tty.wait_exit(), 128 + signal.SIGKILL)
        self.assertEqual(sorted(os.listdir(self.dir)), ["bexlor", "data.bin"])
        self.assertEqual(self.stored(), self.original)

        with Tmux([self.copy, "/I"], cwd=self.dir) as tty:
            self.edit_and_answer(tty, "p")
            self.assertEqual(tty.wait_exit(), 0)
        self.assertEqual(differences(program(ARGS.bin_dir), self.copy), {HEX_NUMBERS: 1, FILE_NAME_COLOUR: 0x5F})
        self.assertEqual(stat.S_IMODE(os.stat(self.copy).st_mode), 0o751)
        self.assertEqual(sorted(os.listdir(self.dir)), ["bexlor", "data.bin"])

    def test_a_read_only_file_system_is_reported_as_such(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a file system needs root")
        mount_point = os.path.join(self.dir, "ro")
        os.mkdir(mount_point)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", mount_point],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest(f"cannot mount here: {mounted.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", mount_point], check=True)
        copy = os.path.join(mount_point, "bexlor")
        shutil.copy2(self.copy, copy)
        subprocess.run(["mount", "-o", "remount,ro", mount_point], check=True)
        with Tmux([copy, "/I"], cwd=self.dir) as tty:
            self.edit_and_answer(tty, "p")
            tty.wait_for("Not saved (read-only file system):  the new values apply for this run only.")
            self.assertEqual(tty.wait_exit(), 0)
        with open(copy, "rb") as f:
            self.assertEqual(f.read(), self.original)
        self.assertEqual(os.listdir(mount_point), ["bexlor"])


if __name__ == "__main__":
    ARGS = parse_args()
    unittest.main(argv=ARGS.rest)
