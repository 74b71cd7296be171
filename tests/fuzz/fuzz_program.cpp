// Fuzz target: the whole program on the scripted host, on a small file or
// drive image, over any key stream, through every mode and dialog, maybe
// with one call of the file or drive services failing.
//
// Input: a header (below), bytes mixed into the source, then the keys, one
// byte each (tests/fuzz/keystream.h); the byte FFh makes the key after it
// typed ahead, seen by the program's polls (a key that stops a scan or cuts
// a message short), where every other key waits for the next key read.
//
// After each run: the program ended or its keys ran out (no crash, no
// hang, no run stopped for polling or for time); the source kept its size,
// and every sector of it holds its old bytes or the bytes of a write the
// user confirmed (the shadow copy: the bytes shown when Y answered the
// question, or F4 was struck in Edit mode with confirmation off); every
// file the program made is whole 512-byte records, each a sector of the
// source, old or confirmed, or of the program file; the program file is
// unchanged unless a Permanent update was asked for, and then it is the old
// file or the old file with the new settings, never anything between; no
// copy of it is left beside it; an installed program never rewrites itself,
// and its settings file appears only through a Permanent update, one whole
// record with its marker.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/state.h"
#include "platform/common/posix.h"
#include "tests/fuzz/keystream.h"
#include "tests/fuzz/sandbox.h"
#include "tests/programfile.h"

namespace {

using fuzzing::check;

constexpr uint8_t typedAhead = 0xFF;
// An installed program's settings file, inside the run's folder.
constexpr std::string_view userSettings = "home/.config/bexlor/settings";
constexpr int faultErrnos[] = {EIO, ENOSPC, EACCES, EROFS, EINTR, EDQUOT, scripted::shortTransfer};

// The header, one byte each field but the fault's call.
struct Header {
    uint8_t kind = 0;        // 0 a file, 1 a drive image, 2 "/I", 3 no name: asked for
    uint8_t sectors = 0;     // whole sectors, 0 to 7
    uint16_t tail = 0;       // bytes past them (files only)
    uint8_t options = 0;     // 1 -R, 2 -s, 4 -o, 8 installed, 16 DOS 2, 32 confirmation off, 64 hex, 128 /B
    uint8_t position = 0;    // for -s and -o
    uint8_t fault = 0;       // below 64: that operation (modulo their number) fails
    uint8_t faultErrno = 0;  // modulo the list above
    uint16_t faultCall = 0;  // the nth call of it, from 1
    uint8_t mixed = 0;       // source bytes taken from the input
};

Header readHeader(fuzzing::Reader& in)
{
    Header h;
    h.kind = in.byte() % 4;
    h.sectors = in.byte() % 8;
    h.tail = in.word() % sectorSize;
    h.options = in.byte();
    h.position = in.byte();
    h.fault = in.byte();
    h.faultErrno = in.byte();
    h.faultCall = static_cast<uint16_t>(1 + in.word() % 400);
    h.mixed = in.byte();
    return h;
}

// A write the user confirmed: the sector and the bytes then shown.
struct Confirmed {
    std::string file;
    int64_t sector = 0;
    std::string bytes;  // the sector's bytes the write replaces (fewer at a file's end)
};

struct Watch {
    std::vector<Confirmed> writes;
    bool permanentAsked = false;
    std::map<uint8_t, std::string> driveImages;  // drive number, image
};
Watch watch;

bool screenShows(std::string_view text)
{
    for (int r = 1; r <= screenRows; ++r) {
        if (scripted::screenRow(r).find(text) != std::string::npos) return true;
    }
    return false;
}

// The source the program shows, as the file it is: the drive's image or
// the named file, resolved.
std::string shownFile()
{
    if (state.diskMode) {
        const auto image = watch.driveImages.find(static_cast<uint8_t>(state.driveNumber));
        return image == watch.driveImages.end() ? std::string() : image->second;
    }
    std::error_code failed;
    const auto resolved = std::filesystem::weakly_canonical(state.sourceName, failed);
    return failed ? state.sourceName : resolved.string();
}

// The confirmations, seen as the program reads the key that gives them.
void watchKey(uint16_t word)
{
    const auto character = static_cast<uint8_t>(word & 0xFF);
    const bool yes = (character == 'Y' || character == 'y') && screenShows("WRITE the Sector");
    const bool unasked = state.noConfirm && word == 0x3E00 && screenShows("Write sector to disk");
    if (yes || unasked) {
        const std::size_t count =
            std::min<std::size_t>(static_cast<std::size_t>(std::max<int16_t>(state.bytesInSector, 0)), sectorSize);
        watch.writes.push_back({shownFile(), state.currentSector,
                                std::string(reinterpret_cast<const char*>(state.sectorBuffer.data()), count)});
    }
    if ((word >> 8) == 0x19 && screenShows("Update?")) watch.permanentAsked = true;
}

std::string sourceBytes(const Header& h, fuzzing::Reader& in)
{
    const std::size_t size = h.sectors * sectorSize + (h.kind == 1 ? 0 : h.tail) + (h.kind == 1 ? sectorSize : 0);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    const std::string mixed = in.bytes(h.mixed);
    for (std::size_t i = 0; i < mixed.size() && size > 0; ++i) bytes[(i * 131) % size] ^= mixed[i];
    return bytes;
}

// The program file, with the two switches as the header asks.
std::string programFile(const Header& h)
{
    std::string bytes = programFileBytes();
    bytes[settingsFileOffset + noConfirmOffset] = (h.options & 32) ? 1 : 0;
    bytes[settingsFileOffset + hexNumbersOffset] = (h.options & 64) ? 1 : 0;
    return bytes;
}

void armFault(const Header& h)
{
    if (h.fault >= 64) return;
    const auto& operation = seamOperations[h.fault % std::size(seamOperations)];
    const int errnoValue = faultErrnos[h.faultErrno % std::size(faultErrnos)];
    scripted::failCall(std::string(operation.name), h.faultCall, errnoValue);
}

void startProgram(const Header& h, const std::string& source)
{
    std::vector<std::string> parameters;
    if (h.kind == 1) {
        check(scripted::mapDrive('A', source) == 0, "the drive image cannot be mapped");
        watch.driveImages[0] = source;
        parameters.push_back("A:");
    } else if (h.kind == 0) {
        parameters.push_back(source);
    } else if (h.kind == 2) {
        parameters.push_back("/I");
    }
    if ((h.options & 128) && h.kind != 2) parameters.push_back("/B");
    scripted::setCommandLine(parameters);
    StartRequest request;
    request.readOnly = (h.options & 1) != 0;
    if (h.options & 2) request.at = StartAt::startSector;
    if (h.options & 4) request.at = StartAt::startOffset;
    request.position = h.position * 37u;
    scripted::setStartRequest(request);
    if (h.options & 16) scripted::setDosVersion(2);
}

// Every sector of `now` holds the old bytes or those of a confirmed write to it.
void checkSectors(const std::string& file, const std::string& before, const std::string& now)
{
    check(now.size() == before.size(), "the source changed its size: " + file);
    for (std::size_t start = 0; start < now.size(); start += sectorSize) {
        const std::size_t count = std::min<std::size_t>(sectorSize, now.size() - start);
        const std::string held = now.substr(start, count);
        if (held == before.substr(start, count)) continue;
        bool confirmed = false;
        for (const Confirmed& write : watch.writes) {
            if (write.file == file && write.sector * sectorSize == static_cast<int64_t>(start))
                confirmed = confirmed || write.bytes.substr(0, count) == held;
        }
        check(confirmed, "sector " + std::to_string(start / sectorSize) + " of " + file +
                             " changed without a confirmed write of those bytes");
    }
}

// The 512-byte sectors a record may copy: of the source, old or confirmed
// (a short last sector padded with zeros), and of the program file. A save
// that failed leaves its record unwritten (the next save goes to the
// following one), so after a fault a record may be a hole of zeros.
std::set<std::string> recordable(const std::string& source, const std::string& program, const std::string& newProgram,
                                 bool faulted)
{
    std::set<std::string> records;
    if (faulted) records.insert(std::string(sectorSize, '\0'));
    // A file of whole sectors (an empty one too) shows an empty sector past
    // its end, saved as zeros: `start` reaches the size.
    for (const std::string* bytes : {&source, &program, &newProgram}) {
        for (std::size_t start = 0; start <= bytes->size(); start += sectorSize) {
            std::string record = bytes->substr(start, sectorSize);
            record.resize(sectorSize, '\0');
            records.insert(record);
        }
    }
    for (const Confirmed& write : watch.writes) {
        std::string record = write.bytes;
        record.resize(sectorSize, '\0');
        records.insert(record);
        // A confirmed write of a file's short last sector replaces only the
        // bytes the file holds; the record is padded just the same.
    }
    return records;
}

bool openedForWriting(const std::string& file)
{
    for (const scripted::WriteTarget& target : scripted::writeTargets()) {
        if (target.file == file && (target.operation == "open" || target.operation == "create")) return true;
    }
    return false;
}

void checkFiles(const std::string& sourceName, const std::string& sourceBefore, const std::string& programName,
                const std::string& programBefore, bool faulted, bool installed)
{
    checkSectors(sourceName, sourceBefore, fuzzing::readFile(sourceName));
    const std::string programNow = fuzzing::readFile(programName);
    std::string programNew = programBefore;
    const bool programChosen = openedForWriting(programName);
    if (!programChosen) {
        if (programNow != programBefore) {
            check(watch.permanentAsked, "the program file changed without a Permanent update");
            check(programNow.size() == programBefore.size(), "the program file changed its size");
            for (std::size_t i = 0; i < programNow.size(); ++i) {
                const bool setting = i >= settingsFileOffset + noConfirmOffset && i < settingsFileOffset + 423;
                check(setting || programNow[i] == programBefore[i],
                      "the update changed byte " + std::to_string(i) + " of the program file, no setting");
            }
            SettingsRecord record{};
            std::memcpy(record.data(), programNow.data() + settingsFileOffset, record.size());
            check(recordHoldsMarker(record.data()), "the new program file lost its marker");
            programNew = programNow;
        }
    }
    const std::string settingsName = fuzzing::inSandbox(userSettings);
    if (std::filesystem::exists(settingsName) && !openedForWriting(settingsName)) {
        check(installed && watch.permanentAsked, "a settings file made without a Permanent update");
        const std::string record = fuzzing::readFile(settingsName);
        check(record.size() == sectorSize, "the settings file is no whole record");
        check(recordHoldsMarker(reinterpret_cast<const uint8_t*>(record.data())), "the settings file has no marker");
    }
    check(!installed || programChosen || programNow == programBefore, "an installed program rewrote itself");
    const std::set<std::string> records = recordable(sourceBefore, programBefore, programNew, faulted);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fuzzing::sandbox())) {
        const std::string file = entry.path().string();
        if (!entry.is_regular_file() || file == sourceName || file == programName) continue;
        if (file == settingsName) continue;
        check(!entry.path().filename().string().starts_with(".bexlor.new"), "a copy left beside the program: " + file);
        const std::string bytes = fuzzing::readFile(file);
        check(bytes.size() % sectorSize == 0,
              file + " holds a part of a record: " + std::to_string(bytes.size()) + " bytes");
        for (std::size_t start = 0; start < bytes.size(); start += sectorSize) {
            check(records.contains(bytes.substr(start, sectorSize)),
                  "record " + std::to_string(start / sectorSize) + " of " + file + " is no sector of the source");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::Reader in{data, size};
    const Header h = readHeader(in);
    fuzzing::freshSandbox();
    watch = Watch{};
    const std::string sourceName = fuzzing::inSandbox(h.kind == 1 ? "floppy.img" : "source.bin");
    const std::string sourceBefore = sourceBytes(h, in);
    fuzzing::writeFile(sourceName, sourceBefore);
    const std::string programName = fuzzing::inSandbox("bexlor");
    const std::string programBefore = programFile(h);
    fuzzing::writeFile(programName, programBefore);
    scripted::setProgramFile(programName);
    if (h.options & 8) scripted::installProgram(fuzzing::inSandbox(userSettings));
    startProgram(h, sourceName);
    bool ahead = false;
    while (!in.done()) {
        const uint8_t byte = in.byte();
        if (byte == typedAhead) {
            ahead = true;
            continue;
        }
        scripted::pushKey(fuzzing::keyWordOf(byte), ahead ? 0 : scripted::atNextRead);
        ahead = false;
    }
    scripted::watchKeys(watchKey);
    armFault(h);
    const scripted::RunResult run = scripted::runProgram();
    const bool faulted = h.fault < 64 && scripted::pendingFaults() == 0;
    scripted::clearFaults();
    check(run.ended || run.keysRanDry, "the run was stopped: " + run.failure);
    checkFiles(sourceName, sourceBefore, programName, programBefore, faulted, (h.options & 8) != 0);
    return 0;
}
