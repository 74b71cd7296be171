// Signals, as the program should feel them.
//
// SIGINT is Ctrl-Break: a flag that becomes the key word 0000. SIGTERM and
// SIGHUP end the program between keys, with the terminal restored. SIGTSTP
// stops it between keys, with the shell's screen and modes given back;
// SIGCONT and SIGWINCH redraw. ncurses installs none of its own, as each
// of these has a handler before it starts. A crash restores the terminal's modes straight from the handler,
// with only async-signal-safe calls, before the signal takes its course.
// The handlers only set flags; keys.cpp looks at them while the program waits.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <termios.h>
#include <unistd.h>

#include "platform/terminal/terminal.h"

namespace termhost {
namespace {

volatile sig_atomic_t breakRequested = 0;
volatile sig_atomic_t stopRequested = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t terminating = 0;

termios savedModes{};
bool modesSaved = false;
const char* volatile emergencySequence = nullptr;

constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previousCrashActions[std::size(crashSignals)];

void onBreak(int) { breakRequested = 1; }
void onStop(int) { stopRequested = 1; }
void onContinue(int) { continued = 1; }
void onResize(int) { resized = 1; }
void onTerminate(int signalNumber) { terminating = signalNumber; }

// Puts the terminal back, then lets the signal do what it would have done
// without us (a core dump, or the sanitizer's report): the previous action
// comes back and a fault re-runs the faulting instruction; a signal sent by
// kill or abort is raised again.
void onCrash(int signalNumber, siginfo_t* info, void*)
{
    const char* sequence = emergencySequence;
    if (sequence != nullptr) writeToTerminal(sequence, std::strlen(sequence));
    if (modesSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
    for (std::size_t i = 0; i < std::size(crashSignals); ++i) {
        if (crashSignals[i] == signalNumber) sigaction(signalNumber, &previousCrashActions[i], nullptr);
    }
    if (info == nullptr || info->si_code <= 0 || signalNumber == SIGABRT) raise(signalNumber);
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
        sigaction(crashSignals[i], &action, &previousCrashActions[i]);
    }
}

}  // namespace

void installSignalHandlers()
{
    modesSaved = tcgetattr(STDIN_FILENO, &savedModes) == 0;
    install(SIGINT, onBreak);
    install(SIGTSTP, onStop);
    install(SIGCONT, onContinue);
    install(SIGWINCH, onResize);
    install(SIGTERM, onTerminate);
    install(SIGHUP, onTerminate);
    install(SIGQUIT, onTerminate);
    signal(SIGPIPE, SIG_IGN);
    installCrashHandlers();
}

void setEmergencyRestore(const char* sequence) { emergencySequence = sequence; }

bool takeBreakRequest()
{
    if (!breakRequested) return false;
    breakRequested = 0;
    return true;
}

bool takeStopRequest()
{
    if (!stopRequested) return false;
    stopRequested = 0;
    return true;
}

// SIGTSTP's own action, taken here between keys rather than inside the
// signal: the terminal is the shell's while the job is stopped. Returns
// once SIGCONT has come; the caller then redraws.
void stopUntilContinued()
{
    suspendFullScreen();
    if (modesSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
    signal(SIGTSTP, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(SIGTSTP);
    install(SIGTSTP, onStop);
}

bool takeContinued()
{
    if (!continued) return false;
    continued = 0;
    return true;
}

bool takeResized()
{
    if (!resized) return false;
    resized = 0;
    return true;
}

int terminationSignal() { return terminating; }

bool signalPending() { return breakRequested || stopRequested || continued || resized || terminating; }

void dieOfSignal(int signalNumber)
{
    leaveFullScreen();
    if (modesSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
    flushConsoleLines();
    signal(signalNumber, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signalNumber);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signalNumber);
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
