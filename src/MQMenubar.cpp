/*
 * Keeps a table of key shortcuts and their commands, builds the menus, whose items show those
 * shortcuts, and sends every command through one dispatcher, RunCommand. RunCommand is reached
 * both from the display's shortcut handlers and from menu selections. Most commands post a
 * notification to the application's queue, and paste reads the clipboard without blocking. While a
 * modal view is shown, only editing shortcuts and quit get through. A hidden update button sits at
 * the right end, and OnLayout narrows it so it leaves room for the overflow title.
 */
#include "MQMenubar.h"

#include "Moniquor.h"
#include "MQNotifications.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUILayout.h"
#include "v/v_Graphics2D.h"
#include "v/v_Log.h"
#include "v/v_Platform.h"

#include <Poco/Format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>

namespace {

using ShortcutHandler = v::EventHandler<MQMenubar, v::Shortcut>;
using MenuHandler = v::EventHandler<MQMenubar, v::VoidEventArg>;

// The order in which an incoming shortcut is compared.
const char* const kShortcutOrder[] = {"new",    "open",        "save",        "save_as",  "quit",       "bigger",     "smaller",
                                      "undo",   "redo",        "cut",         "copy",     "paste",      "select_all", "preferences",
                                      "marker", "clear",       "tab_midi",    "tab_osc",  "tab_gamepad", "tab_artnet", "toggle_fullscreen"};

// Needs g_moniquor to be set.
void Post(v::Notification* notification) { g_moniquor->GetNotificationQueue()->Post(notification); }

// The clipboard's owner is another program: its text is pasted once it has come, without the
// window waiting for it, into the field focused now; the input after it waits for it. Every
// answer ends the paste, text or not.
void Paste() {
    v::Display* display = g_moniquor->GetMainDisplay();
    v::GUI* root = display ? display->GetGUI() : nullptr;
    // A missing display or GUI also gives id 0.
    const uint64_t id = root ? root->BeginPaste() : 0;
    // No field takes the text, or the input waited for the clipboard's owner long enough.
    if (id == 0) return;
    // A copy or cut asked before has acted already: its shortcut ended the input's drain, and the
    // frame ran its command before this key. The text it took still waits to be handed to the
    // clipboard, which it reaches before the clipboard is read.
    g_moniquor->DeliverPostedNotifications();
    // The read ends when the paste's time does: what the clipboard took by then is pasted.
    const auto left = std::chrono::milliseconds(static_cast<long long>(root->GetPasteTimeLeft(id)));
    const bool asked = v::ReadClipboardTextAsync([id](v::ClipboardContent&& content) {
        // The answer can come after the application object is gone; then it is dropped.
        if (!g_moniquor) return;
        // Reads the close ends are no paste's failure.
        if (content.status == v::ClipboardContent::NoAnswer && !g_moniquor->IsExiting())
            V_LOG_INFO(v::GetFrameworkLogger(), "A paste was not made: the clipboard's owner did not give its text in time.");
        const bool text = content.status == v::ClipboardContent::Text;
        // The text moves on to the field; it is not copied on the way.
        auto* pasted = text ? new v::ClipboardNotification(1, std::move(content.text)) : new v::ClipboardNotification(1);
        pasted->SetHasText(text);
        pasted->SetOwnerAnswered(content.status != v::ClipboardContent::NoAnswer);
        // The paste id ties this answer to the paste begun above.
        pasted->SetPasteId(id);
        Post(pasted);
        // The limit is shown in megabytes; shifting by 20 divides bytes by 1,048,576, so a limit
        // of 67108864 bytes shows as 64.
        if (content.status == v::ClipboardContent::TooLarge)
            v::ShowMessageBox("Paste", Poco::format("The clipboard holds more text than Moniquor can paste (%z MB); "
                                                    "nothing was pasted.",
                                                    v::kClipboardReadLimit >> 20));
        else if (content.status == v::ClipboardContent::NoMemory)
            v::ShowMessageBox("Paste", "There was not enough memory to paste the clipboard's text; nothing was pasted.");
    }, left);
    // If the read could not be started, the paste ends at once without text, so the field does not
    // keep waiting.
    if (!asked) root->EndPaste(id, nullptr);
}

// What a shortcut may still do while a modal view is shown: edit its focused field, or quit.
bool RunsOverModal(const std::string& command) {
    for (const char* allowed : {"quit", "undo", "redo", "cut", "copy", "paste", "select_all"})
        if (command == allowed) return true;
    return false;
}

bool ModalShown(v::Display* display) {
    // A null sender falls back to the main display.
    if (!display && g_moniquor) display = g_moniquor->GetMainDisplay();
    v::GUI* gui = display ? display->GetGUI() : nullptr;
    return gui && gui->GetModalView();
}

} // namespace

MQMenubar::MQMenubar() {
    // Looks up a key by its name, with def as the default.
    auto named = [](const char* name, int def) { return v::GetKeyFromName(name, def); };
    // command, control, alt, shift, key, registered with the display
    struct Row {
        const char* command;
        bool control, shift;
        int key;
        bool registered;
    };
    const Row rows[] = {
        {"new", true, false, named("n", v::Key::N), true},
        {"open", true, false, named("o", v::Key::O), true},
        {"save", true, false, named("s", v::Key::S), true},
        {"save_as", true, true, named("s", v::Key::S), true},
        {"quit", true, false, named("q", v::Key::Q), true},
        {"undo", true, false, named("z", v::Key::Z), true},
        {"redo", true, false, named("y", v::Key::Y), true},
        {"cut", true, false, named("x", v::Key::X), true},
        {"copy", true, false, named("c", v::Key::C), true},
        {"paste", true, false, named("v", v::Key::V), true},
        {"select_all", true, false, named("a", v::Key::A), true},
        {"find", true, false, named("f", v::Key::F), false},
        {"replace", true, false, named("h", v::Key::H), false},
        {"find_next", false, false, v::Key::F3, false},
        {"find_prev", true, true, v::Key::F3, false},
        {"preferences", true, false, named(",", v::Key::COMMA), true},
        {"bigger", true, false, v::Key::EQUAL, true},
        {"smaller", true, false, v::Key::MINUS, true},
        {"marker", true, true, named("m", v::Key::M), true},
        {"clear", true, false, named("k", v::Key::K), true},
        {"tab_midi", true, false, v::Key::NUM_1, true},
        {"tab_osc", true, false, v::Key::NUM_2, true},
        {"tab_gamepad", true, false, v::Key::NUM_3, true},
        {"tab_artnet", true, false, v::Key::NUM_4, true},
        {"toggle_fullscreen", false, false, v::Key::F11, true},
    };
    // Alt is false for every entry. The rows that are not registered (find, replace, find_next,
    // find_prev) only give their menu items a shortcut text; the display never delivers them.
    for (const Row& row : rows) shortcuts.push_back(Entry{row.command, v::Shortcut(row.control, false, row.shift, row.key), row.registered});

    g_moniquor->GetNotificationQueue()->AddHandler(
        v::NotificationHandler<MQMenubar, v::ConfigNotification>(this, &MQMenubar::OnConfigNotification));
    if (v::Display* display = g_moniquor->GetMainDisplay()) {
        for (const Entry& entry : shortcuts) {
            if (!entry.registered) continue;
            display->AddShortcutHandler(entry.shortcut, ShortcutHandler(this, &MQMenubar::OnShortcut));
            // Quit's key code is also handed to the display as its closing shortcut.
            if (entry.command == "quit") display->SetClosingShortcut(entry.shortcut.code);
        }
    }

    fileMenu = NewMenu(170);
    AddItem(fileMenu, "New", "new");
    AddItem(fileMenu, "Open...", "open");
    fileMenu->AddSeparator("");
    AddItem(fileMenu, "Save...", "save");
    AddItem(fileMenu, "Save As...", "save_as");
    fileMenu->AddSeparator("");
    fileMenu->AddSeparator("");
    AddItem(fileMenu, "Exit", "quit");
    fileMenu->selectEvent.AddHandler(MenuHandler(this, &MQMenubar::OnCommand));
    // "Open..." is shown but cannot be chosen.
    fileMenu->SetItemEnabled(fileMenu->IndexOfItem("open"), false);

    findMenu = NewMenu(170);
    AddItem(findMenu, "Find...", "find");
    AddItem(findMenu, "Find and Replace...", "replace");
    AddItem(findMenu, "Find Next", "find_next");
    AddItem(findMenu, "Find Previous", "find_prev");
    findMenu->selectEvent.AddHandler(MenuHandler(this, &MQMenubar::OnCommand));

    editMenu = NewMenu(170);
    AddItem(editMenu, "Undo", "undo");
    AddItem(editMenu, "Redo", "redo");
    editMenu->AddSeparator("");
    AddItem(editMenu, "Cut", "cut");
    AddItem(editMenu, "Copy", "copy");
    AddItem(editMenu, "Paste", "paste");
    AddItem(editMenu, "Delete", "delete");
    AddItem(editMenu, "Select All", "select_all");
    editMenu->AddSeparator("");
    // The Find submenu's entry takes the id "find", so disabling "find" below greys this entry.
    editMenu->AddItem("Find", findMenu, "find");
    editMenu->AddSeparator("");
    AddItem(editMenu, "Preferences", "preferences");
    editMenu->selectEvent.AddHandler(MenuHandler(this, &MQMenubar::OnCommand));
    // Copy, Select All and Preferences stay enabled.
    for (const char* id : {"undo", "redo", "cut", "paste", "delete", "find"}) editMenu->SetItemEnabled(editMenu->IndexOfItem(id), false);

    fontMenu = NewMenu(150);
    AddItem(fontMenu, "Bigger", "bigger");
    AddItem(fontMenu, "Smaller", "smaller");
    fontMenu->selectEvent.AddHandler(MenuHandler(this, &MQMenubar::OnCommand));

    formatMenu = NewMenu(120);
    // The Format menu has no select handler; its only item opens the Font submenu.
    formatMenu->AddItem("Font", fontMenu, "");

    actionsMenu = NewMenu(150);
    AddItem(actionsMenu, "Marker", "marker");
    AddItem(actionsMenu, "Clear", "clear");
    actionsMenu->selectEvent.AddHandler(MenuHandler(this, &MQMenubar::OnCommand));

    viewMenu = NewMenu(160);
    AddItem(viewMenu, "MIDI", "tab_midi");
    AddItem(viewMenu, "OSC", "tab_osc");
    AddItem(viewMenu, "GAMEPAD", "tab_gamepad");
    AddItem(viewMenu, "ARTNET", "tab_artnet");
    viewMenu->AddSeparator("");
    AddItem(viewMenu, "Toggle Fullscreen", "toggle_fullscreen");
    viewMenu->selectEvent.AddHandler(MenuHandler(this, &MQMenubar::OnCommand));

    helpMenu = NewMenu(150);
    AddItem(helpMenu, "Moniquor Help", "help");
    AddItem(helpMenu, "Contact Us...", "contact");
    AddItem(helpMenu, "\u2665 Support Us", "supportus");
    helpMenu->AddSeparator("");
    AddItem(helpMenu, "Check for Updates...", "update");
    AddItem(helpMenu, "What's new...", "releases");
    helpMenu->AddSeparator("");
    AddItem(helpMenu, "About " + g_moniquor->GetAppName(), "about");
    helpMenu->selectEvent.AddHandler(MenuHandler(this, &MQMenubar::OnCommand));

    AddMenu("File", fileMenu);
    AddMenu("Edit", editMenu);
    AddMenu("Format", formatMenu);
    AddMenu("Actions", actionsMenu);
    AddMenu("View", viewMenu);
    AddMenu("Help", helpMenu);

    // The spacer stretches, which pushes the update button to the right end.
    auto* spacer = new v::GUIView();
    spacer->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    AddView(spacer);
    spacer->release();

    // Both backgrounds are transparent, and the button starts hidden.
    updateButton = new v::GUIButton();
    updateButton->SetWidth(120);
    if (updateButton->label) updateButton->label->SetText("Update available");
    updateButton->SetBackgroundColorOn(v::Color(0, 0, 0, 0));
    updateButton->UpdateColors();
    updateButton->SetBackgroundColorOff(v::Color(0, 0, 0, 0));
    updateButton->UpdateColors();
    updateButton->SetForegroundColorOff(v::Color(0, 1, 1, 1));
    updateButton->UpdateColors();
    updateButton->SetForegroundColorOn(v::Color(1, 1, 1, 1));
    updateButton->UpdateColors();
    updateButton->SetVisible(false);
    updateButton->event.AddHandler(v::EventHandler<MQMenubar, bool>(this, &MQMenubar::OnUpdateButton));
    AddView(updateButton);
    updateButton->release();
}

// The handlers are removed only while the application exists. The menus are released in every
// case, since the menu bar holds the reference each one got from NewMenu.
MQMenubar::~MQMenubar() {
    if (g_moniquor) {
        g_moniquor->GetNotificationQueue()->RemoveHandler(
            v::NotificationHandler<MQMenubar, v::ConfigNotification>(this, &MQMenubar::OnConfigNotification));
        if (v::Display* display = g_moniquor->GetMainDisplay())
            for (const Entry& entry : shortcuts)
                if (entry.registered) display->RemoveShortcutHandler(entry.shortcut, ShortcutHandler(this, &MQMenubar::OnShortcut));
    }
    for (v::GUIMenu* menu : {fileMenu, findMenu, editMenu, fontMenu, formatMenu, actionsMenu, viewMenu, helpMenu})
        if (menu) menu->release();
}

v::GUIMenu* MQMenubar::NewMenu(float width) {
    auto* menu = new v::GUIMenu();
    menu->SetWidth(width);
    return menu;
}

// Commands without a table entry, such as "delete" and "help", get an empty shortcut text.
void MQMenubar::AddItem(v::GUIMenu* menu, const std::string& label, const std::string& id) {
    const v::Shortcut shortcut = GetShortcut(id);
    menu->AddItemWithShortcut(label, shortcut.code ? shortcut.ToString() : std::string(), id);
}

// Returns the first matching entry, or an empty Shortcut, whose code AddItem treats as none.
v::Shortcut MQMenubar::GetShortcut(const std::string& command) const {
    for (const Entry& entry : shortcuts)
        if (entry.command == command) return entry.shortcut;
    return v::Shortcut();
}

// Returns the first menu whose title text matches, or null.
v::GUIMenu* MQMenubar::GetMenu(const std::string& title) const {
    for (const auto& entry : GetEntries())
        if (entry.first && entry.first->GetText() == title) return entry.second;
    return nullptr;
}

// Only commands in kShortcutOrder can run from a key, and the first match wins. The result is
// always true.
bool MQMenubar::OnShortcut(void* sender, v::Shortcut* shortcut) {
    if (!shortcut) return true;
    for (const char* command : kShortcutOrder) {
        if (GetShortcut(command) == *shortcut) {
            auto* display = static_cast<v::Display*>(sender);
            // The main window's commands never act behind a dialog.
            if (!RunsOverModal(command) && ModalShown(display)) break;
            RunCommand(command, display);
            break;
        }
    }
    return true;
}

// Items of the Find menu never run. A sender outside the listed menus, or an id the menu no longer
// holds, is ignored. The command always runs against the main display.
bool MQMenubar::OnCommand(void* sender, v::VoidEventArg*) {
    auto* menu = static_cast<v::GUIMenu*>(sender);
    if (!menu) return true;
    const std::string id = menu->GetItemId(menu->GetHighlightedIndex());
    if (id.empty() || menu == findMenu) return true;
    if (menu != fileMenu && menu != editMenu && menu != fontMenu && menu != actionsMenu && menu != viewMenu &&
        menu != helpMenu)
        return true;
    if (menu->IndexOfItem(id) < 0) return true;
    RunCommand(id, g_moniquor->GetMainDisplay());
    return true;
}

bool MQMenubar::OnUpdateButton(void*, bool* value) {
    // Acts on the release: the button hides and an update check starts.
    if (value && !*value) {
        updateButton->SetVisible(false);
        g_moniquor->CheckForUpdates(false);
    }
    return true;
}

// Does nothing; configuration changes leave the menu bar as it is.
void MQMenubar::OnConfigNotification(v::ConfigNotification*) {}

void MQMenubar::OnLayout() {
    v::Graphics2D* g = v::GUI::GraphicsOfCurrentDisplay();
    v::GUILabel* more = GetOverflowTitle();
    // Without graphics or the button, the width stays as it was.
    if (!g || !updateButton) return;
    const float moreWidth =
        more->insetLeft + g->MeasureText(more->GetFontSize(), more->GetText(), more->GetFont()) + more->insetRight;
    // The button gets the room left of the overflow title, floored, at least 0 and at most 120
    // units. For example, a frame width of 100 with a title 30 wide at scale 1 gives 70.
    const float width = std::min(120.0f * scale, std::max(0.0f, std::floor(frame.width - moreWidth)));
    // Placed again with the new width in the same settling of the frame.
    if (width != updateButton->GetFrame().width) updateButton->SetWidth(width);
}

void MQMenubar::RunCommand(const std::string& c, v::Display* display) {
    // An unknown command does nothing. "save" and "save_as" go through the application's own
    // PostNotification, and the others through its queue.
    if (!g_moniquor) return;
    if (c == "new") Post(new v::NewNotification());
    else if (c == "save") g_moniquor->PostNotification(new v::FileNotification(2, ""));
    else if (c == "save_as") g_moniquor->PostNotification(new v::FileNotification(3, ""));
    else if (c == "quit") Post(new v::QuitNotification(1));
    else if (c == "undo") Post(new v::UndoNotification());
    else if (c == "redo") Post(new v::RedoNotification());
    else if (c == "cut") Post(new v::ClipboardNotification(2, ""));
    else if (c == "copy") Post(new v::ClipboardNotification(0, ""));
    else if (c == "paste") Paste();
    else if (c == "delete") Post(new v::DeleteNotification());
    else if (c == "select_all") Post(new v::SelectAllNotification());
    else if (c == "preferences") Post(new v::PreferencesNotification(""));
    else if (c == "bigger") g_moniquor->IncreaseFontSize();
    else if (c == "smaller") g_moniquor->DecreaseFontSize();
    else if (c == "marker") g_moniquor->InsertMarker();
    else if (c == "clear") g_moniquor->ClearLog();
    else if (c == "tab_midi") Post(new MQTabNotification(0));
    else if (c == "tab_osc") Post(new MQTabNotification(1));
    else if (c == "tab_gamepad") Post(new MQTabNotification(2));
    else if (c == "tab_artnet") Post(new MQTabNotification(3));
    else if (c == "toggle_fullscreen") {
        // Fullscreen needs a display; without one, nothing happens.
        if (display) display->SetFullscreen(!display->IsFullscreen());
    } else if (c == "help") Post(new v::HelpNotification());
    else if (c == "contact") Post(new v::ContactNotification(""));
    else if (c == "supportus") Post(new v::PreferencesNotification("supportus"));
    else if (c == "update") g_moniquor->CheckForUpdates(false);
    else if (c == "releases") g_moniquor->OpenReleaseNotes();
    else if (c == "about") Post(new v::AboutNotification());
}
