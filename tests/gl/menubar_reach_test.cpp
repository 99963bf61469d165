// The program's menubar and toolbars on a real GL3 context at UI scales 1 to 5 and the window
// widths the program allows: every menubar title is in the bar or in the overflow menu at its
// right end, Help > About opens through it, and one-line fields show their whole placeholder
// and text. Pictures are kept under the build folder.

#include "gl_test_support.h"
#include "picture_fixture.h"

#include "MQConfigKeys.h"
#include "MQLogView.h"
#include "MQMenubar.h"
#include "MQOSCLogView.h"
#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUILayout.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUITextField.h"
#include "v/v_Graphics2D.h"
#include "v/v_Notification.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kTitles[] = {"File", "Edit", "Format", "Actions", "View", "Help"};

class ScaledChrome : public ::testing::Test {
protected:
    void SetUp() override {
        app = new Moniquor();
        g_moniquor = app;
        MQSetConfigDefaults(app->GetConfig());
    }
    void TearDown() override {
        if (gui) gui->CloseAllPopups();
        if (app) {
            app->GetNotificationQueue()->Clear();
            g_moniquor = nullptr;
            delete app;
        }
        window.Close();
    }

    // A window of w x 800 (the program's default height) whose root lays its children out in a
    // column, at the scale. In a lower window long menus scroll.
    void Open(int w, float scale) {
        window.Close();
        ASSERT_TRUE(window.Open(w, 800));
        gui = window.gui;
        gui->SetSize(static_cast<float>(w), 800);
        gui->backgroundColor = v::Color(0, 0, 0, 1);
        auto* column = new v::GUILayoutVertical();
        column->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
        gui->SetLayout(column);
        gui->SetScale(scale);
    }

    void Click(const v::GUIPoint& p) {
        window.Click(p);
        window.Draw(2);
    }
    // A window of w at the scale holding the OSC tab.
    MQOSCLogView* OpenOSCTab(int w, float scale) {
        Open(w, scale);
        auto* tab = new MQOSCLogView(-1);
        gui->AddView(tab);
        tab->release();
        return tab;
    }
    static v::GUIPoint Centre(const v::GUIView* view) {
        const v::Rectangle<float>& f = view->GetFrame();
        return view->ConvertPointToWindow(v::GUIPoint(f.x + f.width / 2, f.y + f.height / 2));
    }
    static v::GUIView* Row(v::GUIMenu* menu, const std::string& text) {
        const int i = menu->IndexOfItemWithText(text);
        return i >= 0 ? menu->GetItems()[static_cast<size_t>(i)].row : nullptr;
    }

    gltest::PictureWindow window;
    v::GUI* gui = nullptr;
    Moniquor* app = nullptr;
};

std::string Tag(int w, float scale) {
    std::ostringstream s;
    s << w << "_" << scale;
    return s.str();
}

} // namespace

// At every offered scale (1 to 5 in halves) in 640 and 700 pixel windows, with and without the
// "Update available" button: the titles shown in the bar and the rows of the overflow menu are
// the six titles in order, each shown title and the overflow title lie whole inside the bar,
// and a click on the overflow title, then "Help", then "About Moniquor" picks About. Pictures
// with the Help menu open at scales 1, 2, 3.5 and 5.
TEST_F(ScaledChrome, EveryMenubarTitleIsReachable) {
    for (const int w : {640, 700}) {
        for (int half = 2; half <= 10; ++half) {
            const float scale = static_cast<float>(half) / 2.0f;
            for (const bool update : {false, true}) {
                const std::string tag = Tag(w, scale) + (update ? "_update" : "");
                SCOPED_TRACE(tag);
                Open(w, scale);
                auto* bar = new MQMenubar();
                gui->AddView(bar);
                bar->release();
                bar->GetUpdateButton()->SetVisible(update);
                window.Draw(3);
                const v::Rectangle<float>& bf = bar->GetFrame();
                EXPECT_EQ(bf.width, static_cast<float>(w));

                // Titles in the bar, then rows of the overflow menu: all six in order.
                std::vector<std::string> reach;
                const auto& entries = bar->GetEntries();
                ASSERT_EQ(entries.size(), 6u);
                for (const auto& e : entries) {
                    if (!e.first->HasFlag(v::GUIView::Visible)) continue;
                    reach.push_back(e.first->GetText());
                    const v::Rectangle<float>& f = e.first->GetFrame();
                    EXPECT_GE(f.x, 0.0f) << e.first->GetText();
                    EXPECT_LE(f.x + f.width, bf.width + 0.5f) << e.first->GetText();
                    const float need = e.first->insetLeft + e.first->insetRight +
                                       gui->GetGraphics()->MeasureText(e.first->GetFontSize(), e.first->GetText(),
                                                                       e.first->GetFont());
                    EXPECT_GE(f.width + 0.5f, need) << e.first->GetText();
                }
                v::GUILabel* more = bar->GetOverflowTitle();
                v::GUIMenu* overflow = bar->GetOverflowMenu();
                const bool overflowing = reach.size() < entries.size();
                EXPECT_EQ(more->HasFlag(v::GUIView::Visible), overflowing);
                for (int i = 0; i < overflow->GetItemCount(); ++i) reach.push_back(overflow->GetItemText(i));
                EXPECT_EQ(reach, std::vector<std::string>(std::begin(kTitles), std::end(kTitles)));
                if (overflowing) {
                    const v::Rectangle<float>& f = more->GetFrame();
                    EXPECT_EQ(more->GetText(), "\xC2\xBB");
                    EXPECT_GE(f.x, 0.0f);
                    EXPECT_LE(f.x + f.width, bf.width + 0.5f);
                    // Nothing but the update button to its right.
                    for (const auto& e : entries)
                        if (e.first->HasFlag(v::GUIView::Visible)) EXPECT_LE(e.first->GetFrame().x, f.x);
                }
                if (update) EXPECT_LT(bar->GetUpdateButton()->GetFrame().x, bf.width);
                if (scale == 1.0f) EXPECT_FALSE(overflowing);
                if (scale >= 2.0f) EXPECT_TRUE(overflowing);

                // Help > About through the bar or the overflow menu.
                v::GUIMenu* help = bar->GetMenu("Help");
                ASSERT_NE(help, nullptr);
                if (overflowing) {
                    Click(Centre(more));
                    ASSERT_EQ(gui->GetPopupStack().size(), 1u);
                    ASSERT_EQ(gui->GetPopupStack()[0], overflow);
                    v::GUIView* helpRow = Row(overflow, "Help");
                    ASSERT_NE(helpRow, nullptr);
                    Click(Centre(helpRow));
                    ASSERT_EQ(gui->GetPopupStack().size(), 2u);
                    for (const std::string& fault : gltest::MenuRowFaults(overflow)) ADD_FAILURE() << "»: " << fault;
                } else {
                    Click(Centre(entries[5].first));
                    ASSERT_EQ(gui->GetPopupStack().size(), 1u);
                }
                ASSERT_EQ(gui->GetPopupStack().back(), help);
                // A menu wider than the window is cut to it.
                if (help->GetRowsWidth() <= bf.width)
                    for (const std::string& fault : gltest::MenuRowFaults(help)) ADD_FAILURE() << "Help: " << fault;
                if (!update && (half == 2 || half == 4 || half == 7 || half == 10))
                    window.Picture("menubar_help_" + Tag(w, scale) + ".png", 3);
                v::GUIView* about = Row(help, "About " + app->GetAppName());
                ASSERT_NE(about, nullptr);
                // The pick reaches the program as its About command.
                struct AboutCount {
                    int count = 0;
                    void On(v::AboutNotification*) { ++count; }
                } abouts;
                using AboutHandler = v::NotificationHandler<AboutCount, v::AboutNotification>;
                app->GetNotificationQueue()->AddHandler(AboutHandler(&abouts, &AboutCount::On));
                Click(Centre(about));
                app->GetNotificationQueue()->Dispatch();
                app->GetNotificationQueue()->RemoveHandler(AboutHandler(&abouts, &AboutCount::On));
                EXPECT_EQ(abouts.count, 1);
                EXPECT_TRUE(gui->GetPopupStack().empty());
                gui->RemoveView(bar);
                app->GetNotificationQueue()->Clear();
            }
        }
    }
}

// The OSC tab's toolbar fields (the only toolbar with fields) at every offered scale: the
// placeholder and the text fit the field's text rectangle. A picture at scale 1.
TEST_F(ScaledChrome, ToolbarFieldsShowTheirWholeTexts) {
    for (int half = 2; half <= 10; ++half) {
        const float scale = static_cast<float>(half) / 2.0f;
        SCOPED_TRACE(scale);
        MQOSCLogView* tab = OpenOSCTab(1280, scale);
        // The longest port.
        tab->GetPortField()->SetText("65535");
        window.Draw(3);
        v::Graphics2D& g = *gui->GetGraphics();
        int fields = 0;
        std::function<void(v::GUIView*)> walk = [&](v::GUIView* view) {
            if (auto* field = dynamic_cast<v::GUITextField*>(view)) {
                ++fields;
                for (const std::string& text : {field->placeholder, field->GetText()}) {
                    const float need = g.MeasureText(field->fontSize, text, field->fontId);
                    EXPECT_LE(need, field->textRect.width + 0.5f)
                        << view->name << " \"" << text << "\" needs " << need << ", has " << field->textRect.width;
                }
            }
            for (v::GUIView* child : view->GetChildren()) walk(child);
        };
        walk(tab->GetToolbar());
        EXPECT_EQ(fields, 2);
        if (half == 2) window.Picture("osc_toolbar_fields_1.png", 3);
        gui->RemoveView(tab);
    }
}

// The rate label at rates the program reaches under a flood, up to a million a second, at every
// offered scale: the whole number and its unit show, nothing is cut with "…". A picture at scale 1.
TEST_F(ScaledChrome, RateLabelHoldsHighRates) {
    static double now = 0.0;
    MQLogView::SetClock([] { return now; });
    for (int half = 2; half <= 10; ++half) {
        const float scale = static_cast<float>(half) / 2.0f;
        SCOPED_TRACE(scale);
        MQOSCLogView* tab = OpenOSCTab(1280, scale);
        for (const uint64_t lines : {151629u, 987654u, 999999u}) {
            SCOPED_TRACE(lines);
            // One second's lines, as counted from the log.
            now = tab->rateWindowStart + 1000.0;
            tab->rateCount = lines;
            tab->Update();
            v::GUILabel* rate = tab->GetRateLabel();
            ASSERT_EQ(rate->GetText(), MQLogView::FormatRate(static_cast<double>(lines)));
            window.Draw(3);
            v::Graphics2D& g = *gui->GetGraphics();
            const float room = rate->GetFrame().width - rate->insetLeft - rate->insetRight;
            EXPECT_LE(g.MeasureText(rate->GetFontSize(), rate->GetText(), rate->GetFont()), room);
            EXPECT_EQ(rate->ElidedText(g, room), rate->GetText());
            if (half == 2 && lines == 987654u) window.Picture("osc_toolbar_rate_1.png", 3);
        }
        gui->RemoveView(tab);
    }
    MQLogView::SetClock(nullptr);
}
