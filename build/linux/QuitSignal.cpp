/*
 * One atomic flag links the handler and the frame loop. The handler sets it by exchange, and
 * TakeQuitSignal reads and clears it in one step, so a signal that arrives between the read and
 * the clear is not lost.
 */
#include "QuitSignal.h"

#include <atomic>
#include <csignal>
#include <initializer_list>
#include <signal.h>

namespace {

// Only a lock-free atomic may be touched from a signal handler.
static_assert(ATOMIC_INT_LOCK_FREE == 2, "the signal flag must be lock-free");
std::atomic<int> g_pending{0};

extern "C" void OnQuitSignal(int signal) {
    if (g_pending.exchange(1) != 0) {
        // The first one was not taken: the program is not running its frames.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

} // namespace

void InstallQuitSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool TakeQuitSignal() { return g_pending.exchange(0) != 0; }
