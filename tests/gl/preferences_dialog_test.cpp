// The preferences dialog on a real GL3 context: its shown and hidden hooks through the GUI root,
// page selection by name, and pictures of the dialog's General, MIDI and game-pad pages kept as
// PNGs under the build folder.

#include "gl_test_support.h"
#include "picture_fixture.h"
#include "midi_fake.h"

#include "MQConfigKeys.h"
#include "MQOptionsView.h"
#include "Moniquor.h"

#include "v/native/v_MIDI_JUCE.h"
#include "v/v_Config.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUIDialog.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIScrollPanel.h"
#include "v/v_GUITabBar.h"
#include "v/v_GUITabPanel.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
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
