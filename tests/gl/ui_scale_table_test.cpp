// The program's main window, preferences dialog and About view at UI scales 1 to 5 in the default
// 700 x 800 window and scales 1 and 2 in the 640 x 480 minimum, built as the program builds them
// on a real GL3 context. Checked from the laid-out views: every log shows three whole lines under
// a toolbar that keeps its place, the selected tab stays in the tab bar's view after a resize,
// each preferences page's controls scroll into view whole with the page list at most a third of
// the dialog and the buttons in sight, and the About view shows its title, its whole version and
// its tab titles with nothing overlapping. Pictures of every case under the build folder.

#include "fit_check.h"
#include "midi_fake.h"
#include "picture_fixture.h"

#include "MQAboutView.h"
#include "MQConfigKeys.h"
#include "MQLogView.h"
#include "MQMenubar.h"
#include "MQOptionsView.h"
#include "Moniquor.h"

#include "v/native/v_MIDI_JUCE.h"
#include "v/v_Config.h"
#include "v/v_GUI.h"
#include "v/v_GUIAnimator.h"
#include "v/v_GUIButton.h"
#include "v/v_GUIDialog.h"
#include "v/v_GUILabel.h"
#include "v/v_GUILayout.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIPopup.h"
#include "v/v_GUIScrollPanel.h"
#include "v/v_GUIScrollbar.h"
#include "v/v_GUIStepper.h"
#include "v/v_GUITabBar.h"
#include "v/v_GUITabPanel.h"
#include "v/v_GUITextArea.h"
#include "v/v_GUITextField.h"
#include "v/v_Graphics2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

constexpr float kSlack = 0.5f;
// Frames enough for a layout to settle and a tab bar's slide to end (the slides' clock below
// runs a second per reading).
constexpr int kFrames = 4;

struct Case {
    int width;
    int height;
    float scale;
};

const Case kCases[] = {{700, 800, 1.0f}, {700, 800, 2.0f}, {700, 800, 3.5f},
                       {700, 800, 5.0f}, {640, 480, 1.0f}, {640, 480, 2.0f}};

std::string Tag(const Case& c) {
    std::ostringstream s;
    s << c.width << "x" << c.height << "_" << c.scale;
    return s.str();
}

v::Rectangle<float> InWindow(const v::GUIView* view) {
    const v::Rectangle<float>& f = view->GetFrame();
    const v::GUIPoint o = view->ConvertPointToWindow(v::GUIPoint(f.x, f.y));
    return v::Rectangle<float>(o.x, o.y, f.width, f.height);
}

bool Inside(const v::Rectangle<float>& a, const v::Rectangle<float>& b) {
    return a.x >= b.x - kSlack && a.y >= b.y - kSlack && a.x + a.width <= b.x + b.width + kSlack &&
           a.y + a.height <= b.y + b.height + kSlack;
}

bool Overlap(const v::Rectangle<float>& a, const v::Rectangle<float>& b) {
    return a.x + kSlack < b.x + b.width && b.x + kSlack < a.x + a.width && a.y + kSlack < b.y + b.height &&
           b.y + kSlack < a.y + a.height;
}

std::string Text(const v::Rectangle<float>& r) {
    std::ostringstream s;
    s << "(" << r.x << "," << r.y << " " << r.width << "x" << r.height << ")";
    return s.str();
}

float TextNeed(v::Graphics2D& g, const v::GUILabel* label) {
    return label->insetLeft + g.MeasureText(label->GetFontSize(), label->GetText(), label->GetFont()) +
           label->insetRight;
}

// The selected tab lies whole in the bar's strip.
bool SelectedTabShows(v::GUITabBar* bar) {
    const v::GUIView* tab = bar->GetTabButton(static_cast<unsigned long>(bar->GetSelectedIndex()));
    return tab && Inside(InWindow(tab), InWindow(bar->strip));
}

// The controls of a page one reaches and reads: each taken whole, nested lists as one.
void CollectControls(v::GUIView* view, std::vector<v::GUIView*>& out) {
    for (v::GUIView* child : view->GetChildren()) {
        if (!child->HasFlag(v::GUIView::Visible)) continue;
        const bool whole = dynamic_cast<v::GUILabel*>(child) || dynamic_cast<v::GUICheckbox*>(child) ||
                           dynamic_cast<v::GUITextField*>(child) || dynamic_cast<v::GUIPopup*>(child) ||
                           dynamic_cast<v::GUIButton*>(child) || dynamic_cast<v::GUIScrollPanel*>(child) ||
                           dynamic_cast<v::GUITextArea*>(child) || dynamic_cast<v::GUIStepper<int>*>(child) ||
                           dynamic_cast<v::GUIStepper<unsigned int>*>(child) ||
                           dynamic_cast<v::GUIStepper<double>*>(child);
        if (whole)
            out.push_back(child);
        else
            CollectControls(child, out);
    }
}

class UIScaleTable : public ::testing::Test {
protected:
    void SetUp() override {
        v::GUIAnimator::SetClock([this] { return clock += 1000.0; });
    }
    void TearDown() override {
        EndCase();
        v::GUIAnimator::SetClock(nullptr);
    }

    void StartCase(const Case& c) {
        gui->DismissModal(nullptr);
        gui->RemoveAllViews();
        gui->SetScale(1.0f);
        gui->SetSize(static_cast<float>(c.width), static_cast<float>(c.height));
        v::MIDI::settings.clear();
        app = new Moniquor();
        g_moniquor = app;
        MQSetConfigDefaults(app->GetConfig());
        app->GetConfig().Set<double>(MQConfigKeys::kGeneralUiScale, c.scale);
        // The last tab was the active one: the scale applied after its choice keeps it in sight.
        app->GetConfig().Set<int>(MQConfigKeys::kGeneralLogActive, 3);
        app->GetConfig().SetNotificationsEnabled(true);
        fake = std::make_unique<mqtest::FakeMIDI>();
        fake->PlugInput("Keystation 49", "hw:1");
        midi = std::make_unique<v::PdrMIDI>(fake->MakeLayer(), app->GetEventQueue(), false);
        v::MIDI::SetInstance(midi.get());
        midi->RefreshDevices();
        app->GetEventQueue()->Dispatch();
        app->OpenFonts();
        app->BuildGUI(gui);
    }

    void EndCase() {
        if (!app) return;
        if (gui) {
            gui->DismissModal(nullptr);
            gui->RemoveAllViews();
        }
        app->GetEventQueue()->Dispatch();
        v::MIDI::SetInstance(nullptr);
        midi.reset();
        fake.reset();
        app->GetNotificationQueue()->Clear();
        g_moniquor = nullptr;
        delete app;
        app = nullptr;
        v::MIDI::settings.clear();
    }

    void CheckMainWindow(const Case& c, const std::string& tag);
    void CheckPreferences(const Case& c, const std::string& tag);
    void CheckAbout(const Case& c, const std::string& tag);

    double clock = 0.0;
    gltest::PictureWindow window;
    v::GUI* gui = nullptr;
    Moniquor* app = nullptr;
    std::unique_ptr<mqtest::FakeMIDI> fake;
    std::unique_ptr<v::PdrMIDI> midi;
};

// Each log tab: the toolbar holds at most three rows of items inside itself, the log starts
// under it and shows three whole lines inside the window. After Ctrl+4's choice of the last tab,
// a wider window and back, the tab still shows whole in the bar.
void UIScaleTable::CheckMainWindow(const Case& c, const std::string& tag) {
    v::GUITabPanel* panel = app->GetTabPanel();
    v::GUITabBar* bar = panel->GetTabBar();
    const v::Rectangle<float> root = InWindow(gui);
    EXPECT_TRUE(Inside(InWindow(app->GetMenubar()), root));
    EXPECT_EQ(panel->GetSelectedIndex(), 3);
    EXPECT_TRUE(SelectedTabShows(bar)) << "at the start";
    const char* const names[] = {"midi", "osc", "gamepad", "artnet"};
    const std::vector<MQLogView*>& tabs = app->GetLogViews();
    ASSERT_EQ(tabs.size(), 4u);
    for (size_t i = 0; i < tabs.size(); ++i) {
        SCOPED_TRACE(names[i]);
        panel->SetSelectedIndex(static_cast<int>(i));
        window.Picture("ui_scale_" + tag + "_" + names[i] + ".png", kFrames);
        EXPECT_TRUE(SelectedTabShows(bar));
        MQLogView* tab = tabs[i];
        v::GUIView* toolbar = tab->GetToolbar();
        const v::Rectangle<float> tf = InWindow(toolbar);
        EXPECT_TRUE(Inside(tf, InWindow(tab))) << Text(tf);
        std::vector<float> rowTops;
        std::vector<v::GUIView*> items;
        for (v::GUIView* item : toolbar->GetChildren())
            if (item->HasFlag(v::GUIView::Visible)) items.push_back(item);
        for (size_t a = 0; a < items.size(); ++a) {
            const v::Rectangle<float>& f = items[a]->GetFrame();
            EXPECT_GE(f.y, -kSlack) << items[a]->name;
            EXPECT_LE(f.y + f.height, toolbar->GetFrame().height + kSlack) << items[a]->name;
            if (std::find(rowTops.begin(), rowTops.end(), f.y) == rowTops.end()) rowTops.push_back(f.y);
            for (size_t b = a + 1; b < items.size(); ++b)
                EXPECT_FALSE(Overlap(f, items[b]->GetFrame())) << items[a]->name << " and " << items[b]->name;
        }
        EXPECT_LE(rowTops.size(), 3u);
        // Each item slides into the toolbar's sight when it takes the focus.
        for (v::GUIView* item : items) {
            v::GUIScrollPanel::RevealView(item);
            EXPECT_TRUE(Inside(InWindow(item), InWindow(toolbar))) << item->name << " " << Text(InWindow(item));
        }
        auto* rows = dynamic_cast<v::GUILayoutRows*>(toolbar->GetLayout());
        ASSERT_NE(rows, nullptr);
        if (rows->Overflows()) window.Picture("ui_scale_" + tag + "_" + names[i] + "_toolbar_end.png", 1);
        v::GUIScrollPanel::RevealView(items.front());
        window.Draw(kFrames);
        v::GUILogView* log = tab->GetLogView();
        ASSERT_NE(log, nullptr);
        const v::Rectangle<float> lf = InWindow(log);
        EXPECT_GE(lf.y, tf.y + tf.height - kSlack);
        // Stretched sizes are rounded each: the log may end a unit or two past the window.
        EXPECT_LE(lf.y + lf.height, root.height + 2.0f);
        ASSERT_GT(log->rowHeight, 0.0f);
        EXPECT_GE(log->textRect.height, 3.0f * log->rowHeight)
            << "log " << Text(lf) << " text " << log->textRect.height << " rows of " << log->rowHeight;
    }
    // "Update available" in the menubar: whole, or cut with "…" to the width it has.
    v::GUIButton* update = app->GetMenubar()->GetUpdateButton();
    update->SetVisible(true);
    window.Picture("ui_scale_" + tag + "_update.png", kFrames);
    v::GUILabel* label = update->label;
    const float room = label->GetFrame().width - label->insetLeft - label->insetRight;
    const std::string shown = label->ElidedText(*gui->GetGraphics(), room);
    EXPECT_TRUE(Inside(InWindow(update), root)) << Text(InWindow(update));
    if (TextNeed(*gui->GetGraphics(), label) > label->GetFrame().width + kSlack) {
        EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6") << shown;
        EXPECT_EQ(label->GetText().compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0) << shown;
        EXPECT_LE(gui->GetGraphics()->MeasureText(label->GetFontSize(), shown, label->GetFont()), room + kSlack);
    } else {
        EXPECT_EQ(shown, "Update available");
    }
    update->SetVisible(false);

    // Ctrl+4, a wider window and back to this one.
    panel->SetSelectedIndex(3);
    window.Draw(kFrames);
    EXPECT_TRUE(SelectedTabShows(bar));
    gui->SetSize(static_cast<float>(c.width + 360), static_cast<float>(c.height));
    window.Draw(kFrames);
    gui->SetSize(static_cast<float>(c.width), static_cast<float>(c.height));
    window.Draw(kFrames);
    EXPECT_TRUE(SelectedTabShows(bar)) << "after the resize";
    window.Picture("ui_scale_" + tag + "_resized_artnet.png", 1);
    panel->SetSelectedIndex(0);
    window.Draw(kFrames);
}

// Each page: its texts whole and nothing overlapping, every control scrolled into the page's
// window whole (or from its top left when larger), the page list at most a third of the dialog,
// the Done button inside the window.
void UIScaleTable::CheckPreferences(const Case& c, const std::string& tag) {
    auto* view = new MQOptionsView();
    gui->PresentModal(view, false, true);
    app->GetEventQueue()->Dispatch();
    window.Draw(kFrames);
    const v::Rectangle<float> root = InWindow(gui);
    for (int page = 0; page < 6; ++page) {
        v::GUIView* p = view->GetPage(page);
        SCOPED_TRACE(p->name);
        view->SelectPage(p->name);
        window.Picture("ui_scale_" + tag + "_preferences_" + p->name + ".png", kFrames);
        const v::Rectangle<float> df = InWindow(view);
        EXPECT_TRUE(Inside(df, root)) << Text(df);
        EXPECT_LE(view->tabPanel->GetTabBar()->GetFrame().width, df.width / 3.0f + kSlack);
        EXPECT_TRUE(SelectedTabShows(view->tabPanel->GetTabBar()));
        EXPECT_TRUE(Inside(InWindow(view->okButton), df)) << Text(InWindow(view->okButton));
        gltest::FitCheck check(*gui->GetGraphics(), c.scale);
        check.Walk(p, "page");
        for (const std::string& fault : check.faults) ADD_FAILURE() << fault;

        auto* scroll = static_cast<v::GUIScrollPanel*>(view->tabPanel->GetPage(static_cast<unsigned long>(page)));
        const v::Rectangle<float> sight = InWindow(scroll->container);
        EXPECT_GT(sight.width, 0.0f);
        EXPECT_GT(sight.height, 0.0f);
        std::vector<v::GUIView*> controls;
        CollectControls(p, controls);
        EXPECT_FALSE(controls.empty());
        for (v::GUIView* control : controls) {
            v::GUIScrollPanel::RevealView(control);
            v::Rectangle<float> cf = InWindow(control);
            // One larger than the window shows from its top left corner.
            cf.width = std::min(cf.width, sight.width);
            cf.height = std::min(cf.height, sight.height);
            EXPECT_TRUE(Inside(cf, sight)) << typeid(*control).name() << " '" << control->name << "' "
                                           << Text(InWindow(control)) << " in " << Text(sight);
        }
        if (scroll->CanScrollVertically() || scroll->CanScrollHorizontally())
            window.Picture("ui_scale_" + tag + "_preferences_" + p->name + "_end.png", 2);
        scroll->ScrollToPoint(v::GUIPoint(0, 0));
    }
    gui->DismissModal(view);
    view->release();
}

// Scrolled to its start, the title and the whole version show; the header's parts do not
// overlap and stay inside the header, every tab title shows whole, and scrolled to its end the
// selected page has room for three lines of its text.
void UIScaleTable::CheckAbout(const Case&, const std::string& tag) {
    auto* about = new MQAboutView();
    gui->PresentModal(about, true, true);
    v::GUITabPanel* pages = about->GetPagePanel();
    v::Graphics2D& g = *gui->GetGraphics();
    auto scrollTo = [&](float position) {
        about->verticalBar->SetPosition(position);
        about->horizontalBar->SetPosition(position);
        about->InvalidateLayout();
        window.Draw(kFrames);
    };
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        pages->SetSelectedIndex(page);
        scrollTo(0.0f);
        window.Picture("ui_scale_" + tag + "_about_" + std::to_string(page) + ".png", 1);
        const v::Rectangle<float> af = InWindow(about);
        EXPECT_TRUE(Inside(af, InWindow(gui))) << Text(af);
        // What the view shows of its root: all but the bars.
        v::Rectangle<float> sight = af;
        if (about->verticalBar->HasFlag(v::GUIView::Visible)) sight.width -= about->verticalBar->GetFrame().width;
        if (about->horizontalBar->HasFlag(v::GUIView::Visible)) sight.height -= about->horizontalBar->GetFrame().height;
        v::GUIView* header = about->root->FindView("header");
        ASSERT_NE(header, nullptr);
        const v::Rectangle<float> hf = InWindow(header);
        std::vector<v::GUIView*> parts;
        for (const std::string name : {"title", "version", "rights", "licence", "link", "buildInfo"}) {
            std::function<v::GUIView*(v::GUIView*)> find = [&](v::GUIView* v) -> v::GUIView* {
                if (v->name == name) return v;
                for (v::GUIView* child : v->GetChildren())
                    if (v::GUIView* found = find(child)) return found;
                return nullptr;
            };
            v::GUIView* part = find(header);
            ASSERT_TRUE(part) << name;
            if (part->IsVisibleInHierarchy()) parts.push_back(part);
        }
        parts.push_back(about->GetSupportButton());
        parts.push_back(about->GetSystemInfoButton());
        for (size_t a = 0; a < parts.size(); ++a) {
            const v::Rectangle<float> pa = InWindow(parts[a]);
            EXPECT_TRUE(Inside(pa, hf)) << parts[a]->name << " " << Text(pa) << " in " << Text(hf);
            for (size_t b = a + 1; b < parts.size(); ++b)
                EXPECT_FALSE(Overlap(pa, InWindow(parts[b])))
                    << parts[a]->name << " " << Text(pa) << " overlaps " << parts[b]->name << " "
                    << Text(InWindow(parts[b]));
        }
        auto* version = static_cast<v::GUILabel*>(parts[1]);
        EXPECT_EQ(version->GetText(), app->GetAppVersionString());
        EXPECT_GE(version->GetFrame().width + kSlack, TextNeed(g, version)) << "version cut";
        const v::Rectangle<float> vf = InWindow(version);
        EXPECT_TRUE(Inside(v::Rectangle<float>(vf.x, vf.y, TextNeed(g, version), vf.height), sight))
            << "version " << Text(vf) << " out of sight " << Text(sight);
        auto* title = static_cast<v::GUILabel*>(parts[0]);
        EXPECT_EQ(title->GetText(), app->GetAppName());
        EXPECT_GE(title->GetFrame().width + kSlack, TextNeed(g, title)) << "title cut";
        EXPECT_TRUE(Inside(InWindow(title), sight)) << "title " << Text(InWindow(title)) << " out of sight " << Text(sight);
        v::GUITabBar* bar = pages->GetTabBar();
        EXPECT_TRUE(SelectedTabShows(bar));
        // Whole, or cut with "…" in a tab as long as the strip.
        for (v::GUIView* tab : bar->GetTabButtons()) {
            auto* label = static_cast<v::GUIButton*>(tab)->label;
            EXPECT_LE(label->GetFrame().width, tab->GetFrame().width + kSlack) << label->GetText();
            if (TextNeed(g, label) > label->GetFrame().width + kSlack)
                EXPECT_GE(tab->GetFrame().width + 1.0f, bar->strip->GetFrame().width) << label->GetText();
        }
        auto* text = dynamic_cast<v::GUITextArea*>(pages->GetPage(static_cast<unsigned long>(page)));
        ASSERT_NE(text, nullptr);
        scrollTo(1.0f);
        if (about->verticalBar->HasFlag(v::GUIView::Visible))
            window.Picture("ui_scale_" + tag + "_about_" + std::to_string(page) + "_end.png", 1);
        const v::Rectangle<float> tf = InWindow(text);
        const float shown = std::min(tf.y + tf.height, sight.y + sight.height) - std::max(tf.y, sight.y);
        ASSERT_GT(text->rowHeight, 0.0f);
        EXPECT_GE(shown - text->insetTop - text->insetBottom, 3.0f * text->rowHeight)
            << "text " << Text(tf) << " in sight " << Text(sight);
    }
    gui->DismissModal(about);
    about->release();
}

} // namespace

TEST_F(UIScaleTable, LogsPreferencesAndAboutFitEveryScale) {
    int openWidth = 0;
    int openHeight = 0;
    for (const Case& c : kCases) {
        const std::string tag = Tag(c);
        SCOPED_TRACE(tag);
        if (c.width != openWidth || c.height != openHeight) {
            EndCase();
            window.Close();
            ASSERT_TRUE(window.Open(c.width, c.height));
            gui = window.gui;
            openWidth = c.width;
            openHeight = c.height;
        }
        StartCase(c);
        ASSERT_EQ(gui->GetScale(), c.scale);
        window.Draw(kFrames);
        CheckMainWindow(c, tag);
        CheckPreferences(c, tag);
        CheckAbout(c, tag);
        EndCase();
    }
}

// A label's text that does not fit ends with "…" after the longest head that fits, cut between
// characters and outside colour markup; one that fits stays whole. Measured with the real font.
TEST(LabelElision, CutTextsEndWithAnEllipsis) {
    gltest::PictureWindow window;
    ASSERT_TRUE(window.Open(320, 120));
    v::Graphics2D& g = *window.gui->GetGraphics();
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string markup = "0.00 \x1b" "cffffff55\x1bm/s\x1b" "c\x1b";
    struct Row {
        std::string text;
        float width;
    };
    const Row rows[] = {{"Update available", 400}, {"Update available", 60}, {"Update available", 1},
                        {"\xC2\xA9 2026 \xE2\x99\xA5 caf\xC3\xA9", 50}, {markup, 200}, {markup, 25}, {markup, 40}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text + " in " + std::to_string(row.width));
        auto* label = new v::GUILabel(row.text);
        const std::string shown = label->ElidedText(g, row.width);
        const float full = g.MeasureText(label->GetFontSize(), row.text, label->GetFont());
        if (full <= row.width) {
            EXPECT_EQ(shown, row.text);
        } else {
            ASSERT_GE(shown.size(), ellipsis.size());
            const std::string head = shown.substr(0, shown.size() - ellipsis.size());
            EXPECT_EQ(shown.substr(head.size()), ellipsis);
            EXPECT_EQ(row.text.compare(0, head.size(), head), 0);
            // Markup opened in the head is closed there: an even count of escapes.
            EXPECT_EQ(std::count(head.begin(), head.end(), '\x1b') % 2, 0);
            // Only the ellipsis alone may be wider than the room.
            if (!head.empty()) EXPECT_LE(g.MeasureText(label->GetFontSize(), shown, label->GetFont()), row.width);
            // One more character would not fit.
            if (head.size() < row.text.size() && row.text[head.size()] != '\x1b') {
                const unsigned char lead = static_cast<unsigned char>(row.text[head.size()]);
                const size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
                const std::string longer = row.text.substr(0, head.size() + bytes);
                EXPECT_GT(g.MeasureText(label->GetFontSize(), longer + ellipsis, label->GetFont()), row.width);
            }
        }
        label->release();
    }
}
