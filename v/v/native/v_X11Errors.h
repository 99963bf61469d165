#pragma once

// X errors: Xlib's default handler ends the process on any error, and an error can come from
// what another X client does (a window that is gone by the time we answer it). These handlers
// log errors that are not fatal and go on; only a lost connection ends the program.

#include <string>

struct GLFWwindow;

namespace v {
namespace x11 {

// Installs the process's Xlib error and I/O error handlers, and names the extensions of GLFW's
// display for the log (a few round trips). Main thread, after glfwInit.
void InstallErrorHandlers();

// The log line for one X error, as "X error BadWindow (invalid Window parameter) in request
// ChangeProperty (18.0) on resource 0x2a00003; going on".
std::string XErrorLine(const std::string& error, const std::string& request, int major, int minor,
                       unsigned long resource);

// GLFW's teardown of a window that another program destroyed fails on each of its requests
// about the window and its GLX drawable: those errors are expected and not logged. Main thread,
// just before the teardown.
void ExpectTeardownErrors(GLFWwindow* window);

// Logs one X error that is not fatal: at most ten such lines in any one second, the rest counted
// as left out for the frame loop's report. Any thread; makes no X request.
void LogXError(const std::string& line);

} // namespace x11
} // namespace v
