#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace mqtest {

// Waits until the condition holds; the limit only keeps a broken build from hanging.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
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

} // namespace mqtest
