// Read-ahead for the file and drive services.
//
// A scan reads one sector after another; one read() a sector costs several
// times what 128 KiB reads cost. Reads that follow one another in a file or
// on a drive are served from one 128 KiB block read ahead; the first read
// after a jump reads only what it asks for. The block is dropped whenever
// the program reads a key and on every write, so each command sees fresh
// data. File positions set by dosSeek are held here rather than in the
// descriptor (no system call a sector); a write first puts the held
// position into the descriptor. The fault hook is asked once a call, as
// for the system calls these stand for.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// dosSeek: 0, or -1 with errno from the fault hook.
int readAheadSeek(int fd, off_t position);
// dosRead: reads at the held position (or the descriptor's own).
ssize_t readAheadRead(int fd, void* buffer, size_t count);
// absoluteDiskRead: reads at position.
ssize_t readAheadDiskRead(int fd, void* buffer, size_t count, off_t position);
// A scan's run (platform.h): count bytes at position read straight into
// buffer, past the block, with no fault point of its own. Gives how many
// came before the file's end or a failure; error: 0, or the errno of the
// failure. With `advise` the kernel is told, when a run does not follow
// the last one, that the reads go on forward from there.
size_t readAheadRun(int fd, uint8_t* buffer, size_t count, off_t position, bool advise, int& error);
// Before a write on fd: drops the block; 0, or -1 with errno when the held
// position cannot be put into the descriptor.
int readAheadBeforeWrite(int fd);
// At close: forgets the descriptor.
void readAheadForget(int fd);
// The program reads a key: the block goes.
void readAheadDrop();
// Forgets every descriptor: a test host closing what a stopped run left
// open (seamCloseAll) must not leave their positions to the next file
// that gets one of those numbers.
void readAheadForgetAll();
