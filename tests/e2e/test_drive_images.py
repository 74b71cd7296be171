"""Drive images whose boot sector does not tell their size: a 16 GiB sparse
image with no count at all, and one whose 32-bit count claims more than a
drive's 16-bit sector numbers reach."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devices import DriveTest, boot_sector, run_tests  # noqa: E402
from harness import parse_args, status  # noqa: E402


class DriveImages(DriveTest):
    # Both offer the 65536 sectors a drive reaches, and the last of them reads.
    def test_sixteen_gib_sparse_image_as_a_drive(self):
        for name, first_sector in (("no count", boot_sector(fill=0xAB)),
                                   ("32-bit count", boot_sector(total32=0xFFFFFFFF))):
            with self.subTest(name):
                image = self.image("big.img", first_sector, 16 << 30)
                tty = self.run_program("--drive", f"C={image}", "C:")
                screen = tty.wait_for("Mode: Read")
                self.assertIn("Sector:     0 of 65535", status(screen))
                self.go_to_last_sector(tty, "End", 65535)
                self.assertEqual(tty.leave(), 0)
                tty.close()
                os.unlink(image)


if __name__ == "__main__":
    ARGS = parse_args()
    DriveTest.bin_dir = ARGS.bin_dir
    run_tests(ARGS)
