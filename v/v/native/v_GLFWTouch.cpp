/*
 * Adds touch input to GLFW windows on X11 through a second X connection to GLFW's display, with
 * libXi loaded at run time and XInput 2.2 requested on that connection. One global Layer holds the
 * connection, the loaded functions and a map from each GLFWwindow to its callback, touch mode and
 * X window id; EnsureLayer rebuilds it whenever GLFW's Display pointer changes. glfwxSetInputMode
 * selects the three touch events on a window over the layer's connection, glfwxPollTouchEvents
 * drains that connection, and TranslateEvent finds the window by its X id and calls its callback.
 * Errors are kept in g_lastError and passed to GLFW's error callback.
 */
#include "v/native/v_GLFWTouch.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <dlfcn.h>

#include <cstring>
#include <map>

namespace {

// Signatures of the libXi functions that are looked up with dlsym, so the program links and starts
// without libXi.
typedef Status (*XIQueryVersionFn)(::Display*, int*, int*);
typedef int (*XISelectEventsFn)(::Display*, Window, XIEventMask*, int);
typedef XIEventMask* (*XIGetSelectedEventsFn)(::Display*, Window, int*);

// Per-window state: touchInput is 0 or 1 as last set through glfwxSetInputMode, and xwindow tells
// a reused GLFWwindow address from the window first seen there (see Info).
struct WindowInfo {
    GLFWtouchfun callback = nullptr;
    int touchInput = 0;
    Window xwindow = 0;
};

struct Layer {
    ::Display* glfwDisplay = nullptr; // GLFW's connection when this layer was set up
    ::Display* display = nullptr;     // our own connection
    // Handle from dlopen; null when libXi could not be loaded.
    void* xi = nullptr;
    XIQueryVersionFn queryVersion = nullptr;
    XISelectEventsFn selectEvents = nullptr;
    XIGetSelectedEventsFn getSelectedEvents = nullptr;
    // Major opcode of XInputExtension on our connection, matched against the extension field of
    // GenericEvent cookies.
    int opcode = 0;
    // True only once XIQueryVersion succeeded without an X error; polling does nothing before
    // that.
    bool available = false;
    // 1 when the server's answered version is 2.2 or newer, else 0.
    int supported = 0;
    // -1 means no override; 0 or 1 replaces the server's answer in Supported.
    int supportedOverride = -1;
    std::map<GLFWwindow*, WindowInfo> windows;
};

Layer g_layer;
// Read and cleared by GetLastError.
int g_lastError = 0;
// Error code seen by TrapXError while an ErrorTrap lives; 0 means no error.
int g_xError = 0;

// Returning without exiting replaces Xlib's default handler, which would end the process on an X
// error.
int TrapXError(::Display*, XErrorEvent* event) {
    g_xError = event->error_code;
    return 0;
}

// Catches X errors of the requests made while it lives.
class ErrorTrap {
public:
    explicit ErrorTrap(::Display* d) : display(d) {
        g_xError = 0;
        previous = XSetErrorHandler(TrapXError);
    }
    // XSync first, so errors of the requests made under the trap arrive while TrapXError is still
    // installed rather than after the previous handler is back.
    ~ErrorTrap() {
        XSync(display, False);
        XSetErrorHandler(previous);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    ::Display* display;
    XErrorHandler previous;
};

// GLFW has no getter for its error callback: setting null returns the current one, which is then
// put straight back and called with the code and text.
void ReportError(int code, const char* text) {
    g_lastError = code;
    GLFWerrorfun callback = glfwSetErrorCallback(nullptr);
    glfwSetErrorCallback(callback);
    if (callback) callback(code, text);
}

// Closes our connection, unloads libXi, then resets every field, the window map and the test
// override included.
void CloseLayer() {
    if (g_layer.display) XCloseDisplay(g_layer.display);
    if (g_layer.xi) dlclose(g_layer.xi);
    g_layer = Layer();
}

// The layer for GLFW's current connection; false before GLFW is initialised (GLFW has then
// reported GLFW_NOT_INITIALIZED itself).
bool EnsureLayer() {
    ::Display* glfwDisplay = glfwGetX11Display();
    // GLFW returns null here before it is initialised.
    if (!glfwDisplay) {
        g_lastError = GLFW_NOT_INITIALIZED;
        return false;
    }
    // Same connection: nothing to do. Otherwise (first call, or GLFW re-initialised with a new
    // Display) the layer and its windows are rebuilt.
    if (g_layer.glfwDisplay == glfwDisplay) return true;
    CloseLayer();
    g_layer.glfwDisplay = glfwDisplay;

    g_layer.xi = dlopen("libXi.so.6", RTLD_LAZY | RTLD_LOCAL);
    // Returning true with available false leaves a layer without touch; this and the returns below
    // are not retried until GLFW's connection changes.
    if (!g_layer.xi) return true;
    g_layer.queryVersion = reinterpret_cast<XIQueryVersionFn>(dlsym(g_layer.xi, "XIQueryVersion"));
    g_layer.selectEvents = reinterpret_cast<XISelectEventsFn>(dlsym(g_layer.xi, "XISelectEvents"));
    g_layer.getSelectedEvents = reinterpret_cast<XIGetSelectedEventsFn>(dlsym(g_layer.xi, "XIGetSelectedEvents"));
    if (!g_layer.queryVersion || !g_layer.selectEvents) return true;

    // A separate connection to the same display name; events selected on it are delivered only on
    // it.
    g_layer.display = XOpenDisplay(DisplayString(glfwDisplay));
    if (!g_layer.display) return true;
    int event = 0, error = 0;
    if (!XQueryExtension(g_layer.display, "XInputExtension", &g_layer.opcode, &event, &error)) return true;
    // The client states the version it speaks; the server writes back its own. Example: a server
    // answering 2.1 leaves supported at 0.
    int major = 2, minor = 2;
    Status status;
    {
        ErrorTrap trap(g_layer.display);
        status = g_layer.queryVersion(g_layer.display, &major, &minor);
    }
    if (status != Success || g_xError != 0) return true;
    g_layer.available = true;
    g_layer.supported = v::touch::VersionSupportsTouch(major, minor) ? 1 : 0;
    return true;
}

int Supported() {
    if (g_layer.supportedOverride >= 0) return g_layer.supportedOverride;
    return g_layer.supported;
}

// The entry of a live window; a window whose X window changed (a new window at the address of
// a destroyed one) starts afresh.
WindowInfo& Info(GLFWwindow* window) {
    // operator[] creates a default entry for a window not yet seen.
    WindowInfo& info = g_layer.windows[window];
    const Window xwindow = glfwGetX11Window(window);
    // Example: a window destroyed and a new one created at the same address has a different X id,
    // so the old callback and touch mode are dropped.
    if (info.xwindow != xwindow) {
        info = WindowInfo();
        info.xwindow = xwindow;
    }
    return info;
}

} // namespace

GLFWtouchfun glfwSetTouchCallback(GLFWwindow* window, GLFWtouchfun callback) {
    // Null is returned both for a missing layer or window and for a window that had no callback.
    if (!EnsureLayer() || !window) return nullptr;
    WindowInfo& info = Info(window);
    GLFWtouchfun previous = info.callback;
    info.callback = callback;
    return previous;
}

int glfwTouchInputSupported(void) {
    if (!EnsureLayer()) return 0;
    return v::touch::TouchInputSupportedX11();
}

void glfwxSetInputMode(GLFWwindow* window, int mode, int value) {
    if (mode != GLFW_TOUCH_INPUT) {
        glfwSetInputMode(window, mode, value);
        return;
    }
    if (!EnsureLayer() || !window) return;
    // Reports a platform error and leaves the window's mode as it was.
    if (!v::touch::TouchInputSupportedX11()) {
        ReportError(GLFW_PLATFORM_ERROR, "Touch input is not supported on this system");
        return;
    }
    const int enabled = value ? 1 : 0;
    WindowInfo& info = Info(window);
    // Unchanged value: no request goes to the server.
    if (info.touchInput == enabled) return;
    info.touchInput = enabled;
    v::touch::SetTouchInputX11(window, enabled);
}

int glfwxGetInputMode(GLFWwindow* window, int mode) {
    if (mode != GLFW_TOUCH_INPUT) return glfwGetInputMode(window, mode);
    if (!EnsureLayer() || !window) return 0;
    return Info(window).touchInput;
}

void glfwxPollTouchEvents(void) {
    ::Display* d = g_layer.display;
    if (!d || !g_layer.available) return;
    // XPending flushes and returns the queued count, so the loop empties the queue without
    // blocking.
    while (XPending(d)) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type != GenericEvent || event.xcookie.extension != g_layer.opcode) continue;
        // When XGetEventData fails there is no payload, and nothing to free.
        if (!XGetEventData(d, &event.xcookie)) continue;
        const int type = event.xcookie.evtype;
        if (type == XI_TouchBegin || type == XI_TouchUpdate || type == XI_TouchEnd) {
            const XIDeviceEvent* data = static_cast<const XIDeviceEvent*>(event.xcookie.data);
            v::touch::DeviceEvent translated;
            translated.evtype = type;
            translated.xwindow = data->event;
            translated.detail = data->detail;
            translated.eventX = data->event_x;
            translated.eventY = data->event_y;
            v::touch::TranslateEvent(translated);
        }
        XFreeEventData(d, &event.xcookie);
    }
}

namespace v {
namespace touch {

// Events for an unknown window or one without a callback are dropped.
void InputTouch(GLFWwindow* window, int touch, int action, double x, double y) {
    auto it = g_layer.windows.find(window);
    if (it != g_layer.windows.end() && it->second.callback) it->second.callback(window, touch, action, x, y);
}

void SetTouchInputX11(GLFWwindow* window, int enabled) {
    if (!Supported() || !g_layer.display || !g_layer.selectEvents) return;
    const Window xwindow = glfwGetX11Window(window);
    if (!xwindow) return;
    // Three bytes hold event bits 0 to 23, so the touch events 18 to 20 land in the third byte.
    // Disabling sends a one-byte all-zero mask, which clears the selection for all master devices.
    unsigned char bits[3] = {0, 0, 0};
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    if (enabled) {
        XISetMask(bits, XI_TouchBegin);
        XISetMask(bits, XI_TouchUpdate);
        XISetMask(bits, XI_TouchEnd);
        mask.mask_len = 3;
    } else {
        mask.mask_len = 1;
    }
    mask.mask = bits;
    // The trap lives to the end of the function, so its destructor syncs after the selection
    // request.
    ErrorTrap trap(g_layer.display);
    g_layer.selectEvents(g_layer.display, xwindow, &mask, 1);
}

int TouchInputSupportedX11() { return Supported(); }

void SetTouchInputNull(GLFWwindow*, int) {}

int TouchInputSupportedNull() { return 1; }

// Example: 2.1 gives false, 2.2 and 3.0 give true.
bool VersionSupportsTouch(int major, int minor) { return major > 2 || (major == 2 && minor >= 2); }

bool TranslateEvent(const DeviceEvent& event) {
    int action;
    switch (event.evtype) {
    // The action values are those the touch callback type in the header promises: 1 begins, 3
    // moves, 0 ends.
    case XI_TouchBegin: action = 1; break;
    case XI_TouchUpdate: action = 3; break;
    case XI_TouchEnd: action = 0; break;
    default: return false;
    }
    GLFWwindow* window = nullptr;
    // Linear search by X id; an entry whose X id is 0 never matches.
    for (auto& entry : g_layer.windows) {
        if (entry.second.xwindow != 0 && entry.second.xwindow == event.xwindow) {
            window = entry.first;
            break;
        }
    }
    if (!window) return false;
    InputTouch(window, event.detail, action, event.eventX, event.eventY);
    return true;
}

int GetLastError() {
    const int error = g_lastError;
    g_lastError = 0;
    return error;
}

unsigned long GetXWindow(GLFWwindow* window) {
    auto it = g_layer.windows.find(window);
    return it == g_layer.windows.end() ? 0 : it->second.xwindow;
}

bool ReadSelectedMask(GLFWwindow* window, unsigned char* mask, int capacity, int& length) {
    length = 0;
    if (!g_layer.display || !g_layer.getSelectedEvents || !window) return false;
    const Window xwindow = glfwGetX11Window(window);
    int count = 0;
    XIEventMask* masks;
    {
        ErrorTrap trap(g_layer.display);
        masks = g_layer.getSelectedEvents(g_layer.display, xwindow, &count);
    }
    // A null result with no masks and no X error means nothing is selected, which counts as
    // success with length 0.
    if (!masks) return count == 0 && g_xError == 0;
    for (int i = 0; i < count; ++i) {
        if (masks[i].deviceid != XIAllMasterDevices) continue;
        // The copy is clamped to the caller's capacity.
        length = masks[i].mask_len < capacity ? masks[i].mask_len : capacity;
        std::memcpy(mask, masks[i].mask, static_cast<size_t>(length));
    }
    XFree(masks);
    return true;
}

void ForgetWindow(GLFWwindow* window) { g_layer.windows.erase(window); }

void SetSupportedOverride(int supported) { g_layer.supportedOverride = supported; }

void Shutdown() { CloseLayer(); }

} // namespace touch
} // namespace v
