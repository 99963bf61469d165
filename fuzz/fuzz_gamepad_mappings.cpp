// Filters one game-controller mappings text and walks every line that is left the way the window
// system's mapping parser reads it, over a buffer of exactly the line's size, trapping where
// that reader would step past the line's end. Also checks that filtering is stable and only
// takes whole lines away. Then hands the filtered text, in a buffer of exactly its size, to the
// window system's own parser as the program does. That library initialises only with an X
// display: without one the target starts its own Xvfb.
#include "v/v_GamePadMappings.h"

#include <GLFW/glfw3.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char* const kFields[] = {"platform", "a", "b", "x", "y", "back", "start", "guide", "leftshoulder",
                               "rightshoulder", "leftstick", "rightstick", "dpup", "dpright", "dpdown",
                               "dpleft", "lefttrigger", "righttrigger", "leftx", "lefty", "rightx", "righty"};

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// The reading steps of the library's parser for one line (NUL-terminated, nothing after it).
void WalkLine(const char* line) {
    const char* c = line;
    std::size_t length = std::strcspn(c, ",");
    if (length != 32 || c[length] != ',') return;
    c += length + 1;
    length = std::strcspn(c, ",");
    if (length >= 128 || c[length] != ',') return;
    c += length + 1;
    while (*c) {
        if (*c == '+' || *c == '-') return;
        for (const char* field : kFields) {
            length = std::strlen(field);
            if (std::strncmp(c, field, length) != 0 || c[length] != ':') continue;
            c += length + 1;
            if (std::strcmp(field, "platform") == 0) {
                if (std::strncmp(c, "Linux", 5) != 0) return;
                break;
            }
            if (*c == '+' || *c == '-') c += 1;
            char* end = nullptr;
            if (*c == 'h') {
                std::strtoul(c + 1, &end, 10);
                c = end;
                // The bit number is read from the byte after this one.
                Check(*c != '\0');
                std::strtoul(c + 1, &end, 10);
                c = end;
            } else if (*c == 'a' || *c == 'b') {
                std::strtoul(c + 1, &end, 10);
                c = end;
            }
            break;
        }
        c += std::strcspn(c, ",");
        c += std::strspn(c, ",");
    }
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

pid_t g_xvfb = -1;

void StopXvfb() {
    if (g_xvfb > 0) kill(g_xvfb, SIGTERM);
}

// Starts Xvfb on a free display number (it writes the number to a pipe) and points DISPLAY at
// it. The server ends with this process.
bool StartXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        // Without a reset when the library lets go of its last connection: a connection made
        // during a reset is never answered.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", "64x64x24",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    g_xvfb = pid;
    std::atexit(StopXvfb);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

// Whether the window system's library is ready; it keeps every mapping it is given, so it starts
// afresh now and then.
bool GLFWReady() {
    static int state = -1;
    static unsigned uses = 0;
    if (state == -1) {
        state = glfwInit() == GLFW_TRUE || (StartXvfb() && glfwInit() == GLFW_TRUE);
        if (!state) std::fprintf(stderr, "fuzz_gamepad_mappings: no X display, the library's parser is left out\n");
    } else if (state == 1 && ++uses % 1000 == 0) {
        glfwTerminate();
        state = glfwInit() == GLFW_TRUE;
    }
    return state == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t dropped = 0;
    const std::string out = v::FilterGamePadMappings(text, &dropped);

    const std::size_t visible = std::strlen(text.c_str());
    Check(out.find('\0') == std::string::npos);
    Check(out.size() <= visible);
    Check((dropped == 0) == (out.size() == visible));
    std::size_t again = 99;
    Check(v::FilterGamePadMappings(out, &again) == out && again == 0);

    const char* c = out.c_str();
    while (*c) {
        const std::size_t length = std::strcspn(c, "\r\n");
        if (IsHex(*c) && length < 1024) {
            std::unique_ptr<char[]> line(new char[length + 1]);
            std::memcpy(line.get(), c, length);
            line[length] = '\0';
            WalkLine(line.get());
        }
        c += length;
        c += std::strspn(c, "\r\n");
    }

    if (GLFWReady()) {
        std::unique_ptr<char[]> exact(new char[out.size() + 1]);
        std::memcpy(exact.get(), out.c_str(), out.size() + 1);
        glfwUpdateGamepadMappings(exact.get());
    }
    return 0;
}
