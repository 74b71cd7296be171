"""The shipped program on a real terminal (tmux), the way users meet it:
Ctrl-Break, Ctrl-C and Ctrl-Z in Read mode, resizes in every kind of
screen, keys typed while the terminal is too small, key repeat and
type-ahead, other locales, the terminal given back after every signal that
ends the program, a write past the file size limit and a start that fails,
and names on the command line that never reach the terminal raw (other
terminal types: terminal_type.py)."""

import curses
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, main, parse_args, poll_until, program, program_version, shell_quote, status  # noqa: E402

ARGS = None
EXIT_LINE = re.compile(r"EXIT:(\d+)")
NOTICE_WAY_OUT = "Ctrl-C ends Bexlor; other keys are ignored until it fits"


def struck_line(screen):
    return next((row for row in screen.split("\n") if "has been struck" in row), "")


def process_state(pid):
    """The state letter of /proc/PID/stat: T when stopped."""
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def modes_restored(screen):
    """stty -a shows echo and icanon on again."""
    return (re.search(r"(?<![-\w])echo(?![-\w])", screen) is not None
            and re.search(r"(?<![-\w])icanon(?![-\w])", screen) is not None)


class Floppy(unittest.TestCase):
    """Read mode on the sample floppy, mapped as drive A:."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-terminal-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.image = os.path.join(self.dir, "floppy.img")
        shutil.copyfile(os.path.join(ARGS.bin_dir, "sample", "floppy.img"), self.image)

    def start(self, *parameters, **kwargs):
        tty = Tmux([program(ARGS.bin_dir), "--drive", f"A={self.image}", *parameters], cwd=self.dir, **kwargs)
        self.addCleanup(tty.close)
        return tty

    def open_floppy(self, **kwargs):
        tty = self.start("A:", **kwargs)
        tty.wait_for("Mode: Read")
        tty.wait_for_frame()
        return tty

    def test_break_keys_open_the_exit_prompt_and_ctrl_z_does_not_suspend(self):
        tty = self.open_floppy()
        pid = tty.pid()
        before = tty.screen_text()
        for name, strike in ((" Ctrl-Break ", lambda: tty.signal(signal.SIGINT)),
                             (" Ctrl-C ", lambda: tty.send_keys("C-c"))):
            with self.subTest(key=name):
                strike()
                screen = tty.wait_for("Exit to DOS?")
                self.assertIn(f"│ {name}has been struck. ", struck_line(screen))
                self.assertIsNone(tty.exit_status(), f"{name} ended the program")
                tty.send_text("n")
                tty.wait_for(lambda s: "Exit to DOS?" not in s)
                self.assertEqual(tty.wait_for_frame(), before)
        tty.send_keys("C-z")  # the customization screen, not a suspend
        tty.wait_for(f"Customization for Bexlor {program_version(ARGS.bin_dir)}")
        self.assertNotEqual(process_state(pid), "T", "Ctrl-Z stopped the program")
        tty.send_keys("Escape")
        tty.wait_for("Update?")
        tty.send_text("t")
        tty.wait_for("Mode: Read")
        tty.send_keys("PgDn")
        tty.wait_for("Sector:     1 of  2879")
        self.assertNotEqual(process_state(pid), "T", "Ctrl-Z stopped the program")
        self.assertNotIn("Exit to DOS?", tty.screen_text())
        self.assertEqual(tty.leave(), 0)

    def check_resize(self, tty, what):
        """Too small, then larger, then 80 x 25 again: the notice alone, then
        the same screen whole with nothing beside or below it, and no key."""
        before = tty.screen()
        tty.resize(60, 20)
        screen = tty.wait_for("Bexlor needs 80 x 24; this terminal is 60 x 20").split("\n")
        self.assertEqual(screen[1].strip(), NOTICE_WAY_OUT[:60], what)
        self.assertEqual([row.strip() for row in screen[2:]], [""] * 18, f"{what}: stale cells")
        tty.resize(100, 30)
        # A frame may be caught half drawn: wait for the whole of it.
        redrawn = lambda s: [row[:80] for row in s.split("\n")[:25]] == before  # noqa: E731
        screen = tty.wait_for(redrawn).split("\n")
        self.assertEqual("".join(row[80:] for row in screen).strip(), "", f"{what}: stale right")
        self.assertEqual("".join(screen[25:]).strip(), "", f"{what}: stale below")
        tty.resize(80, 25)
        self.assertEqual(tty.wait_for(lambda s: s.split("\n") == before).split("\n"), before, what)

    def test_resize_redraws_whole_and_is_no_key(self):
        tty = self.open_floppy()
        self.check_resize(tty, "read mode")
        tty.send_keys("F10")
        tty.wait_for("[*] Press any key to exit Help [*]")
        self.check_resize(tty, "help window")  # any key would have closed it
        tty.send_keys("Escape")
        tty.wait_for(lambda s: "Command Keys" not in s)
        tty.send_keys("Escape")
        tty.wait_for("Exit to DOS?")
        tty.wait_for(lambda s: tty.display("#{cursor_flag}") == "1")  # shown last
        self.check_resize(tty, "exit prompt")  # any key would have answered no
        self.assertEqual(tty.display("#{cursor_flag} #{cursor_x},#{cursor_y}"), "1 36,13")
        tty.send_text("y")
        self.assertEqual(tty.wait_exit(), 0)

        prompt = self.start()
        prompt.wait_for("Enter file/disk")
        prompt.send_text("flop")
        prompt.wait_for(":flop∙")
        self.check_resize(prompt, "source prompt")
        self.assertEqual(prompt.display("#{cursor_flag} #{cursor_x},#{cursor_y}"), "1 43,8")
        prompt.send_text("py.img")
        prompt.send_keys("Enter")
        self.assertIn("floppy.img", status(prompt.wait_for("Mode: Read")))

    def test_keys_typed_while_the_terminal_is_too_small_are_dropped(self):
        """F3, two digits, F4 and Y typed at 79 columns: each rings the bell
        and none acts, so back at 80 columns Read mode shows sector 0 as
        before and the image is unchanged."""
        tty = self.open_floppy()
        before = tty.screen()
        tty.record()
        tty.resize(79, 25)
        screen = tty.wait_for(NOTICE_WAY_OUT).split("\n")
        self.assertEqual(screen[0].strip(), "Bexlor needs 80 x 24; this terminal is 79 x 25")
        tty.send_keys("F3")
        tty.send_text("00")
        tty.send_keys("F4")
        tty.send_text("y")
        tty.recorded(until=b"\a" * 5)  # the notice stands still: the bells follow each other
        tty.resize(80, 25)
        self.assertEqual(tty.wait_for(lambda s: s.split("\n") == before).split("\n"), before)
        tty.send_keys("F10")  # the next key acts
        tty.wait_for("[*] Press any key to exit Help [*]")
        with open(self.image, "rb") as copy, open(os.path.join(ARGS.bin_dir, "sample", "floppy.img"), "rb") as f:
            self.assertTrue(copy.read() == f.read(), "a key typed while too small wrote to the image")
        tty.send_keys("Escape")
        tty.wait_for(lambda s: "Command Keys" not in s)
        self.assertEqual(tty.leave(), 0)

    def test_alarm_rings_the_bell_once_per_message(self):
        """A message's three beeps follow each other with no gap: one tone,
        so one BEL; the next message rings again."""
        tty = self.start()
        tty.wait_for("Enter file/disk")
        tty.record()
        tty.send_text("nosuch\r")
        tty.wait_for("File not found:  try again!")
        tty.wait_for(lambda s: "File not found" not in s and "Enter file/disk" in s)
        os.mkdir(os.path.join(self.dir, "sub"))
        tty.send_text("sub\r")
        tty.wait_for("Not a file or disk device:  try again!")
        output = tty.recorded(until=b"device")  # the text follows the tones
        self.assertEqual(output.count(b"\a"), 2, output)
        tty.send_keys("Escape")

    def test_key_repeat_and_type_ahead(self):
        tty = self.start()
        tty.wait_for("Enter file/disk")
        # Typed faster than the program reads: nothing lost or reordered, and
        # the keys after Enter wait for Read mode.
        tty.send_text("./floppy.img\r")
        tty.send_keys("PgDn", "PgDn", "PgUp", "PgDn")
        screen = tty.wait_for("Sector:     2 of  2880")
        self.assertIn("./floppy.img", status(screen))

        tty.send_keys("-N", "500", "PgDn")
        tty.send_keys("S-F7")  # read after the last PgDn: the status is then final
        screen = tty.wait_for("Sector:  01F6 of  0B40")
        self.assertIn("Mode: Read", status(screen))

        # Esc followed at once by Down: the exit prompt, answered no by Down.
        tty.send_keys("Escape", "Down", "S-F7")
        screen = tty.wait_for("Sector:   502 of  2880")
        self.assertNotIn("Exit to DOS?", screen)
        tty.send_keys("Escape", "F9", "PgUp")  # Esc, then F9 answers no
        screen = tty.wait_for("Sector:   501 of  2880")
        self.assertNotIn("Exit to DOS?", screen)
        tty.send_keys("Escape")
        tty.wait_for("Exit to DOS?")
        tty.send_text("Y")
        self.assertEqual(tty.wait_exit(), 0)

    def test_glyphs_in_a_locale_that_is_not_utf8(self):
        # Outside UTF-8 the frame is drawn in the terminal's line-drawing
        # set (tmux's capture keeps the set's letters: "q" is a line) and
        # the other glyphs as ASCII stand-ins; nothing else moves.
        version = program_version(ARGS.bin_dir)
        for name, env, glyphs, title in (
                ("C.UTF-8", {}, "δ<É", f"═[ Bexlor {version} ]═"),
                ("POSIX", {"LC_ALL": "POSIX"}, "d<E", f"q[ Bexlor {version} ]q"),
                ("LANG=C", {"LC_ALL": "", "LANG": "C"}, "d<E", f"q[ Bexlor {version} ]q")):
            with self.subTest(locale=name):
                tty = self.open_floppy(env=env)
                tty.send_keys("F7")  # control bytes shown as their glyphs
                tty.wait_for(lambda s: glyphs in s.split("\n")[2])
                screen = tty.wait_for_frame()
                self.assertIn(title, screen)
                if name != "C.UTF-8":
                    self.assertTrue(screen.isascii(), screen)
                self.assertEqual(tty.leave(), 0)


class EndingInAShell(unittest.TestCase):
    """The program started from a shell: what the shell gets back."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-shell-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        shutil.copyfile(os.path.join(ARGS.bin_dir, "sample", "floppy.img"),
                        os.path.join(self.dir, "floppy.img"))

    def shell(self):
        tty = Tmux(None, cwd=self.dir)
        self.addCleanup(tty.close)
        tty.wait_for("$ ")
        tty.send_text("echo MARK-$((6*7))\n")
        tty.wait_for("MARK-42")
        return tty

    def run_program(self, tty, *parameters, before=""):
        tty.send_text(before + shell_quote([program(ARGS.bin_dir), *parameters]) + "; echo EXIT:$?\n")

    def check_shell_back(self, tty):
        """The shell's screen, the cursor and the line discipline back;
        returns the program's exit code."""
        screen = tty.wait_for(EXIT_LINE.search)
        self.assertEqual(tty.display("#{alternate_on} #{cursor_flag}"), "0 1", screen)
        self.assertIn("MARK-42", screen)
        self.assertNotIn(f"Bexlor {program_version(ARGS.bin_dir)}", screen)
        tty.send_text("stty -a\n")
        screen = tty.wait_for(lambda s: "icanon" in s and "echo" in s.split("stty -a", 1)[1])
        self.assertTrue(modes_restored(screen), screen)
        return int(EXIT_LINE.search(screen).group(1))

    def test_sigterm_and_sighup_restore_the_terminal(self):
        states = (("read mode", ["--drive", "A=floppy.img", "A:"], None, "Mode: Read"),
                  ("message window", [], "nosuch\r", "File not found:  try again!"))
        for number in (signal.SIGTERM, signal.SIGHUP):
            for what, parameters, typed, shown in states:
                with self.subTest(signal=number, state=what):
                    tty = self.shell()
                    self.run_program(tty, *parameters)
                    if typed:
                        tty.wait_for("Enter file/disk")
                        tty.send_text(typed)
                    tty.wait_for(shown)
                    tty.signal(number)
                    self.assertEqual(self.check_shell_back(tty), 128 + number)

    def test_a_terminal_that_hangs_up_ends_the_program(self):
        # The pane's first process outlives the hang-up (it ignores SIGHUP),
        # so no signal reaches the program: only its reads find the terminal
        # gone, and the program ends as SIGHUP ends it, at once.
        name = f"bexlor-hangup-{os.getpid()}"
        tmux = ["tmux", "-L", name, "-f", "/dev/null"]
        status_file = os.path.join(self.dir, "status")
        command = (f"trap '' HUP; {shell_quote([program(ARGS.bin_dir), '--drive', 'A=floppy.img', 'A:'])}; "
                   f"echo $? > {shell_quote([status_file])}")
        subprocess.run([*tmux, "new-session", "-d", "-x", "80", "-y", "25", "-c", self.dir,
                        "env", "TERM=tmux-256color", "LC_ALL=C.UTF-8", "sh", "-c", command], check=True)
        self.addCleanup(subprocess.run, [*tmux, "kill-server"], capture_output=True)

        def screen():
            return subprocess.run([*tmux, "capture-pane", "-p"], capture_output=True, text=True).stdout

        poll_until(screen, lambda text: "Mode: Read" in text, 10.0, lambda text: f"never opened:\n{text}")
        leader = subprocess.run([*tmux, "display-message", "-p", "#{pane_pid}"], capture_output=True,
                                text=True).stdout.strip()
        with open(f"/proc/{leader}/task/{leader}/children") as f:
            pid = int(f.read().split()[0])
        self.addCleanup(lambda: os.path.exists(f"/proc/{pid}") and os.kill(pid, signal.SIGKILL))
        subprocess.run([*tmux, "kill-server"], capture_output=True)

        def status():
            try:
                with open(status_file) as f:
                    return f.read().strip()
            except FileNotFoundError:
                return ""

        poll_until(status, bool, 10.0, lambda _: f"the program (pid {pid}) did not end after the hang-up")
        self.assertEqual(int(status()), 128 + signal.SIGHUP)
        self.assertFalse(os.path.exists(f"/proc/{pid}"))

    def test_missing_file_leaves_its_line_and_never_takes_the_screen(self):
        tty = self.shell()
        tty.record()
        self.run_program(tty, "nosuch.img")
        self.assertEqual(self.check_shell_back(tty), 1)
        screen = tty.screen()
        line = next(i for i, row in enumerate(screen) if "nosuch.img; echo" in row)
        self.assertEqual(screen[line + 1].rstrip(), "Bexlor Error:  File not found.")
        output = tty.recorded(until=b"EXIT:1")
        with open(os.devnull, "w") as sink:
            curses.setupterm("tmux-256color", sink.fileno())
        for cap in ("smcup", "clear"):
            sequence = curses.tigetstr(cap)
            self.assertNotIn(sequence, output, f"{cap} was sent: the screen flashed")

    def test_other_signals_that_end_the_program_restore_the_terminal(self):
        # A sample of the signals from outside, served between keys, and
        # of those a program raises on itself, served in their handler.
        for number in (signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGXCPU,
                       signal.SIGPWR, signal.SIGRTMIN + 2, signal.SIGTRAP, signal.SIGSYS):
            with self.subTest(signal=number):
                tty = self.shell()
                self.run_program(tty, "--drive", "A=floppy.img", "A:")
                tty.wait_for("Mode: Read")
                tty.signal(number)
                self.assertEqual(self.check_shell_back(tty), 128 + number)

    def test_ctrl_c_at_the_too_small_notice_ends_the_program(self):
        tty = self.shell()
        self.run_program(tty, "--drive", "A=floppy.img", "A:")
        tty.wait_for("Mode: Read")
        tty.resize(70, 25)
        tty.wait_for(NOTICE_WAY_OUT[:70])
        tty.send_keys("C-c")
        self.assertEqual(self.check_shell_back(tty), 130)

    def test_a_save_past_the_file_size_limit_is_a_failed_write(self):
        """SIGXFSZ is ignored: the save that passes `ulimit -f` fails as a
        write, the file keeps its whole records and the program goes on."""
        tty = self.shell()
        self.run_program(tty, "--drive", "A=floppy.img", "A:", before="ulimit -f 2; ")
        tty.wait_for("Mode: Read")
        tty.send_keys("F1")
        tty.wait_for("File to use for saving (Esc to close):")
        tty.send_text("saved.rec\r")
        tty.wait_for(lambda s: status(s)[75:78] == "[S]")
        saved = os.path.join(self.dir, "saved.rec")
        size = lambda: os.path.getsize(saved) if os.path.exists(saved) else 0  # noqa: E731
        for _ in range(8):  # ulimit -f counts 512 or 1024 bytes, as the shell has it
            before = size()
            tty.send_keys("F2")
            screen = tty.wait_for(lambda s: "Error writing to Save file" in s or size() > before)
            if "Error writing to Save file" in screen:
                break
        else:
            self.fail("no save failed past the limit")
        tty.wait_for(lambda s: "Error writing" not in s)
        self.assertIn("Mode: Read", tty.screen_text())
        self.assertEqual(size() % 512, 0)
        self.assertGreater(size(), 0)
        tty.send_keys("F9")
        tty.wait_for("Exit to DOS?")
        tty.send_text("y")
        self.assertEqual(self.check_shell_back(tty), 0)


class CommandLine(unittest.TestCase):
    """Words of the command line shown in a refusal: never raw bytes."""

    def test_a_name_with_an_escape_sequence_leaves_the_title_alone(self):
        title = "\x1b]0;PWNED\x07"
        shown = "←]0;PWNED•"
        cases = ((["--drive", f"A=/nonexist{title}", "A:"], f'drive A: "/nonexist{shown}": not found'),
                 (["--drive", f"{title}=x.img"], f'a drive letter and a path: "{shown}=x.img"'),
                 ([f"--{title}"], f'unknown option "--{shown}"'))
        for parameters, line in cases:
            with self.subTest(parameters=parameters), Tmux(None) as tty:
                tty.wait_for("$ ")
                before = tty.display("#{pane_title}")
                tty.send_text(shell_quote([program(ARGS.bin_dir), *parameters]) + "; echo EXIT:$?\n")
                screen = tty.wait_for(EXIT_LINE.search)
                self.assertEqual(EXIT_LINE.search(screen).group(1), "2")
                self.assertIn(line, screen)
                self.assertEqual(tty.display("#{pane_title}"), before)


if __name__ == "__main__":
    ARGS = parse_args()
    main(ARGS)
