#pragma once

// Windows destroyed by another X client (xdotool windowclose, xkill -id): GLFW ignores the
// DestroyNotify of its own windows, so a connection of our own selects their structure events and
// reads them once a frame; only the server's own notices count, not one another client sends. A
// connection that cannot be opened is logged once. Main thread only.

#include <vector>

struct GLFWwindow;

namespace v {
namespace x11 {

// Watches a window of GLFW's connection; opens the connection on first use.
void WatchWindow(GLFWwindow* window);
// Forgets a window, before the program destroys it itself.
void ForgetWindow(GLFWwindow* window);
// The watched windows destroyed since the last call, each once (and then forgotten); reads what
// waits on the connection without blocking.
std::vector<GLFWwindow*> TakeDestroyedWindows();
// Closes the connection and forgets every window (before glfwTerminate).
void CloseWindowWatch();

} // namespace x11
} // namespace v
