#include "v/native/v_X11WindowWatch.h"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

#include "v/v_Log.h"

#include <algorithm>

namespace v {
namespace x11 {

namespace {

struct WatchedWindow {
    GLFWwindow* window = nullptr;
    Window xwindow = 0;
};

struct WindowWatch {
    ::Display* glfwDisplay = nullptr; // GLFW's connection when the watch was set up
    ::Display* display = nullptr;     // our own connection
    std::vector<WatchedWindow> windows;
};

WindowWatch g_watch;

// Our connection for GLFW's current one; false when it cannot be opened.
bool EnsureConnection() {
    ::Display* glfwDisplay = glfwGetX11Display();
    if (!glfwDisplay) return false;
    if (g_watch.glfwDisplay != glfwDisplay) {
        CloseWindowWatch();
        g_watch.glfwDisplay = glfwDisplay;
        g_watch.display = XOpenDisplay(DisplayString(glfwDisplay));
        // Tried once for this connection of GLFW's, so said once.
        if (!g_watch.display)
            V_LOG_WARNING(GetFrameworkLogger(), "Windows destroyed by another program go unnoticed: the window "
                                                "watch's connection to the X server could not be opened.");
    }
    return g_watch.display != nullptr;
}

std::vector<WatchedWindow>::iterator Find(GLFWwindow* window) {
    return std::find_if(g_watch.windows.begin(), g_watch.windows.end(),
                        [window](const WatchedWindow& w) { return w.window == window; });
}

} // namespace

void WatchWindow(GLFWwindow* window) {
    if (!window || !EnsureConnection()) return;
    const Window xwindow = glfwGetX11Window(window);
    if (!xwindow) return;
    ForgetWindow(window);
    g_watch.windows.push_back(WatchedWindow{window, xwindow});
    // Structure events are not exclusive: GLFW's own selection stays as it is.
    XSelectInput(g_watch.display, xwindow, StructureNotifyMask);
    XFlush(g_watch.display);
}

void ForgetWindow(GLFWwindow* window) {
    auto it = Find(window);
    if (it != g_watch.windows.end()) g_watch.windows.erase(it);
}

std::vector<GLFWwindow*> TakeDestroyedWindows() {
    std::vector<GLFWwindow*> destroyed;
    ::Display* display = g_watch.display;
    if (!display) return destroyed;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        // Only the server's own notice: any client can send one with SendEvent.
        if (event.type != DestroyNotify || event.xany.send_event) continue;
        auto it = std::find_if(g_watch.windows.begin(), g_watch.windows.end(), [&event](const WatchedWindow& w) {
            return w.xwindow == event.xdestroywindow.window;
        });
        if (it == g_watch.windows.end()) continue;
        destroyed.push_back(it->window);
        g_watch.windows.erase(it);
    }
    return destroyed;
}

void CloseWindowWatch() {
    if (g_watch.display) XCloseDisplay(g_watch.display);
    g_watch = WindowWatch();
}

} // namespace x11
} // namespace v
