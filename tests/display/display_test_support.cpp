/*
 * Helpers for tests that drive a GLFW window on X11. They set up the window system and GL3 render
 * device once, pump GLFW and touch events until a deadline or condition, run xdotool for synthetic
 * input, and use their own X connections to send a close request, toggle Num Lock and bind
 * keysyms. A Recorder registers on a v::Display's events and keeps copies of each payload. Because
 * the handlers hold `this`, Detach must run before the Recorder is destroyed. ClickClock installs
 * a fake click clock for its lifetime, backed by one shared global.
 */
#include "display_test_support.h"

#include "v/native/v_GLFWTouch.h"
#include "v/v_RenderDevice.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <Poco/File.h>
#include <Poco/Process.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

namespace dtest {

namespace {
// Discards GLFW error reports, so failure shows up only through return values such as glfwInit's.
void OnGlfwError(int, const char*) {}
} // namespace

bool InitWindowSystem() {
    // The lambda runs once per process through static initialization. If glfwInit fails or no
    // default device is returned, every later call returns false without retrying.
    static const bool ok = [] {
        glfwSetErrorCallback(OnGlfwError);
        if (glfwInit() != GLFW_TRUE) return false;
        // Registers the GL3 device and makes it the only preference before asking for the default
        // device.
        v::gl3::CheckAndRegisterRenderDevice(false);
        v::SetRenderDevicePreferenceList("GL3");
        return v::RenderDevice::GetDefaultRenderDevice(true) != nullptr;
    }();
    return ok;
}

void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The do-while polls at least once, even for ms <= 0. With the 2 ms sleep, Pump(5) gives about
    // two or three polls.
    do {
        glfwPollEvents();
        glfwxPollTouchEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
}

void Sync() {
    XSync(glfwGetX11Display(), False);
    glfwPollEvents();
    glfwxPollTouchEvents();
}

bool PumpUntil(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // `done` is checked before each 5 ms pump and once more after the deadline, so a condition
    // that becomes true during the last pump is still reported.
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        Pump(5);
    }
    return done();
}

void Xdo(const std::vector<std::string>& args, const std::function<bool()>& arrived) {
    std::vector<std::string> all = {"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings held by `all`, which stays alive through the spawn. &a[0] gives
    // the writable char* that posix_spawn's signature takes.
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = -1;
    // If the spawn fails, the function returns at once without pumping or checking `arrived`.
    if (posix_spawn(&pid, "/usr/bin/xdotool", nullptr, nullptr, argv.data(), environ) != 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    // Keeps polling GLFW and touch events while xdotool runs. After 30 s the child is killed and
    // then reaped with a blocking waitpid.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        glfwPollEvents();
        glfwxPollTouchEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // An empty `arrived` skips waiting. Otherwise the function pumps until it holds, using
    // PumpUntil's default timeout.
    if (arrived) PumpUntil(arrived);
}

std::string XId(GLFWwindow* window) { return std::to_string(glfwGetX11Window(window)); }

namespace {
// Shared by every ClickClock. A second instance overwrites the same value, and the first
// destructor clears the hook for all of them.
double g_clickNow = 0.0;
double ClickNow() { return g_clickNow; }
} // namespace

ClickClock::ClickClock(double start) {
    g_clickNow = start;
    v::PdrDisplay::SetClickClock(&ClickNow);
}
ClickClock::~ClickClock() { v::PdrDisplay::SetClickClock(nullptr); }
void ClickClock::Set(double seconds) { g_clickNow = seconds; }

void Recorder::Attach(v::Display& d) {
    d.keyEvent.AddHandler(v::EventHandler<Recorder, v::Display::KeyEventData>(this, &Recorder::OnKey));
    d.textEvent.AddHandler(v::EventHandler<Recorder, std::string>(this, &Recorder::OnText));
    d.pointerEvent.AddHandler(v::EventHandler<Recorder, std::vector<v::Pointer>>(this, &Recorder::OnPointer));
    d.scrollEvent.AddHandler(v::EventHandler<Recorder, v::Display::ScrollEventData>(this, &Recorder::OnScroll));
    d.focusEvent.AddHandler(v::EventHandler<Recorder, bool>(this, &Recorder::OnFocus));
    d.resizeEvent.AddHandler(v::EventHandler<Recorder, v::Display::ResizeEventData>(this, &Recorder::OnResize));
    d.dropEvent.AddHandler(v::EventHandler<Recorder, std::vector<std::string>>(this, &Recorder::OnDrop));
    d.closeEvent.AddHandler(v::EventHandler<Recorder, v::VoidEventArg>(this, &Recorder::OnClose));
}

void Recorder::Detach(v::Display& d) {
    d.keyEvent.RemoveHandler(v::EventHandler<Recorder, v::Display::KeyEventData>(this, &Recorder::OnKey));
    d.textEvent.RemoveHandler(v::EventHandler<Recorder, std::string>(this, &Recorder::OnText));
    d.pointerEvent.RemoveHandler(v::EventHandler<Recorder, std::vector<v::Pointer>>(this, &Recorder::OnPointer));
    d.scrollEvent.RemoveHandler(v::EventHandler<Recorder, v::Display::ScrollEventData>(this, &Recorder::OnScroll));
    d.focusEvent.RemoveHandler(v::EventHandler<Recorder, bool>(this, &Recorder::OnFocus));
    d.resizeEvent.RemoveHandler(v::EventHandler<Recorder, v::Display::ResizeEventData>(this, &Recorder::OnResize));
    d.dropEvent.RemoveHandler(v::EventHandler<Recorder, std::vector<std::string>>(this, &Recorder::OnDrop));
    d.closeEvent.RemoveHandler(v::EventHandler<Recorder, v::VoidEventArg>(this, &Recorder::OnClose));
}

// Assigns a default-constructed Recorder, resetting every recorded member. The handler
// registrations live in the Display, so an attached Recorder stays attached.
void Recorder::Clear() { *this = Recorder(); }

// Flattens the pointer batches in arrival order and keeps only the samples whose phase matches.
std::vector<v::Pointer> Recorder::Samples(int phase) const {
    std::vector<v::Pointer> out;
    for (const auto& list : pointers)
        for (const v::Pointer& p : list)
            if (p.phase == phase) out.push_back(p);
    return out;
}

std::vector<v::Display::KeyEventData> Recorder::KeysOf(int key) const {
    std::vector<v::Display::KeyEventData> out;
    for (const auto& k : keys)
        if (k.key == key) out.push_back(k);
    return out;
}

// Each handler stores a copy of its payload and returns false.
bool Recorder::OnKey(void*, v::Display::KeyEventData* e) {
    keys.push_back(*e);
    return false;
}
bool Recorder::OnText(void*, std::string* t) {
    texts.push_back(*t);
    return false;
}
bool Recorder::OnPointer(void*, std::vector<v::Pointer>* p) {
    pointers.push_back(*p);
    return false;
}
bool Recorder::OnScroll(void*, v::Display::ScrollEventData* s) {
    scrolls.push_back(*s);
    return false;
}
bool Recorder::OnFocus(void*, bool* f) {
    focus.push_back(*f);
    return false;
}
bool Recorder::OnResize(void*, v::Display::ResizeEventData* r) {
    resizes.push_back(*r);
    return false;
}
bool Recorder::OnDrop(void*, std::vector<std::string>* d) {
    drops.push_back(*d);
    return false;
}
bool Recorder::OnShortcut(void*, v::Shortcut* s) {
    shortcuts.push_back(*s);
    return false;
}
bool Recorder::OnClose(void*, v::VoidEventArg*) {
    ++closes;
    return false;
}

// Sends the WM_PROTOCOLS / WM_DELETE_WINDOW client message over a separate connection, as a window
// manager's close request would. XFlush pushes the event out before the connection closes.
void RequestClose(GLFWwindow* window) {
    ::Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return;
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = glfwGetX11Window(window);
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, ev.xclient.window, False, NoEventMask, &ev);
    XFlush(dpy);
    XCloseDisplay(dpy);
}

void SetNumLock(bool on) {
    ::Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return;
    // mask is the modifier bit Num Lock maps to on this server. Locking with values of mask or 0
    // sets or clears only that bit.
    const unsigned int mask = XkbKeysymToModifiers(dpy, XK_Num_Lock);
    XkbLockModifiers(dpy, XkbUseCoreKbd, mask, on ? mask : 0);
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

void BindKeysyms(const std::vector<std::string>& names) {
    ::Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return;
    int low = 0, high = 0, perCode = 0;
    XDisplayKeycodes(dpy, &low, &high);
    KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(low), high - low + 1, &perCode);
    // The search starts at the highest keycode and moves down. `code` persists across names, so
    // each bound keysym takes the next empty slot below the last. `map` is the mapping fetched
    // before any change, which is why `code` is decremented after each binding.
    int code = high;
    for (const std::string& name : names) {
        const KeySym sym = XStringToKeysym(name.c_str());
        // Names that don't parse to a keysym, or already sit on some keycode, are skipped.
        if (sym == NoSymbol || XKeysymToKeycode(dpy, sym) != 0) continue;
        // The highest keycode without any keysym.
        for (; code >= low; --code) {
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                if (map[(code - low) * perCode + i] != NoSymbol) empty = false;
            if (empty) break;
        }
        // Once no empty keycode is left, the remaining names stay unbound.
        if (code < low) break;
        // One keycode with two syms per code, so the unshifted and shifted levels both produce
        // sym.
        KeySym both[2] = {sym, sym};
        XChangeKeyboardMapping(dpy, code, 2, both, 1);
        --code;
    }
    XFree(map);
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

std::string OutputDir() {
    // Built under the compile-time MQ_BINARY_DIR. createDirectories also creates missing parents
    // and leaves an existing directory as it is.
    const std::string dir = std::string(MQ_BINARY_DIR) + "/display_output";
    Poco::File(dir).createDirectories();
    return dir;
}

} // namespace dtest
