/*
 * Installs Xlib handlers so that an X error is logged and the program goes on, while a lost
 * connection is logged as fatal and ends it. The handler may make no X request, so
 * InstallErrorHandlers reads the extension names ahead of time. ExpectTeardownErrors records the
 * resources and serials whose errors the handler should drop without logging. Both tables are
 * shared between the main thread and the handler under g_mutex.
 */
#include "v/native/v_X11Errors.h"

#include "v/v_Log.h"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_GLX
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

#include <Poco/Format.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace v {
namespace x11 {

namespace {

std::mutex g_mutex; // guards the two below
// Names of the extensions by their major opcode, taken when the handlers are installed: the
// handler itself may make no request.
std::map<int, std::string> g_extensions;
// Resources whose errors are expected, for requests from a serial on; a few windows' worth at
// most.
struct Expected {
    unsigned long resource;
    unsigned long fromSerial;
};
// Bounded by kExpectedMax: ExpectTeardownErrors drops the oldest entry to make room, so old
// windows' entries age out.
std::vector<Expected> g_expected;
constexpr std::size_t kExpectedMax = 32;

ReceivedDataLog& ErrorLines() {
    static ReceivedDataLog lines("about X errors");
    return lines;
}

std::string DatabaseText(::Display* display, const char* name, const std::string& key, const std::string& fallback) {
    char text[256] = {};
    XGetErrorDatabaseText(display, name, key.c_str(), fallback.c_str(), text, sizeof text);
    return text;
}

// A matching resource whose request serial is at or after the recorded one returns silently. Core
// requests (major below 128) are named from Xlib's error database by their decimal opcode.
// Extension requests use the key "name.minor": if major 150 was recorded as "GLX", minor 5 looks
// up "GLX.5" with the fallback "GLX request 5".
int OnXError(::Display* display, XErrorEvent* event) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const Expected& e : g_expected)
            if (e.resource == event->resourceid && event->serial >= e.fromSerial) return 0;
    }
    char error[256] = {};
    XGetErrorText(display, event->error_code, error, sizeof error);
    const int major = event->request_code;
    const int minor = event->minor_code;
    std::string request;
    if (major < 128) {
        request = DatabaseText(display, "XRequest", std::to_string(major), "request " + std::to_string(major));
    } else {
        std::string extension;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            auto it = g_extensions.find(major);
            if (it != g_extensions.end()) extension = it->second;
        }
        const std::string key = extension + "." + std::to_string(minor);
        // An opcode missing from the table, such as an extension added after installation, gets
        // only generic text.
        request = extension.empty() ? "an extension's request"
                                    : DatabaseText(display, "XRequest", key, extension + " request " + std::to_string(minor));
    }
    LogXError(XErrorLine(error, request, major, minor, event->resourceid));
    return 0;
}

int OnXIOError(::Display* display) {
    // Xlib may pass a null display, and the message then names an empty server.
    const char* name = display ? DisplayString(display) : nullptr;
    V_LOG_FATAL(GetFrameworkLogger(),
                Poco::format("The connection to the X server '%s' is lost; ending.", std::string(name ? name : "")));
    ShutdownLogging();
    // Xlib ends the process when this returns.
    return 0;
}

} // namespace

std::string XErrorLine(const std::string& error, const std::string& request, int major, int minor,
                       unsigned long resource) {
    // 32 bytes hold "0x", up to 16 hex digits of a 64-bit unsigned long, and the terminator.
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", resource);
    return Poco::format("X error %s in request %s (%d.%d) on resource %s; going on", error, request, major, minor,
                        std::string(id));
}

void ExpectTeardownErrors(GLFWwindow* window) {
    ::Display* display = glfwGetX11Display();
    if (!window || !display) return;
    // Requests made before, such as hiding the window, are not the teardown's.
    const unsigned long from = NextRequest(display);
    std::vector<unsigned long> ids{glfwGetX11Window(window)};
    // Only a GLX context has a GLX drawable; asking another gives a GLFW error.
    if (glfwGetWindowAttrib(window, GLFW_CLIENT_API) != GLFW_NO_API &&
        glfwGetWindowAttrib(window, GLFW_CONTEXT_CREATION_API) == GLFW_NATIVE_CONTEXT_API)
        ids.push_back(glfwGetGLXWindow(window));
    std::lock_guard<std::mutex> lock(g_mutex);
    for (unsigned long id : ids) {
        // A zero id is skipped.
        if (id == 0) continue;
        if (g_expected.size() >= kExpectedMax) g_expected.erase(g_expected.begin());
        g_expected.push_back(Expected{id, from});
    }
}

void LogXError(const std::string& line) {
    if (ErrorLines().Allow()) V_LOG_WARNING(GetFrameworkLogger(), line);
}

void InstallErrorHandlers() {
    if (::Display* display = glfwGetX11Display()) {
        std::map<int, std::string> names;
        int count = 0;
        // These queries are round trips made before the handlers exist, so an error here still
        // meets the previous handler.
        if (char** list = XListExtensions(display, &count)) {
            for (int i = 0; i < count; ++i) {
                int opcode = 0, event = 0, error = 0;
                if (XQueryExtension(display, list[i], &opcode, &event, &error) && opcode > 0) names[opcode] = list[i];
            }
            XFreeExtensionList(list);
        }
        std::lock_guard<std::mutex> lock(g_mutex);
        // The swap replaces the whole map, so calling this again drops the names from an earlier
        // display.
        g_extensions.swap(names);
    }
    // The handlers are set even without a display, only without extension names.
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIOError);
}

} // namespace x11
} // namespace v
