// What the keyboard reaches in the real application window under Xvfb, driven with xdotool: Tab
// through every preferences page keeps the focused field in sight (the page scrolls to it) at
// interface scales 1 and 2, and the main window's shortcuts do nothing behind an open dialog
// while its field's editing keys and quitting still work. Each scenario runs in a process of its
// own; pictures are kept under the build folder.
#include "MQLogView.h"
#include "MQOSCLogView.h"
#include "MQOptionsOSCView.h"
#include "MQOptionsGeneralView.h"
#include "MQOptionsView.h"
#include "Moniquor.h"

#include "app_window.h"
#include "child_process.h"
#include "program_start.h"
#include "screen_picture.h"
#include "xdotool.h"

#include "v/v_Config.h"
#include "v/v_GUI.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIScrollPanel.h"
#include "v/v_GUIStepper.h"
#include "v/v_GUITabBar.h"
#include "v/v_GUITabPanel.h"
#include "v/v_GUITextField.h"
#include "fresh_directory.h"

#include <Poco/File.h>
#include <Poco/Process.h>
#include <Poco/Timestamp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using App = mqtest::WindowApp;
using R = v::Rectangle<float>;

MQOptionsView* OpenPreferences(App& a) {
    a.Keys({"ctrl+comma"});
    CHILD_CHECK(a.FramesUntil([&] { return a.app->GetOptionsView() && a.gui->GetModalView() == a.app->GetOptionsView(); }));
    a.Frames(3);
    return a.app->GetOptionsView();
}

R InWindow(const v::GUIView* view) {
    const R& f = view->GetFrame();
    const v::GUIPoint o = view->ConvertPointToWindow(v::GUIPoint(f.x, f.y));
    return R(o.x, o.y, f.width, f.height);
}

// The focused view lies whole inside the visible window of the page's scroll panel and of the
// window itself (a unit of rounding allowed).
bool InSight(App& a, v::GUIScrollPanel* page) {
    v::GUIView* focused = a.gui->GetFocusedView();
    if (!focused) return false;
    const R f = InWindow(focused);
    const R w = InWindow(page->container);
    const R& g = a.gui->GetFrame();
    auto inside = [&](const R& o) {
        return f.x >= o.x - 1 && f.y >= o.y - 1 && f.x + f.width <= o.x + o.width + 1 && f.y + f.height <= o.y + o.height + 1;
    };
    const bool ok = inside(w) && inside(g);
    if (!ok)
        fprintf(stderr, "out of sight: %s at %.0f,%.0f %.0fx%.0f, window %.0f,%.0f %.0fx%.0f\n", page->GetContentView()->name.c_str(),
                f.x, f.y, f.width, f.height, w.x, w.y, w.width, w.height);
    return ok;
}

// Default window: Preferences > OSC, click "Multicast Group", Tab three times, type 9: the
// field that took the 9 is on screen. Then every page is walked with Tab to its end and around,
// and back once with Shift+Tab, each focused field in sight.
void TabWalkChild(const std::string& scaleArg, const std::string& tag) {
    App a(scaleArg.empty() ? std::vector<std::string>{} : std::vector<std::string>{scaleArg});
    int width = 0, height = 0;
    a.WindowSize(width, height);
    CHILD_CHECK(width == 700 && height == 800);
    MQOptionsView* options = OpenPreferences(a);
    v::GUITabPanel* tabs = options->tabPanel;

    if (tag == "1") {
        options->SelectPage("osc");
        a.Frames(5);
        MQOptionsOSCView* osc = options->GetOSCPage();
        auto* page = static_cast<v::GUIScrollPanel*>(tabs->GetPage(2));
        a.Click(osc->GetMulticastGroupField());
        CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetFocusedView() == osc->GetMulticastGroupField(); }));
        a.Keys({"Tab", "Tab", "Tab"});
        a.Frames(5);
        v::GUIView* focused = a.gui->GetFocusedView();
        CHILD_CHECK(focused && focused != osc->GetMulticastGroupField());
        CHILD_CHECK(InSight(a, page));
        a.Type("9");
        auto* field = dynamic_cast<v::GUITextField*>(focused);
        CHILD_CHECK(field && a.FramesUntil([&] { return field->GetText().find('9') != std::string::npos; }));
        CHILD_CHECK(InSight(a, page));
        a.Picture("tab_in_sight_osc_typed_9_scale1.png");
        a.Keys({"Escape"});
        CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetModalView() == nullptr; }));
        options = OpenPreferences(a);
    }

    int walked = 0;
    for (int i = 0; options->GetPage(i); ++i) {
        v::GUIView* content = options->GetPage(i);
        auto* page = static_cast<v::GUIScrollPanel*>(tabs->GetPage(static_cast<unsigned long>(i)));
        options->SelectPage(content->name);
        a.Frames(5);
        std::vector<v::GUIView*> fields;
        a.gui->CollectFocusCandidates(page, fields);
        fprintf(stderr, "scale %s page %s: %zu fields, scrolls %d\n", tag.c_str(), content->name.c_str(), fields.size(),
                page->CanScrollVertically() ? 1 : 0);
        if (fields.empty()) continue;
        ++walked;
        a.gui->SetFocus(fields[0]);
        a.Frames(3);
        CHILD_CHECK(InSight(a, page));
        for (size_t k = 1; k <= fields.size(); ++k) {
            v::GUIView* next = fields[k % fields.size()];
            a.Keys({"Tab"});
            CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetFocusedView() == next; }));
            a.Frames(2);
            CHILD_CHECK(InSight(a, page));
            if (k + 1 == fields.size()) a.Picture("tab_in_sight_" + content->name + "_last_scale" + tag + ".png");
        }
        a.Keys({"shift+Tab"});
        CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetFocusedView() == fields.back(); }));
        a.Frames(2);
        CHILD_CHECK(InSight(a, page));
    }
    CHILD_CHECK(walked >= 4);
    std::_Exit(0);
}

MQLogView* ShowOSCLog(App& a) {
    const auto& views = a.app->GetLogViews();
    for (size_t i = 0; i < views.size(); ++i) {
        if (!dynamic_cast<MQOSCLogView*>(views[i])) continue;
        a.Click(a.app->GetTabPanel()->GetTabBar()->GetTabButton(i));
        CHILD_CHECK(a.FramesUntil([&] { return a.app->GetTabPanel()->GetSelectedIndex() == static_cast<int>(i); }));
        return views[i];
    }
    CHILD_CHECK(false);
    return nullptr;
}

// 20 OSC lines, Ctrl+, and then every command shortcut of the menubar: nothing changes behind the
// dialog. The field's editing keys still edit it, and after Escape the same keys act again.
void ShortcutsBehindDialogChild() {
    App a({});
    MQLogView* osc = ShowOSCLog(a);
    v::GUILogView* log = osc->GetLogView();
    for (int i = 0; i < 20; ++i) log->AppendLine("/fader/" + std::to_string(i) + " ,f 0.5", Poco::Timestamp());
    a.Frames(5);
    CHILD_CHECK(log->lineCount == 20);
    const std::string text = log->GetText();
    const int tab = a.app->GetTabPanel()->GetSelectedIndex();
    const unsigned int fontSize = a.app->GetConfig().Get<unsigned int>("general.log.font.size", 0u);
    const bool fullscreen = a.app->GetMainDisplay()->IsFullscreen();

    MQOptionsView* options = OpenPreferences(a);
    auto* general = dynamic_cast<MQOptionsGeneralView*>(options->GetPage(0));
    CHILD_CHECK(general);
    v::GUITextField* keep = general->keepLinesStepper->field;
    a.Click(keep);
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetFocusedView() == keep; }));
    const std::string keepText = keep->GetText();
    CHILD_CHECK(!keepText.empty());

    a.Keys({"ctrl+k", "ctrl+shift+m", "ctrl+1", "ctrl+3", "ctrl+4", "ctrl+equal", "ctrl+equal", "ctrl+minus",
            "ctrl+s", "ctrl+shift+s", "ctrl+n", "ctrl+comma", "F11", "ctrl+2"});
    a.Frames(30);
    a.Picture("shortcuts_behind_preferences.png");
    CHILD_CHECK(a.gui->GetModalView() == options);
    CHILD_CHECK(log->lineCount == 20);
    CHILD_CHECK(log->GetText() == text);
    CHILD_CHECK(a.app->GetTabPanel()->GetSelectedIndex() == tab);
    CHILD_CHECK(a.app->GetConfig().Get<unsigned int>("general.log.font.size", 0u) == fontSize);
    CHILD_CHECK(a.app->GetMainDisplay()->IsFullscreen() == fullscreen);
    CHILD_CHECK(a.Shown().find("--file-selection") == std::string::npos);
    CHILD_CHECK(a.gui->GetFocusedView() == keep);

    // The field's own editing keys: select all, cut, undo.
    a.Keys({"ctrl+a", "ctrl+x"});
    CHILD_CHECK(a.FramesUntil([&] { return keep->GetText().empty(); }));
    a.Keys({"ctrl+z"});
    CHILD_CHECK(a.FramesUntil([&] { return keep->GetText() == keepText; }));

    // Closed, the same keys reach the main window again.
    a.Keys({"Escape"});
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetModalView() == nullptr; }));
    a.Keys({"ctrl+shift+m"});
    CHILD_CHECK(a.FramesUntil([&] { return log->lineCount == 21; }));
    a.Keys({"ctrl+k"});
    CHILD_CHECK(a.FramesUntil([&] { return log->lineCount == 0; }));
    a.Keys({"ctrl+1"});
    CHILD_CHECK(a.FramesUntil([&] { return a.app->GetTabPanel()->GetSelectedIndex() != tab; }));

    // Quitting works behind a dialog.
    OpenPreferences(a);
    a.Keys({"ctrl+q"});
    CHILD_CHECK(a.FramesUntil([&] { return a.receiver.quit; }));
    std::_Exit(0);
}

class KeyboardReach : public mqtest::WindowAppTest {
protected:
    KeyboardReach() : WindowAppTest({"xdotool", "import"}) {}
};

} // namespace

TEST_F(KeyboardReach, TabKeepsTheFocusedFieldInSightAtScaleOne) {
    EXPECT_EXIT(TabWalkChild("", "1"), ::testing::ExitedWithCode(0), "");
}

TEST_F(KeyboardReach, TabKeepsTheFocusedFieldInSightAtScaleTwo) {
    EXPECT_EXIT(TabWalkChild("--general.ui.scale=2", "2"), ::testing::ExitedWithCode(0), "");
}

TEST_F(KeyboardReach, MainWindowShortcutsDoNothingBehindADialog) {
    EXPECT_EXIT(ShortcutsBehindDialogChild(), ::testing::ExitedWithCode(0), "");
}

// The real program: Ctrl+, then Ctrl+Q ends it with status 0.
TEST_F(KeyboardReach, QuitEndsTheProgramBehindThePreferences) {
    const std::string home = mqtest::FreshDirectory();
    mqtest::ChildProcess app;
    ASSERT_TRUE(mqtest::StartAndWaitForInit(
        app, [&] { return app.Start({MQ_MONIQUOR_EXE}, home + "/out.log", {{"HOME", home}, {"ASAN_OPTIONS", "detect_leaks=0"}}); }))
        << app.Output();
    const std::string window = mqtest::ShownWindow("Moniquor");
    ASSERT_FALSE(window.empty());
    mqtest::ScreenPicture before, open;
    const std::string dir = mqtest::PictureDir();
    ASSERT_TRUE(mqtest::WaitForPicture(before, window, dir + "/quit_behind_preferences_before.png",
                                       [](const mqtest::ScreenPicture& p) {
                                           // The menubar's titles drawn.
                                           return p.Count(0, 0, p.width, 25, [](const unsigned char* c) {
                                               return c[0] > 150 && c[1] > 150 && c[2] > 150;
                                           }) > 30;
                                       }));
    // The dialog covers the middle of the window once it shows.
    ASSERT_TRUE(mqtest::WaitForFocus(window));
    mqtest::RunToEnd({"xdotool", "key", "--window", window, "ctrl+comma"}, std::string());
    ASSERT_TRUE(mqtest::WaitForPicture(open, window, dir + "/quit_behind_preferences.png", [&](const mqtest::ScreenPicture& p) {
        return p.Differences(before, p.width / 2 - 100, p.height / 2 - 100, p.width / 2 + 100, p.height / 2 + 100) > 20000;
    }, std::chrono::seconds(60)));
    mqtest::RunToEnd({"xdotool", "key", "--window", window, "ctrl+q"}, std::string());
    ASSERT_TRUE(app.Wait(std::chrono::seconds(60))) << app.Output();
    EXPECT_EQ(app.ExitCode(), 0) << app.Output();
    Poco::File(home).remove(true);
}

}  // namespace MQ_TEST_FILE
