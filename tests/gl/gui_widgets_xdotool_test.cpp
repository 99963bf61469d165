// Drives a real window under Xvfb with xdotool: a menubar menu opened and picked by the mouse,
// a tab clicked, and a tab-bar arrow held down so that it repeats.

#include "gui_window_drive.h"
#include "../unit/gui_widget_helpers.h"

#include "v/v_BuiltinResourcePack.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUILayout.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUITabBar.h"
#include "v/v_GUITabPanel.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"
#include "v/v_Resource.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using R = v::Rectangle<float>;
using widgettest::Recorder;

class XdotoolDrive : public gltest::GUIWindowDrive {
protected:
    XdotoolDrive() : GUIWindowDrive("WidgetDrive") {}
};

} // namespace

TEST_F(XdotoolDrive, MenubarMenuOpensAndPicksByMouse) {
    auto* column = new v::GUILayoutVertical();
    gui->SetLayout(column);
    auto* bar = new v::GUIMenubar();
    gui->AddView(bar);
    bar->release();
    auto* file = new v::GUIMenu();
    file->AddItem("Open", nullptr, "open");
    file->AddItem("Save", nullptr, "save");
    file->AddSeparator("sep");
    file->AddItem("Quit", nullptr, "quit");
    auto* view = new v::GUIMenu();
    view->AddItem("Zoom", nullptr, "zoom");
    bar->AddMenu("File", file);
    bar->AddMenu("View", view);
    Recorder<v::VoidEventArg> picks;
    picks.Listen(file->selectEvent);
    Frames(3);

    // Click on "File": its menu opens below the bar and stays open after the release.
    Mouse({"click", "1"}, 20, 12);
    ASSERT_TRUE(FramesUntil([&] { return gui->GetPopupStack().size() == 1u; }));
    EXPECT_EQ(gui->GetPopupStack()[0], file);
    // A few frames to see that the release does not close it.
    Frames(3);
    EXPECT_EQ(gui->GetPopupStack().size(), 1u);
    // Click on "Quit" (rows 25, 25, 1: at 51..76 below the bar at 25).
    Mouse({"click", "1"}, 40, 25 + 60);
    ASSERT_TRUE(FramesUntil([&] { return picks.Count() == 1u; }));
    EXPECT_EQ(file->GetItemId(file->GetHighlightedIndex()), "quit");
    EXPECT_TRUE(gui->GetPopupStack().empty());

    // Press on "File", drag into the menu and release on "Save".
    Mouse({"mousedown", "1"}, 20, 12);
    ASSERT_TRUE(FramesUntil([&] { return gui->GetPopupStack().size() == 1u; }));
    Mouse({}, 40, 25 + 20);
    Mouse({}, 40, 25 + 35);
    ASSERT_TRUE(FramesUntil([&] { return file->GetItemId(file->GetHighlightedIndex()) == "save"; }));
    Mouse({"mouseup", "1"}, 40, 25 + 35);
    ASSERT_TRUE(FramesUntil([&] { return picks.Count() == 2u; }));
    EXPECT_EQ(file->GetItemId(file->GetHighlightedIndex()), "save");
    file->release();
    view->release();
}

TEST_F(XdotoolDrive, TabClickAndHeldArrowRepeat) {
    auto* panel = new v::GUITabPanel();
    gui->AddView(panel);
    panel->release();
    panel->SetFrame(R(0, 0, 480, 320));
    for (int i = 0; i < 10; ++i) {
        auto* page = new v::GUIView();
        panel->AddTab("Tab " + std::to_string(i), page);
        page->release();
    }
    panel->SetSelectedIndex(0);
    Recorder<v::VoidEventArg> changes;
    changes.Listen(panel->selectionChangedEvent);
    Frames(3);
    v::GUITabBar* bar = panel->GetTabBar();
    ASSERT_TRUE(bar->nextArrow->HasFlag(v::GUIView::Visible));

    // Click the second tab.
    v::GUIView* second = bar->GetTabButton(1);
    const v::GUIPoint p = second->ConvertPointToWindow(v::GUIPoint(second->GetFrame().x + 20, 12));
    Mouse({"click", "1"}, p.x, p.y);
    ASSERT_TRUE(FramesUntil([&] { return changes.Count() == 1u; }));
    EXPECT_EQ(panel->GetSelectedIndex(), 1);
    EXPECT_TRUE(panel->GetPage(1)->HasFlag(v::GUIView::Visible));
    EXPECT_FALSE(panel->GetPage(0)->HasFlag(v::GUIView::Visible));

    // Hold the next arrow: the row steps again and again while held, and stops at the release.
    const v::GUIPoint a = bar->nextArrow->ConvertPointToWindow(
        v::GUIPoint(bar->nextArrow->GetFrame().x + 10, bar->nextArrow->GetFrame().y + 10));
    Mouse({"mousedown", "1"}, a.x, a.y);
    const float step = bar->GetTabWidth() / (bar->row->GetFrame().width - bar->strip->GetFrame().width) * 0.75f;
    ASSERT_TRUE(FramesUntil([&] { return bar->scrollPosition >= 2.5f * step; }));
    EXPECT_TRUE(bar->repeating);
    Mouse({"mouseup", "1"}, a.x, a.y);
    ASSERT_TRUE(FramesUntil([&] { return !bar->arrowHeld; }));
    const float stopped = bar->scrollPosition;
    // Frames to see that the row does not step on after the release.
    Frames(20);
    EXPECT_EQ(bar->scrollPosition, stopped);
    EXPECT_LT(bar->row->GetFrame().x, 0);
}
