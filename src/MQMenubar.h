#pragma once

#include "v/v_Event.h"
#include "v/v_GUIMenu.h"
#include "v/v_Notification.h"
#include "v/v_Shortcut.h"

#include <string>
#include <vector>

namespace v {
class Display;
class GUIButton;
}

// The main window's menubar and its keyboard shortcuts.
class MQMenubar : public v::GUIMenubar {
public:
    struct Entry {
        std::string command;
        v::Shortcut shortcut;
        bool registered;
    };

    MQMenubar();

    bool OnShortcut(void* sender, v::Shortcut* shortcut);
    bool OnCommand(void* sender, v::VoidEventArg* arg);
    bool OnUpdateButton(void* sender, bool* value);
    void OnConfigNotification(v::ConfigNotification* notification);

    // The shortcut of a command; a zero code when the command has none.
    v::Shortcut GetShortcut(const std::string& command) const;
    const std::vector<Entry>& GetShortcuts() const { return shortcuts; }
    v::GUIButton* GetUpdateButton() const { return updateButton; }
    v::GUIMenu* GetMenu(const std::string& title) const;

    // The update button takes at most what the bar leaves beside the "»" title; its text then
    // ends with "…".
    void OnLayout() override;

    // Runs the action of a command id; display is the one that toggles full screen.
    static void RunCommand(const std::string& command, v::Display* display);

protected:
    ~MQMenubar() override;

private:
    v::GUIMenu* NewMenu(float width);
    void AddItem(v::GUIMenu* menu, const std::string& label, const std::string& id);

    std::vector<Entry> shortcuts;
    v::GUIMenu* fileMenu = nullptr;
    v::GUIMenu* findMenu = nullptr;
    v::GUIMenu* editMenu = nullptr;
    v::GUIMenu* fontMenu = nullptr;
    v::GUIMenu* formatMenu = nullptr;
    v::GUIMenu* actionsMenu = nullptr;
    v::GUIMenu* viewMenu = nullptr;
    v::GUIMenu* helpMenu = nullptr;
    v::GUIButton* updateButton = nullptr;
};
