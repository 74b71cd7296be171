"""The manual page and `--help`, its short form, agree.

The usage line of `--help` is the manual's synopsis, and the options and
parameters `--help` lists are the ones the manual's OPTIONS and PARAMETERS
sections describe, no more and no fewer: an option added to one is added
to the other. The page, as the build makes it (build/install/bexlor.1),
is read as roff; `man -l` shows it without a warning.
"""

import os
import shlex
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import binary, main, parse_args, program_version  # noqa: E402

ARGS = None

FONT_MACROS = {"B", "I", "R"}
ALTERNATING_MACROS = {"BR", "BI", "IB", "IR", "RB", "RI"}


def plain(text):
    for escape in ("\\fB", "\\fI", "\\fR", "\\fP", "\\&"):
        text = text.replace(escape, "")
    return text.replace("\\-", "-")


def words_of(arguments):
    """A request's arguments, quoted as roff quotes them; the escapes stay."""
    lexer = shlex.shlex(arguments, posix=True)
    lexer.whitespace_split = True
    lexer.escape = ""
    return list(lexer)


def roff_text(line):
    """One line of the page as text: a font macro's words, the escapes out."""
    if line.startswith("."):
        macro, _, rest = line[1:].partition(" ")
        words = words_of(rest)
        if macro in FONT_MACROS:
            return plain(" ".join(words))
        if macro in ALTERNATING_MACROS:
            return plain("".join(words))
        return None  # a structural request
    return plain(line)


def sections(page):
    """{section name: its lines}."""
    found, name = {}, None
    for line in page.splitlines():
        if line.startswith(".SH "):
            name = words_of(line[4:])[0]
            found[name] = []
        elif name is not None and not line.startswith('.\\"'):
            found[name].append(line)
    return found


def tags(lines):
    """The text of each .TP tag (the line after .TP)."""
    return [roff_text(lines[i + 1]) for i, line in enumerate(lines[:-1]) if line == ".TP"]


def names(tag):
    """The option or switch names a tag or a help line starts with:
    "-h, --help" gives -h and --help; "--drive X=PATH" gives --drive."""
    return {part.split()[0] for part in tag.split(", ") if part.split() and part[0] in "-/"}


class Manual(unittest.TestCase):
    def setUp(self):
        page = os.path.join(ARGS.bin_dir, "install", "bexlor.1")
        with open(page) as f:
            self.page = f.read()
        self.sections = sections(self.page)
        shown = subprocess.run([binary(ARGS.bin_dir, "bexlor"), "--help"], capture_output=True, text=True,
                               timeout=10)
        self.assertEqual(shown.returncode, 0)
        self.help = shown.stdout.splitlines()

    def test_the_usage_line_is_the_synopsis(self):
        synopsis = []
        for line in self.sections["SYNOPSIS"]:
            if line == ".br":
                break
            synopsis.append(roff_text(line))
        usage = self.help[0]
        self.assertTrue(usage.startswith("Usage: "), usage)
        self.assertEqual(" ".join(synopsis), usage[len("Usage: "):])

    def test_help_and_the_manual_list_the_same_options(self):
        listed = set()
        for line in self.help[1:]:
            if line.startswith("  ") and line.strip()[:1] in ("-", "/"):
                listed |= names(line.strip().split("  ")[0])
        described = set()
        for section in ("OPTIONS", "PARAMETERS"):
            for tag in tags(self.sections[section]):
                described |= names(tag)
        self.assertEqual(listed, described)
        self.assertIn("man bexlor", self.help[-1])

    def test_the_page_carries_the_build_version(self):
        self.assertIn(f'"Bexlor {program_version(ARGS.bin_dir)}"', self.page.splitlines()[4])

    def test_man_shows_the_page_without_a_warning(self):
        if shutil.which("man") is None:
            self.skipTest("man is not installed (man-db)")
        page = os.path.join(ARGS.bin_dir, "install", "bexlor.1")
        shown = subprocess.run(["man", "--warnings=w", "-l", page], capture_output=True, text=True,
                               env={**os.environ, "MANWIDTH": "80"}, timeout=60)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(shown.stderr, "")
        self.assertIn("bexlor - view and edit the 512-byte sectors", " ".join(shown.stdout.split()))


if __name__ == "__main__":
    ARGS = parse_args()
    main(ARGS)
