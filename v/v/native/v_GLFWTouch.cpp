#include "v/native/v_GLFWTouch.h"

#include <map>

namespace {
std::map<GLFWwindow*, GLFWtouchfun> g_callbacks;
std::map<GLFWwindow*, int> g_enabled;
int g_lastError = 0;
} // namespace

GLFWtouchfun glfwSetTouchCallback(GLFWwindow* window, GLFWtouchfun callback) {
    GLFWtouchfun previous = g_callbacks[window];
    g_callbacks[window] = callback;
    return previous;
}

int glfwTouchInputSupported(void) { return 0; }

void glfwxSetInputMode(GLFWwindow* window, int mode, int value) {
    if (mode != GLFW_TOUCH_INPUT) {
        glfwSetInputMode(window, mode, value);
        return;
    }
    g_enabled[window] = value ? 1 : 0;
}

int glfwxGetInputMode(GLFWwindow* window, int mode) {
    if (mode != GLFW_TOUCH_INPUT) return glfwGetInputMode(window, mode);
    return g_enabled[window];
}

void glfwxPollTouchEvents(void) {}

namespace v {
namespace touch {
void InputTouch(GLFWwindow* window, int touch, int action, double x, double y) {
    auto it = g_callbacks.find(window);
    if (it != g_callbacks.end() && it->second) it->second(window, touch, action, x, y);
}
void SetTouchInputX11(GLFWwindow*, int) {}
int TouchInputSupportedX11() { return 0; }
void SetTouchInputNull(GLFWwindow*, int) {}
int TouchInputSupportedNull() { return 1; }
bool VersionSupportsTouch(int major, int minor) { return major > 2 || (major == 2 && minor >= 2); }
bool TranslateEvent(const DeviceEvent&) { return false; }
int GetLastError() {
    int e = g_lastError;
    g_lastError = 0;
    return e;
}
unsigned long GetXWindow(GLFWwindow*) { return 0; }
void SetSupportedOverride(int) {}
void Shutdown() {}
} // namespace touch
} // namespace v
