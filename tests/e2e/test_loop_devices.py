"""Loop devices: one the kernel holds read-only, named as a file and mapped
as a drive; a 1 KiB one whose boot sector claims far more sectors, mapped
as a drive; a loop device and its image refused as each other's Recovery
File; the image of a mounted loop device, and one whose device the user
may not open, opening read-only. Loop devices need root and losetup:
where there are none, every test is skipped and CTest shows the script as
skipped. Each test detaches only the device it attached and unmounts what
it mounted."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devices import DriveTest, boot_sector, run_tests  # noqa: E402
from harness import Tmux, parse_args, program, status  # noqa: E402

NOBODY = 65534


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


class LoopDevices(DriveTest):
    def opens_read_only(self, device, *args):
        """Runs the program on args; the read-only notice shows and the
        device is held for reading only. Returns row 2."""
        tty = self.run_program(*args)
        tty.wait_for("This is a Read-Only file!")
        screen = tty.wait_for("Mode: Read")
        self.assertEqual(open_mode(tty.pid(), device), os.O_RDONLY)
        self.assertEqual(tty.leave(), 0)
        return status(screen)

    # Linux opens a read-only loop device for writing without complaint and
    # fails every write later; the program must see it is read-only at once.
    def test_read_only_loop_device_as_a_file_and_as_a_drive(self):
        device = self.loop_device(self.image("ro.img", boot_sector(total16=64), 64 * 512), read_only=True)
        self.assertIn("Sector:     0 of    64", self.opens_read_only(device, device))
        self.assertIn("Sector:     0 of    63", self.opens_read_only(device, "--drive", f"C={device}", "C:"))

    # Bytes 19-20 of this device claim 35972 sectors; it holds two.
    def test_one_kib_loop_device_as_a_drive_offers_its_two_sectors(self):
        device = self.loop_device(self.image("tiny.img", boot_sector(total16=35972), 1024))
        tty = self.run_program("--drive", f"C={device}", "C:")
        screen = tty.wait_for("Mode: Read")
        self.assertIn("Sector:     0 of     1", status(screen))
        screen = self.go_to_last_sector(tty, "PgDn", 1)
        self.assertIn("(EOF)", status(screen))
        self.assertEqual(tty.leave(), 0)

    def refused_as_recovery_file(self, name, *args):
        """Runs the program on args and offers name at F1: it is refused as
        the source itself, and the prompt comes back with no file open."""
        tty = self.run_program(*args)
        tty.wait_for("Mode: Read")
        tty.send_keys("F1")
        tty.wait_for("File to use for saving (Esc to close):")
        tty.send_text(name)
        tty.send_keys("Enter")
        tty.wait_for("The source itself cannot be the Recovery File!")
        tty.wait_for(lambda s: "File to use for saving" in s and "The source itself" not in s)
        tty.send_keys("Escape")
        screen = tty.wait_for(lambda s: "Open a Recovery File" not in s)
        self.assertEqual(status(screen)[75:78], "   ")
        self.assertEqual(tty.leave(), 0)

    # A save into the image behind the device (or into the device behind
    # the image) would write into the source being rescued.
    def test_a_loop_device_and_its_image_are_refused_as_each_others_recovery_file(self):
        image = self.image("disk.img", boot_sector(total16=64), 64 * 512)
        device = self.loop_device(image)
        second = self.loop_device(image)
        with open(image, "rb") as f:
            before = f.read()
        pairings = (
            ("the device as a file, its image", "disk.img", [device]),
            ("the device as a drive, its image", "disk.img", ["--drive", f"C={device}", "C:"]),
            ("the image as a file, its device", device, ["disk.img"]),
            ("the image as a drive, its device", device, ["--drive", "C=disk.img", "C:"]),
            ("the device, a second device of its image", second, [device]),
            ("the second device as a drive, the first", device, ["--drive", f"C={second}", "C:"]),
        )
        for what, name, args in pairings:
            with self.subTest(what):
                self.refused_as_recovery_file(name, *args)
        with open(image, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(sorted(os.listdir(self.dir)), ["disk.img"])

    def mounted_image(self):
        """An ext4 image, its loop device mounted in the test's folder
        (unmounted and detached at the end)."""
        if shutil.which("mkfs.ext4") is None:
            self.skipTest("mkfs.ext4 is not installed")
        image = self.image("fs.img", bytes(512), 4 << 20)
        subprocess.run(["mkfs.ext4", "-q", "-F", image], check=True, capture_output=True)
        device = self.loop_device(image)
        mount_point = os.path.join(self.dir, "mnt")
        os.mkdir(mount_point)
        mounted = subprocess.run(["mount", device, mount_point], capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest(f"cannot mount here: {mounted.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", mount_point], check=True)
        return image

    # Writing the image would write under the mounted file system.
    def test_the_image_of_a_mounted_loop_device_opens_read_only(self):
        image = self.mounted_image()
        self.opens_read_only(image, image)
        self.opens_read_only(image, "--drive", f"C={image}", "C:")

    # A user who may not open the loop device cannot ask whether it is in
    # use: the image it is bound to opens read-only; another file does not,
    # whatever images in folders the user may not enter are attached.
    def test_an_image_whose_loop_device_cannot_be_asked_opens_read_only(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to attach a device that an ordinary user then may not open")
        if shutil.which("setpriv") is None:
            self.skipTest("needs setpriv to run as an ordinary user")
        image = self.image("disk.img", boot_sector(total16=64), 64 * 512)
        other = self.image("other.img", boot_sector(total16=64), 64 * 512)
        self.loop_device(image)
        private = tempfile.mkdtemp(prefix="bexlor-private-")
        self.addCleanup(shutil.rmtree, private, True)
        with open(os.path.join(private, "root.img"), "wb") as f:
            f.truncate(64 * 512)
        self.loop_device(os.path.join(private, "root.img"))
        for path in (self.dir, image, other):
            os.chown(path, NOBODY, NOBODY)
        nobody = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", program(self.bin_dir)]
        tty = self.run_program_as(nobody, image)
        tty.wait_for("This is a Read-Only file!")
        tty.wait_for("Mode: Read")
        self.assertEqual(open_mode(tty.pid(), image), os.O_RDONLY)
        self.assertEqual(tty.leave(), 0)
        tty = self.run_program_as(nobody, other)
        tty.wait_for("Mode: Read")
        self.assertEqual(open_mode(tty.pid(), other), os.O_RDWR)
        self.assertEqual(tty.leave(), 0)

    def run_program_as(self, command, *args):
        tty = Tmux([*command, *args], cwd=self.dir)
        self.addCleanup(tty.close)
        return tty


if __name__ == "__main__":
    ARGS = parse_args()
    DriveTest.bin_dir = ARGS.bin_dir
    run_tests(ARGS)
