// The terminal host's signal handlers, as installed in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <vector>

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

}  // namespace
