"""System calls that fail where no failing disk can make them fail, in the
real binary under libfiu (`fiu-run -x`, its failure points switched on
with `fiu-ctrl` just before the step they fail): fsync, rename, linkat
and close during a Permanent update of a copy of the program, and the
record's fdatasync and the file's close during a Recovery File save. Each
is reported with the program's own message, the program file stays as it
was with nothing left beside it, the Recovery File holds whole records
only, and the program goes on and ends normally.

libfiu's POSIX module has no linkat point: tests/fiu/linkat.cpp, built
where libfiu is installed, adds "posix/io/dir/linkat". Where fiu-run,
fiu-ctrl or that module is missing, the tests skip with the reason."""

import errno
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, change_two_settings, main, parse_args, poll_until, program, program_version, \
    status  # noqa: E402

ARGS = None

NOT_SAVED = "Not saved (write error):  the new values apply for this run only."
SAVE_ERROR = "Error writing to Save file"
CLOSE_ERROR = "Error closing Save file"


def linkat_module():
    return os.path.abspath(os.path.join(ARGS.bin_dir, "tests", "fiu_linkat.so"))


def missing_tools():
    """Why the program cannot be run under libfiu here, or None."""
    for tool in ("fiu-run", "fiu-ctrl"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed (scripts/ensure-deps installs fiu-utils)"
    if not os.path.exists(linkat_module()):
        return "tests/fiu_linkat.so is not built (libfiu-dev is missing)"
    return None


def sanitizer_runtime(path):
    """The AddressSanitizer runtime the program is linked with, or ""."""
    listed = subprocess.run(["ldd", path], capture_output=True, text=True, timeout=10).stdout
    for line in listed.splitlines():
        if "libasan" in line and "=>" in line:
            return line.split("=>")[1].split()[0]
    return ""


class CallFaults(unittest.TestCase):
    def setUp(self):
        why = missing_tools()
        if why is not None:
            self.skipTest(why)
        self.dir = tempfile.mkdtemp(prefix="bexlor-fiu-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.copy = os.path.join(self.dir, "bexlor")
        shutil.copy2(program(ARGS.bin_dir), self.copy)
        with open(self.copy, "rb") as f:
            self.original = f.read()
        self.data = os.path.join(self.dir, "data.bin")
        with open(self.data, "wb") as f:
            f.write(bytes(range(256)) * 8)
        self.control = os.path.join(self.dir, "fiu")

    def run_under_fiu(self, *args):
        """The copy under fiu-run, the linkat module preloaded beside
        libfiu's own, its remote control on fifos in the test's folder. A
        sanitizer build's runtime is preloaded before them all: it must
        come first, and libfiu's module wraps malloc too."""
        preload = 'LD_PRELOAD="$RUNTIME $LD_PRELOAD $MODULE" exec "$@"'
        command = ["fiu-run", "-x", "-f", self.control, "sh", "-c", preload, "sh", self.copy, *args]
        tty = Tmux(command, cwd=self.dir, env={"MODULE": linkat_module(), "RUNTIME": sanitizer_runtime(self.copy)})
        self.addCleanup(tty.close)
        return tty

    def fail_from_now(self, tty, point, code=errno.EIO):
        """From now on each call behind the failure point fails with code."""
        pid = tty.pid()
        poll_until(lambda: os.path.exists(f"{self.control}-{pid}.in"), bool, 10,
                   lambda _: f"no remote control for process {pid}")
        subprocess.run(["fiu-ctrl", "-f", self.control, "-c", f"enable name={point},failinfo={code}", str(pid)],
                       check=True, capture_output=True, timeout=10)

    def left_beside(self):
        """The folder's names but the test's own and the control fifos."""
        return sorted(n for n in os.listdir(self.dir) if not n.startswith("fiu-"))

    def test_a_permanent_update_whose_call_fails_leaves_the_program_as_it_was(self):
        title = f"Customization for Bexlor {program_version(ARGS.bin_dir)}"
        for point in ("posix/io/sync/fsync", "posix/io/dir/rename", "posix/io/dir/linkat", "posix/io/oc/close"):
            with self.subTest(point):
                tty = self.run_under_fiu("/I")
                tty.wait_for(title)
                self.fail_from_now(tty, point)
                change_two_settings(tty, "p")
                tty.wait_for(NOT_SAVED)
                tty.send_keys("Space")  # ends the message's wait
                self.assertEqual(tty.wait_exit(), 0)
                tty.close()
                with open(self.copy, "rb") as f:
                    self.assertEqual(f.read(), self.original, "the program file as it was")
                self.assertEqual(self.left_beside(), ["bexlor", "data.bin"], "no copy left beside it")

    def open_recovery_file(self, tty, name):
        tty.send_keys("F1")
        tty.wait_for("Open a Recovery File")
        tty.send_text(name)
        tty.send_keys("Enter")
        tty.wait_for(lambda s: "[S]" in status(s))

    def test_a_recovery_save_whose_sync_fails_leaves_whole_records(self):
        tty = self.run_under_fiu(self.data)
        tty.wait_for("Mode: Read")
        saved = os.path.join(self.dir, "saved.rec")
        self.open_recovery_file(tty, "saved.rec")
        tty.send_keys("F2")  # record 0: saved
        poll_until(lambda: os.path.getsize(saved), lambda size: size == 512, 10,
                   lambda size: f"saved.rec holds {size} bytes; the screen:\n{tty.screen_text()}")
        self.fail_from_now(tty, "posix/io/sync/fdatasync")
        tty.send_keys("PgDn")
        tty.wait_for(lambda s: "Sector:     1 of" in status(s))
        tty.send_keys("F2")  # record 1: its sync fails
        screen = tty.wait_for(SAVE_ERROR)
        self.assertNotIn("part of a record", screen)
        self.assertEqual(os.path.getsize(saved), 512, "cut back to the whole record before it")
        with open(saved, "rb") as f:
            self.assertEqual(f.read(), bytes(range(256)) * 2)
        tty.send_keys("Space")
        tty.wait_for(lambda s: SAVE_ERROR not in s)
        self.assertEqual(tty.leave(), 0)

    def test_a_recovery_file_whose_close_fails_is_reported(self):
        tty = self.run_under_fiu(self.data)
        tty.wait_for("Mode: Read")
        self.open_recovery_file(tty, "saved.rec")
        tty.send_keys("F2")
        saved = os.path.join(self.dir, "saved.rec")
        poll_until(lambda: os.path.getsize(saved), lambda size: size == 512, 10,
                   lambda size: f"saved.rec holds {size} bytes; the screen:\n{tty.screen_text()}")
        self.fail_from_now(tty, "posix/io/oc/close")
        tty.send_keys("F1")
        tty.wait_for("Do you want to close")
        tty.send_text("y")
        tty.wait_for(CLOSE_ERROR)
        tty.send_keys("Space")
        tty.wait_for(lambda s: "[S]" not in status(s) and CLOSE_ERROR not in s)
        self.assertEqual(tty.leave(), 0)
        with open(saved, "rb") as f:
            self.assertEqual(f.read(), bytes(range(256)) * 2)


if __name__ == "__main__":
    ARGS = parse_args()
    main(ARGS)
