#pragma once

#include "v/v_Event.h"
#include "v/v_Shortcut.h"

#include <Poco/Dynamic/Var.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

struct GLFWwindow;
struct GLFWcursor;

namespace v {

class RenderContext;
class GUI;

// The window icon: 8-bit RGBA rows, set by the process entry before any window exists.
struct IconImage {
    int width = 0;
    int height = 0;
    unsigned char* pixels = nullptr;
};
// The same object as Display::windowIcon.
IconImage& GetWindowIcon();

// Phases of a pointer sample.
namespace PointerPhase {
enum Type : int {
    HOVER = 0,
    DOWN = 1,
    MOVED = 2,
    UP = 3,
    CANCELLED = 4,
};
} // namespace PointerPhase

// One pointer sample: the mouse (id 0) or one touch (its touch id).
struct Pointer {
    int id = 0;
    float x = 0.0f; // window coordinates, origin top left
    float y = 0.0f;
    double time = 0.0;  // GetElapsedMilliseconds
    int button = 0;     // 0 left, 1 middle, 2 right; 0 for a touch
    int phase = PointerPhase::HOVER;
    int tapCount = 1;   // 2 for the second click or tap of a double click or tap
    int modifiers = 0;  // KeyModifier bits
};

// Device orientation; nothing on this platform produces one.
namespace DisplayOrientation {
enum Type : int {
    UNKNOWN = 0,
    PORTRAIT = 1,
    PORTRAIT_UPSIDE_DOWN = 2,
    LANDSCAPE_LEFT = 3,
    LANDSCAPE_RIGHT = 4,
};
} // namespace DisplayOrientation

// Cursor kinds; kinds above 10 are not valid.
namespace DisplayCursor {
enum Type : int {
    HIDDEN = 0,
    ARROW = 1, // the window system's default cursor
    CROSSHAIR = 2,
    IBEAM = 3,
    POINTING_HAND = 4, // shown as a pointing hand here
    OPEN_HAND = 5,     // shown as a pointing hand here
    HAND = 6,
    RESIZE_EW = 7,
    RESIZE_NS = 8,
    RESIZE_NWSE = 9,
    RESIZE_NESW = 10,
    COUNT = 11,
};
} // namespace DisplayCursor

// The program's top-level window: state, eleven input events, key states, shortcut table,
// cursor stack and the GUI root. It owns a render context and shows the native window that the
// context's back-end created. Main thread only (the events have their own locks).
class Display {
public:
    struct ResizeEventData {
        int x = 0; // window position, screen coordinates
        int y = 0;
        int width = 0; // window size, screen coordinates
        int height = 0;
    };

    struct KeyEventData {
        int key = 0;       // the windowing library's key code
        int state = 0;     // 2 pressed or repeated, 0 released
        int modifiers = 0; // KeyModifier bits; 0 in a release
        int reserved = 0;
        double time = 0.0; // GetElapsedMilliseconds
    };

    struct ScrollEventData {
        float x = 0.0f; // cursor position, window coordinates
        float y = 0.0f;
        float deltaX = 0.0f; // 0.1 per wheel notch; positive y scrolls up
        float deltaY = 0.0f;
    };

    // Pinch magnification; nothing on this platform produces one.
    struct MagnifyEventData {
        float x = 0.0f;
        float y = 0.0f;
        float magnification = 0.0f;
    };

    struct TextEditEventData {
        std::string text; // the input method's marked text
        int start = 0;    // selected range within it
        int length = 0;
    };

    virtual ~Display();

    // A new window of that size (a PdrDisplay); owned by the caller.
    static Display* Create(int width, int height);

    virtual void Show();
    virtual void Hide();
    // Window coordinates to framebuffer pixels.
    virtual float GetScale();
    // Requests a size; the stored size follows the window system's report.
    virtual void SetSize(int width, int height);
    virtual void SetMinimumSize(int width, int height);
    virtual void SetMaximumSize(int width, int height);
    // Requests a position; the stored position follows the window system's report.
    virtual void SetPosition(int x, int y);
    virtual void SetTitle(const std::string& title);
    // Replaces the render context and its window (while hidden, between Hide and Show). The
    // base does nothing, so that test displays without a window need not define it.
    virtual void RecreateRenderContext();
    virtual void ReservedOperation();
    // Ends a platform input method's composition.
    virtual void ResetTextInput();
    virtual void SetFullscreen(bool fullscreen);
    virtual void SetCloseEnabled(bool enabled);
    // Applies the current cursor kind to the window.
    virtual void UpdateCursor();

    // The display's GUI root, created by the first call and deleted with the display.
    // Defined with the GUI root (not part of the display's own sources).
    GUI* GetGUI();

    // The GUI root's pastes (none without a root): those that waited their whole time end,
    // or all end, as the program closes.
    void ExpirePastes();
    void DropPastes();

    // Cursor stack: the top is the current kind, ARROW when empty.
    void PushCursor(int kind);
    void PopCursor();
    void ClearCursors();
    int GetCurrentCursor() const { return currentCursor; }
    const std::deque<int>& GetCursorStack() const { return cursorStack; }

    // 2 held, 0 released, as far as the key events delivered so far tell; 0 for codes outside
    // 0..347.
    int GetKeyState(int key) const;
    void ResetKeyStates();

    // The shortcut table: handlers of one shortcut code, bound to the application's queue.
    void AddShortcutHandler(const Shortcut& shortcut, const AbstractEventHandler<Shortcut>& handler);
    void RemoveShortcutHandler(const Shortcut& shortcut, const AbstractEventHandler<Shortcut>& handler);
    // The event registered for a shortcut code; null when none.
    Event<Shortcut>* GetShortcutEvent(int code) const;
    // A shortcut that closes the program (quit): pressed, it ends the pastes waiting, as a
    // close of the window does, so that it waits for none of them.
    void SetClosingShortcut(int code) { closingShortcut = code; }

    static void SetCurrent(Display* display);
    static Display* GetCurrent();

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetX() const { return x; }
    int GetY() const { return y; }
    bool IsFullscreen() const { return fullscreen; }
    bool IsFocused() const { return focused; }
    bool IsIconified() const { return iconified; }
    bool IsCloseEnabled() const { return closeEnabled; }
    const std::string& GetTitle() const { return title; }
    void GetCursorPosition(float& cx, float& cy) const {
        cx = cursorX;
        cy = cursorY;
    }
    void GetWindowedRect(int& wx, int& wy, int& ww, int& wh) const {
        wx = windowedX;
        wy = windowedY;
        ww = windowedWidth;
        wh = windowedHeight;
    }
    void GetMinimumSize(int& w, int& h) const {
        w = minWidth;
        h = minHeight;
    }
    void GetMaximumSize(int& w, int& h) const {
        w = maxWidth;
        h = maxHeight;
    }
    RenderContext* GetRenderContext() const { return renderContext; }
    void SetTextInputRect(int rx, int ry, int rw, int rh);
    void GetTextInputRect(int& rx, int& ry, int& rw, int& rh) const {
        rx = textInputX;
        ry = textInputY;
        rw = textInputWidth;
        rh = textInputHeight;
    }
    void SetIconified(bool value) { iconified = value; }

    // Input entry points of the window callbacks.
    void OnWindowPosition(int px, int py);
    void OnWindowSize(int w, int h);
    void OnKeyDown(int key, int modifiers);
    void OnKeyUp(int key);
    void OnFocus(bool isFocused);
    void OnOrientation(DisplayOrientation::Type orientation);

    // The native window of the render context; null without one.
    virtual GLFWwindow* GetWindow() const { return nullptr; }

    // Events; the sender is the display. All but magnifyEvent and dropEvent are bound to the
    // application's event queue.
    Event<bool> focusEvent;
    Event<ResizeEventData> resizeEvent;
    Event<KeyEventData> keyEvent;
    Event<ScrollEventData> scrollEvent;
    Event<MagnifyEventData> magnifyEvent;
    Event<std::string> textEvent;
    Event<TextEditEventData> textEditEvent;
    Event<std::vector<Pointer>> pointerEvent;
    Event<DisplayOrientation::Type> orientationEvent;
    Event<VoidEventArg> closeEvent;
    Event<std::vector<std::string>> dropEvent;

    // "displayNumber": the creation number, 1 for the first display.
    std::unordered_map<std::string, Poco::Dynamic::Var> properties;

    // Last cursor position reported by a cursor move, window coordinates.
    float cursorX = 0.0f;
    float cursorY = 0.0f;

    // The render context whose native window this display uses.
    RenderContext* renderContext = nullptr;

    static constexpr int kKeyCount = 348;

    static std::atomic<int> displayCounter;
    static IconImage windowIcon;

protected:
    Display(int width, int height);

    // Deletes the GUI root; defined with it.
    void DeleteGUI();
    bool OnKeyDelivered(void* sender, KeyEventData* key);

    int x = 100;
    int y = 100;
    int width = 0;
    int height = 0;
    int windowedX = 100;
    int windowedY = 100;
    int windowedWidth = 0;
    int windowedHeight = 0;
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 20000;
    int maxHeight = 20000;
    std::string title;
    bool fullscreen = false;
    bool focused = false;
    bool iconified = false;
    bool closeEnabled = true;
    int keyStates[kKeyCount] = {};
    std::unordered_map<int, Event<Shortcut>*> shortcutEvents;
    int closingShortcut = -1;
    int textInputX = 0;
    int textInputY = 0;
    int textInputWidth = 0;
    int textInputHeight = 0;
    int currentCursor = DisplayCursor::ARROW;
    std::deque<int> cursorStack;
    GUI* gui = nullptr;

private:
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
};

// A monitor's rectangle: position and the size of its current video mode (0 when it has none).
struct MonitorArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
// The first area containing the point, edges included (x .. x + width - 1); -1 when none does.
int FindMonitorArea(const std::vector<MonitorArea>& areas, int px, int py);

// The display on the windowing library (GLFW on X11, with touch beside it).
class PdrDisplay : public Display {
public:
    PdrDisplay(int width, int height);
    ~PdrDisplay() override;

    void Show() override;
    void Hide() override;
    void SetSize(int width, int height) override;
    void SetMinimumSize(int width, int height) override;
    void SetMaximumSize(int width, int height) override;
    void SetPosition(int x, int y) override;
    void SetTitle(const std::string& title) override;
    void RecreateRenderContext() override;
    void SetFullscreen(bool fullscreen) override;
    void UpdateCursor() override;

    GLFWwindow* GetWindow() const override { return window; }
    // Held mouse buttons: 1 left, 2 middle, 4 right.
    uint64_t GetHeldButtons() const { return heldButtons; }
    int GetModifierMask() const { return modifierMask; }

    // User pointer, icon, callbacks and input modes of the window; watches for its destruction
    // by another program.
    void InstallCallbacks();

    // The clock (seconds) that double clicks and double taps are timed by; null restores
    // glfwGetTime.
    static void SetClickClock(double (*clock)());

    // Window callbacks; each finds its display through the window's user pointer.
    static void KeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
    static void CharModsCallback(GLFWwindow* window, unsigned int codepoint, int mods);
    static void MouseButtonCallback(GLFWwindow* window, int button, int action, int mods);
    static void CursorPosCallback(GLFWwindow* window, double x, double y);
    static void ScrollCallback(GLFWwindow* window, double xoffset, double yoffset);
    static void TouchCallback(GLFWwindow* window, int touch, int action, double x, double y);
    static void WindowPosCallback(GLFWwindow* window, int x, int y);
    static void WindowSizeCallback(GLFWwindow* window, int width, int height);
    static void WindowIconifyCallback(GLFWwindow* window, int iconified);
    static void WindowFocusCallback(GLFWwindow* window, int focused);
    static void WindowCloseCallback(GLFWwindow* window);
    static void DropCallback(GLFWwindow* window, int count, const char** paths);
    static void WindowRefreshCallback(GLFWwindow* window);

private:
    void TakeWindowFromContext();
    int ComputeModifierMask();

    uint64_t heldButtons = 0;
    int modifierMask = 0;
    GLFWwindow* window = nullptr;
    GLFWcursor* cursors[DisplayCursor::COUNT] = {};
};

} // namespace v
