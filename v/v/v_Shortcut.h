#pragma once

#include <string>

namespace v {

// Modifier bits shared by key events, pointer samples and shortcuts.
namespace KeyModifier {
enum Type : int {
    SHIFT = 1,
    CONTROL = 2,
    ALT = 4,
    COMMAND = 8, // the Super key
};
} // namespace KeyModifier

// Key codes: the windowing library's codes (the same numbers as GLFW_KEY_*).
namespace Key {
enum Type : int {
    UNKNOWN = -1,
    SPACE = 32,
    APOSTROPHE = 39,
    COMMA = 44,
    MINUS = 45,
    PERIOD = 46,
    SLASH = 47,
    NUM_0 = 48, NUM_1, NUM_2, NUM_3, NUM_4, NUM_5, NUM_6, NUM_7, NUM_8, NUM_9,
    SEMICOLON = 59,
    EQUAL = 61,
    A = 65, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    LEFT_BRACKET = 91,
    BACKSLASH = 92,
    RIGHT_BRACKET = 93,
    GRAVE_ACCENT = 96,
    WORLD_1 = 161,
    WORLD_2 = 162,
    ESCAPE = 256,
    ENTER = 257,
    TAB = 258,
    BACKSPACE = 259,
    INSERT = 260,
    DELETE = 261,
    RIGHT = 262,
    LEFT = 263,
    DOWN = 264,
    UP = 265,
    PAGE_UP = 266,
    PAGE_DOWN = 267,
    HOME = 268,
    END = 269,
    CAPS_LOCK = 280,
    SCROLL_LOCK = 281,
    NUM_LOCK = 282,
    PRINT_SCREEN = 283,
    PAUSE = 284,
    F1 = 290, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13,
    F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24, F25,
    KP_0 = 320, KP_1, KP_2, KP_3, KP_4, KP_5, KP_6, KP_7, KP_8, KP_9,
    KP_DECIMAL = 330,
    KP_DIVIDE = 331,
    KP_MULTIPLY = 332,
    KP_SUBTRACT = 333,
    KP_ADD = 334,
    KP_ENTER = 335,
    KP_EQUAL = 336,
    LEFT_SHIFT = 340,
    LEFT_CONTROL = 341,
    LEFT_ALT = 342,
    LEFT_SUPER = 343,
    RIGHT_SHIFT = 344,
    RIGHT_CONTROL = 345,
    RIGHT_ALT = 346,
    RIGHT_SUPER = 347,
    MENU = 348,
};
} // namespace Key

// A key pressed together with a set of modifiers: code = modifier bits + key code * 16.
// Equal codes are the same shortcut.
struct Shortcut {
    int code = 0;

    Shortcut() = default;
    Shortcut(bool control, bool alt, bool shift, int key);
    Shortcut(bool control, bool command, bool alt, bool shift, int key);

    int GetKey() const { return code >> 4; }
    int GetModifiers() const { return code & 15; }

    // The label shown beside menu items, for example "Shift+Ctrl+F3".
    std::string ToString() const;

    bool operator==(const Shortcut& o) const { return code == o.code; }
    bool operator!=(const Shortcut& o) const { return code != o.code; }
};

// "F1" to "F25", else the text the key types on the current layout (main thread); empty when
// the key has none.
std::string GetKeyName(int key);
// The lowest key code (32..347) whose name equals the name lower-cased by ASCII; else defaultKey.
int GetKeyFromName(const std::string& name, int defaultKey);
// "Shift", "Alt", "Ctrl", "Cmd" for the bits set, joined by "|".
std::string GetModifierNames(int modifiers);

} // namespace v
