#pragma once

// Starting the real program, which runs once per machine: while another test's instance holds
// the machine-wide lock, a new one exits at once, so the start is tried again a bounded number
// of times.

#include "child_process.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace mqtest {

// Calls start (which starts app) until the program says "Init... DONE!" within 60 seconds.
// A program that ends or stays silent is stopped; when its output names the lock, the next try
// follows after pause, else (or after attempts tries) the result is false. app.Output() keeps
// the last try's output.
inline bool StartPastTheLock(ChildProcess& app, const std::function<bool()>& start, int attempts,
                             std::chrono::seconds pause) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!start()) return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool ready = false;
        while (std::chrono::steady_clock::now() < end) {
            if (app.Output().find("Init... DONE!") != std::string::npos) {
                ready = true;
                break;
            }
            if (app.Wait(std::chrono::milliseconds(0))) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (ready || app.Output().find("Init... DONE!") != std::string::npos) return true;
        app.Stop();
        if (app.Output().find("locking named mutex") == std::string::npos) return false;
        std::this_thread::sleep_for(pause);
    }
    return false;
}

} // namespace mqtest
