/*
 * Turns window-system input into the display's events and keeps the window state they describe.
 * The base Display holds the size, position, key states, cursor stack and shortcut table, and
 * binds its events to the application's queue when an App exists. PdrDisplay takes its native
 * window from a render context created on the default render device, installs the GLFW callbacks,
 * and finds itself again in each callback through the window's user pointer. Callbacks compute
 * modifiers, double clicks and pointer samples, then call the base's On* entry points or notify an
 * event directly.
 */
#include "v/v_Display.h"

#include "v/v_App.h"
#include "v/v_Monitors.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"
#include "v/v_Time.h"
#include "v/native/v_GLFWCompat.h"
#include "v/native/v_GLFWTouch.h"
#include "v/native/v_X11WindowWatch.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <typeinfo>

namespace v {

namespace {

// The display last made current by SetCurrent, Show, a mouse press or a PdrDisplay's creation;
// cleared when that display is destroyed.
Display* g_current = nullptr;

// Null when no App instance exists; the events are then left without a queue.
EventQueue* AppEventQueue() {
    App* app = App::GetInstance();
    return app ? app->GetEventQueue() : nullptr;
}

} // namespace

// Incremented once per PdrDisplay created and never lowered here, so numbers are not reused after
// a display is destroyed.
std::atomic<int> Display::displayCounter{0};
IconImage Display::windowIcon;

IconImage& GetWindowIcon() { return Display::windowIcon; }

// ---------------------------------------------------------------------------------------------
// Display

Display::Display(int w, int h)
    : width(w), height(h), windowedWidth(w), windowedHeight(h) {
    // Without an application, as in tests, the events keep no queue binding.
    if (EventQueue* queue = AppEventQueue()) {
        resizeEvent.SetEventQueue(queue);
        keyEvent.SetEventQueue(queue);
        scrollEvent.SetEventQueue(queue);
        pointerEvent.SetEventQueue(queue);
        orientationEvent.SetEventQueue(queue);
        closeEvent.SetEventQueue(queue);
        focusEvent.SetEventQueue(queue);
        textEvent.SetEventQueue(queue);
        textEditEvent.SetEventQueue(queue);
    }
    // Keys, clicks, scrolls, text and the window's own changes reach the views before any
    // backlog of received data, in the order they came.
    for (AbstractEvent* event : std::initializer_list<AbstractEvent*>{
             &resizeEvent, &keyEvent, &scrollEvent, &pointerEvent, &orientationEvent, &closeEvent, &focusEvent,
             &textEvent, &textEditEvent})
        event->SetUserInput(true);
    // First of the key handlers: the held keys are those delivered so far, so that input that
    // waited (behind a paste) acts with the keys held when it came.
    keyEvent.AddHandler(EventHandler<Display, KeyEventData>(this, &Display::OnKeyDelivered));
}

// The GUI root goes first, while the events and shortcut table it may still reach are alive. The
// shortcut events are owned by the table and deleted here.
Display::~Display() {
    DeleteGUI();
    cursorStack.clear();
    for (auto& entry : shortcutEvents) delete entry.second;
    shortcutEvents.clear();
    if (g_current == this) g_current = nullptr;
}

// The caller owns the result and must delete it.
Display* Display::Create(int width, int height) { return new PdrDisplay(width, height); }

// The base versions do nothing, for displays without a native window; PdrDisplay overrides most of
// them.
void Display::Show() {}
void Display::Hide() {}
float Display::GetScale() { return 1.0f; }
void Display::SetSize(int, int) {}
void Display::SetMinimumSize(int, int) {}
void Display::SetMaximumSize(int, int) {}
void Display::SetPosition(int, int) {}
void Display::SetTitle(const std::string&) {}
void Display::RecreateRenderContext() {}
void Display::ReservedOperation() {}
void Display::ResetTextInput() {}
void Display::SetFullscreen(bool) {}
void Display::SetCloseEnabled(bool enabled) { closeEnabled = enabled; }
void Display::UpdateCursor() {}

void Display::SetCurrent(Display* display) { g_current = display; }
Display* Display::GetCurrent() { return g_current; }

void Display::SetTextInputRect(int rx, int ry, int rw, int rh) {
    textInputX = rx;
    textInputY = ry;
    textInputWidth = rw;
    textInputHeight = rh;
}

// The pushed kind becomes current at once and is applied to the window.
void Display::PushCursor(int kind) {
    cursorStack.push_back(kind);
    currentCursor = kind;
    UpdateCursor();
}

// Popping an empty stack changes nothing; popping the last entry falls back to ARROW.
void Display::PopCursor() {
    if (cursorStack.empty()) return;
    cursorStack.pop_back();
    currentCursor = cursorStack.empty() ? static_cast<int>(DisplayCursor::ARROW) : cursorStack.back();
    UpdateCursor();
}

// Pops one entry at a time, so UpdateCursor runs for each and the window ends on ARROW.
void Display::ClearCursors() {
    while (!cursorStack.empty()) PopCursor();
}

int Display::GetKeyState(int key) const {
    // Codes outside 0..kKeyCount-1, such as a negative unknown key, read as released.
    if (key < 0 || key >= kKeyCount) return 0;
    return keyStates[key];
}

void Display::ResetKeyStates() {
    for (int& state : keyStates) state = 0;
}

void Display::AddShortcutHandler(const Shortcut& shortcut, const AbstractEventHandler<Shortcut>& handler) {
    // operator[] inserts a null pointer for a new code, so the event is created here on first use
    // and owned by the table until its last handler is removed.
    Event<Shortcut>*& event = shortcutEvents[shortcut.code];
    if (!event) {
        event = new Event<Shortcut>();
        if (EventQueue* queue = AppEventQueue()) event->SetEventQueue(queue);
        event->SetUserInput(true);
        // Its command is posted to the application's queue: it acts before the keys after it.
        event->SetEndsInputDrain(true);
    }
    event->AddHandler(handler);
}

void Display::RemoveShortcutHandler(const Shortcut& shortcut, const AbstractEventHandler<Shortcut>& handler) {
    auto it = shortcutEvents.find(shortcut.code);
    if (it == shortcutEvents.end()) return;
    it->second->RemoveHandler(handler);
    // The event is deleted once its last handler goes, so GetShortcutEvent returns null again for
    // that code.
    if (!it->second->HasHandlers()) {
        delete it->second;
        shortcutEvents.erase(it);
    }
}

Event<Shortcut>* Display::GetShortcutEvent(int code) const {
    auto it = shortcutEvents.find(code);
    return it == shortcutEvents.end() ? nullptr : it->second;
}

void Display::OnWindowPosition(int px, int py) {
    x = px;
    y = py;
    // While full screen the windowed frame is kept, so leaving full screen can restore it.
    if (!fullscreen) {
        windowedX = px;
        windowedY = py;
    }
    // Position reports also carry the current size, so each resize event gives the whole
    // rectangle.
    resizeEvent.Notify(this, ResizeEventData{x, y, width, height});
}

void Display::OnWindowSize(int w, int h) {
    width = w;
    height = h;
    if (!fullscreen) {
        windowedWidth = w;
        windowedHeight = h;
    }
    resizeEvent.Notify(this, ResizeEventData{x, y, width, height});
}

bool Display::OnKeyDelivered(void*, KeyEventData* k) {
    // Reports outside the key range leave the states untouched.
    if (k && k->key >= 0 && k->key < kKeyCount) keyStates[k->key] = k->state;
    return false;
}

void Display::OnKeyDown(int key, int modifiers) {
    if (key < 0 || key >= kKeyCount) return;
    // The key event is notified before any shortcut, so its handlers see the press first.
    keyEvent.Notify(this, KeyEventData{key, 2, modifiers, 0, GetElapsedMilliseconds()});
    const bool command = (modifiers & (KeyModifier::CONTROL | KeyModifier::ALT | KeyModifier::COMMAND)) != 0;
    // A shortcut needs Control, Alt or Command, except F1..F25, which count alone; Shift alone
    // never makes one. Example: Shift+A is plain input, Control+Shift+A is looked up as a
    // shortcut.
    if (command || (key >= Key::F1 && key <= Key::F25)) {
        Shortcut shortcut((modifiers & KeyModifier::CONTROL) != 0, (modifiers & KeyModifier::COMMAND) != 0,
                          (modifiers & KeyModifier::ALT) != 0, (modifiers & KeyModifier::SHIFT) != 0, key);
        if (Event<Shortcut>* event = GetShortcutEvent(shortcut.code)) {
            // The pastes are dropped before the closing shortcut's handlers run.
            if (shortcut.code == closingShortcut) DropPastes();
            event->Notify(this, shortcut);
        }
    }
}

void Display::OnKeyUp(int key) {
    if (key < 0 || key >= kKeyCount) return;
    // A release carries state 0 and no modifiers.
    keyEvent.Notify(this, KeyEventData{key, 0, 0, 0, GetElapsedMilliseconds()});
}

void Display::OnFocus(bool isFocused) {
    // Repeated reports of the same focus state are ignored.
    if (isFocused == focused) return;
    focused = isFocused;
    // Losing focus empties the cursor stack, so the window returns to the arrow.
    if (!isFocused) ClearCursors();
    // The GUI root answers a loss through the event (pop-ups closed, focus dropped), after the
    // keys and clicks that came before it.
    focusEvent.Notify(this, isFocused);
}

void Display::OnOrientation(DisplayOrientation::Type orientation) { orientationEvent.Notify(this, orientation); }

// ---------------------------------------------------------------------------------------------
// PdrDisplay

namespace {

struct ClickRecord {
    bool used = false;
    double time = 0.0;
    float x = 0.0f;
    float y = 0.0f;
};

// One record per kind of report, shared by all displays and buttons.
ClickRecord g_lastPress;
ClickRecord g_lastRelease;
ClickRecord g_lastTouchEnd;

// Replaceable through SetClickClock.
double (*g_clickClock)() = glfwGetTime;

// True when this report is the second half of a double click or tap; the record then takes it.
bool CheckDouble(ClickRecord& record, float px, float py, float maxDistance) {
    // The first report on a record stores itself, so elapsed is 0 and it can never count as a
    // second half.
    const double now = g_clickClock();
    if (!record.used) {
        record.used = true;
        record.time = now;
        record.x = px;
        record.y = py;
    }
    const double elapsed = now - record.time;
    const double dx = static_cast<double>(px) - record.x;
    const double dy = static_cast<double>(py) - record.y;
    const double distance = std::sqrt(dx * dx + dy * dy);
    // The record always takes this report, so a third click soon after the second also counts as a
    // double. Example: presses at 1.0 s and 1.3 s, 2.2 pixels apart, give elapsed 0.3 and distance
    // below 3, so true.
    record.time = now;
    record.x = px;
    record.y = py;
    return elapsed > 0.001 && elapsed < 0.5 && distance < maxDistance;
}

// The user pointer is set by InstallCallbacks; a window reporting before that yields null and the
// callback returns.
PdrDisplay* FromWindow(GLFWwindow* window) {
    return window ? static_cast<PdrDisplay*>(glfwGetWindowUserPointer(window)) : nullptr;
}

// Keypad keys that become navigation keys while Num Lock is off.
int TranslateKeypad(int key) {
    // KP_5 and KP_0 are not translated.
    switch (key) {
    case Key::KP_1: return Key::END;
    case Key::KP_2: return Key::DOWN;
    case Key::KP_3: return Key::PAGE_DOWN;
    case Key::KP_4: return Key::LEFT;
    case Key::KP_6: return Key::RIGHT;
    case Key::KP_7: return Key::HOME;
    case Key::KP_8: return Key::UP;
    case Key::KP_9: return Key::PAGE_UP;
    case Key::KP_DECIMAL: return Key::DELETE;
    default: return key;
    }
}

// Pointer button number and held-button bit of GLFW buttons 0..2.
const int kPointerButton[3] = {0, 2, 1};
// GLFW numbers buttons left, right, middle; these map them to pointer buttons 0, 2, 1 and held
// bits 1, 4, 2, so the held mask reads 1 left, 2 middle, 4 right.
const uint64_t kHeldBit[3] = {1, 4, 2};

// Indexed by DisplayCursor kind; 0 for HIDDEN and ARROW means no standard shape is created for
// them.
const int kCursorShapes[DisplayCursor::COUNT] = {
    0,
    0,
    GLFW_CROSSHAIR_CURSOR,
    GLFW_IBEAM_CURSOR,
    GLFW_POINTING_HAND_CURSOR,
    GLFW_POINTING_HAND_CURSOR,
    GLFW_POINTING_HAND_CURSOR,
    GLFW_RESIZE_EW_CURSOR,
    GLFW_RESIZE_NS_CURSOR,
    GLFW_RESIZE_NWSE_CURSOR,
    GLFW_RESIZE_NESW_CURSOR,
};

// One to four bytes by range. Example: U+00E9 gives 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
void EncodeUTF8(unsigned int c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

// The hint must be set before the context creates its window, so that losing focus in full screen
// does not iconify it.
PdrDisplay::PdrDisplay(int w, int h) : Display(w, h) {
    glfwWindowHint(GLFW_AUTO_ICONIFY, GLFW_FALSE);
    // If creating the context throws, this destructor will not run, so the context is deleted here
    // before rethrowing.
    try {
        TakeWindowFromContext();
    } catch (...) {
        delete renderContext;
        renderContext = nullptr;
        throw;
    }
    InstallCallbacks();
    // The stored frame, title and limits are applied to the new window.
    if (window) {
        glfwSetWindowPos(window, windowedX, windowedY);
        glfwSetWindowSize(window, windowedWidth, windowedHeight);
        glfwSetWindowTitle(window, title.c_str());
        glfwSetWindowSizeLimits(window, minWidth, minHeight, maxWidth, maxHeight);
    }
    SetCurrent(this);
    const int number = ++displayCounter;
    properties["displayNumber"] = number;
    // Only the first display waits for the vertical refresh (swap interval 1); later ones swap at
    // once.
    glfwSwapInterval(number == 1 ? 1 : 0);
}

// The touch and X11 watchers forget the window before the context that owns it is deleted.
PdrDisplay::~PdrDisplay() {
    if (window) {
        touch::ForgetWindow(window);
        x11::ForgetWindow(window);
    }
    delete renderContext;
    renderContext = nullptr;
    window = nullptr;
}

void PdrDisplay::TakeWindowFromContext() {
    // Any missing step, no device, no context or no "window" property, leaves window null, and
    // every method that touches the window then does nothing.
    window = nullptr;
    RenderDevice* device = RenderDevice::GetDefaultRenderDevice(true);
    if (!device) return;
    renderContext = device->CreateRenderContext(RenderOptions());
    if (!renderContext) return;
    auto it = renderContext->properties.find("window");
    if (it == renderContext->properties.end()) return;
    const Poco::Dynamic::Var& value = it->second;
    // The handle is extracted directly when stored as Int64 and converted from any other type.
    Poco::Int64 handle = value.type() == typeid(Poco::Int64) ? value.extract<Poco::Int64>() : value.convert<Poco::Int64>();
    window = reinterpret_cast<GLFWwindow*>(static_cast<std::intptr_t>(handle));
}

void PdrDisplay::InstallCallbacks() {
    if (!window) return;
    // Set first, so every callback below can find this display.
    glfwSetWindowUserPointer(window, this);
    if (windowIcon.width > 0 && windowIcon.height > 0 && windowIcon.pixels) {
        GLFWimage image{windowIcon.width, windowIcon.height, windowIcon.pixels};
        glfwSetWindowIcon(window, 1, &image);
    }
    glfwSetWindowCloseCallback(window, &WindowCloseCallback);
    glfwSetWindowFocusCallback(window, &WindowFocusCallback);
    glfwSetWindowSizeCallback(window, &WindowSizeCallback);
    glfwSetWindowPosCallback(window, &WindowPosCallback);
    glfwSetWindowIconifyCallback(window, &WindowIconifyCallback);
    glfwSetMouseButtonCallback(window, &MouseButtonCallback);
    glfwSetCursorPosCallback(window, &CursorPosCallback);
    glfwSetScrollCallback(window, &ScrollCallback);
    glfwSetKeyCallback(window, &KeyCallback);
    glfwSetCharModsCallback(window, &CharModsCallback);
    glfwSetDropCallback(window, &DropCallback);
    // Makes the callbacks' mods include the Num Lock bit, which KeyCallback uses to translate
    // keypad keys.
    glfwSetInputMode(window, GLFW_LOCK_KEY_MODS, GLFW_TRUE);
    glfwxSetInputMode(window, GLFW_TOUCH_INPUT, 1);
    glfwSetTouchCallback(window, &TouchCallback);
    glfwSetWindowRefreshCallback(window, &WindowRefreshCallback);
    x11::WatchWindow(window);
}

void PdrDisplay::SetClickClock(double (*clock)()) { g_clickClock = clock ? clock : glfwGetTime; }

void PdrDisplay::Show() {
    SetCurrent(this);
    // The display becomes current even without a window.
    if (!window) return;
    glfwShowWindow(window);
    glfwFocusWindow(window);
}

void PdrDisplay::Hide() {
    if (window) glfwHideWindow(window);
}

// The windowed frame follows what is asked too, not only the window system's answers: a window
// sent to full screen before those arrive keeps the frame it was given.
void PdrDisplay::SetSize(int w, int h) {
    // Clamped to the limits as the window system will, so the windowed frame matches the size it
    // will report. Example: minimum 200, SetSize(150, h) stores 200.
    if (!window) return;
    if (!fullscreen) {
        windowedWidth = std::min(std::max(w, minWidth), maxWidth);
        windowedHeight = std::min(std::max(h, minHeight), maxHeight);
    }
    glfwSetWindowSize(window, w, h);
}

void PdrDisplay::SetMinimumSize(int w, int h) {
    minWidth = w;
    minHeight = h;
    if (window) glfwSetWindowSizeLimits(window, minWidth, minHeight, maxWidth, maxHeight);
    // The current size grows to the new minimum when smaller. Example: width 300 and
    // SetMinimumSize(400, 100) request 400 by the current height.
    SetSize(w > width ? w : width, h > height ? h : height);
}

void PdrDisplay::SetMaximumSize(int w, int h) {
    maxWidth = w;
    maxHeight = h;
    if (window) glfwSetWindowSizeLimits(window, minWidth, minHeight, maxWidth, maxHeight);
    // The current size shrinks to the new maximum when larger.
    SetSize(w < width ? w : width, h < height ? h : height);
}

void PdrDisplay::SetPosition(int px, int py) {
    if (!window) return;
    if (!fullscreen) {
        windowedX = px;
        windowedY = py;
    }
    glfwSetWindowPos(window, px, py);
    glfwSetWindowPos(window, px, py);
}

void PdrDisplay::SetTitle(const std::string& text) {
    if (text == title) return;
    title = text;
    if (window) glfwSetWindowTitle(window, title.c_str());
}

void PdrDisplay::RecreateRenderContext() {
    // The old window is forgotten by the watchers before its context is deleted.
    if (window) {
        touch::ForgetWindow(window);
        x11::ForgetWindow(window);
    }
    delete renderContext;
    renderContext = nullptr;
    window = nullptr;
    TakeWindowFromContext();
    // These run before InstallCallbacks, so the new window's reports of them reach no display and
    // the stored frame stays as it was.
    if (window) {
        glfwSetWindowTitle(window, title.c_str());
        glfwSetWindowSizeLimits(window, minWidth, minHeight, maxWidth, maxHeight);
        glfwSetWindowPos(window, windowedX, windowedY);
        glfwSetWindowSize(window, windowedWidth, windowedHeight);
    }
    InstallCallbacks();
    SetCurrent(this);
    // The number given at creation is kept, so a recreated first display keeps its swap interval
    // 1.
    int number = 0;
    auto it = properties.find("displayNumber");
    if (it != properties.end()) number = it->second.convert<int>();
    glfwSwapInterval(number == 1 ? 1 : 0);
    // The new window is created windowed, so the flag follows it.
    fullscreen = false;
}

int FindMonitorArea(const std::vector<MonitorArea>& areas, int px, int py) {
    for (size_t i = 0; i < areas.size(); ++i) {
        const MonitorArea& a = areas[i];
        // Both edges are inclusive: an area at x 0 with width 1920 holds 0..1919. A zero-sized
        // area never matches.
        if (px >= a.x && px <= a.x + a.width - 1 && py >= a.y && py <= a.y + a.height - 1) return static_cast<int>(i);
    }
    return -1;
}

void PdrDisplay::SetFullscreen(bool value) {
    if (value == fullscreen) return;
    if (!value) {
        fullscreen = false;
        // The stored windowed frame is restored on leaving full screen.
        if (window) glfwSetWindowMonitor(window, nullptr, windowedX, windowedY, windowedWidth, windowedHeight, 0);
        return;
    }
    // The monitor under the centre of the windowed frame is chosen. Example: frame 100,100 of
    // 800x600 gives centre 500,400.
    const int cx = windowedX + windowedWidth / 2;
    const int cy = windowedY + windowedHeight / 2;
    MonitorSource& source = GetDisplayMonitorSource();
    const std::vector<void*> handles = source.GetMonitorHandles();
    std::vector<MonitorArea> areas;
    for (void* handle : handles) {
        MonitorArea area;
        source.GetPosition(handle, area.x, area.y);
        // A monitor that has just gone may have no video mode: its size counts as 0.
        if (!source.GetVideoModeSize(handle, area.width, area.height)) area.width = area.height = 0;
        areas.push_back(area);
    }
    const int index = FindMonitorArea(areas, cx, cy);
    // With no monitor under the centre, the primary one is used.
    void* monitor = index >= 0 ? handles[static_cast<size_t>(index)] : source.GetPrimaryMonitor();
    // No monitor at all, or one without a video mode: stay windowed.
    int width = 0, height = 0;
    if (!monitor || !source.GetVideoModeSize(monitor, width, height)) return;
    // The flag is set before the window moves, so the size and position reports it causes leave
    // the windowed frame alone.
    fullscreen = true;
    if (window)
        glfwSetWindowMonitor(window, static_cast<GLFWmonitor*>(monitor), 0, 0, width, height, source.GetRefreshRate(monitor));
}

void PdrDisplay::UpdateCursor() {
    const int kind = currentCursor;
    GLFWcursor* shape = nullptr;
    // Shapes are created on first use and cached in cursors, even before a window exists; other
    // kinds use a null shape, the default arrow.
    if (kind >= DisplayCursor::CROSSHAIR && kind <= DisplayCursor::RESIZE_NESW) {
        if (!cursors[kind] && kCursorShapes[kind] != 0) cursors[kind] = glfwCreateStandardCursor(kCursorShapes[kind]);
        shape = cursors[kind];
    }
    if (!window) return;
    glfwSetCursor(window, shape);
    // HIDDEN hides the cursor through the input mode; every other kind shows it.
    glfwSetInputMode(window, GLFW_CURSOR, kind == DisplayCursor::HIDDEN ? GLFW_CURSOR_HIDDEN : GLFW_CURSOR_NORMAL);
}

// Read from the left and right keys themselves rather than a callback's mods; the result is cached
// for CursorPosCallback.
int PdrDisplay::ComputeModifierMask() {
    int mask = 0;
    if (window) {
        if (glfwGetKey(window, GLFW_KEY_LEFT_SUPER) == GLFW_PRESS || glfwGetKey(window, GLFW_KEY_RIGHT_SUPER) == GLFW_PRESS)
            mask |= KeyModifier::COMMAND;
        if (glfwGetKey(window, GLFW_KEY_LEFT_CONTROL) == GLFW_PRESS || glfwGetKey(window, GLFW_KEY_RIGHT_CONTROL) == GLFW_PRESS)
            mask |= KeyModifier::CONTROL;
        if (glfwGetKey(window, GLFW_KEY_LEFT_SHIFT) == GLFW_PRESS || glfwGetKey(window, GLFW_KEY_RIGHT_SHIFT) == GLFW_PRESS)
            mask |= KeyModifier::SHIFT;
        if (glfwGetKey(window, GLFW_KEY_LEFT_ALT) == GLFW_PRESS || glfwGetKey(window, GLFW_KEY_RIGHT_ALT) == GLFW_PRESS)
            mask |= KeyModifier::ALT;
    }
    modifierMask = mask;
    return mask;
}

void PdrDisplay::KeyCallback(GLFWwindow* w, int key, int scancode, int action, int mods) {
    PdrDisplay* display = FromWindow(w);
    if (!display) return;
    // Computed before the early return, so the cached mask stays current even for reports that are
    // dropped.
    const int mask = display->ComputeModifierMask();
    if (key == 0 || scancode == 0) return;
    // With Num Lock off, keypad digits act as navigation keys.
    if (!(mods & GLFW_MOD_NUM_LOCK)) key = TranslateKeypad(key);
    if (action == GLFW_PRESS || action == GLFW_REPEAT) {
        display->OnKeyDown(key, mask);
    } else if (action == GLFW_RELEASE) {
        if (key >= 0 && key < kKeyCount) display->OnKeyUp(key);
    }
}

void PdrDisplay::CharModsCallback(GLFWwindow* w, unsigned int codepoint, int mods) {
    PdrDisplay* display = FromWindow(w);
    if (!display) return;
    display->ComputeModifierMask();
    // Text is not produced while Control is held, so Control combinations reach the views only as
    // key events and shortcuts.
    if (mods & GLFW_MOD_CONTROL) return;
    std::string text;
    EncodeUTF8(codepoint, text);
    display->textEvent.Notify(display, text);
}

void PdrDisplay::MouseButtonCallback(GLFWwindow* w, int button, int action, int) {
    // Only buttons 0..2 are reported; the others are ignored.
    if (button < 0 || button > 2) return;
    PdrDisplay* display = FromWindow(w);
    if (!display) return;
    double cx = 0.0, cy = 0.0;
    glfwGetCursorPos(w, &cx, &cy);
    Pointer pointer;
    pointer.id = 0;
    pointer.x = static_cast<float>(cx);
    pointer.y = static_cast<float>(cy);
    pointer.modifiers = display->ComputeModifierMask();
    pointer.time = GetElapsedMilliseconds();
    pointer.button = kPointerButton[button];
    pointer.tapCount = 1;
    bool second = false;
    if (action == GLFW_PRESS) {
        display->heldButtons |= kHeldBit[button];
        // A press makes its display current.
        SetCurrent(display);
        pointer.phase = PointerPhase::DOWN;
        // Presses and releases keep separate records, each needing two reports within 0.5 s and 3
        // pixels.
        second = CheckDouble(g_lastPress, pointer.x, pointer.y, 3.0f);
    } else if (action == GLFW_RELEASE) {
        display->heldButtons &= ~kHeldBit[button];
        pointer.phase = PointerPhase::UP;
        second = CheckDouble(g_lastRelease, pointer.x, pointer.y, 3.0f);
    } else {
        // Actions other than press and release produce nothing.
        return;
    }
    if (second) pointer.tapCount = 2;
    display->pointerEvent.Notify(display, std::vector<Pointer>{pointer});
}

void PdrDisplay::CursorPosCallback(GLFWwindow* w, double px, double py) {
    PdrDisplay* display = FromWindow(w);
    if (!display) return;
    display->cursorX = static_cast<float>(px);
    display->cursorY = static_cast<float>(py);
    // Moves with no button held update the position only and send no event.
    if (display->heldButtons == 0) return;
    std::vector<Pointer> pointers;
    const double time = GetElapsedMilliseconds();
    // Left, middle, right.
    const uint64_t bits[3] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        if (!(display->heldButtons & bits[i])) continue;
        Pointer pointer;
        pointer.x = display->cursorX;
        pointer.y = display->cursorY;
        pointer.time = time;
        pointer.button = i;
        pointer.phase = PointerPhase::MOVED;
        pointer.modifiers = display->modifierMask;
        pointers.push_back(pointer);
    }
    display->pointerEvent.Notify(display, pointers);
}

void PdrDisplay::ScrollCallback(GLFWwindow* w, double xoffset, double yoffset) {
    PdrDisplay* display = FromWindow(w);
    if (!display) return;
    double cx = 0.0, cy = 0.0;
    glfwGetCursorPos(w, &cx, &cy);
    // Each wheel notch is scaled to 0.1.
    display->scrollEvent.Notify(display, ScrollEventData{static_cast<float>(cx), static_cast<float>(cy),
                                                         static_cast<float>(xoffset) * 0.1f,
                                                         static_cast<float>(yoffset) * 0.1f});
}

void PdrDisplay::TouchCallback(GLFWwindow* w, int touch, int action, double px, double py) {
    PdrDisplay* display = FromWindow(w);
    if (!display) return;
    Pointer pointer;
    pointer.id = touch;
    pointer.x = static_cast<float>(px);
    pointer.y = static_cast<float>(py);
    pointer.modifiers = display->ComputeModifierMask();
    pointer.time = GetElapsedMilliseconds();
    pointer.button = 0;
    pointer.tapCount = 1;
    // Action 1 is a touch down, 3 a move, 0 a release; any other value is sent as HOVER.
    if (action == 1) {
        pointer.phase = PointerPhase::DOWN;
    } else if (action == 3) {
        pointer.phase = PointerPhase::MOVED;
    } else if (action == 0) {
        pointer.phase = PointerPhase::UP;
        // Only releases are checked for a double tap, with a wider 15-pixel tolerance than the
        // mouse.
        if (CheckDouble(g_lastTouchEnd, pointer.x, pointer.y, 15.0f)) pointer.tapCount = 2;
    } else {
        pointer.phase = PointerPhase::HOVER;
    }
    display->pointerEvent.Notify(display, std::vector<Pointer>{pointer});
}

void PdrDisplay::WindowPosCallback(GLFWwindow* w, int px, int py) {
    if (PdrDisplay* display = FromWindow(w)) display->OnWindowPosition(px, py);
}

void PdrDisplay::WindowSizeCallback(GLFWwindow* w, int width, int height) {
    PdrDisplay* display = FromWindow(w);
    // Size reports while iconified are ignored, so the stored and windowed sizes keep their values
    // across iconifying.
    if (!display || display->iconified) return;
    display->OnWindowSize(width, height);
}

void PdrDisplay::WindowIconifyCallback(GLFWwindow* w, int value) {
    if (PdrDisplay* display = FromWindow(w)) display->SetIconified(value != 0);
}

void PdrDisplay::WindowFocusCallback(GLFWwindow* w, int value) {
    if (PdrDisplay* display = FromWindow(w)) display->OnFocus(value != 0);
}

void PdrDisplay::WindowCloseCallback(GLFWwindow* w) {
    PdrDisplay* display = FromWindow(w);
    // With closing disabled, the request is ignored and no close event is sent.
    if (!display || !display->closeEnabled) return;
    // The close waits for no paste.
    display->DropPastes();
    display->closeEvent.Notify(display, VoidEventArg());
}

void PdrDisplay::DropCallback(GLFWwindow* w, int count, const char** paths) {
    PdrDisplay* display = FromWindow(w);
    if (!display) return;
    std::vector<std::string> list;
    // A null path becomes an empty string, so the list keeps one entry per reported path.
    for (int i = 0; i < count; ++i) list.emplace_back(paths[i] ? paths[i] : "");
    display->dropEvent.Notify(display, list);
}

// Installed, but redraws are not triggered from here.
void PdrDisplay::WindowRefreshCallback(GLFWwindow*) {}

} // namespace v
