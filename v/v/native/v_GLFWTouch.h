#pragma once

// Touch input for GLFW windows on X11: XInput 2.2 touch events selected on a connection of our
// own (GLFW's connection has fixed the XInput version at 2.0 and drops events it does not know)
// and delivered to a per-window callback on the main thread.

#include <GLFW/glfw3.h>

// Input mode of glfwxSetInputMode/glfwxGetInputMode that turns touch reporting on for a window.
#define GLFW_TOUCH_INPUT 0x00033006

// touch: the touch id; action: 1 begins, 3 moves, 0 ends; x, y: window coordinates.
typedef void (*GLFWtouchfun)(GLFWwindow* window, int touch, int action, double x, double y);

// Stores the window's touch callback (null removes it) and returns the previous one.
GLFWtouchfun glfwSetTouchCallback(GLFWwindow* window, GLFWtouchfun callback);
// Whether the X server speaks XInput 2.2 or newer.
int glfwTouchInputSupported(void);
// glfwSetInputMode and glfwGetInputMode that also know GLFW_TOUCH_INPUT; other modes go to GLFW.
void glfwxSetInputMode(GLFWwindow* window, int mode, int value);
int glfwxGetInputMode(GLFWwindow* window, int mode);
// Delivers the touch events that arrived; call on the main thread right after glfwPollEvents.
void glfwxPollTouchEvents(void);

namespace v {
namespace touch {

// Calls the window's touch callback when it has one.
void InputTouch(GLFWwindow* window, int touch, int action, double x, double y);

// Platform operations.
void SetTouchInputX11(GLFWwindow* window, int enabled);
int TouchInputSupportedX11();
void SetTouchInputNull(GLFWwindow* window, int enabled);
int TouchInputSupportedNull();

// Whether a server answering XIQueryVersion with this version supports touch.
bool VersionSupportsTouch(int major, int minor);

// One XInput device event, as far as touch needs it.
struct DeviceEvent {
    int evtype = 0;        // XI_TouchBegin 18, XI_TouchUpdate 19, XI_TouchEnd 20
    unsigned long xwindow = 0;
    int detail = 0;        // touch id
    double eventX = 0.0;
    double eventY = 0.0;
};
// Translates one event into a touch callback; false when it is not a touch event or its window
// is unknown.
bool TranslateEvent(const DeviceEvent& event);

// The last error this layer reported (GLFW error codes), 0 after reading it.
int GetLastError();

// The X window id of a window the layer knows (tests).
unsigned long GetXWindow(GLFWwindow* window);
// The XInput mask this layer's connection has selected on the window for all master devices
// (read back from the server); false when none can be read.
bool ReadSelectedMask(GLFWwindow* window, unsigned char* mask, int capacity, int& length);
// Forgets a window before it is destroyed.
void ForgetWindow(GLFWwindow* window);
// Overrides the supported flag of the open connection (tests); -1 restores the server's answer.
void SetSupportedOverride(int supported);
// Closes the connection and forgets every window (before glfwTerminate).
void Shutdown();

} // namespace touch
} // namespace v
