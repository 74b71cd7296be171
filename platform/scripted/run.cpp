// The scripted machine as a whole: its reset, the program's environment,
// console output, injected faults, and running program code until it ends.
//
// endProgram and a stopped run unwind to runProgram/runCode with a C++
// exception thrown by this host; program code never throws or catches, it
// is only unwound through.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/common/console.h"
#include "platform/common/machine.h"
#include "platform/common/posix.h"
#include "platform/common/readahead.h"
#include "platform/common/seam.h"
#include "platform/scripted/machine.h"

namespace scripted {

Machine& machine()
{
    static Machine state;
    return state;
}

namespace {

// The working directory the tests started in, put back by every reset.
std::string startDirectory()
{
    static const std::string directory = [] {
        char buffer[PATH_MAX];
        return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
    }();
    return directory;
}

static_assert(shortTransfer == faultShortTransfer, "one value for a short transfer");

// Counts every seam call and fails the ones a test asked for.
int faultHook(const char* operation)
{
    Machine& m = machine();
    const int count = ++m.callCounts[operation];
    const int anyCount = ++m.callCounts["any"];
    for (auto pending = m.actions.begin(); pending != m.actions.end(); ++pending) {
        if (pending->operation != operation || pending->atCount != count) continue;
        const std::function<void()> action = std::move(pending->action);
        m.actions.erase(pending);
        action();
        break;
    }
    for (auto fault = m.faults.begin(); fault != m.faults.end(); ++fault) {
        const bool hit = fault->operation == "any" ? fault->atCount == anyCount
                                                   : fault->operation == operation && fault->atCount == count;
        if (!hit) continue;
        const int errnoValue = fault->errnoValue;
        m.faults.erase(fault);
        return errnoValue;
    }
    return 0;
}

// A name the seam never asks about would make a fault that never fires,
// and a sweep that ends at once as if it had covered every call: the test
// stops here instead, saying which name.
void checkOperation(const char* caller, const std::string& operation, bool anyAllowed)
{
    if (isSeamOperation(operation) || (anyAllowed && operation == "any")) return;
    std::fprintf(stderr, "scripted::%s: \"%s\" is no seam operation (seamOperations, platform/common/posix.h)\n",
                 caller, operation.c_str());
    std::abort();
}

// The file a name would change, as an absolute path without symbolic
// links: the name itself resolved where it exists (an open follows links),
// else its folder resolved and its last part; empty when neither resolves.
std::string resolvedTarget(const char* path)
{
    char resolved[PATH_MAX];
    if (::realpath(path, resolved) != nullptr) return resolved;
    std::string name(path);
    const std::size_t slash = name.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (last.empty() || last == "." || last == ".." || ::realpath(folder.c_str(), resolved) == nullptr) return {};
    return std::string(resolved) + "/" + last;
}

// A link, rename or unlink changes the name itself, not what it leads to:
// its folder decides. Judging every name both ways keeps to the stricter;
// the folder itself may be opened (an unnamed file is made in it).
bool insideFileFolder(const char* path)
{
    const std::string& folder = machine().fileFolder;
    const auto inside = [&folder](const std::string& target) {
        return target == folder || target.starts_with(folder + "/");
    };
    std::string name(path);
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    const std::size_t slash = name.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    char resolved[PATH_MAX];
    const bool parentInside = ::realpath(parent.c_str(), resolved) != nullptr && inside(resolved);
    const std::string target = resolvedTarget(path);
    return !target.empty() && inside(target) && (target == folder || parentInside);
}

// Each change let through is logged with the file it changes.
bool guardPath(const char* operation, const char* path, bool changes)
{
    if (!insideFileFolder(path)) return false;
    if (changes) machine().writeLog.push_back(WriteTarget{operation, resolvedTarget(path)});
    return true;
}

}  // namespace

void confineFiles(const std::string& folder)
{
    machine().fileFolder = folder;
    setPathGuard(guardPath);
}

std::vector<WriteTarget> writeTargets() { return machine().writeLog; }

void reset()
{
    Machine& m = machine();
    if (chdir(startDirectory().c_str()) != 0) std::perror("scripted reset: chdir");
    posixCloseAllSearches();
    posixUnmapAllDrives();
    posixWatchLoopDevices(false);
    seamCloseAll();  // what a run stopped with its keys dry left open
    readAheadForgetAll();
    m = Machine{};
    machineReset();
    consoleReset();
    setFaultHook(faultHook);
    setPathGuard(nullptr);
}

void watchLoopDevices() { posixWatchLoopDevices(true); }

void setDosVersion(uint8_t major) { machine().dosMajor = major; }

void setCommandLine(const std::vector<std::string>& parameters) { machine().commandLine = parameters; }

void setStartRequest(const StartRequest& request) { machine().start = request; }

void setProgramFile(const std::string& path) { machine().programFile = path; }

void installProgram(const std::string& userSettingsFile)
{
    machine().installed = true;
    machine().userSettingsFile = userSettingsFile;
}

void setCurrentDirectory(const std::string& path)
{
    if (chdir(path.c_str()) != 0) std::perror("scripted setCurrentDirectory");
}

std::vector<std::string> consoleLines() { return machine().consoleOutput; }

uint16_t mapDrive(char letter, const std::string& path) { return posixMapDrive(letter, path); }

void failCall(const std::string& operation, int nth, int errnoValue)
{
    checkOperation("failCall", operation, true);
    Machine& m = machine();
    m.faults.push_back(PendingFault{operation, m.callCounts[operation] + nth, errnoValue});
}

void beforeCall(const std::string& operation, int nth, std::function<void()> action)
{
    checkOperation("beforeCall", operation, false);
    Machine& m = machine();
    m.actions.push_back(PendingAction{operation, m.callCounts[operation] + nth, std::move(action)});
}

int callCount(const std::string& operation)
{
    checkOperation("callCount", operation, true);
    const auto found = machine().callCounts.find(operation);
    return found == machine().callCounts.end() ? 0 : found->second;
}

std::size_t pendingFaults() { return machine().faults.size(); }

void clearFaults()
{
    machine().faults.clear();
    machine().actions.clear();
}

RunResult runCode(const std::function<void()>& body)
{
    Machine& m = machine();
    RunResult result;
    ++m.runDepth;
    try {
        body();
        result.returned = true;
    } catch (const ProgramEnded& end) {
        result.ended = true;
        result.exitCode = end.exitCode;
    } catch (const RunStopped& stop) {
        result.keysRanDry = stop.keysRanDry;
        result.failure = stop.reason + "\n" + dumpScreen();
    }
    --m.runDepth;
    return result;
}

RunResult runProgram() { return runCode(programMain); }

}  // namespace scripted

// ------------------------------------------------- platform operations

uint8_t dosMajorVersion() { return scripted::machine().dosMajor; }

std::string dosProgramFileName() { return scripted::machine().programFile; }

bool programIsInstalled() { return scripted::machine().installed; }

std::string userSettingsFileName() { return scripted::machine().userSettingsFile; }

int commandLineCount() { return static_cast<int>(scripted::machine().commandLine.size()); }

std::string commandLineParameter(int index)
{
    const auto& parameters = scripted::machine().commandLine;
    if (index < 1 || index > static_cast<int>(parameters.size())) return {};
    return parameters[index - 1];
}

StartRequest startRequest() { return scripted::machine().start; }

// The scripted host has no path or cause to add: the console holds the
// program's own lines only.
std::string startFailureDetail(std::string_view, IoResult) { return {}; }

void consoleWriteLine(std::string_view text) { scripted::machine().consoleOutput.emplace_back(text); }

// Outside a run there is nothing to unwind to: say so and stop the tests.
void endProgram(int exitCode)
{
    if (scripted::machine().runDepth == 0) {
        std::fprintf(stderr, "endProgram(%d) called outside scripted::runProgram/runCode\n", exitCode);
        std::abort();
    }
    throw scripted::ProgramEnded{exitCode};
}

// Lets the host's own tests link before, or without, the program's entry;
// the program's definition replaces it.
__attribute__((weak)) void programMain() {}
