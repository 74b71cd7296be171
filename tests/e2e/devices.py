"""What the drive and block device e2e tests share: images with a chosen
boot sector, loop devices over them, and a run whose every test skipped
ending with the code CTest shows as a skip."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from harness import Tmux, program, status

# The exit code of a script whose every test was skipped: CTest shows it as
# "Skipped" (SKIP_RETURN_CODE in tests/CMakeLists.txt).
SKIPPED = 77


def run_tests(args):
    """Runs the script's tests; prints a "skipped:" line for each skip and
    exits 1 on a failure, SKIPPED when every test was skipped, else 0."""
    result = unittest.main(argv=args.rest, verbosity=2, exit=False).result
    for test, reason in result.skipped:
        print(f"skipped: {test.id()}: {reason}")
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIPPED if result.testsRun and len(result.skipped) == result.testsRun else 0)


def last_sector_shown(screen):
    """The pane's first row holds the ABh bytes the images keep in their
    last sector: that sector was read, not reported as a read error."""
    return "ABABABABABABABAB" in screen.split("\n")[2]


def boot_sector(total16=0, total32=0, fill=0):
    """Sector 0 of fill bytes with these total-sectors counts."""
    sector = bytearray([fill]) * 512
    sector[19:21] = total16.to_bytes(2, "little")
    sector[32:36] = total32.to_bytes(4, "little")
    sector[510:512] = b"\x55\xaa"
    return bytes(sector)


def attach_loop(image, read_only=False, direct_io=False):
    """The loop device attached over image, or None and the reason why
    there is none. With direct_io the device reads and writes the image
    past its page cache, so that the device's own cache is the only one,
    as on a disk."""
    if os.geteuid() != 0:
        return None, "loop devices need root"
    if shutil.which("losetup") is None:
        return None, "losetup is not installed"
    command = ["losetup", *(["-r"] if read_only else []), *(["--direct-io=on"] if direct_io else []),
               "-f", "--show", image]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        return None, f"losetup could not attach a loop device: {result.stderr.strip()}"
    return result.stdout.strip(), None


def detach_loop(device):
    subprocess.run(["losetup", "-d", device], check=True)


class DriveTest(unittest.TestCase):
    """A private folder for the images; bin_dir is set by the script."""

    bin_dir = None

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-devices-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def image(self, name, first_sector, size):
        """An image of size bytes (sparse past what is written): the given
        sector 0, and the last whole sector a drive reaches filled with ABh."""
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(first_sector)
            f.truncate(size)
            f.seek(min(size // 512, 65536) * 512 - 512)
            f.write(b"\xab" * 512)
        return path

    def loop_device(self, image, read_only=False, direct_io=False):
        """A loop device over image, detached at the end of the test; the
        test is skipped where none can be attached."""
        device, why = attach_loop(image, read_only, direct_io)
        if device is None:
            self.skipTest(why)
        self.addCleanup(detach_loop, device)
        return device

    def run_program(self, *args):
        tty = Tmux([program(self.bin_dir), *args], cwd=self.dir)
        self.addCleanup(tty.close)
        return tty

    def go_to_last_sector(self, tty, key, last):
        """Presses key and waits until row 2 names the last sector and the
        pane shows its bytes."""
        tty.send_keys(key)
        return tty.wait_for(lambda s: f"Sector: {last:5d} of {last:5d}" in status(s) and last_sector_shown(s))

    def leave(self, tty):
        self.assertEqual(tty.leave(), 0)
