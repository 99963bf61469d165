#pragma once

// xdotool run by a test (never through a shell): a shown window found by its title, and the wait
// for its keyboard focus. Keys go to a window through the X server's test extension only while
// the window holds the focus; without it xdotool sends them as synthetic events, and GLFW drops a
// synthetic press of a key once pressed for real, a chord's modifier among them.

#include "child_process.h"
#include "wait_until.h"

#include <Poco/TemporaryFile.h>

#include <chrono>
#include <string>
#include <vector>

namespace mqtest {

// Runs xdotool with the arguments to its end (bounded) and gives the first line it printed.
inline std::string XdotoolLine(const std::vector<std::string>& args) {
    const Poco::TemporaryFile out;
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string text;
    RunToEnd(argv, out.path(), &text);
    return text.substr(0, text.find('\n'));
}

// The id of a shown window with this exact title; empty when none showed within the limit.
inline std::string ShownWindow(const std::string& title, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::string id;
    const bool shown = WaitUntil(
        [&] {
            id = XdotoolLine({"search", "--onlyvisible", "--name", "^" + title + "$"});
            return !id.empty() && id.find_first_not_of("0123456789") == std::string::npos;
        },
        limit);
    return shown ? id : std::string();
}

// Whether the window holds the keyboard focus.
inline bool HasFocus(const std::string& window) { return XdotoolLine({"getwindowfocus"}) == window; }

// Waits until the window holds the keyboard focus, so that the keys sent to it are taken.
inline bool WaitForFocus(const std::string& window, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return WaitUntil([&] { return HasFocus(window); }, limit);
}

} // namespace mqtest
