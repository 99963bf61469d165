#pragma once

#include "v/v_Display.h"

#include <functional>
#include <string>
#include <vector>

struct GLFWwindow;

namespace dtest {

// GLFW initialised once with the GL3 back-end registered; false when no window can be made.
bool InitWindowSystem();

// Polls window and touch events for about ms milliseconds.
void Pump(int ms);
// A round trip to the server, then every event it has sent: what the requests made so far
// (ours, and those of clients that have closed) brought about has then been handled.
void Sync();
// Polls until the predicate holds or ms milliseconds have passed; the predicate's last answer.
bool PumpUntil(const std::function<bool()>& done, int ms = 20000);

// Runs xdotool with the arguments while polling events, then polls until the events it made
// have arrived: until the predicate holds (bounded).
void Xdo(const std::vector<std::string>& args, const std::function<bool()>& arrived = nullptr);
// The X window id of a GLFW window, as text for xdotool.
std::string XId(GLFWwindow* window);

// While it lives, double clicks and double taps are timed by this clock (seconds), which only
// the test moves.
class ClickClock {
public:
    explicit ClickClock(double start = 1000.0);
    ~ClickClock();
    ClickClock(const ClickClock&) = delete;
    ClickClock& operator=(const ClickClock&) = delete;
    void Set(double seconds);
};

// Everything a display notifies, in order.
struct Recorder {
    std::vector<v::Display::KeyEventData> keys;
    std::vector<std::string> texts;
    std::vector<std::vector<v::Pointer>> pointers;
    std::vector<v::Display::ScrollEventData> scrolls;
    std::vector<bool> focus;
    std::vector<v::Display::ResizeEventData> resizes;
    std::vector<std::vector<std::string>> drops;
    std::vector<v::Shortcut> shortcuts;
    int closes = 0;

    void Attach(v::Display& display);
    void Detach(v::Display& display);
    void Clear();

    // Pointer samples flattened, one per entry.
    std::vector<v::Pointer> Samples(int phase) const;
    // Key events of one key code.
    std::vector<v::Display::KeyEventData> KeysOf(int key) const;

    bool OnKey(void*, v::Display::KeyEventData* e);
    bool OnText(void*, std::string* t);
    bool OnPointer(void*, std::vector<v::Pointer>* p);
    bool OnScroll(void*, v::Display::ScrollEventData* s);
    bool OnFocus(void*, bool* f);
    bool OnResize(void*, v::Display::ResizeEventData* r);
    bool OnDrop(void*, std::vector<std::string>* d);
    bool OnShortcut(void*, v::Shortcut* s);
    bool OnClose(void*, v::VoidEventArg*);
};

// Sends the window manager's close request to a window.
void RequestClose(GLFWwindow* window);
// Sets Num Lock on or off for the core keyboard.
void SetNumLock(bool on);
// Gives each named keysym that the keyboard map lacks a spare keycode of its own, for good.
// Without it xdotool binds such a keysym just for its key press and takes the binding back at
// once; a slow client then reads the press with the binding already gone and types nothing.
void BindKeysyms(const std::vector<std::string>& names);

// The build folder for pictures of this binary.
std::string OutputDir();

} // namespace dtest
