/*
 * Builds shortcut codes from modifier flags and a key, and turns keys, modifiers and shortcuts
 * into names and back using the windowing library's key names.
 */
#include "v/v_Shortcut.h"

#include <GLFW/glfw3.h>

namespace v {

// For example, control, shift and Key::A give 2 + 1 + 65 * 16 = 1043; this form never sets the
// command bit.
Shortcut::Shortcut(bool control, bool alt, bool shift, int key)
    : code((control ? 2 : 0) + (alt ? 4 : 0) + (shift ? 1 : 0) + key * 16) {}

Shortcut::Shortcut(bool control, bool command, bool alt, bool shift, int key)
    : code((control ? 2 : 0) + (command ? 8 : 0) + (alt ? 4 : 0) + (shift ? 1 : 0) + key * 16) {}

namespace {

// The two tables line up by index, which fixes the display order as Shift, Alt, Ctrl, Cmd.
const char* const kModifierNames[4] = {"Shift", "Alt", "Ctrl", "Cmd"};
const int kModifierBits[4] = {KeyModifier::SHIFT, KeyModifier::ALT, KeyModifier::CONTROL, KeyModifier::COMMAND};

std::string JoinModifiers(int modifiers, const char* separator) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (!(modifiers & kModifierBits[i])) continue;
        if (!text.empty()) text += separator;
        text += kModifierNames[i];
    }
    return text;
}

} // namespace

std::string Shortcut::ToString() const {
    std::string text = JoinModifiers(code & 15, "+");
    if (!text.empty()) text += "+";
    // The key name is upper-cased by ASCII, so a key named "a" shows as "A".
    std::string name = GetKeyName(code >> 4);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text + name;
}

std::string GetKeyName(int key) {
    // F1 is 290, so 290 - 289 gives "F1".
    if (key >= Key::F1 && key <= Key::F25) return "F" + std::to_string(key - 289);
    const char* name = glfwGetKeyName(key, 0);
    return name ? std::string(name) : std::string();
}

int GetKeyFromName(const std::string& name, int defaultKey) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // A linear scan that calls GetKeyName for each code, so the lowest matching code wins.
    for (int key = 32; key <= 347; ++key)
        if (GetKeyName(key) == lower) return key;
    return defaultKey;
}

std::string GetModifierNames(int modifiers) { return JoinModifiers(modifiers, "|"); }

} // namespace v
