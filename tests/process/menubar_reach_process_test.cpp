// The real application window at large UI scales, driven with xdotool: Help > About opened
// through the menubar's overflow menu in 700 and 640 pixel windows, and Ctrl+4 scrolling the tab
// bar to the ARTNET tab. Each scenario in a process of its own; pictures under the build folder.
#include "MQAboutView.h"
#include "MQMenubar.h"
#include "Moniquor.h"

#include "app_window.h"

#include "v/v_GUI.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUITabBar.h"
#include "v/v_GUITabPanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using App = mqtest::WindowApp;

bool Shows(App& a, const v::GUIView* menu) {
    const std::vector<v::GUIView*>& stack = a.gui->GetPopupStack();
    return !stack.empty() && stack.back() == menu;
}

// Clicks "»", then "Help", then "About Moniquor": the About view shows. Pictures of the open Help
// menu and of the About view.
void AboutThroughOverflowChild(const std::string& scale, int width) {
    App a({"--general.ui.scale=" + scale, "--general.ui.window.size.width=" + std::to_string(width)});
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetFrame().width == static_cast<float>(width); }));
    a.Frames(5);
    MQMenubar* bar = a.app->GetMenubar();
    v::GUILabel* more = bar->GetOverflowTitle();
    CHILD_CHECK(more->HasFlag(v::GUIView::Visible));
    CHILD_CHECK(!bar->GetEntries().back().first->HasFlag(v::GUIView::Visible));
    const std::string tag = scale + "_" + std::to_string(width);
    a.WindowPicture("menubar_overflow_closed_" + tag + ".png");

    v::GUIMenu* overflow = bar->GetOverflowMenu();
    v::GUIMenu* help = bar->GetMenu("Help");
    // A window that has just appeared may miss the first click.
    for (int attempt = 0; attempt < 5 && !Shows(a, overflow); ++attempt) {
        a.Click(more);
        a.FramesUntil([&] { return Shows(a, overflow); }, std::chrono::seconds(5));
    }
    CHILD_CHECK(Shows(a, overflow));
    const int helpRow = overflow->IndexOfItemWithText("Help");
    CHILD_CHECK(helpRow >= 0);
    a.Click(overflow->GetItems()[static_cast<size_t>(helpRow)].row);
    CHILD_CHECK(a.FramesUntil([&] { return Shows(a, help); }));
    a.WindowPicture("menubar_overflow_help_" + tag + ".png");
    const int aboutRow = help->IndexOfItem("about");
    CHILD_CHECK(aboutRow >= 0);
    a.Click(help->GetItems()[static_cast<size_t>(aboutRow)].row);
    CHILD_CHECK(a.FramesUntil([&] {
        return a.app->GetAboutView() && a.gui->GetModalView() == a.app->GetAboutView();
    }));
    CHILD_CHECK(a.gui->GetPopupStack().empty());
    a.WindowPicture("menubar_overflow_about_" + tag + ".png");
    std::_Exit(0);
}

// At scale 2 the four log tabs do not fit the bar: Ctrl+4 selects ARTNET and slides it whole
// into the bar's strip; Ctrl+1 slides MIDI back.
void CtrlFourShowsArtNetChild() {
    App a({"--general.ui.scale=2"});
    a.Frames(5);
    v::GUITabPanel* panel = a.app->GetTabPanel();
    v::GUITabBar* bar = panel->GetTabBar();
    CHILD_CHECK(bar->nextArrow->HasFlag(v::GUIView::Visible));
    auto whole = [&](unsigned long index) {
        const v::GUIView* tab = bar->GetTabButton(index);
        const v::Rectangle<float>& t = tab->GetFrame();
        const v::Rectangle<float>& s = bar->strip->GetFrame();
        const v::GUIPoint tl = tab->ConvertPointToWindow(v::GUIPoint(t.x, t.y));
        const v::GUIPoint sl = bar->strip->ConvertPointToWindow(v::GUIPoint(s.x, s.y));
        return tl.x >= sl.x - 0.5f && tl.x + t.width <= sl.x + s.width + 0.5f;
    };
    CHILD_CHECK(!whole(3));
    for (int attempt = 0; attempt < 5 && panel->GetSelectedIndex() != 3; ++attempt) {
        a.Keys({"ctrl+4"});
        a.FramesUntil([&] { return panel->GetSelectedIndex() == 3; }, std::chrono::seconds(5));
    }
    CHILD_CHECK(panel->GetSelectedIndex() == 3);
    CHILD_CHECK(a.FramesUntil([&] { return whole(3); }));
    a.WindowPicture("tab_bar_ctrl4_artnet_2.png");
    a.Keys({"ctrl+1"});
    CHILD_CHECK(a.FramesUntil([&] { return panel->GetSelectedIndex() == 0 && whole(0); }));
    std::_Exit(0);
}

class MenubarReachProcess : public mqtest::WindowAppTest {
protected:
    MenubarReachProcess() : WindowAppTest({"xdotool", "import"}) {}
};

} // namespace

TEST_F(MenubarReachProcess, AboutThroughTheOverflowMenuAtScale2In700Pixels) {
    EXPECT_EXIT(AboutThroughOverflowChild("2", 700), ::testing::ExitedWithCode(0), "");
}

TEST_F(MenubarReachProcess, AboutThroughTheOverflowMenuAtScale5In640Pixels) {
    EXPECT_EXIT(AboutThroughOverflowChild("5", 640), ::testing::ExitedWithCode(0), "");
}

TEST_F(MenubarReachProcess, CtrlFourScrollsTheTabBarToArtNet) {
    EXPECT_EXIT(CtrlFourShowsArtNetChild(), ::testing::ExitedWithCode(0), "");
}

}  // namespace MQ_TEST_FILE
