/*
 * Holds one process-wide theme that maps color names to colors, built on first request under a
 * lock. The constructor fills the map from a fixed table of defaults. GetColor returns a reference
 * into the map and adds a zero color for any name it lacks, so callers can read or replace a theme
 * color by name.
 */
#include "v/v_GUITheme.h"

#include <memory>
#include <mutex>

namespace v {

namespace {

// A function-local static is constructed on its first call, so the lock exists before any use,
// whatever order the static objects of other files start in.
std::mutex& ThemeMutex() {
    static std::mutex m;
    return m;
}

// The owning slot destroys the theme at static destruction. Until then, the pointer GetInstance
// returns stays the same.
std::unique_ptr<GUITheme>& ThemeSlot() {
    static std::unique_ptr<GUITheme> slot;
    return slot;
}

} // namespace

GUITheme::GUITheme() {
    const Color clear(0, 0, 0, 0);
    const Color black(0, 0, 0, 1);
    const Color white(1, 1, 1, 1);
    const Color dark(0.1f, 0.1f, 0.1f, 1);
    const Color light(0.8f, 0.8f, 0.8f, 1);
    const Color mid(0.4f, 0.4f, 0.4f, 1);
    const Color selection(1, 1, 1, 0.3f);
    struct Entry {
        const char* key;
        Color color;
    };
    const Entry defaults[] = {
        {"default.background", clear},
        {"default.foreground", white},
        {"default.hover", Color(0.15f, 0.15f, 0.15f, 1)},
        {"default.outline", black},
        {"default.highlight", Color(0.22f, 0.22f, 0.66f, 0.66f)},
        {"default.highlight.outline", Color(0.66f, 0.66f, 1, 1)},
        {"menubar.background", dark},
        {"menubar.foreground", white},
        {"button.background.off", dark},
        {"button.background.on", light},
        {"button.foreground.off", white},
        {"button.foreground.on", dark},
        {"icon.color", white},
        {"label.background", dark},
        {"label.text", white},
        {"slider.background", dark},
        {"slider.value", mid},
        {"slider.text", white},
        {"textField.background", dark},
        {"textField.outline", white},
        {"textField.text", white},
        {"textField.cursor", white},
        {"textField.selection", selection},
        {"textArea.background", dark},
        {"textArea.outline", white},
        {"textArea.text", white},
        {"textArea.cursor", white},
        {"textArea.selection", selection},
        {"scrollbar.background", dark},
        {"scrollbar.cursor.on", light},
        {"scrollbar.cursor.off", mid},
        {"stepper.background", dark},
        {"stepper.text", white},
        {"stepper.button.background.on", light},
        {"stepper.button.text.on", dark},
        {"panelList.background", Color(0.3f, 0.3f, 0.3f, 0.75f)},
        {"panelList.header.background", Color(0.33f, 0.33f, 0.33f, 0.85f)},
        {"panelList.header.hover", Color(0.33f, 0.33f, 0.33f, 0.95f)},
        {"panelList.header.text", white},
        {"panelList.header.icon", Color(1, 1, 1, 0.6f)},
        {"tabPanel.content.background", mid},
        {"tabPanel.header.background.off", dark},
        {"tabPanel.header.background.on", mid},
        {"tabPanel.header.text.off", light},
        {"tabPanel.header.text.on", white},
        {"popup.background", dark},
        {"popup.text", white},
        {"menu.background", Color(0.1f, 0.1f, 0.1f, 0.97f)},
        {"menu.item.background.on", Color(0.25f, 0.25f, 0.25f, 0.75f)},
        {"menu.item.text.off", white},
        {"menu.item.text.on", white},
        {"menu.item.text.disabled", Color(1, 1, 1, 0.5f)},
        {"menu.item.separator", Color(0.75f, 0.75f, 0.75f, 0.15f)},
        {"multiSlider.background", dark},
        {"multiSlider.value", white},
        {"rotary.background", dark},
        {"rotary.foreground", white},
    };
    // emplace leaves an existing key untouched, so a name listed twice in the table would keep its
    // first color.
    for (const Entry& e : defaults) colors.emplace(e.key, e.color);
}

GUITheme* GUITheme::GetInstance() {
    std::lock_guard<std::mutex> lock(ThemeMutex());
    std::unique_ptr<GUITheme>& slot = ThemeSlot();
    // Only the first call builds the theme, and it does so under the lock, so concurrent first
    // calls still share one instance.
    if (!slot) slot.reset(new GUITheme());
    return slot.get();
}

Color& GUITheme::GetColor(const std::string& key) {
    // emplace inserts the zero color only for an unknown key and otherwise returns the stored
    // color. Either way the reference points into the map, so writing through it changes the theme
    // for every later lookup.
    return colors.emplace(key, Color(0, 0, 0, 0)).first->second;
}

} // namespace v
