"""Block devices and drive images whose size the boot sector does not tell:
a loop device the kernel holds read-only, named as a file and mapped as a
drive; a 1 KiB loop device mapped as a drive; a 16 GiB sparse image mapped
as a drive. Loop devices need root and losetup; each test detaches only
the device it attached."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, binary, parse_args  # noqa: E402

ARGS = None


def program():
    return os.path.abspath(binary(ARGS.bin_dir, "bexlor"))


def status(screen):
    return screen.split("\n")[1]


def attach_loop(image, read_only=False):
    """The loop device attached over image, or the reason why there is none."""
    if os.geteuid() != 0:
        return None, "loop devices need root"
    if shutil.which("losetup") is None:
        return None, "losetup is not installed"
    command = ["losetup", *(["-r"] if read_only else []), "-f", "--show", image]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        return None, f"losetup could not attach a loop device: {result.stderr.strip()}"
    return result.stdout.strip(), None


def detach_loop(device):
    subprocess.run(["losetup", "-d", device], check=True)


def open_mode(pid, device):
    """O_ACCMODE of the program's descriptor on device (0 read only, 2 read
    and write), or None when it holds none."""
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}") != device:
                continue
            with open(f"/proc/{pid}/fdinfo/{fd}") as info:
                for line in info:
                    if line.startswith("flags:"):
                        return int(line.split()[1], 8) & 3
        except FileNotFoundError:
            continue
    return None


def boot_sector(total16=0, total32=0, fill=0):
    """Sector 0 of fill bytes with these total-sectors counts."""
    sector = bytearray([fill]) * 512
    sector[19:21] = total16.to_bytes(2, "little")
    sector[32:36] = total32.to_bytes(4, "little")
    sector[510:512] = b"\x55\xaa"
    return bytes(sector)


class Devices(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-devices-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def image(self, name, first_sector, size):
        """An image of size bytes (sparse past what is written): the given
        sector 0, and its last whole sector filled with ABh."""
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(first_sector)
            f.truncate(size)
            f.seek(min(size // 512, 65536) * 512 - 512)
            f.write(b"\xab" * 512)
        return path

    def shows_the_last_sector(self, screen):
        """The pane holds the ABh bytes: the last sector was read, not
        reported as a read error."""
        self.assertIn("ABABABABABABABAB", screen.split("\n")[2], screen)

    def leave(self, tty):
        tty.send_keys("F9")
        tty.wait_for("Exit to DOS?")
        tty.send_text("Y")
        self.assertEqual(tty.wait_exit(), 0)

    def open_read_only_device(self, device, command):
        with Tmux(command, cwd=self.dir) as tty:
            tty.wait_for("This is a Read-Only file!")
            screen = tty.wait_for("Mode: Read")
            self.assertEqual(open_mode(tty.pid(), device), os.O_RDONLY)
            self.leave(tty)
        return screen

    # A read-only loop device is opened for writing without complaint and
    # fails every write later; the program must see it is read-only at once.
    def test_read_only_loop_device_as_a_file_and_as_a_drive(self):
        image = self.image("ro.img", boot_sector(total16=64), 64 * 512)
        device, why = attach_loop(image, read_only=True)
        if device is None:
            self.skipTest(why)
        try:
            screen = self.open_read_only_device(device, [program(), device])
            self.assertIn("Sector:     0 of    64", status(screen))
            screen = self.open_read_only_device(device, [program(), "--drive", f"C={device}", "C:"])
            self.assertIn("Sector:     0 of    63", status(screen))
        finally:
            detach_loop(device)

    # Bytes 19-20 of this device claim 35972 sectors; it holds two.
    def test_one_kib_loop_device_as_a_drive_offers_its_two_sectors(self):
        image = self.image("tiny.img", boot_sector(total16=35972), 1024)
        device, why = attach_loop(image)
        if device is None:
            self.skipTest(why)
        try:
            with Tmux([program(), "--drive", f"C={device}", "C:"], cwd=self.dir) as tty:
                screen = tty.wait_for("Mode: Read")
                self.assertIn("Sector:     0 of     1", status(screen))
                tty.send_keys("PgDn")
                screen = tty.wait_for("Sector:     1 of     1")
                self.assertIn("(EOF)", status(screen))
                self.shows_the_last_sector(screen)
                self.leave(tty)
        finally:
            detach_loop(device)

    # A sparse 16 GiB image: with no count in its boot sector only sector 0
    # is offered; with a 32-bit count, all 65536 sectors a drive reaches,
    # and the last of them reads.
    def test_sixteen_gib_sparse_image_as_a_drive(self):
        size = 16 << 30
        for first_sector, last in ((boot_sector(fill=0xAB), 0), (boot_sector(total32=0xFFFFFFFF), 65535)):
            with self.subTest(last=last):
                image = self.image("big.img", first_sector, size)
                with Tmux([program(), "--drive", f"C={image}", "C:"], cwd=self.dir) as tty:
                    screen = tty.wait_for("Mode: Read")
                    self.assertIn(f"Sector:     0 of {last:5d}", status(screen))
                    tty.send_keys("End")
                    screen = tty.wait_for(f"Sector: {last:5d} of {last:5d}")
                    self.shows_the_last_sector(screen)
                    self.leave(tty)
                os.unlink(image)


if __name__ == "__main__":
    ARGS = parse_args()
    unittest.main(argv=ARGS.rest)
