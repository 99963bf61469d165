#pragma once

// The window manager's close request, sent over a connection of the test's own to the shown
// windows with a given title, as a window's close button does.

#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace mqtest {

// Every window titled name that is mapped: the render device keeps hidden windows of the same title.
inline void FindShownWindowsNamed(Display* dpy, Window w, const char* name, std::vector<Window>& found) {
    char* wn = nullptr;
    if (XFetchName(dpy, w, &wn) && wn) {
        const bool match = std::string(wn) == name;
        XFree(wn);
        XWindowAttributes attributes;
        if (match && XGetWindowAttributes(dpy, w, &attributes) && attributes.map_state == IsViewable)
            found.push_back(w);
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) FindShownWindowsNamed(dpy, children[i], name, found);
        if (children) XFree(children);
    }
}

// Windows come and go while the tree is walked (the back-end probes open and close hidden ones):
// a request about a window that has just gone fails, and the walk goes on.
inline int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// Sends the window manager's close request to the shown windows titled name over the given
// connection, as a close button does; false when there is none.
inline bool RequestClose(Display* dpy, const char* name) {
    XSetErrorHandler(IgnoreXErrors);
    std::vector<Window> windows;
    FindShownWindowsNamed(dpy, DefaultRootWindow(dpy), name, windows);
    for (Window w : windows) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy, w, False, NoEventMask, &ev);
    }
    XFlush(dpy);
    return !windows.empty();
}

// The same over a connection of its own.
inline bool RequestClose(const char* name) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    const bool sent = RequestClose(dpy, name);
    XCloseDisplay(dpy);
    return sent;
}

inline bool CloseWhenShown(const char* name, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (RequestClose(name)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace mqtest
