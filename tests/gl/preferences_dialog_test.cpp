// The preferences dialog on a real GL3 context: its shown and hidden hooks through the GUI root,
// page selection by name, pictures of its pages kept as PNGs under the build folder, every page
// checked for cut text and overlaps at several UI scales and window sizes, and its menus.

#include "gl_test_support.h"
#include "fit_check.h"
#include "picture_fixture.h"
#include "midi_fake.h"

#include "MQConfigKeys.h"
#include "MQMenubar.h"
#include "MQOptionsGeneralView.h"
#include "MQOptionsMIDIView.h"
#include "MQOptionsView.h"
#include "Moniquor.h"

#include "v/native/v_MIDI_JUCE.h"
#include "v/v_Config.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUIDialog.h"
#include "v/v_GUILabel.h"
#include "v/v_GUILayout.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUIPopup.h"
#include "v/v_GUIScrollPanel.h"
#include "v/v_GUIStepper.h"
#include "v/v_GUITabBar.h"
#include "v/v_GUITabPanel.h"
#include "v/v_GUITextArea.h"
#include "v/v_GUITextField.h"
#include "v/v_Graphics2D.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Counts the GUI root's calls of the shown and hidden hooks and passes them on.
class CountingOptionsView : public MQOptionsView {
public:
    void OnAddedToParent() override {
        ++shown;
        MQOptionsView::OnAddedToParent();
    }
    void OnRemovedFromParent() override {
        ++hidden;
        MQOptionsView::OnRemovedFromParent();
    }
    int shown = 0;
    int hidden = 0;
};

class PreferencesDialog : public ::testing::Test {
protected:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 560;

    void SetUp() override {
        ASSERT_TRUE(window.Open(kWidth, kHeight));
        gui = window.gui;
        gui->SetSize(kWidth, kHeight);
        gui->backgroundColor = v::Color(0.16f, 0.16f, 0.18f, 1);

        v::MIDI::settings.clear();
        app = new Moniquor();
        g_moniquor = app;
        MQSetConfigDefaults(app->GetConfig());
        app->GetConfig().SetNotificationsEnabled(true);
        fake.PlugInput("Keystation 49", "hw:1");
        fake.PlugInput("nanoPAD2 \x1b[31mPAD", "hw:2");
        midi = std::make_unique<v::PdrMIDI>(fake.MakeLayer(), app->GetEventQueue(), false);
        v::MIDI::SetInstance(midi.get());
        midi->RefreshDevices();
        app->GetEventQueue()->Dispatch();
    }
    void TearDown() override {
        if (gui) gui->DismissModal(nullptr);
        if (view) view->release();
        if (app) {
            app->GetEventQueue()->Dispatch();
            v::MIDI::SetInstance(nullptr);
            midi.reset();
            app->GetNotificationQueue()->Clear();
            g_moniquor = nullptr;
            delete app;
        }
        v::MIDI::settings.clear();
        window.Close();
    }

    // A change of size reaches one level of the tree per frame: enough frames for the deepest page.
    static constexpr int kPasses = 10;

    // Lays out and draws a few frames, reads the window back and keeps it as
    // gl_output/preferences_NAME.png.
    void Render(const std::string& name) { pixels = window.Picture("preferences_" + name + ".png", kPasses); }
    // Distinct colours in the rectangle: a blank area has one or two.
    size_t Colours(const v::Rectangle<float>& r) const {
        std::vector<uint32_t> seen;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height) && y < kHeight; ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width) && x < kWidth; ++x) {
                const size_t i = static_cast<size_t>((y * kWidth + x) * 4);
                const uint32_t c = (uint32_t(pixels[i]) << 16) | (uint32_t(pixels[i + 1]) << 8) | pixels[i + 2];
                if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
                if (seen.size() > 50) return seen.size();
            }
        return seen.size();
    }

    gltest::PictureWindow window;
    v::GUI* gui = nullptr;
    Moniquor* app = nullptr;
    mqtest::FakeMIDI fake;
    std::unique_ptr<v::PdrMIDI> midi;
    CountingOptionsView* view = nullptr;
    std::vector<uint8_t> pixels;
};

} // namespace

TEST_F(PreferencesDialog, PagesInTabOrderAndSelectionByViewName) {
    view = new CountingOptionsView();
    v::GUITabPanel* tabs = view->tabPanel;
    const char* names[] = {"general", "midi", "osc", "gamepad", "artnet", "supportus"};
    const char* titles[] = {"General", "MIDI", "OSC", "GAMEPAD", "ARTNET", "\xE2\x99\xA5 Support Us"};
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(view->GetPage(i), nullptr);
        EXPECT_EQ(view->GetPage(i)->name, names[i]);
        EXPECT_EQ(tabs->GetTabBar()->GetTabTitle(static_cast<unsigned long>(i)), titles[i]);
    }
    EXPECT_EQ(view->GetPage(6), nullptr);
    EXPECT_EQ(view->titleLabel->GetText(), "Preferences");
    EXPECT_EQ(view->okButton->label->GetText(), "Done");
    // A new dialog opens on "General"; "supportus" brings the last tab to the front.
    EXPECT_EQ(tabs->GetSelectedIndex(), 0);
    view->SelectPage("supportus");
    EXPECT_EQ(tabs->GetSelectedIndex(), 5);
    // Of an existing dialog too, from whatever page it shows.
    view->SelectPage("osc");
    EXPECT_EQ(tabs->GetSelectedIndex(), 2);
    view->SelectPage("supportus");
    EXPECT_EQ(tabs->GetSelectedIndex(), 5);
    view->SelectPage("midi");
    for (const char* other : {"", "General", "MIDI", "SUPPORTUS", "Support Us", "\xE2\x99\xA5 Support Us", "nothing"}) {
        view->SelectPage(other);
        EXPECT_EQ(tabs->GetSelectedIndex(), 1) << other;
    }
}

TEST_F(PreferencesDialog, ShowHideShowRunsTheHooksTwiceAndKeepsThePage) {
    view = new CountingOptionsView();
    auto* other = new v::GUIDialog();
    // While another modal view is on screen the request waits: no hook yet.
    gui->PresentModal(other, false, true);
    gui->PresentModal(view, false, true);
    EXPECT_EQ(view->shown, 0);
    gui->DismissModal(other);
    EXPECT_EQ(gui->GetModalView(), view);
    EXPECT_EQ(view->shown, 1);
    EXPECT_EQ(view->hidden, 0);
    view->SelectPage("gamepad");
    // "Done" closes it.
    bool released = false;
    view->OnButtonEvent(view->okButton, &released);
    EXPECT_EQ(gui->GetModalView(), nullptr);
    EXPECT_EQ(view->hidden, 1);
    gui->PresentModal(view, false, true);
    EXPECT_EQ(view->shown, 2);
    EXPECT_EQ(view->tabPanel->GetSelectedIndex(), 3);
    // Escape closes it the same way.
    v::Display::KeyEventData escape;
    escape.key = 256;
    escape.state = 2;
    gui->OnDisplayKey(window.display.get(), &escape);
    EXPECT_EQ(gui->GetModalView(), nullptr);
    EXPECT_EQ(view->shown, 2);
    EXPECT_EQ(view->hidden, 2);
    other->release();
}

TEST_F(PreferencesDialog, PicturesOfTheGeneralMIDIAndGamePadPages) {
    view = new CountingOptionsView();
    gui->PresentModal(view, false, true);
    const v::Rectangle<float>& f = view->GetFrame();
    ASSERT_GT(f.width, 0);
    Render("general");
    // The page area right of the tabs carries drawn widgets and text.
    const v::Rectangle<float> pageArea(f.x + 0.4f * f.width, f.y + 60, 0.5f * f.width, 200);
    EXPECT_GT(Colours(pageArea), 10u);
    for (const char* page : {"midi", "gamepad"}) {
        view->SelectPage(page);
        Render(page);
        EXPECT_GT(Colours(pageArea), 10u) << page;
    }
    // The lower part of the long MIDI page.
    view->SelectPage("midi");
    auto* scroll = dynamic_cast<v::GUIScrollPanel*>(view->tabPanel->GetPage(1));
    ASSERT_NE(scroll, nullptr);
    Render("midi");
    v::GUIView* page = view->GetPage(1);
    ASSERT_GE(page->GetChildren().size(), 5u);
    const v::Rectangle<float>& channels = page->GetChildren()[4]->GetFrame();
    scroll->ScrollToPoint(v::GUIPoint(1, channels.y + channels.height + 10));
    Render("midi_middle");
    scroll->ScrollToPoint(v::GUIPoint(1, page->GetFrame().height - 1));
    Render("midi_lower");
    view->SelectPage("gamepad");
    Render("gamepad");
    scroll = dynamic_cast<v::GUIScrollPanel*>(view->tabPanel->GetPage(3));
    scroll->ScrollToPoint(v::GUIPoint(1, view->GetPage(3)->GetFrame().height - 1));
    Render("gamepad_lower");
}

using gltest::FitCheck;

// Every page at UI scales 1, 1.5 and 2 in a large and a small window: no text is cut without "…"
// (none at all where the dialog has its own size), wrapped texts have the height of their lines,
// nothing overlaps or sticks out of its row, fields keep a usable width. Pictures at scales 1
// and 2.
TEST_F(PreferencesDialog, PagesFitAtEveryScaleAndWindowSize) {
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{1280, 1024}, Size{800, 600}}) {
        window.Close();
        ASSERT_TRUE(window.Open(size.w, size.h));
        gui = window.gui;
        gui->SetSize(static_cast<float>(size.w), static_cast<float>(size.h));
        gui->backgroundColor = v::Color(0.16f, 0.16f, 0.18f, 1);
        // The longest number the keep-lines stepper can show, and the ZeroConf name field shown.
        app->GetConfig().Set<unsigned int>(MQConfigKeys::kGeneralLogMax, 4294967295u);
        app->GetConfig().Set<std::string>("osc.advertise", "CUSTOM");
        app->GetConfig().Set<std::string>("osc.advertise.custom", "Stage Left Monitor");
        for (const float scale : {1.0f, 1.5f, 2.0f}) {
            const std::string tag = std::to_string(size.w) + "x" + std::to_string(size.h) + "_" +
                                    (scale == 1.5f ? std::string("1.5") : std::to_string(static_cast<int>(scale)));
            SCOPED_TRACE(tag);
            gui->SetScale(scale);
            view = new CountingOptionsView();
            gui->PresentModal(view, false, true);
            // The donation titles arrive through the event queue.
            app->GetEventQueue()->Dispatch();
            for (int page = 0; page < 6; ++page) {
                v::GUIView* p = view->GetPage(page);
                view->SelectPage(p->name);
                const std::vector<uint8_t> shot = window.Draw(kPasses);
                FitCheck check(*gui->GetGraphics(), scale);
                check.Walk(view, "dialog");
                for (const std::string& fault : check.faults) ADD_FAILURE() << p->name << ": " << fault;
                // The dialog at its own size shows every text whole.
                if (size.w == 1280 || scale == 1.0f) {
                    for (const std::string& cut : check.elided) ADD_FAILURE() << p->name << " cut: " << cut;
                }
                if (scale == 1.5f) continue;
                const std::string file = "preferences_fit_" + p->name + "_" + tag;
                gltest::WritePicture(file + ".png", size.w, size.h, shot);
                // And the far end of a page that does not fit.
                auto* scroll =
                    static_cast<v::GUIScrollPanel*>(view->tabPanel->GetPage(static_cast<unsigned long>(page)));
                if (scroll->CanScrollVertically() || scroll->CanScrollHorizontally()) {
                    scroll->ScrollToPoint(v::GUIPoint(p->GetFrame().width - 1, p->GetFrame().height - 1));
                    window.Picture(file + "_end.png", kPasses);
                }
            }
            gui->DismissModal(view);
            view->release();
            view = nullptr;
        }
    }
}

// The program's own menus at UI scales 1 and 2: the MIDI page's data-format selector with
// "Hexadecimal", the General page's toolbar selector with "Icons & Text" checked and the File
// menu with "Save As..." and its shortcut show whole rows, and keep pictures.
TEST_F(PreferencesDialog, SelectorAndFileMenusShowWholeRows) {
    window.Close();
    ASSERT_TRUE(window.Open(1280, 1024));
    gui = window.gui;
    gui->SetSize(1280, 1024);
    gui->backgroundColor = v::Color(0.16f, 0.16f, 0.18f, 1);
    app->GetConfig().Set<bool>("midi.display.data.format", true);
    app->GetConfig().Set<int>(MQConfigKeys::kGeneralUiToolbarButtons, 0);
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        const std::string tag = scale == 1.0f ? "1" : "2";
        gui->SetScale(scale);
        view = new CountingOptionsView();
        gui->PresentModal(view, false, true);
        struct Open {
            const char* page;
            v::GUIPopup* popup;
            const char* picture;
        };
        const Open selectors[] = {
            {"midi", static_cast<MQOptionsMIDIView*>(view->GetPage(1))->GetDataFormatPopup(), "hexadecimal"},
            {"general", static_cast<MQOptionsGeneralView*>(view->GetPage(0))->toolbarPopup, "icons_text"}};
        for (const Open& open : selectors) {
            view->SelectPage(open.page);
            window.Draw(kPasses);
            open.popup->OnPointerDown(0, 0, 0, 0);
            ASSERT_EQ(gui->GetPopupStack().size(), 1u);
            Render(std::string("menu_") + open.picture + "_" + tag);
            v::GUIMenu* menu = open.popup->GetMenu();
            EXPECT_TRUE(menu->IsItemChecked(open.popup->GetSelectedIndex()));
            EXPECT_GE(menu->GetFrame().width, open.popup->GetFrame().width);
            for (const std::string& fault : gltest::MenuRowFaults(menu)) ADD_FAILURE() << open.picture << ": " << fault;
            gui->CloseAllPopups();
        }
        gui->DismissModal(view);
        view->release();
        view = nullptr;

        auto* menubar = new MQMenubar();
        v::GUIMenu* file = menubar->GetMenu("File");
        ASSERT_NE(file, nullptr);
        const int saveAs = file->IndexOfItem("save_as");
        ASSERT_GE(saveAs, 0);
        EXPECT_FALSE(file->GetItemShortcutText(saveAs).empty());
        gui->ShowPopup(file, nullptr, v::Rectangle<float>(0, 0, 40 * scale, 25 * scale), 1, false);
        Render("menu_file_" + tag);
        for (const std::string& fault : gltest::MenuRowFaults(file)) ADD_FAILURE() << "File: " << fault;
        gui->CloseAllPopups();
        menubar->release();
    }
}

// A smaller window shrinks the dialog at UI scale 2: each page follows its narrower area and
// still fits.
TEST_F(PreferencesDialog, PagesFollowTheirAreaWhenTheWindowShrinks) {
    window.Close();
    ASSERT_TRUE(window.Open(1280, 1024));
    gui = window.gui;
    gui->SetSize(1280, 1024);
    gui->SetScale(2);
    view = new CountingOptionsView();
    gui->PresentModal(view, false, true);
    app->GetEventQueue()->Dispatch();
    std::vector<float> before;
    for (int i = 0; i < 6; ++i) {
        v::GUIView* page = view->GetPage(i);
        view->SelectPage(page->name);
        window.Draw(kPasses);
        EXPECT_EQ(page->GetFrame().width, page->GetParent()->GetFrame().width) << page->name;
        before.push_back(page->GetFrame().width);
    }
    // As the program does on a window's resize event.
    gui->SetSize(800, 600);
    for (int i = 0; i < 6; ++i) {
        v::GUIView* page = view->GetPage(i);
        view->SelectPage(page->name);
        window.Draw(kPasses);
        EXPECT_LT(page->GetFrame().width, before[static_cast<size_t>(i)]) << page->name;
        EXPECT_EQ(page->GetFrame().width, page->GetParent()->GetFrame().width) << page->name;
        FitCheck check(*gui->GetGraphics(), 2);
        check.Walk(view, "dialog");
        for (const std::string& fault : check.faults) ADD_FAILURE() << page->name << ": " << fault;
    }
}

namespace {

// Frames of the visible views under the view, depth first, with their kinds; a tab bar's tabs
// may still slide, a text area wraps its text and shows its bars as it draws.
struct Placed {
    std::string kind;
    v::Rectangle<float> frame;
    bool operator==(const Placed& o) const { return kind == o.kind && frame == o.frame; }
};

void CollectFrames(v::GUIView* view, std::vector<Placed>& out) {
    if (!view->HasFlag(v::GUIView::Visible)) return;
    out.push_back(Placed{typeid(*view).name() + ("'" + view->name + "'"), view->GetFrame()});
    if (dynamic_cast<v::GUITabBar*>(view) || dynamic_cast<v::GUITextArea*>(view)) return;
    for (v::GUIView* child : view->GetChildren()) CollectFrames(child, out);
}

// The first view whose frame differs, or an empty text.
std::string FirstMoved(const std::vector<Placed>& a, const std::vector<Placed>& b) {
    auto text = [](const v::Rectangle<float>& r) {
        return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
               std::to_string(r.height);
    };
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (!(a[i] == b[i])) return a[i].kind + " " + text(a[i].frame) + " then " + b[i].kind + " " + text(b[i].frame);
    return a.size() == b.size() ? std::string() : "views shown: " + std::to_string(a.size()) + " then " + std::to_string(b.size());
}

} // namespace

// A page switched to is laid out before its first frame: after one frame nothing overlaps or is
// cut, and later frames move nothing. Also after the window shrank while other pages showed, at
// UI scales 1 and 2.
TEST_F(PreferencesDialog, SwitchedPageIsLaidOutBeforeItsFirstFrame) {
    window.Close();
    ASSERT_TRUE(window.Open(800, 600));
    gui = window.gui;
    gui->SetSize(800, 600);
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        gui->SetSize(800, 600);
        gui->SetScale(scale);
        view = new CountingOptionsView();
        gui->PresentModal(view, false, true);
        app->GetEventQueue()->Dispatch();
        window.Draw(kPasses);
        for (const bool shrink : {false, true}) {
            if (shrink) {
                // As the program does on a window's resize event, with the first page shown.
                view->SelectPage(view->GetPage(0)->name);
                window.Draw(kPasses);
                gui->SetSize(640, 480);
                window.Draw(1);
            }
            for (int page = 1; page < 6; ++page) {
                v::GUIView* p = view->GetPage(page);
                SCOPED_TRACE(p->name + (shrink ? " after the shrink" : ""));
                view->SelectPage(p->name);
                const std::vector<uint8_t> first = window.Draw(1);
                std::vector<Placed> before;
                CollectFrames(view, before);
                FitCheck check(*gui->GetGraphics(), scale);
                check.Walk(view, "dialog");
                for (const std::string& fault : check.faults) ADD_FAILURE() << fault;
                if (scale == 1.0f) {
                    for (const std::string& cut : check.elided) ADD_FAILURE() << "cut: " << cut;
                }
                window.Draw(kPasses);
                std::vector<Placed> after;
                CollectFrames(view, after);
                EXPECT_EQ(FirstMoved(before, after), "");
                if (scale == 2.0f && shrink && page == 2) {
                    // The root's 640 x 480 corner of the larger frame buffer.
                    std::vector<uint8_t> corner;
                    for (int y = 0; y < 480; ++y) {
                        const auto row = first.begin() + static_cast<std::ptrdiff_t>(y * window.width * 4);
                        corner.insert(corner.end(), row, row + 640 * 4);
                    }
                    gltest::WritePicture("preferences_first_frame_osc_2.png", 640, 480, corner);
                }
            }
        }
        gui->DismissModal(view);
        view->release();
        view = nullptr;
    }
}
