#pragma once

// A preferences page on the application object with its defaults, the keys its changes post,
// and the pointer and menu actions a user takes on its widgets.

#include "MQConfigKeys.h"
#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUIPopup.h"
#include "v/v_GUIView.h"
#include "v/v_Notification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mqtest {

// A release inside the view, as the pointer gives it.
inline void Click(v::GUIView* view) {
    const v::Rectangle<float>& f = view->GetFrame();
    const v::GUIPoint centre = view->ConvertPointToWindow(v::GUIPoint(f.x + f.width / 2, f.y + f.height / 2));
    view->OnPointerUp(0, centre.x, centre.y, 0);
}

// Chooses a pop-up item as its menu does.
inline void Choose(v::GUIPopup* popup, int index) {
    popup->GetMenu()->SetHighlightedIndex(index);
    popup->OnMenuSelect(popup->GetMenu(), nullptr);
}

struct KeyRecorder {
    std::vector<std::string> keys;
    void On(v::ConfigNotification* n) { keys.push_back(n->GetKey()); }
};

struct EventCounter {
    int count = 0;
    bool OnVoid(void*, v::VoidEventArg*) {
        ++count;
        return false;
    }
};

template <class Page>
class OptionsPageTest : public ::testing::Test {
protected:
    // Makes the application object and the page, laid out at width x height; the keys that
    // change from then on are recorded.
    void Open(float width, float height) {
        app = new Moniquor();
        g_moniquor = app;
        MQSetConfigDefaults(app->GetConfig());
        app->GetConfig().SetNotificationsEnabled(true);
        app->GetNotificationQueue()->Clear();
        page = new Page();
        page->SetFrame(v::Rectangle<float>(0, 0, width, height));
        page->LayoutIfNeededRecursive();
        app->GetNotificationQueue()->AddHandler(
            v::NotificationHandler<KeyRecorder, v::ConfigNotification>(&recorder, &KeyRecorder::On));
    }
    void TearDown() override {
        if (page) page->release();
        if (!app) return;
        app->GetNotificationQueue()->Clear();
        g_moniquor = nullptr;
        delete app;
    }
    // Delivers the posted notifications and events; gives the keys that changed.
    std::vector<std::string> Dispatch() {
        recorder.keys.clear();
        app->GetEventQueue()->Dispatch();
        app->GetNotificationQueue()->Dispatch();
        return recorder.keys;
    }
    v::Config& Config() { return app->GetConfig(); }

    Moniquor* app = nullptr;
    Page* page = nullptr;
    KeyRecorder recorder;
};

} // namespace mqtest
