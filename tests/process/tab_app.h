#pragma once

// The application object with its defaults and notifications on, one log tab made without an
// endpoint, and readers of a menu's items.

#include "MQConfigKeys.h"
#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_GUIMenu.h"
#include "v/v_Notification.h"

#include <string>
#include <vector>

namespace mqtest {

template <class Tab>
struct TabApp {
    TabApp() {
        app = new Moniquor();
        g_moniquor = app;
        MQSetConfigDefaults(app->GetConfig());
        app->GetConfig().SetNotificationsEnabled(true);
        tab = new Tab(-1);
    }
    ~TabApp() {
        tab->release();
        app->GetNotificationQueue()->Clear();
        g_moniquor = nullptr;
        delete app;
    }
    TabApp(const TabApp&) = delete;
    TabApp& operator=(const TabApp&) = delete;

    // What the frame loop does with the queued notifications and events.
    void Dispatch() {
        app->GetNotificationQueue()->Dispatch();
        app->GetEventQueue()->Dispatch();
    }
    v::Config& Config() { return app->GetConfig(); }
    // Chooses the item as the menu's pointer handling does.
    void Choose(v::GUIMenu* menu, int index) {
        menu->SetHighlightedIndex(index);
        tab->OnMenuSelect(menu, nullptr);
    }

    Moniquor* app = nullptr;
    Tab* tab = nullptr;
};

inline std::vector<std::string> MenuTexts(v::GUIMenu* menu) {
    std::vector<std::string> out;
    for (int i = 0; i < menu->GetItemCount(); ++i) out.push_back(menu->GetItemText(i));
    return out;
}

inline std::vector<std::string> MenuIds(v::GUIMenu* menu) {
    std::vector<std::string> out;
    for (int i = 0; i < menu->GetItemCount(); ++i) out.push_back(menu->GetItemId(i));
    return out;
}

inline std::vector<bool> MenuChecks(v::GUIMenu* menu) {
    std::vector<bool> out;
    for (int i = 0; i < menu->GetItemCount(); ++i) out.push_back(menu->IsItemChecked(i));
    return out;
}

} // namespace mqtest
