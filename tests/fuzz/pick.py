"""Keeps a fuzz corpus small: from the inputs of a libFuzzer merge, the
fewest that together reach every feature the merge saw, greedily (each
next pick the input that adds the most features not yet reached), at
most KEEP of them, copied into DEST under their own names.

    python3 tests/fuzz/pick.py CONTROL_FILE KEEP DEST

CONTROL_FILE is the merge's -merge_control_file: the count of inputs, the
count in the first corpus, their paths, then for each input run a line
"FT index feature..." with the features it reached."""

import os
import sys


def read_control(name):
    with open(name, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    count = int(lines[0])
    paths = lines[2:2 + count]
    features = {}
    for line in lines[2 + count:]:
        parts = line.split()
        if parts and parts[0] == "FT":
            features[int(parts[1])] = set(int(p) for p in parts[2:])
    return paths, features


def pick(paths, features, keep):
    reached = set()
    picked = []
    while len(picked) < keep:
        best = max(features, key=lambda i: (len(features[i] - reached), -os.path.getsize(paths[i])), default=None)
        if best is None or not features[best] - reached:
            break
        reached |= features[best]
        picked.append(paths[best])
        del features[best]
    missed = set().union(*features.values()) - reached if features else set()
    return picked, len(reached), len(missed)


def main(control, keep, dest):
    paths, features = read_control(control)
    picked, reached, missed = pick(paths, features, keep)
    # Read first: some of the inputs picked may be in DEST already.
    kept = {}
    for path in picked:
        with open(path, "rb") as f:
            kept[os.path.basename(path)] = f.read()
    os.makedirs(dest, exist_ok=True)
    for old in os.listdir(dest):
        os.remove(os.path.join(dest, old))
    for name, data in kept.items():
        with open(os.path.join(dest, name), "wb") as f:
            f.write(data)
    print(f"{len(picked)} inputs of {len(paths)} kept: {reached} features, {missed} left to the dropped ones")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3])
