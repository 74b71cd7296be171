"""Disks that fail for real (nbdkit and nbdfuse, see failingdisk.py), each
opened as a file and as a loop device mapped as a drive, with the Recovery
File on a second disk that fails the same way: reads failing in a range,
every write failing with EIO or with ENOSPC, sectors that cannot be read
back once written, and a slow disk. On each the program pages, saves a
sector with F2, writes an edit with F3 and F4 after a Y (and over a
sector that cannot be read), and scans for a byte no sector holds; each
failure shows the program's own message, nothing is reported written that
the image does not hold, what the screen shows afterwards is what the disk
holds, and the terminal is restored at the end."""

import os
import sys
from dataclasses import dataclass, field

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devices import DriveTest, run_tests  # noqa: E402
from failingdisk import PAGE_SECTORS, SECTOR, failing_disk, sectors  # noqa: E402
from harness import parse_args, poll_until, status  # noqa: E402

SECTORS = 32
EDITED = 3  # the sector saved and edited, in the first page of the disk
BAD_FIRST = PAGE_SECTORS  # sectors 8 to 15 of the bad-reads disk fail
RECORDS = 4  # the Recovery File's disk: four records of 00h
SAVE_FAILED = "Error writing to Save file"


@dataclass
class Fault:
    """A way to fail, and what the program says at F2 and at F4 (None: the
    write is verified) on a file and on a drive."""
    ways: dict
    saved: str = None  # the message at F2; None: the record is saved
    written: dict = field(default_factory=dict)  # place -> message at F4
    sectors: int = SECTORS
    fails_writes: bool = False


FAULTS = {
    "bad_reads": Fault({"bad_reads": [sectors(BAD_FIRST, BAD_FIRST + PAGE_SECTORS - 1)]},
                       written={"file": None, "drive": None}),
    "eio_writes": Fault({"write_error": "EIO"}, saved=SAVE_FAILED, fails_writes=True,
                        written={"file": "Sector NOT written:  write fault!",
                                 "drive": "Sector written, NOT verified:  general failure!"}),
    "enospc_writes": Fault({"write_error": "ENOSPC"}, saved=SAVE_FAILED, fails_writes=True,
                           written={"file": "Sector NOT written:  disk full!",
                                    "drive": "Sector written, NOT verified:  general failure!"}),
    "reads_fail_once_written": Fault({"reads_fail_once_written": True},
                                     written={"file": "Sector written, NOT verified:  it could not be read back!",
                                              "drive": "Sector written, NOT verified:  it could not be read back!"}),
    "slow": Fault({"delay": "50ms"}, sectors=16384, written={"file": None, "drive": None}),
}


def unreadable(disk, count):
    """How many of sectors 0 to count - 1 lie in the pages the disk's
    failing reads touch: the sectors a scan cannot read, as the kernel reads
    the disk in whole pages."""
    bad = set()
    for first, last in disk.bad_reads():
        first, last = first // SECTOR // PAGE_SECTORS, last // SECTOR // PAGE_SECTORS
        bad.update(range(first * PAGE_SECTORS, min((last + 1) * PAGE_SECTORS, count)))
    return len(bad)


class DiskFaults(DriveTest):
    def make_disks(self, fault):
        source = os.path.join(self.dir, "source.img")
        with open(source, "wb") as f:
            f.write(b"\xab" * fault.sectors * SECTOR)
        recovery = os.path.join(self.dir, "recovery.img")
        with open(recovery, "wb") as f:
            f.write(bytes(RECORDS * SECTOR))
        return failing_disk(self, source, **fault.ways), failing_disk(self, recovery, **fault.ways)

    def sector_of(self, image, number):
        with open(image, "rb") as f:
            f.seek(number * SECTOR)
            return f.read(SECTOR)

    def dismiss(self, tty, message):
        """Waits for a message window and ends its wait with a key that
        means nothing where it is shown."""
        tty.wait_for(message)
        tty.send_keys("Space")
        tty.wait_for(lambda s: message not in s)

    def open_recovery_file(self, tty, path):
        tty.send_keys("F1")
        tty.wait_for("Open a Recovery File")
        tty.send_text(path)
        tty.send_keys("Enter")
        tty.wait_for("ppend or")
        tty.send_text("o")
        tty.wait_for(lambda s: "[S]" in status(s))

    def save_sector(self, tty, fault, recovery):
        """F2 on the edited sector: the record is on the disk once the
        program says so (a message shown without a wait), and the disk is
        as it was when it says it failed."""
        tty.send_keys("F2")
        if fault.saved is None:
            poll_until(lambda: self.sector_of(recovery.image, 0), lambda record: record == b"\xab" * SECTOR, 10,
                       lambda record: f"record 0 is {record[:8].hex()}...; the screen:\n{tty.screen_text()}")
            return
        self.dismiss(tty, fault.saved)
        self.assertEqual(self.sector_of(recovery.image, 0), bytes(SECTOR), "nothing saved")

    def write_edit(self, tty, fault, place, disk):
        """11h typed over the first byte of the edited sector and written
        after a Y: the message the fault gives, and the image holding the
        edit when it was verified, its old bytes when it was not written."""
        tty.send_keys("F3")
        tty.wait_for(lambda s: "Mode: Edit" in status(s))
        tty.send_text("11")
        tty.send_keys("F4")
        tty.wait_for("WRITE the Sector")
        tty.send_text("y")
        message = fault.written[place]
        if message is None:
            tty.wait_for(lambda s: "Mode: Read" in status(s) and s.split("\n")[2][3:9] == "11ABAB")
            self.assertEqual(self.sector_of(disk.image, EDITED), b"\x11" + b"\xab" * (SECTOR - 1))
            return
        self.dismiss(tty, message)
        if "NOT written" in message:
            self.assertEqual(self.sector_of(disk.image, EDITED), b"\xab" * SECTOR, "nothing reached the disk")
        tty.send_keys("Escape")
        tty.wait_for(lambda s: "Mode: Edit" not in status(s))
        self.shows_what_the_disk_holds(tty, disk)
        if not disk.bad_reads():  # away and back: the sector read again from the disk
            for key, number in (("PgUp", EDITED - 1), ("PgDn", EDITED)):
                tty.send_keys(key)
                tty.wait_for(lambda s, n=number: f"Sector: {n:5d} of" in status(s))
            self.shows_what_the_disk_holds(tty, disk)

    def shows_what_the_disk_holds(self, tty, disk):
        """The edited sector as shown after leaving Edit mode: its bytes on
        the disk, or a read error where the disk cannot give them."""
        held = self.sector_of(disk.image, EDITED)[:3].hex().upper()
        screen = tty.wait_for(lambda s: "Read Error!" in status(s) or s.split("\n")[2][3:9] == held)
        if "Read Error!" not in status(screen):
            return
        self.assertTrue(disk.bad_reads(), "a read error on a disk whose reads all succeed")
        self.end_read_error_report(tty)

    def write_over_unread(self, tty, place, disk):
        """22h typed over the first byte of a sector that cannot be read and
        written after the warning and a Y, as a disk is made to remap it: a
        file's disk takes the 512 bytes (the zeros shown with the 22h) and
        still cannot give them back; a drive's kernel must read the rest of
        its page first, cannot, and writes nothing."""
        tty.send_keys("F3")
        self.dismiss(tty, "Unread sector:  these are not its bytes; a write replaces all 512 bytes!")
        tty.wait_for(lambda s: "Mode: Edit" in status(s))
        tty.send_text("22")
        tty.send_keys("F4")
        tty.wait_for("This sector could not be read:")
        tty.send_text("y")
        if place == "file":
            self.dismiss(tty, "Sector written, NOT verified:  it could not be read back!")
            self.assertEqual(self.sector_of(disk.image, BAD_FIRST + 1), b"\x22" + bytes(SECTOR - 1))
        else:
            self.dismiss(tty, "Sector NOT written:  general failure!")
            self.assertEqual(self.sector_of(disk.image, BAD_FIRST + 1), b"\xab" * SECTOR)
        tty.send_keys("Escape")
        if place == "file":  # read again, since the write may have changed it: it fails again
            self.end_read_error_report(tty)
        tty.wait_for(lambda s: "Mode:Read Error!" in status(s))

    def end_read_error_report(self, tty):
        """Ends the blinking report of a sector that cannot be read with a
        key, and waits for its mark to stand steady."""
        poll_until(lambda: tty.colour_row(2)[63:74], lambda cells: any(c.blink for c in cells), 10,
                   lambda _: f"no blinking read error; the screen:\n{tty.screen_text()}")
        tty.send_keys("Space")
        poll_until(lambda: tty.colour_row(2)[63:74], lambda cells: not any(c.blink for c in cells), 10,
                   lambda _: f"the read error still blinks; the screen:\n{tty.screen_text()}")

    def scan(self, tty, fault, disk):
        """F6 for 00h, which no sector holds, from the first sector: the
        unreadable sectors counted. A slow disk's scan is stopped by a key."""
        tty.send_keys("F6")
        tty.wait_for("Find Hex Sequence")
        tty.send_text("00")
        tty.send_keys("Enter")
        tty.wait_for("Start at sector:")
        tty.send_keys("C-e", "Enter")
        if "delay" in fault.ways:
            tty.wait_for("Scanning...")
            tty.send_keys("Space")
            end = "Search ABORTED.  Press any key:"
        else:
            unread = unreadable(disk, fault.sectors)
            end = "Text NOT found.  " + (f"Unreadable sectors: {unread}.  " if unread else "") + "Press any key:"
        tty.wait_for(end, timeout=30)
        tty.send_keys("Space")
        tty.wait_for(lambda s: "Press any key" not in s)
        if "bad_reads" in fault.ways or "reads_fail_once_written" in fault.ways:
            self.end_read_error_report(tty)  # the sector shown before, read again, fails again

    def exercise(self, name, place):
        fault = FAULTS[name]
        disk, recovery = self.make_disks(fault)
        if place == "file":
            tty = self.run_program(disk.path)
        else:  # past the disk file's page cache: the device's own is the only one, as on a disk
            tty = self.run_program("--drive", f"A={self.loop_device(disk.path, direct_io=True)}", "A:")
        tty.wait_for("Mode: Read")
        self.open_recovery_file(tty, recovery.path)
        for number in range(1, EDITED + 1):
            tty.send_keys("PgDn")
            tty.wait_for(lambda s, n=number: f"Sector: {n:5d} of" in status(s))
        if fault.fails_writes:
            disk.fail_writes(True)
            recovery.fail_writes(True)
        self.save_sector(tty, fault, recovery)
        self.write_edit(tty, fault, place, disk)
        if "bad_reads" in fault.ways:  # into the range, and a write over its sector
            tty.send_keys("F4")
            tty.wait_for("Sector number to seek:")
            tty.send_text(str(BAD_FIRST + 1))
            tty.send_keys("Enter")
            tty.wait_for(lambda s: f"Sector: {BAD_FIRST + 1:5d} of" in status(s) and "Read Error!" in status(s))
            self.end_read_error_report(tty)
            self.write_over_unread(tty, place, disk)
        self.scan(tty, fault, disk)
        self.assertEqual(tty.leave(), 0)
        self.assertEqual(tty.display("#{alternate_on}"), "0", "the terminal's own screen is back")


def add_tests():
    for name in FAULTS:
        for place in ("file", "drive"):
            setattr(DiskFaults, f"test_{name}_{place}", lambda self, n=name, p=place: self.exercise(n, p))


add_tests()

if __name__ == "__main__":
    ARGS = parse_args()
    DriveTest.bin_dir = ARGS.bin_dir
    run_tests(ARGS)
