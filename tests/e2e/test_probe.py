"""The terminal host, proven with the host probe on a real terminal (tmux):
the key table under two terminal types, the glyph and colour tables,
resizing and the keys typed while too small, Ctrl-Break and the raw-mode
keys, exit codes, and the terminal given back in order after an exit, a
SIGTERM and a crash."""

import os
import re
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, binary, main, parse_args, poll_until, program_version, shell_quote, PC_TO_ANSI  # noqa: E402

ARGS = None
KEY_ROW = re.compile(r"KEY ([0-9A-F]{4}) COUNT (\d+)")

# (how the key is sent, the BIOS word the program must read). A name is sent
# as a tmux key name; ("text", s) is typed literally.
KEYS = (
    [(f"F{n}", 0x3A00 + (n << 8)) for n in range(1, 11)]
    + [(f"S-F{n}", 0x5300 + (n << 8)) for n in range(1, 11)]
    + [("BTab", 0x0F00), ("Home", 0x4700), ("End", 0x4F00), ("PPage", 0x4900),
       ("NPage", 0x5100), ("Up", 0x4800), ("Down", 0x5000), ("Left", 0x4B00),
       ("Right", 0x4D00), ("IC", 0x5200), ("DC", 0x5300),
       ("M-a", 0x1E00), ("M-t", 0x1400), ("M-y", 0x1500), ("M-P", 0x1900),
       ("C-a", 0x1E01), ("C-y", 0x1519), ("C-p", 0x1910), ("C-c", 0x2E03), ("C-z", 0x2C1A),
       ("Escape", 0x011B), ("Enter", 0x1C0D), ("C-j", 0x1C0D), ("BSpace", 0x0E08),
       ("C-h", 0x0E08), ("Tab", 0x0F09),
       (("text", "a"), 0x1E61), (("text", "Y"), 0x1559), (("text", "1"), 0x0231),
       (("text", "!"), 0x0221), (("text", " "), 0x3920), (("text", "~"), 0x297E),
       (("text", "/"), 0x352F), (("text", "é"), 0x0082), (("text", "░"), 0x00B0),
       (("text", "ß"), 0x00E1)]
)


def probe(*args, **kwargs):
    return Tmux([binary(ARGS.bin_dir, "hostprobe"), *args], **kwargs)


def key_state(screen):
    match = KEY_ROW.search(screen)
    return (match.group(1), int(match.group(2))) if match else (None, -1)


def press(tty, key):
    """Sends one key and returns the word the probe read last, once its
    count has moved on."""
    _, before = key_state(tty.screen_text())
    if isinstance(key, tuple):
        tty.send_text(key[1])
    else:
        tty.send_keys(key)
    screen = tty.wait_for(lambda s: key_state(s)[1] > before)
    return int(key_state(screen)[0], 16), key_state(screen)[1] - before


def glyph_rows_expected():
    """The glyph rows as the probe draws them, from Python's own code page
    437 codec for 20h-FEh (it lacks the glyphs of the control codes)."""
    low = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    glyphs = low + bytes(range(0x20, 0x7F)).decode("cp437") + "⌂"
    glyphs += bytes(range(0x80, 0xFF)).decode("cp437") + " "
    return [f"{row * 32:02X}  " + glyphs[row * 32:row * 32 + 32] for row in range(8)]


def process_state(pid):
    """The state letter of /proc/PID/stat (T: stopped)."""
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def modes_restored(screen):
    """stty -a shows echo and icanon on again."""
    return (re.search(r"(?<![-\w])echo(?![-\w])", screen) is not None
            and re.search(r"(?<![-\w])icanon(?![-\w])", screen) is not None)


class HostProbeTest(unittest.TestCase):

    def check_keys(self, term):
        with probe(term=term) as tty:
            tty.wait_for("KEY FFFF COUNT 0")
            for key, word in KEYS:
                with self.subTest(term=term, key=key):
                    got, moved = press(tty, key)
                    self.assertEqual((got, moved), (word, 1), f"{key} under {term}: {got:04X}")
            # A character the code page lacks gives no key at all.
            tty.send_text("€")
            self.assertEqual(press(tty, ("text", "z")), (0x2C7A, 1))
            # An Alt chord the program reads as no key is Esc and the letter.
            self.assertEqual(press(tty, "M-z"), (0x2C7A, 2))
            self.assertIsNone(tty.exit_status(), "Ctrl-C or Ctrl-Z ended the probe")

    def test_key_table_tmux_256color(self):
        self.check_keys("tmux-256color")

    def test_key_table_screen(self):
        self.check_keys("screen")

    def test_key_table_where_terminfo_names_keys_otherwise(self):
        # The Linux console's terminfo calls Ctrl-Z the suspend key; vt220
        # and rxvt call what tmux sends for Home and End Find and Select.
        for term in ("linux", "vt220", "rxvt"):
            self.check_keys(term)

    def test_glyphs(self):
        with probe(env={"LC_ALL": "C.UTF-8"}) as tty:
            screen = tty.wait_for("KEY FFFF").split("\n")
            for row, expected in enumerate(glyph_rows_expected()):
                self.assertEqual(screen[2 + row][:36], expected, f"glyph row {row}")

    def test_glyphs_in_a_locale_that_is_not_utf8(self):
        # Lines and frames (B3h-DAh) in the terminal's line-drawing set,
        # which tmux's capture shows by the set's letters; every other glyph
        # an ASCII stand-in, and ASCII itself unchanged.
        lines = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl"
        with probe(env={"LC_ALL": "C"}) as tty:
            screen = tty.wait_for("KEY FFFF").split("\n")
            glyphs = "".join(screen[2 + row][4:36] for row in range(8))
            self.assertTrue(glyphs.isascii(), glyphs)
            self.assertEqual(glyphs[0x20:0x7F], bytes(range(0x20, 0x7F)).decode())
            self.assertEqual(glyphs[0xB3:0xDB], lines)
            tty.record()
            tty.resize(81, 25)  # the whole page again
            data = tty.recorded(until=b"KEY FFFF")
            self.assertTrue(data.isascii(), data)
            self.assertIn(b"\x0ex\x0f", data)  # tmux-256color's smacs, a line, rmacs

    def check_colours(self, term, bright_as_bold):
        with probe(term=term) as tty:
            tty.wait_for("KEY FFFF")
            for background in range(8):
                cells = tty.colour_row(12 + background)
                for foreground in range(16):
                    for column, blink in ((4, False), (24, True)):
                        cell = cells[column + foreground]
                        want_fg = PC_TO_ANSI[foreground & 7]
                        if foreground & 8 and not bright_as_bold:
                            want_fg += 8
                        got = (cell.fg, cell.bg, cell.blink, cell.bold)
                        want = (want_fg, PC_TO_ANSI[background], blink,
                                bool(foreground & 8) and bright_as_bold)
                        self.assertEqual(got, want, f"{term} fg {foreground} bg {background}")

    def test_colours_sixteen(self):
        self.check_colours("tmux-256color", bright_as_bold=False)

    def test_colours_eight(self):
        self.check_colours("screen", bright_as_bold=True)

    def test_resize(self):
        with probe() as tty:
            tty.wait_for("KEY FFFF")
            press(tty, "F1")
            tty.resize(60, 20)
            tty.wait_for("Bexlor needs 80 x 24; this terminal is 60 x 20")
            tty.resize(30, 10)
            tty.wait_for("Bexlor needs 80 x 24; this ter\n")  # cut to the width
            tty.resize(80, 25)
            screen = tty.wait_for(lambda s: glyph_rows_expected()[7] in s and "EXE " in s)
            self.assertIn("BEXLOR HOST PROBE", screen)
            self.assertEqual(key_state(screen), ("3B00", 1), "a resize arrived as a key")

    def test_keys_at_the_too_small_notice_are_dropped_with_the_bell(self):
        with probe() as tty:
            tty.wait_for("KEY FFFF")
            tty.resize(79, 25)
            tty.wait_for("Ctrl-C ends Bexlor; other keys are ignored until it fits")
            tty.record()
            tty.send_keys("F1", "Escape", "q")
            tty.send_text("x")  # would end the probe
            tty.recorded(until=b"\a" * 4)
            tty.resize(80, 25)
            tty.wait_for(lambda s: glyph_rows_expected()[7] in s and "EXE " in s)
            self.assertEqual(press(tty, "F2"), (0x3C00, 1))
            tty.resize(60, 20)
            tty.wait_for("Ctrl-C ends Bexlor")
            tty.send_keys("C-c")
            self.assertEqual(tty.wait_exit(), 130)

    def test_cursor(self):
        # Hidden, block, hidden, underline: showing a block after a hidden
        # cursor must show it again.
        with probe() as tty:
            tty.wait_for("KEY FFFF")
            for key, shown in (("h", "0"), ("k", "1"), ("h", "0"), ("u", "1")):
                press(tty, ("text", key))
                tty.wait_for(lambda s: tty.display("#{cursor_flag}") == shown)
            self.assertEqual(tty.display("#{cursor_x},#{cursor_y}"), "40,20")

    def test_ctrl_break_is_sigint(self):
        with probe() as tty:
            tty.wait_for("KEY FFFF")
            tty.signal(signal.SIGINT)
            tty.wait_for("KEY 0000 COUNT 1")
            self.assertIsNone(tty.exit_status())

    def test_stop_and_continue_redraw(self):
        # A stop needs job control, so the probe runs as a job of an
        # interactive shell: in a process group of its own that is not
        # orphaned, where SIGTSTP stops instead of being discarded.
        with Tmux(None) as tty:
            tty.wait_for("$ ")
            tty.send_text(shell_quote([binary(ARGS.bin_dir, "hostprobe")]))
            tty.send_keys("Enter")
            tty.wait_for("KEY FFFF")
            pid = tty.pid()
            tty.signal(signal.SIGTSTP)
            poll_until(lambda: process_state(pid), lambda state: state == "T", 10.0,
                       lambda state: f"the probe did not stop (state {state})")
            tty.wait_for(lambda s: "BEXLOR HOST PROBE" not in s and tty.display("#{alternate_on}") == "0")
            tty.send_text("clear")
            tty.send_keys("Enter")
            tty.wait_for(lambda s: s.startswith("$ ") and "clear" not in s)
            tty.send_text("fg")
            tty.send_keys("Enter")
            screen = tty.wait_for(lambda s: "BEXLOR HOST PROBE" in s and all(
                row in s for row in glyph_rows_expected()) and "EXE " in s)
            self.assertIn("KEY FFFF COUNT 0", screen)
            self.assertNotEqual(process_state(pid), "T")
            self.assertEqual(press(tty, "F2"), (0x3C00, 1))

    def test_exit_codes(self):
        for keys, code in ((["x"], 7), (["q", "q", "q"], 0), (["q", "a", "q", "x"], 7)):
            with self.subTest(keys=keys), probe() as tty:
                tty.wait_for("KEY FFFF")
                for key in keys:
                    tty.send_text(key)
                self.assertEqual(tty.wait_exit(), code)

    def test_console_line_after_full_screen(self):
        with probe() as tty:
            tty.wait_for("KEY FFFF")
            tty.send_text("w")
            self.assertEqual(tty.wait_exit(), 5)
            screen = tty.wait_for("probe: a console line")
            self.assertNotIn("BEXLOR HOST PROBE", screen)

    def test_host_options(self):
        with probe("--drive", f"b={ARGS.bin_dir}/tests/hostprobe", "--", "--x", "/B") as tty:
            screen = tty.wait_for("KEY FFFF")
            self.assertIn("ARGS 2 [--x] [/B]", screen)
            self.assertIn("DRIVES B", screen)
            self.assertIn("EXE " + os.path.realpath(binary(ARGS.bin_dir, "hostprobe")), screen)

    def test_refusals(self):
        exe = binary(ARGS.bin_dir, "hostprobe")
        cases = [([exe, "--drive", "A=/no/such/image"], 2, "not found"),
                 ([exe, "--drive", "AB"], 2, "X=PATH"),
                 ([exe, "--bogus"], 2, "unknown option"),
                 (["sh", "-c", f"{shell_quote([exe])} < /dev/null"], 2, "must be a terminal")]
        cases.append(([exe], 2, "terminfo does not know"))
        for command, code, message in cases:
            term = "no-such-terminal" if command == [exe] else "tmux-256color"
            with self.subTest(command=command), Tmux(command, term=term) as tty:
                self.assertEqual(tty.wait_exit(), code)
                self.assertIn(message, tty.screen_text())
                self.assertEqual(tty.display("#{alternate_on}"), "0")
        for option in ("--help", "--version"):
            with self.subTest(option=option), Tmux([exe, option]) as tty:
                self.assertEqual(tty.wait_exit(), 0)
                self.assertIn("--drive" if option == "--help" else program_version(ARGS.bin_dir), tty.screen_text())

    def run_in_shell(self, ending, keeps_screen=True):
        """Starts the probe from a shell, ends it by `ending(tty)` and checks
        that the shell gets its screen and its terminal modes back."""
        with Tmux(None) as tty:
            tty.wait_for("$ ")
            tty.send_text("echo MARK-$((6*7))")
            tty.send_keys("Enter")
            tty.wait_for("MARK-42")
            tty.send_text(shell_quote([binary(ARGS.bin_dir, "hostprobe")]) + "; echo EXIT:$?")
            tty.send_keys("Enter")
            tty.wait_for("KEY FFFF")
            self.assertEqual(tty.display("#{alternate_on}"), "1")
            ending(tty)
            screen = tty.wait_for(re.compile(r"EXIT:\d+").search)
            self.assertEqual(tty.display("#{alternate_on}"), "0")
            if keeps_screen:
                self.assertIn("MARK-42", screen)
            self.assertNotIn("BEXLOR HOST PROBE", screen)
            tty.send_text("stty -a")
            tty.send_keys("Enter")
            tty.wait_for(lambda s: "icanon" in s and "echo" in s.split("stty -a", 1)[1])
            self.assertTrue(modes_restored(tty.screen_text()), tty.screen_text())
            return int(re.search(r"EXIT:(\d+)", screen).group(1))

    def test_terminal_restored_after_exit(self):
        self.assertEqual(self.run_in_shell(lambda tty: tty.send_text("x")), 7)

    def test_terminal_restored_after_sigterm_and_sighup(self):
        for number in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number):
                self.assertEqual(self.run_in_shell(lambda tty: tty.signal(number)), 128 + number)

    def test_terminal_restored_after_crash(self):
        # Sanitizer builds report the fault, which may fill the screen, and
        # exit with their own code.
        for name, ending in (("fault", lambda tty: tty.send_text("\x1c")),
                             ("kill", lambda tty: tty.signal(signal.SIGSEGV))):
            with self.subTest(crash=name):
                self.assertNotEqual(self.run_in_shell(ending, keeps_screen=False), 0)


if __name__ == "__main__":
    ARGS = parse_args()
    main(ARGS)
