#!/bin/sh
# Makes the seeds of the `where` fuzz target in corpus/where/: small images
# of each file system the map reads, each with a directory and two files,
# and partition tables over them. Kept for reference; the seeds are
# committed. Needs dosfstools, mtools, e2fsprogs, ntfs-3g, exfatprogs,
# gdisk and fdisk; no root.
#
# An image is cut after its last sector that holds a structure the map
# reads (the image is then a partial copy, read as zeros past its end), so
# that every seed stays a few hundred KiB at most.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/where"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=1767268800 E2FSPROGS_FAKE_TIME=1767268800
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
cd "$work"
mkdir -p tree/sub
printf 'hello\n' > tree/a.txt
python3 -c 'import sys; sys.stdout.buffer.write(bytes(i * 7 % 251 for i in range(3000)))' > tree/sub/b.bin
ln -s a.txt tree/link

# The first `sectors` sectors of an image into the corpus.
keep() { head -c $(($2 * 512)) "$1" > "$out/$3"; }

# FAT: a directory and two files, written by mtools.
fat() {
  truncate -s "$2" "$1"
  mkfs.fat --invariant -i 1234ABCD -F "$3" $4 "$1" >/dev/null
  mmd -i "$1" ::/SUB
  mcopy -m -i "$1" tree/a.txt ::/A.TXT
  mcopy -m -i "$1" tree/sub/b.bin ::/SUB/B.BIN
}

mkdir -p "$out"
rm -f "$out"/*
fat f12.img 160K 12 ""
keep f12.img 60 fat12
fat f16.img 4M 16 "-s 1"
# FAT32 takes 65525 clusters at least: one FAT of 512 sectors.
fat f32.img 34M 32 "-s 1 -f 1"
keep f32.img 600 fat32
mkfs.ext4 -q -F -b 1024 -N 16 -U 12345678-1234-1234-1234-123456789abc -E hash_seed=12345678-1234-1234-1234-123456789abc -d tree e4.img 256 >/dev/null 2>&1
keep e4.img 96 ext4
# exFAT: its bitmap packed into the FAT's segment, clusters of a sector;
# the files need a mount, so it holds its own structures only.
truncate -s 3M x.img && mkfs.exfat -c 512 -b 4K --pack-bitmap x.img >/dev/null
keep x.img 96 exfat
# NTFS: its MFT, root index, bitmap and security descriptors lie in the
# first 345 sectors; the up-case table, the log and the files' data past.
truncate -s 1100K n.img && mkntfs -F -Q -q n.img >/dev/null 2>&1
ntfscp -f n.img tree/a.txt a.txt >/dev/null && ntfscp -f n.img tree/sub/b.bin b.bin >/dev/null
keep n.img 352 ntfs

# Tables: a GPT of the FAT12 image (cut short by its partition) and of a
# partition that runs past the image's end; a DOS table of the FAT16 image;
# a DOS table of the FAT12 image (cut short again) and of an extended
# partition holding two logical ones with no file system.
truncate -s 2M gpt.img
sgdisk -o -U 11111111-2222-3333-4444-555555555555 gpt.img >/dev/null
sgdisk -a 1 -n 1:34:+28K -t 1:0700 -c 1:data -u 1:11111111-2222-3333-4444-000000000001 gpt.img >/dev/null
sgdisk -a 1 -n 2:90:+256K -t 2:8300 -c 2:root -u 2:11111111-2222-3333-4444-000000000002 gpt.img >/dev/null
dd if=f12.img of=gpt.img bs=512 seek=34 count=60 conv=notrunc 2>/dev/null
keep gpt.img 94 gpt
truncate -s 5M dos.img
printf 'label: dos\nlabel-id: 0x1234abcd\nstart=63, size=8192, type=6\n' | sfdisk -q dos.img
dd if=f16.img of=dos.img bs=512 seek=63 count=120 conv=notrunc 2>/dev/null
keep dos.img 183 dos
truncate -s 1M ext.img
printf 'label: dos\nlabel-id: 0x1234abcd\nstart=2, size=60, type=1\nstart=64, size=100, type=5\nstart=66, size=20, type=83\nstart=90, size=20, type=83\n' |
  sfdisk -q ext.img
dd if=f12.img of=ext.img bs=512 seek=2 count=60 conv=notrunc 2>/dev/null
keep ext.img 90 dos-extended
ls -l "$out"
