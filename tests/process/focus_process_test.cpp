// The keyboard focus around modal views, pop-ups and the read-only log view, hit testing at a
// large interface scale, and a dialog that follows the window's size, in the real application
// window under Xvfb: keys, typing, clicks, drags and window sizes through xdotool, each scenario
// in a process of its own. Pictures are kept under the build folder.
#include "MQOSCLogView.h"
#include "MQOptionsGeneralView.h"
#include "MQOptionsOSCView.h"
#include "MQOptionsView.h"
#include "Moniquor.h"

#include "app_window.h"

#include "v/v_Config.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUIPopup.h"
#include "v/v_GUIScrollbar.h"
#include "v/v_GUIStepper.h"
#include "v/v_GUITabBar.h"
#include "v/v_GUITabPanel.h"
#include "v/v_GUITextField.h"

#include <Poco/Timestamp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using App = mqtest::WindowApp;

bool Within(const v::GUIView* view, const v::GUIView* ancestor) {
    for (; view; view = view->GetParent())
        if (view == ancestor) return true;
    return false;
}

// Ctrl+, until the preferences show: a window that has just appeared may miss the first keys.
// A second request while they show changes nothing.
MQOptionsView* OpenPreferences(App& a) {
    auto shown = [&] { return a.app->GetOptionsView() && a.gui->GetModalView() == a.app->GetOptionsView(); };
    for (int attempt = 0; attempt < 6 && !shown(); ++attempt) {
        a.Keys({"ctrl+comma"});
        a.FramesUntil(shown, std::chrono::seconds(5));
    }
    CHILD_CHECK(shown());
    a.Frames(3);
    return a.app->GetOptionsView();
}

void CloseWithEscape(App& a) {
    a.Keys({"Escape"});
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetModalView() == nullptr; }));
}

// The OSC log tab, shown by a click on its tab.
MQOSCLogView* ShowOSCTab(App& a) {
    const auto& views = a.app->GetLogViews();
    for (size_t i = 0; i < views.size(); ++i) {
        auto* osc = dynamic_cast<MQOSCLogView*>(views[i]);
        if (!osc) continue;
        a.Click(a.app->GetTabPanel()->GetTabBar()->GetTabButton(i));
        CHILD_CHECK(a.FramesUntil([&] { return a.app->GetTabPanel()->GetSelectedIndex() == static_cast<int>(i); }));
        a.Frames(3);
        return osc;
    }
    CHILD_CHECK(false);
    return nullptr;
}

void FocusByClick(App& a, v::GUIView* view) {
    a.Click(view);
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetFocusedView() == view; }));
}

std::string ConfigText(App& a) {
    a.app->SaveState();
    return mqtest::ReadWholeFile(a.home + "/.Moniquor/app.cfg");
}

// Ctrl+, -> click "Keep log lines" -> Escape -> type 99 and Enter -> Ctrl+,: nothing changed.
void ClosedDialogChild() {
    App a({});
    MQOptionsView* options = OpenPreferences(a);
    auto* general = dynamic_cast<MQOptionsGeneralView*>(options->GetPage(0));
    CHILD_CHECK(general);
    v::GUIStepper<unsigned int>* keep = general->keepLinesStepper;
    const unsigned int before = keep->GetValue();
    const std::string configBefore = ConfigText(a);
    FocusByClick(a, keep->field);
    CloseWithEscape(a);
    a.Type("99");
    a.Keys({"Return"});
    a.Frames(5);
    CHILD_CHECK(keep->field->GetText() == std::to_string(before));
    CHILD_CHECK(!Within(a.gui->GetFocusedView(), options));
    OpenPreferences(a);
    CHILD_CHECK(keep->GetValue() == before);
    CHILD_CHECK(a.app->GetConfig().Get<unsigned int>("general.log.max", 0u) == before);
    CHILD_CHECK(ConfigText(a) == configBefore);
    std::_Exit(0);
}

// OSC tab -> click "Address Filter" -> Ctrl+, -> type zz -> Escape: the filter stays empty, no
// setting changes, and the filter gets the keyboard back.
void FilterBehindDialogChild() {
    App a({});
    MQOSCLogView* osc = ShowOSCTab(a);
    v::GUITextField* filter = osc->GetAddressField();
    FocusByClick(a, filter);
    const std::string configBefore = ConfigText(a);
    MQOptionsView* options = OpenPreferences(a);
    a.Type("zz");
    a.Frames(5);
    a.Picture("preferences_opened_over_the_filter.png");
    CHILD_CHECK(filter->GetText().empty());
    CHILD_CHECK(a.gui->GetFocusedView() == nullptr || Within(a.gui->GetFocusedView(), options));
    CloseWithEscape(a);
    CHILD_CHECK(filter->GetText().empty());
    CHILD_CHECK(ConfigText(a) == configBefore);
    CHILD_CHECK(a.gui->GetFocusedView() == filter);
    a.Type("ab");
    CHILD_CHECK(a.FramesUntil([&] { return filter->GetText() == "ab"; }));
    std::_Exit(0);
}

// Escape with a menu open inside the preferences closes the menu, not the dialog.
void EscapeClosesMenusChild() {
    App a({});
    MQOptionsView* options = OpenPreferences(a);
    v::GUITabBar* tabs = options->tabPanel->GetTabBar();
    a.Click(tabs->GetTabButton(2));
    CHILD_CHECK(a.FramesUntil([&] { return options->tabPanel->GetSelectedIndex() == 2; }));
    MQOptionsOSCView* page = options->GetOSCPage();
    a.Frames(5);
    a.Click(page->GetBrowseButton());
    CHILD_CHECK(a.FramesUntil([&] { return !a.gui->GetPopupStack().empty(); }));
    CHILD_CHECK(a.gui->GetPopupStack().back() == page->GetBrowseMenu());
    a.Picture("preferences_osc_browse_menu_open.png");
    a.Keys({"Escape"});
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetPopupStack().empty(); }));
    a.Frames(5);
    CHILD_CHECK(a.gui->GetModalView() == options);

    // A selector of the general page.
    a.Click(tabs->GetTabButton(0));
    CHILD_CHECK(a.FramesUntil([&] { return options->tabPanel->GetSelectedIndex() == 0; }));
    auto* general = dynamic_cast<MQOptionsGeneralView*>(options->GetPage(0));
    a.Click(general->toolbarPopup);
    CHILD_CHECK(a.FramesUntil([&] { return !a.gui->GetPopupStack().empty(); }));
    CHILD_CHECK(a.gui->GetPopupStack().back() == general->toolbarPopup->GetMenu());
    a.Keys({"Escape"});
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetPopupStack().empty(); }));
    a.Frames(5);
    CHILD_CHECK(a.gui->GetModalView() == options);
    CloseWithEscape(a);
    std::_Exit(0);
}

// A drag of the log's scroll bar ends when the preferences open over it.
void DragEndsChild() {
    App a({});
    MQOSCLogView* osc = ShowOSCTab(a);
    v::GUILogView* log = osc->GetLogView();
    for (int i = 0; i < 400; ++i) log->AppendLine("/line " + std::to_string(i), Poco::Timestamp());
    v::GUIScrollbar* bar = log->GetVerticalScrollbar();
    CHILD_CHECK(a.FramesUntil([&] { return bar->HasFlag(v::GUIView::Visible) && bar->thumbSize < 0.5f; }));
    a.Frames(5);
    const v::Rectangle<float> thumb = bar->GetThumbRect();
    const v::GUIPoint at = bar->ConvertPointToWindow(
        v::GUIPoint(bar->GetFrame().x + thumb.x + thumb.width / 2, bar->GetFrame().y + thumb.y + thumb.height / 2));
    const std::string x = std::to_string(static_cast<int>(at.x));
    auto moveTo = [&](float y) { a.Run({"xdotool", "mousemove", "--window", a.window, x, std::to_string(static_cast<int>(y))}); };
    moveTo(at.y);
    a.Run({"xdotool", "mousedown", "--window", a.window, "1"});
    CHILD_CHECK(a.FramesUntil([&] { return bar->dragging; }));
    const float start = bar->position;
    const float dy = start > 0.5f ? -60.0f : 60.0f;
    moveTo(at.y + dy);
    CHILD_CHECK(a.FramesUntil([&] { return bar->position != start; }));
    const float moved = bar->position;

    OpenPreferences(a);
    moveTo(at.y + 3 * dy);
    a.Frames(10);
    CHILD_CHECK(bar->position == moved);
    a.Run({"xdotool", "mouseup", "--window", a.window, "1"});
    a.Frames(5);
    CHILD_CHECK(bar->position == moved);
    CHILD_CHECK(a.gui->GetModalView() == a.app->GetOptionsView());
    std::_Exit(0);
}

// Tab from "Address Filter" into the read-only log view, and on out of it both ways.
void TabThroughLogChild() {
    App a({});
    MQOSCLogView* osc = ShowOSCTab(a);
    v::GUILogView* log = osc->GetLogView();
    FocusByClick(a, osc->GetAddressField());
    a.Keys({"Tab"});
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetFocusedView() == log; }));
    a.Keys({"Tab"});
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetFocusedView() == osc->GetPortField(); }));
    a.Picture("osc_tab_focus_past_the_log.png");
    a.Keys({"shift+Tab"});
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetFocusedView() == log; }));
    a.Keys({"shift+Tab"});
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetFocusedView() == osc->GetAddressField(); }));
    std::_Exit(0);
}

// The bounding box of the pixels of a picture with a modal view that are not the dimmed pixels
// of the same window without it, searched inward from the edges along the middle row and column.
struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

bool Dimmed(const mqtest::RGBPicture& open, const mqtest::RGBPicture& closed, int x, int y) {
    const unsigned char* o = open.At(x, y);
    const unsigned char* c = closed.At(x, y);
    for (int i = 0; i < 3; ++i)
        if (std::abs(static_cast<int>(o[i]) - static_cast<int>(std::lround(c[i] * 0.4 + 0.25 * 0.6 * 255))) > 6) return false;
    return true;
}

Box ModalBox(const std::string& openPath, const std::string& closedPath) {
    const mqtest::RGBPicture open(openPath);
    const mqtest::RGBPicture closed(closedPath);
    Box b;
    if (!open.pixels || !closed.pixels || open.width != closed.width || open.height != closed.height) return b;
    const int my = open.height / 2;
    const int mx = open.width / 2;
    for (b.left = 0; b.left < open.width && Dimmed(open, closed, b.left, my); ++b.left) {
    }
    for (b.right = open.width - 1; b.right >= 0 && Dimmed(open, closed, b.right, my); --b.right) {
    }
    for (b.top = 0; b.top < open.height && Dimmed(open, closed, mx, b.top); ++b.top) {
    }
    for (b.bottom = open.height - 1; b.bottom >= 0 && Dimmed(open, closed, mx, b.bottom); --b.bottom) {
    }
    return b;
}

// The window shrinks below the preferences and grows back: so does the dialog.
void RegrowChild() {
    App a({});
    int width = 0, height = 0;
    a.WindowSize(width, height);
    CHILD_CHECK(width >= 600 && height >= 550);
    const std::string closed = a.WindowPicture("window_without_dialog.png");
    MQOptionsView* options = OpenPreferences(a);
    const v::Rectangle<float> own = options->GetFrame();
    CHILD_CHECK(own.width == 550 && own.height == 500);
    const Box first = ModalBox(a.WindowPicture("preferences_dialog_before_shrink.png"), closed);

    a.Run({"xdotool", "windowsize", a.window, "460", "380"});
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetFrame().width == 460 && a.gui->GetFrame().height == 380; }));
    a.Frames(5);
    CHILD_CHECK(options->GetFrame() == v::Rectangle<float>(0, 0, 460, 380));
    a.WindowPicture("preferences_dialog_shrunk.png");

    a.Run({"xdotool", "windowsize", a.window, std::to_string(width), std::to_string(height)});
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetFrame().width == width && a.gui->GetFrame().height == height; }));
    a.Frames(5);
    CHILD_CHECK(options->GetFrame().width == 550 && options->GetFrame().height == 500);
    const Box again = ModalBox(a.WindowPicture("preferences_dialog_regrown.png"), closed);
    fprintf(stderr, "dialog box before %d,%d %dx%d, after %d,%d %dx%d\n", first.left, first.top, first.Width(),
            first.Height(), again.left, again.top, again.Width(), again.Height());
    // The drawn dialog (its shadow adds a few pixels) is as large as it was at first.
    CHILD_CHECK(std::abs(first.Width() - 550) <= 8 && std::abs(first.Height() - 500) <= 8);
    CHILD_CHECK(std::abs(again.Width() - first.Width()) <= 1 && std::abs(again.Height() - first.Height()) <= 1);
    std::_Exit(0);
}

// At interface scale 5 the preferences' tabs run past their strip; a click on a part of a tab
// that lies out of the strip, inside the window, selects nothing.
void HiddenTabChild() {
    App a({"--general.ui.scale=5"});
    MQOptionsView* options = OpenPreferences(a);
    a.Frames(10);
    v::GUITabBar* bar = options->tabPanel->GetTabBar();
    CHILD_CHECK(bar->strip->HasFlag(v::GUIView::ClipChildren));
    auto inWindow = [](const v::GUIView* view) {
        const v::Rectangle<float>& f = view->GetFrame();
        const v::GUIPoint o = view->ConvertPointToWindow(v::GUIPoint(f.x, f.y));
        return v::Rectangle<float>(o.x, o.y, f.width, f.height);
    };
    auto inside = [](const v::Rectangle<float>& r, float x, float y) {
        return r.x <= x && x <= r.x + r.width && r.y <= y && y <= r.y + r.height;
    };
    const v::Rectangle<float> strip = inWindow(bar->strip);
    const v::Rectangle<float>& root = a.gui->GetFrame();
    // The first point down the middle of a tab that lies out of the strip and in the window.
    bool found = false;
    v::GUIPoint at;
    for (v::GUIView* tab : bar->GetTabButtons()) {
        const v::Rectangle<float> t = inWindow(tab);
        const float x = t.x + t.width / 2;
        for (float y = t.y + 2; y < t.y + t.height - 2 && !found; y += 4) {
            if (inside(strip, x, y) || !inside(root, x, y)) continue;
            at = v::GUIPoint(x, y);
            found = true;
        }
        if (found) break;
    }
    CHILD_CHECK(found);
    a.Picture("preferences_scale5_tab_bar.png");
    const int selected = options->tabPanel->GetSelectedIndex();
    a.ClickAt(at.x, at.y);
    a.Frames(10);
    CHILD_CHECK(options->tabPanel->GetSelectedIndex() == selected);
    CHILD_CHECK(a.gui->GetModalView() == options);
    std::_Exit(0);
}

class FocusProcess : public mqtest::WindowAppTest {
protected:
    FocusProcess() : WindowAppTest({"xdotool", "import"}) {}
};

} // namespace

TEST_F(FocusProcess, KeysDoNotReachAClosedDialog) { EXPECT_EXIT(ClosedDialogChild(), ::testing::ExitedWithCode(0), ""); }

TEST_F(FocusProcess, DialogTakesTheKeyboardFromTheFilterAndGivesItBack) {
    EXPECT_EXIT(FilterBehindDialogChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FocusProcess, EscapeClosesAMenuInsideThePreferencesFirst) {
    EXPECT_EXIT(EscapeClosesMenusChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FocusProcess, OpeningADialogEndsAScrollBarDrag) { EXPECT_EXIT(DragEndsChild(), ::testing::ExitedWithCode(0), ""); }

TEST_F(FocusProcess, TabMovesOnPastTheReadOnlyLog) { EXPECT_EXIT(TabThroughLogChild(), ::testing::ExitedWithCode(0), ""); }

TEST_F(FocusProcess, DialogGrowsBackWithTheWindow) { EXPECT_EXIT(RegrowChild(), ::testing::ExitedWithCode(0), ""); }

TEST_F(FocusProcess, HiddenTabsAtScaleFiveCannotBeClicked) {
    EXPECT_EXIT(HiddenTabChild(), ::testing::ExitedWithCode(0), "");
}

}  // namespace MQ_TEST_FILE
