"""Keeps a fuzz corpus small: from the inputs of a libFuzzer merge, the
fewest that together reach every code edge the merge saw, greedily (each
next pick the input that adds the most edges not yet reached, features
telling ties apart), then while room is left the ones that add the most
features (edge counts, compared values), at most KEEP in all, copied
into DEST under their own names. An input with a name of its own (not
the hash libFuzzer names its finds by: a regression or a seed made by
hand) is always kept, and counts first.

    python3 tests/fuzz/pick.py CONTROL_FILE KEEP DEST

CONTROL_FILE is the merge's -merge_control_file: the count of inputs, the
count in the first corpus, their paths, then for each input run the lines
"FT index feature..." and "COV index edge..." with what it reached."""

import os
import re
import sys

HASH_NAME = re.compile(r"^[0-9a-f]{40}$")


def read_control(name):
    with open(name, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    count = int(lines[0])
    paths = lines[2:2 + count]
    reached = {"FT": {}, "COV": {}}
    for line in lines[2 + count:]:
        parts = line.split()
        if parts and parts[0] in reached:
            reached[parts[0]][int(parts[1])] = set(int(p) for p in parts[2:])
    return paths, reached["COV"], reached["FT"]


def pick(paths, edges, features, keep):
    """The inputs picked, and the edges and features they reach."""
    seen_edges, seen_features, picked = set(), set(), []
    left = set(features) | set(edges)
    named = {}
    for i in sorted(left):
        name = os.path.basename(paths[i])
        if not HASH_NAME.match(name) and name not in named:
            named[name] = i
    for i in named.values():
        seen_edges |= edges.get(i, set())
        seen_features |= features.get(i, set())
        picked.append(paths[i])
        left.discard(i)

    def gain(i):
        return (len(edges.get(i, set()) - seen_edges), len(features.get(i, set()) - seen_features),
                -os.path.getsize(paths[i]))

    while len(picked) < keep and left:
        best = max(left, key=gain)
        if gain(best)[:2] == (0, 0):
            break
        seen_edges |= edges.get(best, set())
        seen_features |= features.get(best, set())
        picked.append(paths[best])
        left.discard(best)
    return picked, seen_edges, seen_features


def main(control, keep, dest):
    paths, edges, features = read_control(control)
    all_edges = set().union(*edges.values()) if edges else set()
    all_features = set().union(*features.values()) if features else set()
    picked, seen_edges, seen_features = pick(paths, edges, features, keep)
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
    print(f"{len(picked)} inputs of {len(paths)} kept: {len(seen_edges)} of {len(all_edges)} edges, "
          f"{len(seen_features)} of {len(all_features)} features")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3])
