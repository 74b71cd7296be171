"""Loop devices: one the kernel holds read-only, named as a file and mapped
as a drive, and a 1 KiB one whose boot sector claims far more sectors,
mapped as a drive. Loop devices need root and losetup: where there are
none, every test is skipped and CTest shows the script as skipped. Each
test detaches only the device it attached."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devices import DriveTest, boot_sector, run_tests, status  # noqa: E402
from harness import parse_args  # noqa: E402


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
        self.leave(tty)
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
        self.leave(tty)


if __name__ == "__main__":
    ARGS = parse_args()
    DriveTest.bin_dir = ARGS.bin_dir
    run_tests(ARGS)
