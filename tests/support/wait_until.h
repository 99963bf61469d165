#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace mqtest {

// Waits until the condition holds; the limit only keeps a broken build from hanging. The
// condition is asked once more after the limit: a thread that got no core for a while may find
// the limit passed although the condition came true meanwhile.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs work on a thread of its own and waits for it to end. When it has not ended within the
// limit, calls unblock, which must make it end, and returns false.
inline bool EndsWithin(const std::function<void()>& work, const std::function<void()>& unblock,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const bool ended = WaitUntil([&] { return done.load(); }, limit);
    if (!ended) unblock();
    worker.join();
    return ended;
}

// The calling thread's own id, as the system names it in /proc/self/task.
inline long ThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

// Whether the thread (of this process) sleeps in a futex wait, as a thread that waits on a
// condition variable or a mutex does: the system's own account of its current call.
inline bool SleepsInFutex(long tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long call = -1;
    return in >> call && call == SYS_futex;
}

} // namespace mqtest
