// The terminal host's signal handlers, as installed in this process.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal/terminal.h"

namespace {

// Every disposition and the alternate stack as they were, put back at the
// end, so that the handlers installed here outlive no test.
class SavedDispositions {
public:
    SavedDispositions()
    {
        for (int n = 1; n <= SIGRTMAX; ++n) {
            struct sigaction action {};
            valid_.push_back(sigaction(n, nullptr, &action) == 0);
            actions_.push_back(action);
        }
        sigaltstack(nullptr, &stack_);
    }
    ~SavedDispositions()
    {
        for (int n = 1; n <= SIGRTMAX; ++n) {
            if (valid_[n - 1]) sigaction(n, &actions_[n - 1], nullptr);
        }
        sigaltstack(&stack_, nullptr);
    }
    SavedDispositions(const SavedDispositions&) = delete;
    SavedDispositions& operator=(const SavedDispositions&) = delete;

private:
    std::vector<bool> valid_;
    std::vector<struct sigaction> actions_;
    stack_t stack_{};
};

// A handler that only sets a flag is seen by the next wait, which keeps
// those signals blocked from its last look at the flags until ppoll
// sleeps: one left out of that set could come in between, and ppoll would
// sleep on with it unserved. The crash handlers (SA_SIGINFO) act at once.
TEST(SignalHandlers, EveryFlagHandlerSignalIsBlockedAroundTheWait)
{
    const SavedDispositions saved;
    termhost::installSignalHandlers();
    sigset_t blocked;
    sigemptyset(&blocked);
    termhost::addFlaggedSignals(blocked);
    std::vector<int> flagged;
    for (int n = 1; n <= SIGRTMAX; ++n) {
        struct sigaction action {};
        if (sigaction(n, nullptr, &action) != 0 || (action.sa_flags & SA_SIGINFO) != 0) continue;
        if (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN) continue;
        flagged.push_back(n);
        EXPECT_EQ(sigismember(&blocked, n), 1) << "signal " << n << " (" << strsignal(n) << ") is not blocked";
    }
    for (int n : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH}) {
        EXPECT_NE(std::find(flagged.begin(), flagged.end(), n), flagged.end()) << strsignal(n) << " has no handler";
    }
}

// The child's exit code: 0 when the key it read was Ctrl-Break, 1 for any
// other key; killed by SIGALRM when the read slept on with the Ctrl-Break
// unread.
[[noreturn]] void readKeyAfterBusyCtrlBreak(int terminal)
{
    setsid();
    dup2(terminal, STDIN_FILENO);
    dup2(terminal, STDOUT_FILENO);
    setenv("TERM", "tmux-256color", 1);
    termhost::installSignalHandlers();
    raise(SIGINT);  // while the program works, not while it waits for a key
    alarm(3);
    const uint16_t word = biosReadKey();
    std::_Exit(word == 0x0000 ? 0 : 1);
}

// Ctrl-Break sent while the program is busy (a Permanent update, a slow
// disk) is read by the next key read at once, not after another key.
TEST(SignalHandlers, CtrlBreakWhileBusyIsTheNextKey)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        close(master);
        readKeyAfterBusyCtrlBreak(slave);
    }
    close(slave);
    // What the child draws is read away, so that it never waits on a full
    // terminal.
    int status = 0;
    pid_t reaped = 0;
    while ((reaped = waitpid(child, &status, WNOHANG)) == 0) {
        pollfd output{master, POLLIN, 0};
        char sink[4096];
        if (poll(&output, 1, 20) == 1 && read(master, sink, sizeof sink) <= 0) break;
    }
    if (reaped == 0) waitpid(child, &status, 0);
    close(master);
    EXPECT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << "the key read slept on the Ctrl-Break";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "another key than Ctrl-Break";
}

}  // namespace
