// The scripted machine's state, shared by the files of the scripted host.
//
// One plain record: the snapshots of the screen, the key script, the clock
// and tone log, the environment the program asks for, and the injected
// faults. The video pages and the BIOS bytes are the common machine's
// (platform/common/machine.h). Nothing outside platform/scripted includes
// this.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/common/machine.h"
#include "platform/platform.h"
#include "platform/scripted/scripted.h"

namespace scripted {

struct ScriptedKey {
    uint16_t word = 0;
    uint64_t atMs = 0;
};

struct PendingFault {
    std::string operation;
    int atCount = 0;  // fires when callCount(operation) reaches this
    int errnoValue = 0;
};

struct PendingAction {
    std::string operation;
    int atCount = 0;
    std::function<void()> action;
};

struct Snapshot {
    uint64_t atMs = 0;
    bool taken = false;
    VideoPage page{};
};

struct Machine {
    std::vector<Snapshot> snapshots;
    int viewedSnapshot = -1;  // the screen views read this snapshot, -1 the live page

    std::deque<ScriptedKey> keys;
    std::function<void(uint16_t)> keyWatcher;
    uint64_t pollsSinceKey = 0;

    uint64_t nowMs = 0;
    uint64_t dayOffsetMs = 12ull * 3600 * 1000;  // time of day at nowMs 0
    std::vector<Tone> toneLog;
    bool speakerOn = false;
    uint64_t timeSlicesReleased = 0;

    uint8_t dosMajor = 3;
    std::vector<std::string> commandLine;
    StartRequest start;
    std::string programFile = "/bexlor";
    bool installed = false;
    std::string userSettingsFile;
    std::vector<std::string> consoleOutput;

    std::vector<PendingFault> faults;
    std::vector<PendingAction> actions;
    std::map<std::string, int> callCounts;

    std::string fileFolder;  // confineFiles' folder
    std::vector<WriteTarget> writeLog;

    int runDepth = 0;
};

Machine& machine();

// Why a run stops without the program ending it. Thrown by the host only,
// caught only by runProgram/runCode; program code never sees it.
struct RunStopped {
    bool keysRanDry = false;
    std::string reason;
};
// endProgram's way back to runProgram/runCode.
struct ProgramEnded {
    int exitCode = 0;
};

// Moves the clock on by a wait, stopping a run that has gone on too long.
void advanceClock(uint64_t milliseconds);
// Takes the armed snapshots whose time the clock has reached.
void takeSnapshots();

}  // namespace scripted
