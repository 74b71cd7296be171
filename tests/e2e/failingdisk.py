"""A failing disk made for real, for the e2e tests: an image served by
nbdkit's eval plugin and shown by nbdfuse as a file over /dev/fuse, whose
reads (or writes) fail with EIO in the byte ranges a test names.

    disk = failing_disk(self, image, bad_reads=[sectors(8, 15)])
    tty = self.run_program(disk.path)          # or --drive A=disk.path
    disk.set_bad_reads([])                     # the ranges can change at any time

More ways to fail, each chosen when the disk is made:

    failing_disk(self, image, write_error="ENOSPC")  # nbdkit's error filter:
    disk.fail_writes(True)                           # every write fails from now
    failing_disk(self, image, reads_fail_once_written=True)  # a written range
                                               # reads back no more
    failing_disk(self, image, delay="200ms")   # nbdkit's delay filter: every
                                               # read and write that slow

The program opens disk.path as any file (a loop device over it gives a block
device whose reads fail in the kernel). Each request reads the range lists
afresh, so a change applies to the next request that reaches the disk. The
kernel moves the file in whole 4 KiB pages and keeps the pages it has read:
a bad range fails every page it touches, and a page read well before a
range was set reads on from the cache. Name ranges in whole pages
(PAGE_SECTORS sectors) and set them before the first read of those pages.

failing_disk() skips the test, with the reason, when it is not run as root
or a tool is missing, and unmounts the disk when the test ends, passed or
failed (after the cleanups added later, such as the program's tmux, have
run). Python standard library only.
"""

import os
import shlex
import shutil
import subprocess
import tempfile
import time

__all__ = ["FailingDisk", "failing_disk", "missing_tools", "sectors", "PAGE_SECTORS", "SECTOR"]

SECTOR = 512
PAGE_SECTORS = 4096 // SECTOR


def sectors(first, last=None):
    """The byte range (first, last), both inclusive, of sectors first to
    last (first alone when last is None)."""
    last = first if last is None else last
    return first * SECTOR, (last + 1) * SECTOR - 1


def missing_tools():
    """Why no failing disk can be made here, or None."""
    if os.geteuid() != 0:
        return "a failing disk needs root"
    for tool in ("nbdkit", "nbdfuse", "fusermount3"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed (scripts/ensure-deps installs it)"
    if not os.path.exists("/dev/fuse"):
        return "/dev/fuse is missing"
    probe = subprocess.run(["nbdkit", "--dump-plugin", "eval"], capture_output=True, text=True)
    if probe.returncode != 0:
        return "nbdkit has no eval plugin"
    for name in ("error", "delay"):
        probe = subprocess.run(["nbdkit", f"--filter={name}", "null", "--dump-plugin"], capture_output=True)
        if probe.returncode != 0:
            return f"nbdkit has no {name} filter"
    return None


# A request fails when its bytes $4 .. $4 + $3 - 1 meet a listed range.
_CHECK = """while read first last; do
  if [ $(($4 + $3 - 1)) -ge "$first" ] && [ "$4" -le "$last" ]; then echo EIO >&2; exit 1; fi
done < {ranges}
"""


class FailingDisk:
    """The mounted disk: `path` is the file, `image` the image behind it."""

    def __init__(self, image, workdir, bad_reads=(), bad_writes=(), write_error=None,
                 reads_fail_once_written=False, delay=None):
        self.image = image
        self.write_error, self.delay = write_error, delay
        self.reads_fail_once_written = reads_fail_once_written
        self.mountpoint = tempfile.mkdtemp(prefix="failing-", dir=workdir)
        self.path = os.path.join(self.mountpoint, "disk")
        stem = self.mountpoint.rstrip("/")  # the range lists and the log lie beside the mountpoint
        self._reads, self._writes = stem + ".reads", stem + ".writes"
        self._writes_fail = stem + ".writes-fail"  # the error filter's trigger
        self.set_bad_reads(bad_reads)
        self.set_bad_writes(bad_writes)
        self._process = None
        self._log = open(stem + ".log", "w")
        self._mount()

    def set_bad_reads(self, ranges):
        _write_ranges(self._reads, ranges)

    def bad_reads(self):
        """The byte ranges whose reads fail now (once written ones among
        them)."""
        with open(self._reads) as f:
            return [tuple(int(n) for n in line.split()) for line in f if line.strip()]

    def set_bad_writes(self, ranges):
        _write_ranges(self._writes, ranges)

    def fail_writes(self, failing):
        """With write_error given: every write fails with it from now
        (True), or none does (False)."""
        if failing:
            open(self._writes_fail, "w").close()
        elif os.path.exists(self._writes_fail):
            os.unlink(self._writes_fail)

    def _filters(self):
        """The nbdkit filters and their settings, the outermost first."""
        filters, settings = [], []
        if self.write_error is not None:
            filters.append("--filter=error")
            settings += [f"error-pwrite={self.write_error}", "error-pwrite-rate=1",
                         f"error-pwrite-file={self._writes_fail}"]
        if self.delay is not None:
            filters.append("--filter=delay")
            settings += [f"rdelay={self.delay}", f"wdelay={self.delay}"]
        return filters, settings

    def _mount(self):
        image = shlex.quote(self.image)
        pread = _CHECK.format(ranges=shlex.quote(self._reads)) + \
            f"exec dd if={image} skip=$4 count=$3 iflag=count_bytes,skip_bytes status=none"
        pwrite = _CHECK.format(ranges=shlex.quote(self._writes)) + \
            f"dd of={image} seek=$4 conv=notrunc oflag=seek_bytes status=none || exit 1\n"
        if self.reads_fail_once_written:
            pwrite += f'echo "$4 $(($4 + $3 - 1))" >> {shlex.quote(self._reads)}\n'
        filters, settings = self._filters()
        command = ["nbdfuse", self.path, "--command", "nbdkit", "-s", *filters, "eval",
                   f"get_size=stat -Lc %s {image}", f"pread={pread}", f"pwrite={pwrite}",
                   "flush=exit 0", *settings]
        self._process = subprocess.Popen(command, stdout=self._log, stderr=self._log,
                                         stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.path):
            if self._process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError(f"nbdfuse did not serve {self.path}; see {self._log.name}")
            time.sleep(0.02)

    def close(self):
        """Unmounts the disk and waits for nbdfuse (and its nbdkit) to end.
        A file still held open makes the unmount wait a little, then go
        lazily, so that nothing is left mounted."""
        if self._process is not None:
            for _ in range(50):
                result = subprocess.run(["fusermount3", "-u", self.mountpoint], capture_output=True)
                if result.returncode == 0 or self._process.poll() is not None:
                    break
                time.sleep(0.1)
            else:
                subprocess.run(["fusermount3", "-u", "-z", self.mountpoint], capture_output=True)
            try:
                self._process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
            self._process = None
        self._log.close()
        self.fail_writes(False)
        if os.path.isdir(self.mountpoint) and not os.path.ismount(self.mountpoint):
            os.rmdir(self.mountpoint)


def _write_ranges(path, ranges):
    with open(path, "w") as f:
        for first, last in ranges:
            f.write(f"{first} {last}\n")


def failing_disk(test, image, bad_reads=(), bad_writes=(), **ways):
    """A FailingDisk over image for a unittest.TestCase, beside the image,
    unmounted when the test ends; the test is skipped where none can be
    made. ways: write_error, reads_fail_once_written, delay."""
    why = missing_tools()
    if why is not None:
        test.skipTest(why)
    disk = FailingDisk(image, os.path.dirname(os.path.abspath(image)), bad_reads, bad_writes, **ways)
    test.addCleanup(disk.close)
    return disk
