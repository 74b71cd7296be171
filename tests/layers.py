"""The layer check: a file under a program folder includes headers of its
own folder and of the folders below it, never of one above. Lists every
upward include as FILE:LINE and exits 1 when there is one.

    python3 tests/layers.py SOURCE_DIR

The folders, lowest first, are LAYERS; platform's subfolders count as
platform. tests/ and bench/ sit above them all and are not checked. A layer
folder that does not exist yet is fine."""

import os
import re
import sys

LAYERS = ["platform", "core", "screen", "source", "view", "open", "edit", "search", "recovery", "config", "where", "shell"]
ABOVE_ALL = ["tests", "bench"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def rank(folder):
    """The height of a top folder: its place in LAYERS, or above them all;
    None for a folder that is no layer."""
    if folder in LAYERS:
        return LAYERS.index(folder)
    if folder in ABOVE_ALL:
        return len(LAYERS)
    return None


def upward_includes(root, relative):
    """(line number, included path, its folder) of each upward include."""
    own = relative.split("/")[0]
    found = []
    with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match or "/" not in match.group(1):
                continue  # a header beside the file: its own folder
            folder = match.group(1).split("/")[0]
            height = rank(folder)
            if height is not None and height > rank(own):
                found.append((number, match.group(1), folder))
    return found


def program_files(root):
    for layer in LAYERS:
        for folder, _, names in sorted(os.walk(os.path.join(root, layer))):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def main(root):
    failures = 0
    for relative in program_files(root):
        own = relative.split("/")[0]
        for number, path, folder in upward_includes(root, relative):
            print(f'{relative}:{number}: includes "{path}": {folder}/ is above {own}/')
            failures += 1
    if failures:
        print(f"{failures} upward includes; the layers, lowest first: {', '.join(LAYERS)}")
        return 1
    print("layers: every include points to its own folder or one below")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
