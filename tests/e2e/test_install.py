"""Installing and packaging, from a fresh copy of the tree, in tmux.

The files a clone holds (git's own list, as they stand in the work tree)
are copied into a temporary folder, and there, as a new user would:

- `make install DESTDIR=STAGE` stages the program, its manual page and the
  sample below STAGE/usr/local; the staged program opens the sample, and
  `man -l` shows the page with the build's version;
- the settings record stays at file offset 4096 in the installed program,
  in a copy installed with `install -s` (stripped) and in the package;
- `make deb` builds the package, with its name, version, description and
  the ncursesw runtime as dependency; `dpkg -x` unpacks it into a temporary
  root, where the program opens the sample floppy the same way;
- `make install PREFIX=PREFIX` installs a program configured for PREFIX:
  run from PREFIX/bin by a user who cannot write it, P stores the settings
  in the user's ~/.config/bexlor/settings, the next start uses them, and
  the executable is unchanged (`cmp`). The staged program, which is not at
  its configured place, keeps its settings in itself.
"""

import gzip
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, change_two_settings, main, parse_args, program_version  # noqa: E402

ARGS = None

RECORD = 4096
STRETCH = RECORD + 320
HEX_NUMBERS = 367  # record offsets
FILE_NAME_COLOUR = 372
MARKER = b"\x0fData goes here:"
NOBODY = 65534
JOBS = "6"


def make_environment():
    """The environment of a make run by hand: nothing of the make (or the
    DESTDIR) that may have started these tests."""
    env = dict(os.environ)
    for name in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES", "DESTDIR", "PREFIX"):
        env.pop(name, None)
    return env


def fresh_copy(source, target):
    """The files a clone of the tree holds, as they stand in the work tree."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            capture_output=True, timeout=60)
    if listed.returncode != 0:
        raise unittest.SkipTest(f"the source folder is no git work tree: {listed.stderr.decode().strip()}")
    for name in listed.stdout.decode().split("\0"):
        origin = os.path.join(source, name)
        if not name or not os.path.lexists(origin):
            continue  # deleted in the work tree
        os.makedirs(os.path.dirname(os.path.join(target, name)), exist_ok=True)
        shutil.copy2(origin, os.path.join(target, name), follow_symlinks=False)


def run_make(tree, *arguments):
    done = subprocess.run(["make", "-C", tree, f"JOBS={JOBS}", *arguments], capture_output=True, text=True,
                          env=make_environment(), timeout=280)
    if done.returncode != 0:
        raise AssertionError(f"make {' '.join(arguments)} failed:\n{done.stdout[-4000:]}\n{done.stderr[-4000:]}")


def shown_place(path):
    """A path as row 23 of the customization screen shows it: cut at its
    front with "~" where it is longer than the 51 columns it has."""
    room = 51
    return path if len(path) <= room else "~" + path[len(path) - room + 1:]


def record_of(path):
    with open(path, "rb") as f:
        f.seek(RECORD)
        return f.read(512)


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("git", "make"):
            if shutil.which(tool) is None:
                raise unittest.SkipTest(f"{tool} is not installed")
        cls.root = tempfile.mkdtemp(prefix="bexlor-install-")
        # An ordinary user must reach the installed program below it.
        os.chmod(cls.root, 0o755)
        cls.tree = os.path.join(cls.root, "src")
        fresh_copy(ARGS.source_dir, cls.tree)
        cls.version = program_version(ARGS.bin_dir)
        cls.stage = os.path.join(cls.root, "stage")
        run_make(cls.tree, "install", f"DESTDIR={cls.stage}")
        cls.prefix = os.path.join(cls.root, "prefix")
        run_make(cls.tree, "install", f"PREFIX={cls.prefix}")
        with gzip.open(os.path.join(ARGS.source_dir, "tests", "data", "sample-floppy.img.gz")) as f:
            cls.sample = f.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, True)

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="run-", dir=self.root)
        os.chmod(self.dir, 0o755)

    def staged(self, *parts):
        return os.path.join(self.stage, "usr", "local", *parts)

    def opens_the_sample(self, program, sample):
        """The program shows sector 0 of the installed sample as drive A:
        and leaves; the sample is as delivered."""
        with Tmux([program, "--drive", f"A={sample}", "A:"], cwd=self.dir) as tty:
            status = tty.wait_for_frame().split("\n")[1]
            self.assertIn("A:", status)
            self.assertIn("Sector:     0 of  2879", status)
            self.assertEqual(tty.leave(), 0)
        with open(sample, "rb") as f:
            self.assertEqual(f.read(), self.sample)

    def shows_the_manual(self, page):
        if shutil.which("man") is None:
            self.skipTest("man is not installed (man-db)")
        shown = subprocess.run(["man", "--warnings=w", "-l", page], capture_output=True, text=True,
                               env={**os.environ, "MANWIDTH": "80", "MAN_KEEP_FORMATTING": ""}, timeout=60)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(shown.stderr, "")
        lines = shown.stdout.splitlines()
        self.assertTrue(lines[0].startswith("BEXLOR(1)"), lines[0])
        self.assertIn(f"Bexlor {self.version}", lines[-1])
        for heading in ("NAME", "SYNOPSIS", "OPTIONS", "READ MODE", "EDIT MODE", "SETTINGS", "EXIT STATUS"):
            self.assertIn(heading, lines)

    def test_install_stages_the_program_its_manual_and_the_sample(self):
        program = self.staged("bin", "bexlor")
        self.assertTrue(os.access(program, os.X_OK))
        self.opens_the_sample(program, self.staged("share", "bexlor", "floppy.img"))
        self.shows_the_manual(self.staged("share", "man", "man1", "bexlor.1.gz"))

    # A stripped copy not only keeps the record at its place but takes its
    # settings from there: a changed hex switch shows on the screen.
    def test_the_settings_record_stays_at_its_offset(self):
        program = self.staged("bin", "bexlor")
        stripped = os.path.join(self.dir, "bexlor")
        subprocess.run(["install", "-s", program, stripped], check=True, timeout=60)
        self.assertLess(os.path.getsize(stripped), os.path.getsize(program))
        for path in (program, stripped):
            with open(path, "rb") as f:
                image = f.read()
            self.assertEqual(image[STRETCH:STRETCH + len(MARKER)], MARKER, path)
            self.assertEqual(image.count(MARKER), 1, path)
        with open(stripped, "r+b") as f:
            f.seek(RECORD + HEX_NUMBERS)
            f.write(b"\x01")
        image = os.path.join(self.dir, "floppy.img")
        shutil.copy(self.staged("share", "bexlor", "floppy.img"), image)
        with Tmux([stripped, "--drive", f"A={image}", "A:"], cwd=self.dir) as tty:
            tty.wait_for("Sector:  0000 of  0B3F")
            self.assertEqual(tty.leave(), 0)

    def test_the_package_unpacked_runs_the_same(self):
        for tool in ("dpkg-deb", "dpkg-shlibdeps", "file"):
            if shutil.which(tool) is None:
                self.skipTest(f"{tool} is not installed (dpkg-dev, file)")
        run_make(self.tree, "deb")
        folder = os.path.join(self.tree, "build-deb", "package")
        packages = [name for name in os.listdir(folder) if name.endswith(".deb")]
        self.assertEqual(len(packages), 1, packages)
        package = os.path.join(folder, packages[0])
        self.assertTrue(packages[0].startswith(f"bexlor_{self.version}_"), packages[0])

        def field(name):
            return subprocess.run(["dpkg-deb", "-f", package, name], capture_output=True, text=True,
                                  check=True, timeout=60).stdout.strip()

        self.assertEqual(field("Package"), "bexlor")
        self.assertEqual(field("Version"), self.version)
        self.assertIn("libncursesw6", field("Depends"))
        self.assertIn("512-byte sectors", field("Description"))

        unpacked = os.path.join(self.dir, "root")
        subprocess.run(["dpkg", "-x", package, unpacked], check=True, timeout=60)
        program = os.path.join(unpacked, "usr", "bin", "bexlor")
        self.assertEqual(record_of(program)[320:320 + len(MARKER)], MARKER)
        self.opens_the_sample(program, os.path.join(unpacked, "usr", "share", "bexlor", "floppy.img"))
        if shutil.which("apt-get") is not None:
            simulated = subprocess.run(["apt-get", "-s", "install", package], capture_output=True, text=True,
                                       timeout=120)
            self.assertEqual(simulated.returncode, 0, simulated.stdout + simulated.stderr)
        self.shows_the_manual(os.path.join(unpacked, "usr", "share", "man", "man1", "bexlor.1.gz"))

    def as_user(self, command, home):
        """The command as a user who cannot write the installed program:
        nobody when the tests run as root, else this user with the program
        and its folder made read-only."""
        os.makedirs(home, exist_ok=True)
        if os.geteuid() != 0:
            bin_folder = os.path.join(self.prefix, "bin")
            os.chmod(os.path.join(bin_folder, "bexlor"), 0o555)
            os.chmod(bin_folder, 0o555)
            self.addCleanup(os.chmod, bin_folder, 0o755)
            return command
        if shutil.which("setpriv") is None:
            self.skipTest("needs setpriv to run as an ordinary user")
        os.chown(home, NOBODY, NOBODY)
        return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", *command]

    def data_file(self):
        data = os.path.join(self.dir, "data.bin")
        with open(data, "wb") as f:
            f.write(bytes(range(256)) * 2 * 20)  # 20 sectors: lastSector 20
        return data

    def customize_and_keep(self, command, home, settings_file):
        """Display Values in Hex? := Yes and Filename Display one row down
        the grid (4Fh to 5Fh), then P; row 23 names where they go."""
        with Tmux(command + ["/I"], cwd=self.dir, env={"HOME": home}) as tty:
            tty.wait_for(f"Customization for Bexlor {self.version}")
            tty.wait_for(f"Permanent updates go to {shown_place(settings_file)}")
            change_two_settings(tty, "p")
            self.assertEqual(tty.wait_exit(), 0)

    def first_status(self, command, home):
        with Tmux(command + [self.data_file()], cwd=self.dir, env={"HOME": home}) as tty:
            status = tty.wait_for_frame().split("\n")[1]
            self.assertEqual(tty.leave(), 0)
        return status

    def test_an_installed_program_keeps_the_settings_in_the_users_file(self):
        program = os.path.join(self.prefix, "bin", "bexlor")
        with open(program, "rb") as f:
            delivered = f.read()
        home = os.path.join(self.dir, "home")
        command = self.as_user([program], home)
        settings = os.path.join(home, ".config", "bexlor", "settings")
        self.customize_and_keep(command, home, settings)

        with open(settings, "rb") as f:
            stored = f.read()
        expected = bytearray(delivered[RECORD:RECORD + 512])
        expected[HEX_NUMBERS] = 1
        expected[FILE_NAME_COLOUR] = 0x5F
        self.assertEqual(stored, bytes(expected))
        self.assertEqual(stat.S_IMODE(os.stat(settings).st_mode), 0o600)
        for folder in (os.path.dirname(settings), os.path.dirname(os.path.dirname(settings))):
            self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700, folder)
        self.assertEqual(os.listdir(os.path.dirname(settings)), ["settings"])
        self.assertEqual(os.stat(settings).st_uid, os.stat(home).st_uid)
        kept = os.path.join(self.dir, "delivered")
        with open(kept, "wb") as f:
            f.write(delivered)
        compared = subprocess.run(["cmp", kept, program], capture_output=True, text=True, timeout=60)
        self.assertEqual(compared.returncode, 0, compared.stdout + compared.stderr)

        self.assertIn("Sector:  0000 of  0014", self.first_status(command, home))
        other_home = os.path.join(self.dir, "other")
        self.assertIn("Sector:     0 of    20", self.first_status(self.as_user([program], other_home), other_home))

    # Not at the place it was configured for, the staged program is a
    # personal copy: P rewrites it, and no settings file is made.
    def test_a_staged_program_keeps_the_settings_in_itself(self):
        copy = os.path.join(self.dir, "usr", "local", "bin", "bexlor")
        os.makedirs(os.path.dirname(copy))
        shutil.copy2(self.staged("bin", "bexlor"), copy)
        home = os.path.join(self.dir, "home")
        os.makedirs(home)
        with open(copy, "rb") as f:
            delivered = f.read()
        self.customize_and_keep([copy], home, copy)
        with open(copy, "rb") as f:
            changed = f.read()
        self.assertEqual(len(changed), len(delivered))
        self.assertEqual([i for i in range(len(changed)) if changed[i] != delivered[i]],
                         [RECORD + HEX_NUMBERS, RECORD + FILE_NAME_COLOUR])
        self.assertEqual(os.listdir(home), [])
        self.assertIn("Sector:  0000 of  0014", self.first_status([copy], home))


if __name__ == "__main__":
    ARGS = parse_args()
    main(ARGS)
