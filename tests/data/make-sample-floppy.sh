#!/bin/sh
# Makes the bundled sample, sample-floppy.img.gz: a 1.44 MB FAT12 floppy
# image with a few small files, for `make run` and the tests. Kept for
# reference; the image is committed. Needs dosfstools and mtools, no root.
# Fixed volume id, label and timestamps make the result the same each time.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stamp=202601011200.00
export SOURCE_DATE_EPOCH=1767268800
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null

printf '%s\r\n' \
  'SAMPLE FLOPPY' \
  '' \
  'A 1.44 MB FAT12 diskette image for trying the sector viewer.' \
  'Sector 0 is the boot sector; sectors 1-9 and 10-18 hold the two' \
  'copies of the file allocation table; sectors 19-32 the root' \
  'directory; the files start at sector 33.' > "$work/README.TXT"
printf '%s\r\n' \
  'The quick brown fox jumps over the lazy dog.' \
  'Search for FOX with F8, or for 46 4F 58 with F6.' > "$work/FOX.TXT"
# 768 bytes: every byte value 0-255 three times, so the file spans two
# sectors and the second is half full.
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 3)' > "$work/BYTES.BIN"
touch -t "$stamp" "$work/README.TXT" "$work/FOX.TXT" "$work/BYTES.BIN"

image="$work/floppy.img"
mkfs.fat -C --invariant -i 1234ABCD -n SAMPLE -F 12 "$image" 1440 >/dev/null
mcopy -m -i "$image" "$work/README.TXT" "$work/FOX.TXT" "$work/BYTES.BIN" ::/
gzip -9 -n -c "$image" > "$here/sample-floppy.img.gz"
