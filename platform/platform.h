// The one door between the program and the machine it runs on.
//
// Bexlor is written as if it ran on a PC under DOS: it stores cells into a
// text video page, reads BIOS key words, sounds the speaker, reads the clock,
// transfers absolute disk sectors and calls DOS file services. Every such
// operation is declared here as a plain function over plain records. A host
// (the terminal host for the shipped program, the scripted host for tests)
// provides them; which one is chosen at link time. Nothing else in the
// program includes a host, curses or POSIX header.
//
// What a call costs on the terminal host is said beside it: cheap (memory
// only, no system call), one system call, may sleep (waits on the terminal
// or a timer), or presents (copies the page to the terminal first, which
// writes only when the page changed).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// ---------------------------------------------------------------- video

inline constexpr uint16_t colorSegment = 0xB800;
inline constexpr uint16_t monoSegment = 0xB000;
inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;
inline constexpr int videoPageBytes = screenRows * screenColumns * 2;  // each cell char then attribute

// The 4000-byte page at the given segment (colorSegment or monoSegment).
// The program stores cells straight into it; the host presents the page
// that belongs to the current video mode whenever the program waits.
// Every video call below is cheap: it reads or writes memory only.
[[nodiscard]] uint8_t* videoPage(uint16_t segment);

// The BIOS video mode byte (0040:0049): 3 or 2 for colour text, 7 monochrome.
[[nodiscard]] uint8_t biosVideoMode();
// Sets an 80 x 25 text mode (2 or 3): clears the page to blanks in 07h,
// puts the cursor home and resets the console window to the whole screen.
// A request for any other mode is ignored.
void biosSetVideoMode(uint8_t mode);

// Cursor position on page 0, 0-based (INT 10h functions 02h and 03h).
void biosSetCursorPosition(uint8_t row0, uint8_t column0);
void biosGetCursorPosition(uint8_t& row0, uint8_t& column0);
// The cursor shape word kept at 0040:0060 and INT 10h function 01h.
[[nodiscard]] uint16_t biosCursorShape();
void biosSetCursorShape(uint16_t shape);

struct CharAttr {
    uint8_t character = 0;
    uint8_t attribute = 0;
};
// INT 10h function 08h: the cell under the cursor, read from the page.
[[nodiscard]] CharAttr biosReadCharAttr();

// The CGA colour-select register (port 3D9h): written and read back.
[[nodiscard]] uint8_t readColorSelect();
void writeColorSelect(uint8_t value);

// The glyphs of the cells: code page 437, one table for both hosts. Names
// on Linux are UTF-8, so showing one and typing into one cross it. Cheap.
// The glyph of a code as UTF-8 (00h, 20h and FFh are blanks: a space).
[[nodiscard]] std::string codePageGlyphUtf8(uint8_t code);
// The code whose glyph is this character, or -1 where the code page has
// none; a plain ASCII character (20h-7Eh) is its own code.
[[nodiscard]] int codePageCode(char32_t codePoint);

// ------------------------------------------------------------- keyboard

// INT 16h function 00h: waits for a key; scan code in the high byte,
// character code in the low byte. Ctrl-Break is the word 0000.
// Presents, then may sleep until a key comes.
[[nodiscard]] uint16_t biosReadKey();
// INT 16h function 01h: is a key waiting? Polled once per sector, so
// cheap: it presents and looks at the terminal at most every 30 ms, and
// never sleeps (a timed wait pauses through releaseTimeSlice).
// While the terminal is too small for the screen, both reads see no key:
// keys typed before wait until it fits again, and keys typed meanwhile are
// dropped with the bell (Ctrl-C there ends the program, exit code 130).
[[nodiscard]] bool biosKeyWaiting();

// ------------------------------------------------------ speaker, clock

// The alarm tone: the terminal host rings the bell for it, and is silent
// for every other frequency.
inline constexpr uint16_t alarmFrequency = 975;

// Cheap (the alarm tone rings the bell: one system call when it starts).
void speakerStart(uint16_t frequency);
void speakerStop();
// Presents, then sleeps the whole time; keys typed meanwhile are kept.
void delayMilliseconds(uint16_t milliseconds);

struct DosTime {
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t hundredths = 0;
};
// INT 21h function 2Ch: local time of day. One system call (or less), no
// pause: a loop that reads the clock pays only for the reading.
[[nodiscard]] DosTime dosGetTime();
// INT 2Fh function 1680h: a timed wait, between its polls, has nothing to
// do until a key or a later time, and gives the processor up. May sleep
// up to 0.5 ms, ended at once by a key; the clock's hundredths are far
// coarser. A scan never calls it, so it never pauses.
void releaseTimeSlice();

// --------------------------------------------------------- result codes

// Result codes of every file service: 0 success, 1-99 the DOS error
// (2 not found, 3 path not found, 4 too many open files, 5 access denied,
// 6 invalid handle, 15 invalid drive, 32 sharing violation: a device in
// use, ...), 100 short read, 101 short write, 103 not open, and three that
// DOS never knew: 104 a name that leads through too many symbolic links (a
// loop of them), 105 a file system mounted read-only, which the program
// file's update tells apart from access denied (every other service gives
// 5), 106 a file that would grow past the size this process may give a
// file (ulimit -f): no full disk, so never told as one.
using IoResult = uint16_t;
inline constexpr IoResult ioOk = 0;
inline constexpr IoResult ioFileNotFound = 2;
inline constexpr IoResult ioPathNotFound = 3;
inline constexpr IoResult ioTooManyOpenFiles = 4;
inline constexpr IoResult ioAccessDenied = 5;
inline constexpr IoResult ioInvalidHandle = 6;
inline constexpr IoResult ioOutOfMemory = 8;
inline constexpr IoResult ioInvalidDrive = 15;
inline constexpr IoResult ioNoMoreFiles = 18;  // find next ran out of names
inline constexpr IoResult ioWriteProtected = 19;
inline constexpr IoResult ioDriveNotReady = 21;
inline constexpr IoResult ioSectorNotFound = 27;
inline constexpr IoResult ioWriteFault = 29;
inline constexpr IoResult ioReadFault = 30;
inline constexpr IoResult ioGeneralFailure = 31;
inline constexpr IoResult ioSharingViolation = 32;
inline constexpr IoResult ioDiskFull = 39;
inline constexpr IoResult ioFileExists = 80;
inline constexpr IoResult ioNotAFile = 87;  // a directory, FIFO, socket or character device
inline constexpr IoResult ioShortRead = 100;
inline constexpr IoResult ioShortWrite = 101;
inline constexpr IoResult ioNotOpen = 103;
inline constexpr IoResult ioLinkLoop = 104;
inline constexpr IoResult ioReadOnlyFileSystem = 105;
inline constexpr IoResult ioFileTooLarge = 106;

// The program's own codes, which no platform call gives: the reasons of
// its own checks, told in the same messages as the codes above.
inline constexpr IoResult ioNoSettingsMarker = 255;  // the program file no longer holds the settings marker
inline constexpr IoResult ioNoHomeFolder = 254;      // an installed program knows no home folder for its settings
inline constexpr IoResult ioReadBackDiffers = 0xFF01;
inline constexpr IoResult ioSourceReadOnly = 0xFF02;  // the write-back refused before the question
inline constexpr IoResult ioReadBackFailed = 0xFF03;
inline constexpr IoResult ioSizeChanged = 0xFF04;  // the file no longer holds every byte of the sector shown

// Where a result code is told to the user. Each place says it in words of
// its own, all held in one table (platform/common/results.cpp).
enum class ResultVoice : uint8_t {
    writeBack,       // "Sector NOT written:  WORDS!", "Sector written, NOT verified:  WORDS!"
    settingsUpdate,  // "Not saved (WORDS):  the new values apply for this run only."
    recoveryOpen,    // "Cannot open or create NAME (WORDS)"
    driveOption,     // the terminal host's refusal of --drive: drive X: "PATH": WORDS
};
// The words for code in that voice: the voice's own words for a failure it
// has none for ("write error", "I/O error", "cannot be opened"). Cheap.
[[nodiscard]] std::string_view resultWords(IoResult code, ResultVoice voice);

// ---------------------------------------------------------------- drives

inline constexpr int sectorSize = 512;

// Drive error words: DOS critical-error code in the low byte, BIOS disk
// status in the high byte.
inline constexpr uint16_t driveWriteProtected = 0x0300;
inline constexpr uint16_t driveNotReady = 0x8002;
inline constexpr uint16_t driveSectorNotFound = 0x0408;
inline constexpr uint16_t driveGeneralFailure = 0x200C;

// INT 25h / INT 26h: count sectors of 512 bytes from absolute sector
// `sector` of drive `drive` (0 = A:). Result 0, or one of the drive
// error words above.
[[nodiscard]] uint16_t absoluteDiskRead(uint8_t drive, uint16_t count, uint16_t sector, uint8_t* buffer);
[[nodiscard]] uint16_t absoluteDiskWrite(uint8_t drive, uint16_t count, uint16_t sector, const uint8_t* buffer);
// The same, saying in bytesWritten how many bytes went out before a
// failure (all of them when only the sync after them failed): none means
// the medium is as it was, any may have changed it.
[[nodiscard]] uint16_t absoluteDiskWrite(uint8_t drive, uint16_t count, uint16_t sector, const uint8_t* buffer,
                                         uint32_t& bytesWritten);

// INT 21h function 36h with DL = drive code (1 = A:): the AX it returns,
// noSuchDrive when there is no such drive.
inline constexpr uint16_t noSuchDrive = 0xFFFF;
[[nodiscard]] uint16_t dosDiskFreeSpace(uint8_t driveCode);

// The size in bytes of the image or device mapped as the drive (0 = A:),
// measured when it was mapped; 0 when there is no such drive. Sectors
// from size / 512 on cannot be transferred, whatever the disk's boot
// sector claims.
[[nodiscard]] uint64_t driveSizeBytes(uint8_t drive);

// Why a drive was opened for reading only: ioOk it is writable,
// ioAccessDenied the image or device refuses writing (the kernel holds the
// device read-only included), ioSharingViolation the device is in use
// (mounted).
[[nodiscard]] IoResult driveReadOnlyReason(uint8_t drive);
// Whether name is the image or device a drive is mapped to, under any of
// its names (see dosSameFile). Not for a drive without a mapping.
[[nodiscard]] IoResult driveSameFile(uint8_t drive, std::string_view name, bool& same);

// ----------------------------------------------------------------- files

// An open DOS file. A plain record; handle -1 is closed.
struct DosFile {
    int handle = -1;
};

enum class OpenMode : uint8_t { readOnly, readWrite };

// Opens an existing regular file or block device. A block device that is
// in use (mounted) is refused for readWrite with ioSharingViolation, one
// the kernel holds read-only with ioAccessDenied; so is a file bound to a
// loop device that is mounted or claimed by another program (see
// posixCheckLoopsFree), since writing it would write under that file system.
[[nodiscard]] IoResult dosOpen(std::string_view name, OpenMode mode, DosFile& file);
// Creates a regular file (truncating one that exists) for reading and writing.
[[nodiscard]] IoResult dosCreate(std::string_view name, DosFile& file);
// Creates a regular file only where the name names nothing yet: anything
// there (a file, a link, a directory) is ioFileExists and left untouched.
[[nodiscard]] IoResult dosCreateNew(std::string_view name, DosFile& file);
[[nodiscard]] IoResult dosSeek(DosFile& file, uint64_t position);
// Reads up to count bytes; ioShortRead when fewer came (bytesRead says how many).
[[nodiscard]] IoResult dosRead(DosFile& file, uint8_t* buffer, uint32_t count, uint32_t& bytesRead);
// Writes count bytes and makes them durable (fdatasync) before returning.
[[nodiscard]] IoResult dosWrite(DosFile& file, const uint8_t* buffer, uint32_t count);
// The same, saying in bytesWritten how many bytes went out before a
// failure (all of them when only the sync failed): none means the file is
// as it was, any may have changed it.
[[nodiscard]] IoResult dosWrite(DosFile& file, const uint8_t* buffer, uint32_t count, uint32_t& bytesWritten);
// Cuts a regular file back to size bytes and syncs it (a failed save's
// part record).
[[nodiscard]] IoResult dosTruncate(DosFile& file, uint64_t size);
// Size in bytes; for a block device, the device's size.
[[nodiscard]] IoResult dosFileSize(DosFile& file, uint64_t& size);
IoResult dosClose(DosFile& file);
// Whether name is the open file itself under any of its names: the same
// device and inode (a hard or symbolic link too), the same block device,
// or a loop device and the file it is bound to (two loop devices of one
// file too). ioOk with `same` set; a name that names nothing is another
// file, and a closed file is no file. When either cannot be looked at, the
// result says why, and a caller who refuses the file itself refuses that too.
[[nodiscard]] IoResult dosSameFile(const DosFile& file, std::string_view name, bool& same);

// ----------------------------------------------------------- sector runs

// A scan reads sectors one after another. A run read moves `count` of
// them (1 to sectorRunMax) from the file or drive in one transfer and
// says of each what its own read would have said: a file's sectors from
// byte `position` on as count pairs of dosSeek and a 512-byte dosRead
// would, a drive's as count one-sector absoluteDiskRead calls would, the
// fault hook asked the same way for each. A sector that cannot be read is
// read again alone, so only it fails. The bytes of a sector that did not
// come are zeros. The file's own position is left as it was. The host is
// told that the reads go on forward, so that it reads further ahead. One
// system call a run, or a few.
inline constexpr int sectorRunMax = 256;
struct RunSector {
    uint16_t result = 0;      // a file's: ioOk, ioShortRead or the failure; a drive's: its error word
    bool seekFailed = false;  // a file's: the positioning failed, so nothing was read
    uint16_t bytesRead = 0;
};
// True when every sector of the run was read whole (each then ioOk, 512
// bytes read).
[[nodiscard]] bool dosReadRun(DosFile& file, uint64_t position, int count, uint8_t* buffer, RunSector* sectors);
void absoluteDiskReadRun(uint8_t drive, int count, uint16_t sector, uint8_t* buffer, RunSector* sectors);

// Find first / find next over "DIR/PATTERN" (functions 4Eh and 4Fh).
// Ordinary files only, in byte order of their names.
struct DosFindData {
    std::string name;  // the entry's full name, without its directory
    uint64_t size = 0;
    int searchId = -1;  // the host's cursor over the listing
};
[[nodiscard]] IoResult dosFindFirst(std::string_view pattern, uint8_t attributes, DosFindData& found);
[[nodiscard]] IoResult dosFindNext(DosFindData& found);
void dosFindClose(DosFindData& found);

// The current directory (INT 21h function 47h), as an absolute path.
[[nodiscard]] std::string dosCurrentDirectory();

// ---------------------------------------------------------- program file

// The program's own file, read and updated one 512-byte record at a time.
// A running executable cannot be opened for writing, so an update writes a
// whole new copy beside the file with the record replaced, syncs it, gives
// it the file's mode bits (and owner where permitted), renames it over the
// file and syncs the directory: the file is always the old one or the new
// one whole, and the running program is undisturbed. The copy is an
// unnamed file, given a name only once it is complete, where the file
// system allows it, so an update cut short leaves nothing beside the file;
// elsewhere it has a hidden name of its own, and each update removes the
// copies that earlier ones left. A name that is a symbolic link updates
// the file it points to.

// Reads record `record` of a regular file: ioShortRead when the file ends
// before the record does, ioNotAFile for anything but a regular file.
[[nodiscard]] IoResult programFileReadRecord(std::string_view name, uint32_t record, uint8_t* buffer);
// Replaces record `record` as above; the file keeps its size and every other
// byte. A file this process may not write is refused as access denied. On
// a failure the file is left as it was and no copy is left behind.
[[nodiscard]] IoResult programFileReplaceRecord(std::string_view name, uint32_t record, const uint8_t* buffer);
// Writes a file of the one record `buffer` the same safe way, for the
// user's settings file: the folders missing on its path are made first,
// with mode 0700 (a user's configuration folders), and the new file has
// mode 0600. A file already there is replaced whole.
[[nodiscard]] IoResult settingsFileCreate(std::string_view name, const uint8_t* buffer);

// --------------------------------------------------- program environment

// INT 21h function 30h: the major version (the host reports 3).
[[nodiscard]] uint8_t dosMajorVersion();
// The program file's full path, as the environment block gives it.
[[nodiscard]] std::string dosProgramFileName();
// Whether the program runs from the bin folder of the install it was
// configured for. Such a program never rewrites itself (a user cannot
// write it, and a packaged file rewritten breaks the package and is lost
// on upgrade): its settings live in the user's settings file, over the
// record built into it. A program anywhere else (a build, a personal copy,
// a package unpacked into another folder) keeps its settings in itself.
[[nodiscard]] bool programIsInstalled();
// The user's settings file: $XDG_CONFIG_HOME/bexlor/settings (where that
// variable holds an absolute path), else ~/.config/bexlor/settings; empty
// when no home folder is known.
[[nodiscard]] std::string userSettingsFileName();
// The program's own parameters, host options already taken out.
[[nodiscard]] int commandLineCount();
[[nodiscard]] std::string commandLineParameter(int index);  // 1-based; empty past the end

// What the host options ask of the start (-R, -s N, -o N). The source is
// opened for reading only when readOnly is set; at start the program goes
// to sector `position` (startSector) or to the sector holding byte
// `position`, that byte marked (startOffset).
enum class StartAt : uint8_t { firstSector, startSector, startOffset };
struct StartRequest {
    bool readOnly = false;
    StartAt at = StartAt::firstSector;
    uint64_t position = 0;
};
[[nodiscard]] StartRequest startRequest();
// The line after the program's own when the source named at start cannot
// be opened (`code` is the open's result): the path (a drive letter's own
// path), the cause, and for a block device what opening it needs. Empty
// when the host has nothing to add.
[[nodiscard]] std::string startFailureDetail(std::string_view name, IoResult code);

// --------------------------------------------------------------- console

// The console layer: a text window (1-based corners), a text attribute,
// clearing the window and writing a line. Its cursor is the BIOS cursor,
// reported relative to the window.
void consoleSetWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void consoleGetWindow(uint8_t& left, uint8_t& top, uint8_t& right, uint8_t& bottom);
void consoleSetTextAttribute(uint8_t attribute);
[[nodiscard]] uint8_t consoleTextAttribute();
void consoleGotoXY(uint8_t column, uint8_t row);
[[nodiscard]] uint8_t consoleWhereX();
[[nodiscard]] uint8_t consoleWhereY();
// Clears the window to blanks in the text attribute; cursor to its top left.
void consoleClear();
// A line of program output ("Bexlor Error:  File not found."). The
// terminal host writes it to standard error once it has left full-screen
// mode, and presents nothing more after it.
void consoleWriteLine(std::string_view text);

// Ends the program with an exit code. Never returns to the caller.
[[noreturn]] void endProgram(int exitCode);

// ------------------------------------------------------- program entry

// The program's own entry, called by the host once it is ready.
void programMain();
