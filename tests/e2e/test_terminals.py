"""The program under the terminal types people run it in: the bytes it
sends (terminfo's padding obeyed, never printed), each frame showing the
page as it would drawn whole, the screen folded to 24 rows, and the keys
each type sends as raw bytes."""

import os
import random
import re
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, binary, main, parse_args, poll_until, PC_TO_ANSI  # noqa: E402

ARGS = None


def terminfo_known(term):
    return any(os.path.exists(os.path.join(d, term[0], term))
               for d in ("/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"))


class Sample(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bexlor-terms-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.image = os.path.join(self.dir, "floppy.img")
        shutil.copyfile(os.path.join(ARGS.bin_dir, "sample", "floppy.img"), self.image)

    def program(self, term="tmux-256color", **kwargs):
        if not terminfo_known(term):
            self.skipTest(f"no terminfo entry for {term}")
        program = os.path.abspath(binary(ARGS.bin_dir, "bexlor"))
        tty = Tmux([program, "--drive", f"A={self.image}", "A:"], cwd=self.dir, term=term, **kwargs)
        self.addCleanup(tty.close)
        return tty


class Padding(Sample):
    def test_padding_is_obeyed_not_printed(self):
        for term in ("vt100", "vt102"):
            with self.subTest(term=term):
                tty = self.program(term)
                tty.wait_for("Mode: Read")
                tty.record()
                tty.send_keys("End")  # a frame of moves and colours
                tty.wait_for("Sector:  2879 of  2879")
                tty.send_keys("F10")
                tty.wait_for("[ Read Mode Command Keys ]")
                data = tty.recorded(until=b"Command Keys")
                self.assertNotIn(b"$<", data)
                self.assertNotIn("$<", tty.screen_text())
                tty.close()


class TwentyFourRows(Sample):
    def test_the_top_row_is_folded_away(self):
        tall = self.program()
        tall_screen = tall.wait_for_frame()
        short = self.program(height=24)
        short_screen = short.wait_for_frame()
        self.assertEqual(short_screen.split("\n"), tall_screen.split("\n")[1:25])
        self.assertIn("Mode: Read", short_screen.split("\n")[0])
        short.send_keys("End")
        short.wait_for("Sector:  2879 of  2879")
        short.resize(80, 23)
        short.wait_for("Bexlor needs 80 x 24; this terminal is 80 x 23")
        short.resize(80, 24)
        screen = short.wait_for_frame()
        self.assertIn("Sector:  2879 of  2879", screen.split("\n")[0])


class Frames(Sample):
    """A frame sends only what changed, in whatever order costs least: what
    the terminal then shows, colours included, is the page drawn whole."""

    STEPS = (("PageDown",), ("PageDown",), ("F7",), ("PageDown",), ("DC",), ("PageDown",), ("IC",),
             ("End",), ("PageUp",), ("S-F7",), ("Home",))

    def coloured(self, tty):
        return tty._tmux("capture-pane", "-p", "-e", "-N", "-t", "main")

    def test_each_frame_shows_the_page_drawn_whole(self):
        data = random.Random(15).randbytes(512 * 40)
        path = os.path.join(self.dir, "random.bin")
        with open(path, "wb") as f:
            f.write(data)
        for term, locale in (("tmux-256color", "C.UTF-8"), ("rxvt-unicode-256color", "C.UTF-8"),
                             ("screen", "C.UTF-8"), ("vt100", "C"), ("xterm-mono", "C.UTF-8")):
            with self.subTest(term=term, locale=locale):
                if not terminfo_known(term):
                    self.skipTest(f"no terminfo entry for {term}")
                tty = Tmux([os.path.abspath(binary(ARGS.bin_dir, "bexlor")), path], term=term,
                           env={"LC_ALL": locale}, cwd=self.dir)
                self.addCleanup(tty.close)
                tty.wait_for_frame()
                for keys in self.STEPS:
                    before = self.coloured(tty)
                    tty.send_keys(*keys)
                    # A busy machine may answer the key later than two polls
                    # of the old screen: first the screen changes (a key
                    # that changes nothing on a monochrome terminal is
                    # given a second), then it settles.
                    deadline = time.monotonic() + 1.0
                    while self.coloured(tty) == before and time.monotonic() < deadline:
                        time.sleep(0.02)
                    tty.wait_for_frame()
                    drawn = self.coloured(tty)
                    tty.resize(81, 25)  # the whole page again
                    tty.wait_for_frame()
                    tty.resize(80, 25)
                    # A frame drawn whole may be seen half done: it only
                    # has to come to the same screen.
                    poll_until(lambda: self.coloured(tty), lambda whole: whole == drawn, 10,
                               lambda whole: f"after {keys} under {term}, drawn:\n{drawn}\nwhole:\n{whole}")
                tty.close()


def send_bytes(tty, data):
    """Bytes as the terminal sends them, whole (tmux send-keys -H)."""
    tty._tmux("send-keys", "-t", "main", "-H", *(f"{b:02x}" for b in data))


class AltDigits(Sample):
    def test_alt_4_seeks_as_f4(self):
        tty = self.program()
        tty.wait_for("Mode: Read")
        for how in (lambda: tty.send_keys("M-4"), lambda: send_bytes(tty, b"\0334")):
            how()
            tty.wait_for("Sector number to seek:")
            tty.send_text("100")
            tty.send_keys("Enter")
            tty.wait_for("Sector:   100 of  2879")
            tty.send_keys("Home")
            tty.wait_for("Sector:     0 of  2879")


# Each type: how its colours carry the PC's (16 colours; 8 with bright as
# bold; none, with bright as bold and a background as reverse), whether it
# blinks, and (bytes the terminal sends, the BIOS word read).
F1, F6, SHIFT_F1, SHIFT_F4, SHIFT_F6 = 0x3B00, 0x4000, 0x5400, 0x5700, 0x5900
SHIFT_F7, SHIFT_F8, HOME, UP, ALT_4 = 0x5A00, 0x5B00, 0x4700, 0x4800, 0x3E00
TYPES = {
    "tmux-256color": ("sixteen", True, [(b"\x1bOP", F1), (b"\x1b[1;2S", SHIFT_F4), (b"\x1b[A", UP),
                                        (b"\x1b4", ALT_4)]),
    "xterm-256color": ("sixteen", True, [(b"\x1bOP", F1), (b"\x1b[1;2S", SHIFT_F4), (b"\x1b[19;2~", SHIFT_F8),
                                         (b"\x1bOH", HOME)]),
    "screen-256color": ("sixteen", True, [(b"\x1bOP", F1), (b"\x1b[1;2S", SHIFT_F4), (b"\x1b&", SHIFT_F7)]),
    "screen": ("eight", True, [(b"\x1bOP", F1), (b"\x1b[1;2S", SHIFT_F4), (b"\x1b[1~", HOME)]),
    "linux": ("eight", True, [(b"\x1b[[A", F1), (b"\x1b[26~", SHIFT_F4), (b"\x1b[29~", SHIFT_F6),
                              (b"\x1b[31~", SHIFT_F7), (b"\x1b[32~", SHIFT_F8), (b"\x1a", 0x2C1A)]),
    "rxvt-unicode-256color": ("sixteen", True, [(b"\x1b[11~", F1), (b"\x1b[23~", SHIFT_F1),
                                                (b"\x1b[26~", SHIFT_F4), (b"\x1b[32~", SHIFT_F8),
                                                (b"\x1b[7~", HOME)]),
    "vt100": ("none", True, [(b"\x1bOP", F1), (b"\x1bOA", UP), (b"\x1b[1;2S", SHIFT_F4), (b"\x1b*", SHIFT_F8)]),
    "vt220": ("none", True, [(b"\x1bOP", F1), (b"\x1b[17~", F6), (b"\x1b[1~", HOME)]),
    "xterm-mono": ("none", False, [(b"\x1b[11~", F1), (b"\x1bOA", UP), (b"\x1b[1;2P", SHIFT_F1)]),
}
KEY_ROW = re.compile(r"KEY ([0-9A-F]{4}) COUNT (\d+)")
COLOUR_SGR = re.compile(rb"\x1b\[(?:[0-9;]*;)?(?:3|4|9|10)[0-9](?:;[0-9;]*)?m")


def key_state(screen):
    match = KEY_ROW.search(screen)
    return (match.group(1), int(match.group(2))) if match else (None, -1)


def expected_cell(model, blinks, foreground, background, blink):
    bright = bool(foreground & 8)
    if model == "none":
        return (None, None, blink and blinks, bright, background != 0)
    fg = PC_TO_ANSI[foreground & 7] + (8 if bright and model == "sixteen" else 0)
    return (fg, PC_TO_ANSI[background], blink and blinks, bright and model == "eight", False)


class TerminalTypes(unittest.TestCase):
    def probe(self, term):
        tty = Tmux([binary(ARGS.bin_dir, "hostprobe")], term=term)
        self.addCleanup(tty.close)
        return tty

    def test_each_type_keys_colours_and_bytes(self):
        reference = self.probe("tmux-256color").wait_for("KEY FFFF").split("\n")
        for term, (model, blinks, keys) in TYPES.items():
            with self.subTest(term=term):
                if not terminfo_known(term):
                    self.skipTest(f"no terminfo entry for {term}")
                tty = self.probe(term)
                tty.record()
                screen = tty.wait_for("KEY FFFF").split("\n")
                # Nothing stray reaches the screen: it holds what the
                # probe draws under tmux's own type.
                self.assertEqual(screen[:20], reference[:20])
                for data, word in keys:
                    _, before = key_state(tty.screen_text())
                    send_bytes(tty, data)
                    shown = tty.wait_for(lambda s: key_state(s)[1] > before)
                    self.assertEqual(key_state(shown), (f"{word:04X}", before + 1), f"{data!r} under {term}")
                for background in range(8):
                    cells = tty.colour_row(12 + background)
                    for foreground in range(16):
                        for column, blink in ((4, False), (24, True)):
                            cell = cells[column + foreground]
                            got = (cell.fg, cell.bg, cell.blink, cell.bold, cell.reverse)
                            self.assertEqual(got, expected_cell(model, blinks, foreground, background, blink),
                                             f"{term} fg {foreground} bg {background}")
                tty.resize(81, 25)  # the whole page again, for the record
                sent = tty.recorded(until=b"KEY ")
                self.assertNotIn(b"$<", sent)
                if model == "none":
                    self.assertIsNone(COLOUR_SGR.search(sent), sent)
                tty.close()


if __name__ == "__main__":
    ARGS = parse_args()
    main(ARGS)
