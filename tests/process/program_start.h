#pragma once

// Starting the real program and waiting until it has initialised. Each test gives it a HOME of
// its own, and the single-instance lock lives in that HOME, so copies never wait for each other.

#include "child_process.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace mqtest {

// Calls start (which starts app) and waits until the program says "Init... DONE!" within 60
// seconds; a program that ends or stays silent is stopped and the result is false. app.Output()
// keeps its output.
inline bool StartAndWaitForInit(ChildProcess& app, const std::function<bool()>& start) {
    if (!start()) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        if (app.Output().find("Init... DONE!") != std::string::npos) return true;
        if (app.Wait(std::chrono::milliseconds(0))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (app.Output().find("Init... DONE!") != std::string::npos) return true;
    app.Stop();
    return false;
}

} // namespace mqtest
