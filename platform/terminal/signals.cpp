// Signals, as the program should feel them.
//
// SIGINT is Ctrl-Break: a flag that becomes the key word 0000. SIGTSTP
// stops it between keys, with the shell's screen and modes given back;
// SIGCONT and SIGWINCH redraw. Every other signal whose default action
// ends the process ends it with the terminal restored first, and then by
// that signal, so the shell reports it as it would have: SIGTERM, SIGHUP,
// SIGQUIT and the other signals sent from outside (SIGUSR1, a timer, a CPU
// limit, the real-time ones) between keys, like a key that ends the
// program; a crash, and a trap or bad system call, straight from the
// handler with only async-signal-safe calls. SIGXFSZ is ignored: a write
// past the file size limit then fails with EFBIG and is reported as a
// failed write. ncurses installs none of its own, as each of these has a
// handler before it starts. The flag handlers (all but the crash ones)
// only set flags; keys.cpp looks at them while the program waits, and
// keeps every one of those signals blocked (addFlaggedSignals) from its
// last look until ppoll sleeps. This file owns the handlers, their flags,
// the shell's terminal modes saved at the start and the crash restore; it
// calls no other file of the host.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <termios.h>
#include <unistd.h>

#include "platform/terminal/terminal.h"

namespace termhost {
namespace {

// The signals with a flag of their own, each taken between keys by
// takeSignal: Ctrl-Break, a stop, a continue after one, a resize. Those
// that end the program share one, which holds the signal's number.
constexpr int flaggedSignals[] = {SIGINT, SIGTSTP, SIGCONT, SIGWINCH};
volatile sig_atomic_t flags[std::size(flaggedSignals)] = {};
volatile sig_atomic_t terminating = 0;

termios savedModes{};
bool modesSaved = false;
const char* volatile emergencySequence = nullptr;

// The signals from outside that end the program between keys (the
// real-time signals join them at run time). Of those a parent left
// ignored, only the three the program has always served are taken over.
// clang-format off
constexpr int endingSignals[] = {
    SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// clang-format on
constexpr int alwaysServed[] = {SIGTERM, SIGHUP, SIGQUIT};

// A fault the kernel raises for an instruction comes again when the handler
// returns and the instruction runs again; any other crash signal is raised
// again.
struct CrashSignal {
    int number;
    bool faultRecurs;
};
constexpr CrashSignal crashSignals[] = {{SIGSEGV, true},  {SIGBUS, true},   {SIGFPE, true}, {SIGILL, true},
                                        {SIGABRT, false}, {SIGTRAP, false}, {SIGSYS, false}};
struct sigaction previousCrashActions[std::size(crashSignals)];

// The index of a flagged signal's flag; the table's size for any other.
std::size_t flagIndex(int signalNumber)
{
    std::size_t i = 0;
    while (i < std::size(flaggedSignals) && flaggedSignals[i] != signalNumber) ++i;
    return i;
}

void onFlagged(int signalNumber)
{
    const std::size_t i = flagIndex(signalNumber);
    if (i < std::size(flags)) flags[i] = 1;
}
void onTerminate(int signalNumber) { terminating = signalNumber; }

// Puts the terminal back, then lets the signal do what it would have done
// without us (a core dump, or the sanitizer's report): the previous action
// comes back and a fault re-runs the faulting instruction; a signal sent by
// kill, abort, a trap or a refused system call is raised again.
void onCrash(int signalNumber, siginfo_t* info, void*)
{
    const char* sequence = emergencySequence;
    if (sequence != nullptr) writeToTerminal(sequence, std::strlen(sequence));
    if (modesSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
    bool recurs = false;
    for (std::size_t i = 0; i < std::size(crashSignals); ++i) {
        if (crashSignals[i].number != signalNumber) continue;
        sigaction(signalNumber, &previousCrashActions[i], nullptr);
        recurs = crashSignals[i].faultRecurs && info != nullptr && info->si_code > 0;
    }
    if (!recurs) raise(signalNumber);
}

void install(int signalNumber, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

void installCrashHandlers()
{
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    for (std::size_t i = 0; i < std::size(crashSignals); ++i) {
        struct sigaction action {};
        action.sa_sigaction = onCrash;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER | SA_RESETHAND;
        sigaction(crashSignals[i].number, &action, &previousCrashActions[i]);
    }
}

bool leftIgnored(int signalNumber)
{
    struct sigaction current {};
    return sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void installEnding(int signalNumber)
{
    const bool served =
        std::find(std::begin(alwaysServed), std::end(alwaysServed), signalNumber) != std::end(alwaysServed);
    if (!served && leftIgnored(signalNumber)) return;
    install(signalNumber, onTerminate);
}

void installEndingHandlers()
{
    for (int signalNumber : endingSignals) installEnding(signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) installEnding(signalNumber);
}

// The signal's default action, now: unblocked and raised, it ends the
// process (or stops it, for SIGTSTP) as it would have without us.
void raiseWithDefaultAction(int signalNumber)
{
    signal(signalNumber, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signalNumber);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signalNumber);
}

}  // namespace

void installSignalHandlers()
{
    modesSaved = tcgetattr(STDIN_FILENO, &savedModes) == 0;
    for (int signalNumber : flaggedSignals) install(signalNumber, onFlagged);
    installEndingHandlers();
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    installCrashHandlers();
}

void setEmergencyRestore(const char* sequence) { emergencySequence = sequence; }

bool takeSignal(int signalNumber)
{
    const std::size_t i = flagIndex(signalNumber);
    if (i == std::size(flags) || !flags[i]) return false;
    flags[i] = 0;
    return true;
}

// SIGTSTP's own action, taken here between keys rather than inside the
// signal: the terminal is the shell's while the job is stopped (the caller
// has given the screen back). Returns once SIGCONT has come; the caller
// then redraws.
void stopUntilContinued()
{
    restoreShellModes();
    raiseWithDefaultAction(SIGTSTP);
    install(SIGTSTP, onFlagged);
}

int terminationSignal() { return terminating; }

bool signalPending()
{
    return terminating != 0 ||
           std::any_of(std::begin(flags), std::end(flags), [](sig_atomic_t flag) { return flag != 0; });
}

void addFlaggedSignals(sigset_t& set)
{
    for (int signalNumber : flaggedSignals) sigaddset(&set, signalNumber);
    for (int signalNumber : endingSignals) sigaddset(&set, signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) sigaddset(&set, signalNumber);
}

void restoreShellModes()
{
    if (modesSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
}

void dieByDefaultAction(int signalNumber)
{
    raiseWithDefaultAction(signalNumber);
    std::_Exit(128 + signalNumber);
}

// Only write(2): a signal handler may call it.
void writeToTerminal(const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = write(STDOUT_FILENO, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

}  // namespace termhost
