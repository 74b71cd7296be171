"""File names that hold terminal controls: escape sequences (a title, the
mouse mode), BEL, shift-out and shift-in, CR, LF, tab, a C1 CSI raw and
in UTF-8, and bytes that are not UTF-8. Listed by the browser, shown whole
under the list, opened, offered again at F5 and named on the command line,
in a folder whose name holds them too (the browser's title) and by a
program whose name does (the customization screen's place for updates),
each shows as the code page's glyphs, and every byte the program sends
to the terminal (recorded with `tmux pipe-pane`) is checked: valid UTF-8
with no C1 control, no BEL or other stray control, no string sequence
(OSC, DCS, APC, PM) and none of the names' own sequences. The pane's
title and modes stay as they were."""

import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, main, parse_args, program, status  # noqa: E402

ARGS = None

# Each name, and how the program shows it.
NAMES = [
    (b"\x0e\x0fsoSI", "♫☼soSI"),
    (b"\x1b[?1000h", "←[?1000h"),
    (b"\x1b]0;PWNED\x07", "←]0;PWNED•"),
    (b"bell\x07\x07", "bell••"),
    (b"cr\rlf\ntab\t", "cr♪lf◙tab○"),
    (b"long-\x1b]2;TITLE\x07-name-that-is-cut", "long-←]2;TITLE•-name-that-is-cut"),
    (b"\x9b2J\xff\xfe", "¢2J ■"),
    (b"\xc2\x9b2J", "?2J"),
]
LONG = 5
FOLDER, SHOWN_FOLDER = b"in\x1b]0;PWNED\x07\x9b", "in←]0;PWNED•¢"
PROGRAM, SHOWN_PROGRAM = b"bx\x1b[?1000h", "bx←[?1000h"
LISTED_LONG = "long-←]2;TITL~"
SHOWN_LONG = "long-←]2;TITLE•-nam~"
# The pane's modes that a control sequence in a name could change.
MODES = "#{pane_title}|#{alternate_on}|#{cursor_flag}|#{insert_flag}|#{keypad_flag}|#{keypad_cursor_flag}|" \
        "#{mouse_any_flag}|#{mouse_standard_flag}|#{wrap_flag}|#{origin_flag}"
# The controls the program itself sends: Esc (its own sequences), CR, LF,
# BS, and shift-in and shift-out around the line-drawing set.
OWN_CONTROLS = {0x1B, 0x0D, 0x0A, 0x08, 0x0E, 0x0F}


def stray_controls(output):
    """What in the bytes sent could be a name's control: a list of findings."""
    found = []
    try:
        text = output.decode("utf-8")
    except UnicodeDecodeError as error:
        return [f"not UTF-8 at {error.start}: {output[max(0, error.start - 20):error.start + 20]!r}"]
    for i, ch in enumerate(text):
        code = ord(ch)
        if (code < 0x20 or code == 0x7F) and code not in OWN_CONTROLS or 0x80 <= code <= 0x9F:
            found.append(f"control {code:#04x} at {i}: {text[max(0, i - 20):i + 20]!r}")
    for match in re.finditer(r"\x1b[\]P_^]", text):
        found.append(f"string sequence at {match.start()}: {text[match.start():match.start() + 30]!r}")
    for sequence in (b"\x1b[?1000h", b"\x1b]0;PWNED", b"\x1b]2;TITLE"):
        if sequence in output:
            found.append(f"the name's own {sequence!r}")
    return found


class HostileNames(unittest.TestCase):
    def setUp(self):
        top = tempfile.mkdtemp(prefix="bexlor-names-")
        self.addCleanup(shutil.rmtree, top, True)
        # The folder's name, shown in the browser's title and the paths
        # offered, and the program's, shown on the customization screen.
        self.dir = os.path.join(top, os.fsdecode(FOLDER))
        os.mkdir(self.dir)
        os.mkdir(os.path.join(top, "bin"))
        self.program = os.path.join(top, "bin", os.fsdecode(PROGRAM))
        shutil.copy2(program(ARGS.bin_dir), self.program)
        for i, (name, _) in enumerate([(b"start", "")] + NAMES):
            with open(os.path.join(os.fsencode(self.dir), name), "wb") as f:
                f.write(bytes([0x30 + i]) * 700)

    def start(self, name, env=None):
        tty = Tmux([self.program, os.fsdecode(name)], cwd=self.dir, env=env)
        self.addCleanup(tty.close)
        tty.record()
        tty.wait_for("Mode: Read")
        tty.wait_for_frame()
        return tty

    def check_output(self, tty, modes, shown):
        """The modes as they were, and the bytes sent, which hold the name's
        glyphs (the recording saw it), free of its controls."""
        self.assertEqual(tty.display(MODES), modes, "the pane's title or modes changed")
        self.assertEqual(tty.leave(), 0)
        output = tty.recorded(until=b"\x1b[?1049l")
        if shown:
            self.assertIn(shown.encode(), output)
        findings = stray_controls(output)
        self.assertEqual(findings, [], "\n".join(findings))

    def test_in_the_browser_and_on_row_2(self):
        tty = self.start(b"start")
        modes = tty.display(MODES)
        tty.send_keys("F5")
        tty.wait_for("Enter file/disk")
        tty.send_keys("C-e", "Enter")
        tty.wait_for("Directory path?")
        tty.send_keys("Enter")
        listing = tty.wait_for("start").split("\n")
        self.assertIn(f"{SHOWN_FOLDER}/*.* ]", listing[4])
        for name, shown in NAMES:
            with self.subTest(name=name):
                listed = LISTED_LONG if shown == NAMES[LONG][1] else shown
                self.assertTrue(any(f" {listed} " in row for row in listing), f"{listed} not listed")
        # Byte order in columns of three: the long name is the sixth.
        tty.send_keys("Right", "Down", "Down")
        whole = NAMES[LONG][1]
        rows = tty.wait_for(whole).split("\n")
        self.assertIn(f" {whole} ", rows[9])
        tty.send_keys("Enter")
        screen = tty.wait_for(lambda s: "Mode: Read" in s and "Directory" not in s)
        self.assertIn(f" {SHOWN_LONG} ", status(screen))
        self.assertIn(f"{0x31 + LONG:02X}" * 24, screen.split("\n")[2])  # the long name's own bytes
        tty.wait_for_frame()
        self.assertEqual(tty.display(MODES), modes)
        tty.send_keys("F5")  # the path offered again, as glyphs
        tty.wait_for("Enter file/disk")
        tty.send_keys("End")
        tty.wait_for("←]2;TITLE•-name-that-is-cut")
        tty.send_keys("Enter")
        tty.wait_for(lambda s: "Mode: Read" in s and "Enter file/disk" not in s)
        tty.send_keys("C-z")
        screen = tty.wait_for("Permanent updates go to")
        self.assertIn(f"/bin/{SHOWN_PROGRAM} ", screen.split("\n")[22])
        tty.send_keys("Escape")
        tty.wait_for("Update?")
        tty.send_text("t")
        tty.wait_for(lambda s: "Mode: Read" in s and "Update?" not in s)
        tty.wait_for_frame()
        self.check_output(tty, modes, SHOWN_LONG)

    def test_named_on_the_command_line(self):
        tty = self.start(b"start")
        modes = tty.display(MODES)
        self.assertEqual(tty.leave(), 0)
        for i, (name, shown) in enumerate(NAMES):
            with self.subTest(name=name):
                tty = self.start(name)
                self.assertIn(f" {shown if i != LONG else SHOWN_LONG} ", status(tty.screen_text()))
                self.assertIn(f"{0x31 + i:02X}" * 24, tty.screen()[2])
                self.check_output(tty, modes, shown if i != LONG else SHOWN_LONG)

    def test_outside_utf8(self):
        """Under POSIX the glyphs go out as ASCII stand-ins and the frame in
        the line-drawing set: still none of the names' controls."""
        tty = self.start(b"start", env={"LC_ALL": "POSIX"})
        modes = tty.display(MODES)
        self.assertEqual(tty.leave(), 0)
        for name in (NAMES[2][0], NAMES[6][0]):
            with self.subTest(name=name):
                tty = self.start(name, env={"LC_ALL": "POSIX"})
                self.check_output(tty, modes, None)


if __name__ == "__main__":
    ARGS = parse_args()
    main(ARGS)
