// The program's main window, preferences dialog and About view at UI scales 1 to 5 in the default
// 700 x 800 window and in the 640 x 480 minimum, and the preferences shown again after the window
// shrank from 700 x 800, built as the program builds them on a real GL3 context. Checked from the
// laid-out views: every log shows its whole lines under a toolbar that keeps its place and shows
// a control at each end where items lie hidden, whose clicks bring every item into sight; the
// selected tab stays in the tab bar's view after a resize; the preferences show their title, a
// page list of readable tabs that a click reaches, a page window at least three rows high that
// no page is wider than, a wheel notch moves by at least a row, and every control scrolls into
// view whole; the About view shows its title, its whole version and its tab titles with nothing
// overlapping, and opens at its top again. Pictures of every case under the build folder.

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
    // Whole lines each log shows under the menubar, the tab bar and the toolbar. At 3.5 in
    // 640 x 480 the Art-Net tab's grid takes one of three; at 5 they leave no room for a line.
    int logLines;
    // The window was 700 x 800 with the preferences shown once before it became this size.
    bool resized;
};

const Case kCases[] = {{700, 800, 1.0f, 3, false}, {700, 800, 2.0f, 3, false}, {700, 800, 3.5f, 3, false},
                       {700, 800, 5.0f, 3, false}, {640, 480, 1.0f, 3, false}, {640, 480, 2.0f, 3, false},
                       {640, 480, 3.5f, 2, false}, {640, 480, 5.0f, 0, false}, {640, 480, 5.0f, 0, true},
                       {640, 480, 2.0f, 3, true}};

std::string Tag(const Case& c) {
    std::ostringstream s;
    s << c.width << "x" << c.height << "_" << c.scale << (c.resized ? "_resized" : "");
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

// The rectangle a unit larger on each side.
v::Rectangle<float> Grown(const v::Rectangle<float>& r) {
    return v::Rectangle<float>(r.x - 1.0f, r.y - 1.0f, r.width + 2.0f, r.height + 2.0f);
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

    void Click(const v::GUIPoint& p) { window.Click(p); }
    static v::GUIPoint Centre(const v::GUIView* view) {
        const v::Rectangle<float> f = InWindow(view);
        return v::GUIPoint(f.x + f.width / 2, f.y + f.height / 2);
    }

    void CheckMainWindow(const Case& c, const std::string& tag);
    // With a dialog, that one (shown when it is not); else a new one. Closed by its Done button.
    void CheckPreferences(const Case& c, const std::string& tag, MQOptionsView* view = nullptr);
    // Draws frames and keeps the GUI root's part of the window as gl_output/file.
    void Shot(const std::string& file, int frames) {
        const std::vector<uint8_t> all = window.Draw(frames);
        const int w = static_cast<int>(gui->GetFrame().width);
        const int h = static_cast<int>(gui->GetFrame().height);
        if (w >= window.width && h >= window.height) {
            gltest::WritePicture(file, window.width, window.height, all);
            return;
        }
        std::vector<uint8_t> part;
        for (int y = 0; y < h; ++y) {
            const auto line = all.begin() + static_cast<std::ptrdiff_t>(y * window.width * 4);
            part.insert(part.end(), line, line + w * 4);
        }
        gltest::WritePicture(file, w, h, part);
    }
    void CheckAbout(const Case& c, const std::string& tag);

    double clock = 0.0;
    gltest::PictureWindow window;
    v::GUI* gui = nullptr;
    Moniquor* app = nullptr;
    std::unique_ptr<mqtest::FakeMIDI> fake;
    std::unique_ptr<v::PdrMIDI> midi;
};

// Each log tab: the toolbar holds at most three rows of items inside itself, or one that slides
// with "«" and "»" exactly where items lie hidden; the log starts under it and shows its whole
// lines inside the window. After Ctrl+4's choice of the last tab, a wider window and back, the
// tab still shows whole in the bar.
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
        v::GUIView* moreBefore = toolbar->FindView("moreBefore");
        v::GUIView* moreAfter = toolbar->FindView("moreAfter");
        ASSERT_TRUE(moreBefore && moreAfter);
        for (v::GUIView* item : toolbar->GetChildren())
            if (item->HasFlag(v::GUIView::Visible) && item != moreBefore && item != moreAfter) items.push_back(item);
        for (size_t a = 0; a < items.size(); ++a) {
            const v::Rectangle<float>& f = items[a]->GetFrame();
            EXPECT_GE(f.y, -kSlack) << items[a]->name;
            EXPECT_LE(f.y + f.height, toolbar->GetFrame().height + kSlack) << items[a]->name;
            if (std::find(rowTops.begin(), rowTops.end(), f.y) == rowTops.end()) rowTops.push_back(f.y);
            for (size_t b = a + 1; b < items.size(); ++b)
                EXPECT_FALSE(Overlap(f, items[b]->GetFrame())) << items[a]->name << " and " << items[b]->name;
        }
        EXPECT_LE(rowTops.size(), 3u);
        auto* rows = dynamic_cast<v::GUILayoutRows*>(toolbar->GetLayout());
        ASSERT_NE(rows, nullptr);
        // What the toolbar shows of its items: all of it, or the part between its controls.
        auto sight = [&] {
            const v::Rectangle<float> t = InWindow(toolbar);
            if (!rows->Overflows()) return t;
            return v::Rectangle<float>(t.x + rows->WindowStart(), t.y, rows->WindowEnd() - rows->WindowStart(), t.height);
        };
        // A control at an end exactly while items lie hidden there, and inside the toolbar.
        auto checkControls = [&](const std::string& when) {
            const v::Rectangle<float> shown = sight();
            bool before = false;
            bool after = false;
            for (v::GUIView* item : items) {
                const v::Rectangle<float> f = InWindow(item);
                before = before || f.x < shown.x - kSlack;
                after = after || f.x + f.width > shown.x + shown.width + kSlack;
            }
            EXPECT_EQ(moreBefore->HasFlag(v::GUIView::Visible), before) << when;
            EXPECT_EQ(moreAfter->HasFlag(v::GUIView::Visible), after) << when;
            for (v::GUIView* more : {moreBefore, moreAfter}) {
                if (more->HasFlag(v::GUIView::Visible)) {
                    EXPECT_TRUE(Inside(InWindow(more), InWindow(toolbar))) << more->name << " " << when;
                }
            }
        };
        checkControls("at the start");
        // Clicks on "»" bring every item into sight, each click something new; then "«" back.
        if (rows->Overflows()) window.Picture("ui_scale_" + tag + "_" + names[i] + "_toolbar_more.png", 1);
        for (v::GUIView* more : {moreAfter, moreBefore}) {
            const bool forwards = more == moreAfter;
            for (size_t click = 0; click <= items.size() && more->HasFlag(v::GUIView::Visible); ++click) {
                const float offset = rows->offset;
                Click(Centre(more));
                window.Draw(kFrames);
                EXPECT_NE(rows->offset, offset) << more->name << " moved nothing";
                checkControls(more->name + " clicked");
            }
            EXPECT_FALSE(more->HasFlag(v::GUIView::Visible)) << more->name << " still shown";
            v::GUIView* end = forwards ? items.back() : items.front();
            EXPECT_TRUE(Inside(InWindow(end), sight())) << end->name << " " << Text(InWindow(end));
            if (forwards && rows->Overflows())
                window.Picture("ui_scale_" + tag + "_" + names[i] + "_toolbar_end.png", 1);
        }
        // Each item slides into the toolbar's sight when it takes the focus.
        for (v::GUIView* item : items) {
            v::GUIScrollPanel::RevealView(item);
            window.Draw(1);
            EXPECT_TRUE(Inside(InWindow(item), sight())) << item->name << " " << Text(InWindow(item));
            checkControls(item->name + " revealed");
        }
        v::GUIScrollPanel::RevealView(items.front());
        window.Draw(kFrames);
        v::GUILogView* log = tab->GetLogView();
        ASSERT_NE(log, nullptr);
        const v::Rectangle<float> lf = InWindow(log);
        EXPECT_GE(lf.y, tf.y + tf.height - kSlack);
        // Stretched sizes are rounded each: the log may end a unit or two past the window.
        EXPECT_LE(lf.y + lf.height, root.height + 2.0f);
        ASSERT_GT(log->rowHeight, 0.0f);
        if (c.logLines > 0) {
            EXPECT_GE(log->textRect.height, static_cast<float>(c.logLines) * log->rowHeight)
                << "log " << Text(lf) << " text " << log->textRect.height << " rows of " << log->rowHeight;
        }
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

// Each page: no text cut without "…" (none at all at scale 1), wrapped texts with the height of
// their lines, nothing overlapping; every control scrolled into the page's window whole (or from
// its top left when larger); no page wider than its window, which is at least three rows high;
// a wheel notch moves a page by at least a row. The dialog inside the window with its whole
// title and the Done button; the page list at most a third of it, its tabs a line of text high
// with at least a character of their titles, the selected one whole in the list, and a click on
// the list's arrows and on a tab reaches the first page.
void UIScaleTable::CheckPreferences(const Case& c, const std::string& tag, MQOptionsView* view) {
    const bool own = view == nullptr;
    if (own) view = new MQOptionsView();
    if (gui->GetModalView() != view) gui->PresentModal(view, false, true);
    app->GetEventQueue()->Dispatch();
    window.Draw(kFrames);
    v::Graphics2D& g = *gui->GetGraphics();
    const v::Rectangle<float> root = InWindow(gui);
    const float row = 23.0f * c.scale;
    v::GUITabBar* bar = view->tabPanel->GetTabBar();
    for (int page = 0; page < 6; ++page) {
        v::GUIView* p = view->GetPage(page);
        SCOPED_TRACE(p->name);
        view->SelectPage(p->name);
        Shot("ui_scale_" + tag + "_preferences_" + p->name + ".png", kFrames);
        const v::Rectangle<float> df = InWindow(view);
        EXPECT_TRUE(Inside(df, root)) << Text(df);
        v::GUILabel* title = view->titleLabel;
        EXPECT_TRUE(title->IsVisibleInHierarchy());
        EXPECT_TRUE(Inside(InWindow(title), df)) << Text(InWindow(title));
        EXPECT_LE(TextNeed(g, title), title->GetFrame().width + kSlack) << "title cut";
        EXPECT_TRUE(Inside(InWindow(view->okButton), df)) << Text(InWindow(view->okButton));
        EXPECT_TRUE(view->okButton->IsVisibleInHierarchy());

        // The page list.
        const v::Rectangle<float> bf = InWindow(bar);
        EXPECT_LE(bf.width, df.width / 3.0f + kSlack);
        EXPECT_TRUE(SelectedTabShows(bar));
        // Stretched sizes are rounded each: the list may end a unit past the dialog.
        EXPECT_TRUE(Inside(bf, Grown(df))) << Text(bf);
        for (v::GUIView* tab : bar->GetTabButtons()) {
            v::GUILabel* label = static_cast<v::GUIButton*>(tab)->label;
            SCOPED_TRACE(label->GetText());
            ASSERT_GT(label->lineHeight, 0.0f);
            EXPECT_GE(tab->GetFrame().height + kSlack, label->lineHeight);
            EXPECT_GE(tab->GetFrame().width + kSlack, bar->strip->GetFrame().width);
            const std::string shown =
                label->ElidedText(g, label->GetFrame().width - label->insetLeft - label->insetRight);
            EXPECT_NE(shown, "\xE2\x80\xA6");
            if (c.scale == 1.0f) {
                EXPECT_EQ(shown, label->GetText());
            }
        }
        // The strip holds a whole tab between the arrows, which do not cover it.
        EXPECT_GE(bar->strip->GetFrame().height + kSlack, bar->GetTabButton(0)->GetFrame().height);
        for (v::GUIView* arrow : {static_cast<v::GUIView*>(bar->previousArrow), static_cast<v::GUIView*>(bar->nextArrow)}) {
            if (arrow->HasFlag(v::GUIView::Visible)) {
                EXPECT_FALSE(Overlap(InWindow(arrow), InWindow(bar->strip)));
            }
        }

        gltest::FitCheck check(g, c.scale);
        check.Walk(p, "page");
        for (const std::string& fault : check.faults) ADD_FAILURE() << fault;
        if (c.scale == 1.0f) {
            for (const std::string& cut : check.elided) ADD_FAILURE() << "cut at scale 1: " << cut;
        }

        // The page's window.
        auto* scroll = static_cast<v::GUIScrollPanel*>(view->tabPanel->GetPage(static_cast<unsigned long>(page)));
        const v::Rectangle<float> sight = InWindow(scroll->container);
        EXPECT_GE(sight.height + kSlack, 3.0f * row) << Text(sight);
        EXPECT_TRUE(Inside(sight, Grown(df))) << Text(sight);
        EXPECT_LE(p->GetFrame().width, sight.width + kSlack) << "page wider than its window";
        EXPECT_FALSE(scroll->CanScrollHorizontally());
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
        if (scroll->CanScrollVertically()) {
            Shot("ui_scale_" + tag + "_preferences_" + p->name + "_end.png", 2);
            // A wheel notch down from the top, over the page.
            scroll->ScrollToPoint(v::GUIPoint(0, 0));
            window.Draw(1);
            const float before = p->GetFrame().y;
            const float range = p->GetFrame().height - scroll->container->GetFrame().height;
            v::Display::ScrollEventData notch{sight.x + sight.width / 2, sight.y + sight.height / 2, 0.0f, -0.1f};
            gui->OnDisplayScroll(window.display.get(), &notch);
            window.Draw(1);
            EXPECT_GE(before - p->GetFrame().y + kSlack, std::min(row, range)) << "a notch moved too little";
        }
        scroll->ScrollToPoint(v::GUIPoint(0, 0));
    }
    // Back to the first page with the list's arrows and a click on its tab.
    for (int click = 0; click < 12 && !Inside(InWindow(bar->GetTabButton(0)), InWindow(bar->strip)); ++click) {
        ASSERT_TRUE(bar->previousArrow->HasFlag(v::GUIView::Visible));
        Click(Centre(bar->previousArrow));
        window.Draw(kFrames);
    }
    Click(Centre(bar->GetTabButton(0)));
    window.Draw(kFrames);
    EXPECT_EQ(view->tabPanel->GetSelectedIndex(), 0);
    // "Done" closes it, beside the title or under the pages.
    Click(Centre(view->okButton));
    EXPECT_EQ(gui->GetModalView(), nullptr) << (view->IsCompact() ? "beside the title" : "under the pages");
    gui->DismissModal(view);
    if (own) view->release();
}

// Scrolled to its start, the title and the whole version show; the header's parts do not
// overlap and stay inside the header, every tab title shows whole, and scrolled to its end the
// selected page has room for three lines of its text.
void UIScaleTable::CheckAbout(const Case&, const std::string& tag) {
    auto* about = new MQAboutView();
    gui->PresentModal(about, true, true);
    v::GUITabPanel* pages = about->GetPagePanel();
    v::Graphics2D& g = *gui->GetGraphics();
    v::GUIView* titleView = nullptr;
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
        titleView = title;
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
        // No row that goes on from a soft break starts with a blank (colour markup aside).
        const auto& rows = text->GetRows();
        for (size_t r = 1; r < rows.size(); ++r) {
            if (!rows[r - 1].continues) continue;
            std::string start = rows[r].text;
            for (size_t end; !start.empty() && start[0] == '\x1b' && (end = start.find('\x1b', 1)) != std::string::npos;)
                start.erase(0, end + 1);
            EXPECT_TRUE(start.empty() || start[0] != ' ') << "row " << r << ": '" << rows[r].text << "'";
        }
    }
    // Closed scrolled to its end and shown again, it shows its top.
    gui->DismissModal(about);
    gui->PresentModal(about, true, true);
    window.Draw(kFrames);
    EXPECT_EQ(about->verticalBar->position, 0.0f);
    ASSERT_NE(titleView, nullptr);
    EXPECT_TRUE(Inside(InWindow(titleView), InWindow(about))) << "title out of sight " << Text(InWindow(titleView));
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
        const int width = c.resized ? 700 : c.width;
        const int height = c.resized ? 800 : c.height;
        if (width != openWidth || height != openHeight) {
            EndCase();
            window.Close();
            ASSERT_TRUE(window.Open(width, height));
            gui = window.gui;
            openWidth = width;
            openHeight = height;
        }
        if (c.resized) {
            // One dialog, as the program keeps it: shown in the large window, closed, and shown
            // again after the window shrank; then the window grows and shrinks while it shows.
            StartCase(Case{width, height, c.scale, c.logLines, false});
            window.Draw(kFrames);
            auto* view = new MQOptionsView();
            view->SelectPage("osc");
            gui->PresentModal(view, false, true);
            window.Draw(kFrames);
            gui->DismissModal(view);
            gui->SetSize(static_cast<float>(c.width), static_cast<float>(c.height));
            window.Draw(kFrames);
            view->SelectPage("general");
            gui->PresentModal(view, false, true);
            CheckPreferences(c, tag, view);
            gui->PresentModal(view, false, true);
            window.Draw(kFrames);
            gui->SetSize(static_cast<float>(width), static_cast<float>(height));
            window.Draw(kFrames);
            gui->SetSize(static_cast<float>(c.width), static_cast<float>(c.height));
            window.Draw(kFrames);
            CheckPreferences(c, tag + "_again", view);
            view->release();
            EndCase();
            continue;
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

// A label's text broken into lines at blanks: each line no wider than the room, the words in
// their order with none lost, a word longer than a line cut with "…", and colour markup open at a
// break opened again at the start of the next line. Measured with the real font.
TEST(LabelWrapping, LinesBreakAtBlanksAndKeepTheirMarkup) {
    gltest::PictureWindow window;
    ASSERT_TRUE(window.Open(320, 120));
    v::Graphics2D& g = *window.gui->GetGraphics();
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string dim = "\x1b" "cffffff77\x1b";
    const std::string plain = "\x1b" "c\x1b";
    struct Row {
        std::string text;
        float width;
        size_t lines;
    };
    const Row rows[] = {{"Automatically check for updates", 400, 1},
                        {"Automatically check for updates", 100, 3},
                        {"Automatically check for updates", 40, 4},
                        {"User interface scale " + dim + "(Experimental. Requires restart.)" + plain, 120, 4},
                        {"Multicast Group:", 70, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text + " in " + std::to_string(row.width));
        const std::vector<std::string> lines = v::WrapText(g, 12, 1, row.text, row.width);
        EXPECT_EQ(lines.size(), row.lines);
        std::string words;
        std::string markup;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(g.MeasureText(12, lines[i], 1), row.width) << lines[i];
            // Each line starts with the markup of the text before it.
            ASSERT_EQ(lines[i].compare(0, markup.size(), markup), 0) << lines[i];
            std::string rest = lines[i].substr(markup.size());
            for (size_t at; (at = rest.find('\x1b')) != std::string::npos;) {
                const size_t end = rest.find('\x1b', at + 1);
                ASSERT_NE(end, std::string::npos);
                markup += rest.substr(at, end - at + 1);
                rest.erase(at, end - at + 1);
            }
            words += (words.empty() ? "" : " ") + rest;
        }
        std::string expected = row.text;
        for (size_t at; (at = expected.find('\x1b')) != std::string::npos;)
            expected.erase(at, expected.find('\x1b', at + 1) - at + 1);
        if (words.find(ellipsis) == std::string::npos) {
            EXPECT_EQ(words, expected);
        } else {
            // Only a word longer than a line is cut.
            EXPECT_LT(row.width, g.MeasureText(12, "Automatically", 1));
        }
    }
}
