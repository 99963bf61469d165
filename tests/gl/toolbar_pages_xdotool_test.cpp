// Drives the program's log toolbar and preferences dialog in a real window under Xvfb with
// xdotool: a click on the toolbar's "»" brings its hidden items into sight and one on "«" back,
// and a wheel notch over a preferences page scrolls it by at least a row.

#include "gui_window_drive.h"

#include "MQConfigKeys.h"
#include "MQOSCLogView.h"
#include "MQOptionsView.h"
#include "Moniquor.h"

#include "v/v_GUI.h"
#include "v/v_GUILabel.h"
#include "v/v_GUILayout.h"
#include "v/v_GUIScrollPanel.h"
#include "v/v_GUITabPanel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Base SetUp opens the window first; this SetUp then builds the app, makes it the global
// g_moniquor and gives it default config. TearDown empties the GUI before it deletes the app.
class ProgramDrive : public gltest::GUIWindowDrive {
protected:
    ProgramDrive() : GUIWindowDrive("ProgramDrive") {}

    void SetUp() override {
        gltest::GUIWindowDrive::SetUp();
        // A skipped or failed base setup leaves app null, so TearDown deletes nothing.
        if (IsSkipped() || HasFatalFailure()) return;
        app = new Moniquor();
        g_moniquor = app;
        MQSetConfigDefaults(app->GetConfig());
    }
    void TearDown() override {
        // The modal and all views leave the GUI before the app they were built for is deleted.
        if (gui) {
            gui->DismissModal(nullptr);
            gui->RemoveAllViews();
        }
        if (app) {
            app->GetNotificationQueue()->Clear();
            g_moniquor = nullptr;
            delete app;
        }
        gltest::GUIWindowDrive::TearDown();
    }

    // The frame's midpoint is in parent coordinates, so it is converted to window coordinates for
    // the mouse. A frame at (10,20) sized 40 x 30 gives (30,35) before conversion.
    v::GUIPoint Centre(const v::GUIView* view) const {
        const v::Rectangle<float>& f = view->GetFrame();
        return view->ConvertPointToWindow(v::GUIPoint(f.x + f.width / 2, f.y + f.height / 2));
    }

    Moniquor* app = nullptr;
};

} // namespace

TEST_F(ProgramDrive, ToolbarMoreControlsReachHiddenItems) {
    auto* column = new v::GUILayoutVertical();
    column->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    gui->SetLayout(column);
    auto* tab = new MQOSCLogView(-1);
    gui->AddView(tab);
    tab->release();
    // At scale 3.5 the toolbar's items no longer fit, which the assertion below needs.
    gui->SetScale(3.5f);
    Frames(3);
    v::GUIView* toolbar = tab->GetToolbar();
    auto* rows = dynamic_cast<v::GUILayoutRows*>(toolbar->GetLayout());
    // Without overflow there is nothing hidden and neither control could be tested.
    ASSERT_TRUE(rows && rows->Overflows());
    v::GUIView* before = toolbar->FindView("moreBefore");
    v::GUIView* after = toolbar->FindView("moreAfter");
    ASSERT_TRUE(before && after);
    EXPECT_FALSE(before->HasFlag(v::GUIView::Visible));
    ASSERT_TRUE(after->HasFlag(v::GUIView::Visible));

    // "»" until the rate label, the last item, shows whole.
    for (int click = 0; click < 10 && after->HasFlag(v::GUIView::Visible); ++click) {
        // Each click must raise the offset. The loop ends when "»" hides, or after ten clicks.
        const float offset = rows->offset;
        const v::GUIPoint p = Centre(after);
        Mouse({"click", "1"}, p.x, p.y);
        // Frames are drawn until the offset moves; a failure names the click that moved nothing.
        ASSERT_TRUE(FramesUntil([&] { return rows->offset > offset; })) << "click " << click;
        Frames(1);
    }
    EXPECT_FALSE(after->HasFlag(v::GUIView::Visible));
    EXPECT_TRUE(before->HasFlag(v::GUIView::Visible));
    const v::Rectangle<float>& rate = tab->GetRateLabel()->GetFrame();
    // The last item lies between the sight's start and end, within half a unit.
    EXPECT_GE(rate.x, rows->WindowStart() - 0.5f);
    EXPECT_LE(rate.x + rate.width, rows->WindowEnd() + 0.5f);

    // "«" back to the start.
    for (int click = 0; click < 10 && before->HasFlag(v::GUIView::Visible); ++click) {
        const float offset = rows->offset;
        const v::GUIPoint p = Centre(before);
        Mouse({"click", "1"}, p.x, p.y);
        ASSERT_TRUE(FramesUntil([&] { return rows->offset < offset; })) << "click " << click;
        Frames(1);
    }
    // Walking back must land exactly on zero, not merely near it.
    EXPECT_EQ(rows->offset, 0.0f);
    EXPECT_TRUE(after->HasFlag(v::GUIView::Visible));
}

TEST_F(ProgramDrive, WheelNotchScrollsAPageByARow) {
    gui->SetScale(2.0f);
    auto* view = new MQOptionsView();
    gui->PresentModal(view, false, true);
    Frames(3);
    v::GUIView* page = view->GetPage(0);
    // The tab panel's first page is the scroll panel that holds the page, so the page's y drops as
    // it scrolls.
    auto* scroll = dynamic_cast<v::GUIScrollPanel*>(view->tabPanel->GetPage(0));
    ASSERT_TRUE(scroll && scroll->CanScrollVertically());
    const float top = page->GetFrame().y;
    const v::GUIPoint p = Centre(scroll);
    // Button 5: the wheel turned towards the user.
    Mouse({"click", "5"}, p.x, p.y);
    ASSERT_TRUE(FramesUntil([&] { return page->GetFrame().y < top; }));
    // A row is 23 units times the scale, so one notch at scale 2 must move at least 46.
    EXPECT_GE(top - page->GetFrame().y, 23.0f * 2.0f);
    gui->DismissModal(view);
    view->release();
}
