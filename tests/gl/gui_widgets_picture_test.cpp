// Draws each group of widgets through the GUI root on a real GL3 context and keeps the picture
// as a PNG under the build folder, with a few exact colours checked.

#include "gl_test_support.h"
#include "picture_fixture.h"

#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUILayout.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUIPopup.h"
#include "v/v_GUIScrollPanel.h"
#include "v/v_GUIScrollbar.h"
#include "v/v_GUIStandardIcon.h"
#include "v/v_GUITabBar.h"
#include "v/v_GUITabPanel.h"
#include "v/v_GUIView.h"
#include "v/v_Graphics2D.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using R = v::Rectangle<float>;
using Rgba = std::array<int, 4>;

using gltest::Add;

class WidgetPicture : public ::testing::Test {
protected:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 320;

    void SetUp() override {
        ASSERT_TRUE(window.Open(kWidth, kHeight));
        gui = window.gui;
        gui->backgroundColor = v::Color(0.16f, 0.16f, 0.18f, 1);
    }

    // Lays out and draws three frames (labels size themselves in the first), reads the window
    // back and keeps it as gl_output/NAME.png.
    void Render(const std::string& name) { pixels = window.Picture(name + ".png", 3); }
    Rgba At(int x, int y) const {
        const size_t i = static_cast<size_t>((y * kWidth + x) * 4);
        return Rgba{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
    static bool Near(const Rgba& a, const Rgba& b) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 3) return false;
        return true;
    }
    // Pixels in the rectangle that differ from the colour.
    int Ink(int x0, int y0, int x1, int y1, const Rgba& background) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (!Near(At(x, y), background)) ++n;
        return n;
    }

    gltest::PictureWindow window;
    v::GUI* gui = nullptr;
    std::vector<uint8_t> pixels;
};

const Rgba kGuiBackground{41, 41, 46, 255};

} // namespace

TEST_F(WidgetPicture, StandardIconGrid) {
    // Six rows of six, 32 units each with a label of the kind.
    for (int kind = 1; kind <= 36; ++kind) {
        const int i = kind - 1;
        const float x = 20.0f + static_cast<float>(i % 6) * 75.0f;
        const float y = 12.0f + static_cast<float>(i / 6) * 50.0f;
        auto* icon = Add(gui, new v::GUIStandardIcon(kind));
        icon->SetFrame(R(x, y, 32, 32));
        auto* label = Add(gui, new v::GUILabel(std::to_string(kind), 10, v::GUILayoutAlignment{1, 2}));
        label->backgroundColor = v::Color(0, 0, 0, 0);
        label->SetFrame(R(x + 36, y + 8, 30, 16));
    }
    v::GUIStandardIcon::SetClock([] { return 0.0; });
    Render("gui_standard_icons");
    v::GUIStandardIcon::SetClock(nullptr);
    // Every icon leaves ink in its cell, and the filled rectangle (kind 2) is solid white.
    for (int i = 0; i < 36; ++i) {
        const int x = 20 + (i % 6) * 75;
        const int y = 12 + (i / 6) * 50;
        EXPECT_GT(Ink(x, y, x + 33, y + 33, kGuiBackground), 8) << "kind " << i + 1;
    }
    EXPECT_TRUE(Near(At(95 + 16, 12 + 16), Rgba{255, 255, 255, 255}));
}

// Every standard icon at 8, 12, 16, 24 and 32 units on one sheet: three blocks of twelve kinds,
// a row per kind, a column per size.
TEST(StandardIconSheet, EveryKindAtFiveSizes) {
    constexpr int kW = 720, kH = 520;
    const int sizes[] = {8, 12, 16, 24, 32};
    gltest::PictureWindow window;
    ASSERT_TRUE(window.Open(kW, kH));
    v::GUI* gui = window.gui;
    gui->backgroundColor = v::Color(0.16f, 0.16f, 0.18f, 1);
    const auto cellX = [&](int kind, int column) { return 10 + ((kind - 1) / 12) * 240 + 28 + column * 40; };
    const auto cellY = [&](int kind) { return 30 + ((kind - 1) % 12) * 40; };
    for (int block = 0; block < 3; ++block)
        for (int column = 0; column < 5; ++column) {
            auto* label = Add(gui, new v::GUILabel(std::to_string(sizes[column]), 10, v::GUILayoutAlignment{1, 2}));
            label->backgroundColor = v::Color(0, 0, 0, 0);
            label->SetFrame(R(static_cast<float>(cellX(block * 12 + 1, column)), 6, 36, 16));
        }
    for (int kind = 1; kind <= 36; ++kind) {
        auto* label = Add(gui, new v::GUILabel(std::to_string(kind), 10, v::GUILayoutAlignment{1, 2}));
        label->backgroundColor = v::Color(0, 0, 0, 0);
        label->SetFrame(R(static_cast<float>(cellX(kind, 0) - 26), static_cast<float>(cellY(kind) + 8), 24, 16));
        for (int column = 0; column < 5; ++column) {
            auto* icon = Add(gui, new v::GUIStandardIcon(kind));
            icon->SetFrame(R(static_cast<float>(cellX(kind, column)), static_cast<float>(cellY(kind)),
                             static_cast<float>(sizes[column]), static_cast<float>(sizes[column])));
        }
    }
    v::GUIStandardIcon::SetClock([] { return 0.0; });
    const std::vector<uint8_t> pixels = window.Picture("gui_standard_icon_sizes.png", 3);
    v::GUIStandardIcon::SetClock(nullptr);

    // Channel sum above the background's, over a square a pixel larger than the icon on each side.
    const auto cell = [&](int kind, int column, int& inked, int& bright) {
        inked = bright = 0;
        const int x0 = cellX(kind, column) - 1, y0 = cellY(kind) - 1, n = sizes[column] + 2;
        for (int y = y0; y < y0 + n; ++y)
            for (int x = x0; x < x0 + n; ++x) {
                const size_t i = static_cast<size_t>((y * kW + x) * 4);
                const int level = pixels[i] + pixels[i + 1] + pixels[i + 2] - (41 + 41 + 46);
                if (level > 60) ++inked;
                if (level > 3 * 170) ++bright;
            }
    };
    for (int kind = 1; kind <= 36; ++kind)
        for (int column = 0; column < 5; ++column) {
            int inked = 0, bright = 0;
            cell(kind, column, inked, bright);
            EXPECT_GT(inked, 0) << "kind " << kind << " at " << sizes[column];
        }
    // Plus and minus keep bars of nearly full brightness at every size: a row of the width for
    // the minus, a row and a column for the plus.
    for (int column = 0; column < 5; ++column) {
        const int size = sizes[column];
        int inked = 0, bright = 0;
        cell(v::GUIStandardIcon::MINUS, column, inked, bright);
        EXPECT_GE(bright, size - 1) << "minus at " << size;
        cell(v::GUIStandardIcon::PLUS, column, inked, bright);
        EXPECT_GE(bright, 2 * size - 3) << "plus at " << size;
    }
}

TEST_F(WidgetPicture, TabPanelWithFourTabs) {
    auto* panel = Add(gui, new v::GUITabPanel());
    panel->SetFrame(R(10, 10, 460, 300));
    const char* titles[] = {"MIDI", "OSC", "GAMEPAD", "ARTNET"};
    for (int i = 0; i < 4; ++i) {
        auto* page = new v::GUIView();
        page->backgroundColor = v::Color(0.1f, 0.1f, 0.1f, 1);
        auto* text = Add(page, new v::GUILabel(std::string(titles[i]) + " messages appear here"));
        text->SetFrame(R(10, 10, 300, 20));
        panel->AddTab(titles[i], page);
        page->release();
    }
    panel->SetSelectedIndex(1);
    Render("gui_tab_panel");
    // The selected tab (OSC, second) in "tabPanel.header.background.on", the others "off".
    EXPECT_TRUE(Near(At(10 + 111 + 5, 10 + 22), Rgba{102, 102, 102, 255}));
    EXPECT_TRUE(Near(At(10 + 5, 10 + 22), Rgba{26, 26, 26, 255}));
    // Tab titles are drawn.
    EXPECT_GT(Ink(10 + 111, 15, 10 + 221, 35, Rgba{102, 102, 102, 255}), 20);
}

TEST_F(WidgetPicture, MenubarWithOpenMenu) {
    auto* column = new v::GUILayoutVertical();
    gui->SetLayout(column);
    auto* bar = Add(gui, new v::GUIMenubar());
    auto* file = new v::GUIMenu();
    file->AddItemWithShortcut("Open...", "Ctrl+O", "open");
    file->AddItemWithShortcut("Save As...", "Ctrl+Shift+S", "save");
    file->AddSeparator("sep");
    file->AddItem("Pause", nullptr, "pause");
    file->SetItemChecked(3, true, v::GUIStandardIcon::CHECK);
    auto* recent = new v::GUIMenu();
    recent->AddItem("session-1.cfg", nullptr, "r1");
    file->AddItem("Recent", recent, "recent");
    file->AddItem("Disabled", nullptr, "off");
    file->SetItemEnabled(5, false);
    auto* view = new v::GUIMenu();
    view->AddItem("Zoom In", nullptr, "zin");
    bar->AddMenu("File", file);
    bar->AddMenu("View", view);
    Render("gui_menubar_closed");
    // Open File as a press on its title does, highlight "Save As...".
    gui->ShowPopup(file, bar, R(0, 0, bar->GetEntries()[0].first->GetFrame().width, 25), 1, true);
    file->SetHighlightedIndex(1);
    Render("gui_menubar_open_menu");
    EXPECT_EQ(file->GetFrame().y, 25);
    // Menu background (0.1, 0.1, 0.1, 0.97) over the window, and the highlighted row lighter.
    EXPECT_TRUE(Near(At(100, 25 + 90), Rgba{26, 26, 26, 255}) || Near(At(100, 25 + 90), Rgba{27, 27, 28, 255}));
    const Rgba highlighted = At(140, 25 + 35);
    EXPECT_GT(highlighted[0], 40);
    EXPECT_GT(Ink(0, 0, 120, 25, Rgba{26, 26, 26, 255}), 20);  // the titles
    file->release();
    recent->release();
    view->release();
}

TEST_F(WidgetPicture, ButtonsCheckboxesLabelsAndImages) {
    auto* plain = Add(gui, new v::GUIButton());
    plain->SetFrame(R(20, 20, 120, 30));
    plain->label->SetText("Button");
    auto* pressed = Add(gui, new v::GUIButton());
    pressed->SetFrame(R(160, 20, 120, 30));
    pressed->label->SetText("Pressed");
    pressed->SetOn(true);
    auto* rounded = Add(gui, new v::GUIButton());
    rounded->SetFrame(R(300, 20, 120, 30));
    rounded->label->SetText("Rounded");
    rounded->SetFlag(v::GUIView::Rounded, true);
    rounded->SetEnabled(false);

    auto* on = Add(gui, new v::GUICheckbox(true));
    on->SetFrame(R(20, 70, 200, 18));
    on->text = "Log OSC bundles";
    auto* off = Add(gui, new v::GUICheckbox(false));
    off->SetFrame(R(20, 96, 200, 18));
    off->text = "Show timestamps";

    auto* label = Add(gui, new v::GUILabel("Label with automatic width"));
    label->automaticWidth = true;
    label->SetFrame(R(20, 130, 10, 22));
    auto* shadowed = Add(gui, new v::GUILabel("Centred, shadowed", 16, v::GUILayoutAlignment{2, 2}));
    shadowed->shadow = true;
    shadowed->shadowColor = v::Color(0, 0, 0, 0.8f);
    shadowed->SetFrame(R(20, 160, 300, 30));
    auto* clipped = Add(gui, new v::GUILabel("A label too long for its frame is clipped"));
    clipped->SetFrame(R(20, 200, 120, 22));
    auto* link = Add(gui, new v::GUIHyperlink("https://example.invalid/manual", 12, v::GUILayoutAlignment{1, 2}));
    link->url.clear();
    link->foregroundColor = v::Color(0.5f, 0.7f, 1, 1);
    link->SetFrame(R(20, 230, 10, 22));
    auto* vertical = Add(gui, new v::GUILabel("Vertical"));
    vertical->orientation = 1;
    vertical->SetFrame(R(440, 80, 22, 120));
    Render("gui_buttons_checkboxes_labels");
    // Off and on button backgrounds, and the check box's box.
    EXPECT_TRUE(Near(At(25, 45), Rgba{26, 26, 26, 255}));
    EXPECT_TRUE(Near(At(165, 45), Rgba{204, 204, 204, 255}));
    EXPECT_TRUE(Near(At(21, 87), Rgba{26, 26, 26, 255}));
    auto bright = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(x, y)[0] > 128 ? 1 : 0;
        return n;
    };
    EXPECT_GT(bright(25, 73, 35, 85), 4);   // the white check mark
    EXPECT_EQ(bright(25, 99, 35, 111), 0);  // none when unchecked
    EXPECT_EQ(Ink(142, 200, 200, 222, kGuiBackground), 0);      // clipped text stays inside
    EXPECT_GT(label->GetFrame().width, 100);
}

TEST_F(WidgetPicture, ScrollPanelWithBars) {
    auto* panel = Add(gui, new v::GUIScrollPanel());
    panel->SetFrame(R(20, 20, 300, 200));
    auto* content = new v::GUIView(R(0, 0, 700, 500), v::Color(0.2f, 0.3f, 0.5f, 1));
    for (int i = 0; i < 20; ++i) {
        auto* line = Add(content, new v::GUILabel("Row " + std::to_string(i) + " of a long scrolled list of messages"));
        line->SetFrame(R(5, 5 + 24.0f * i, 680, 22));
    }
    panel->SetContentView(content);
    content->release();
    for (int i = 0; i < 4; ++i) gui->LayoutIfNeededRecursive();
    panel->verticalBar->SetPosition(0.3f);
    panel->horizontalBar->SetPosition(0.5f);
    panel->UpdateScrollbars();
    Render("gui_scroll_panel");
    EXPECT_TRUE(panel->verticalBar->HasFlag(v::GUIView::Visible));
    EXPECT_TRUE(panel->horizontalBar->HasFlag(v::GUIView::Visible));
    // Nothing of the content outside the panel.
    EXPECT_EQ(Ink(330, 20, 470, 220, kGuiBackground), 0);
    EXPECT_EQ(Ink(20, 225, 320, 300, kGuiBackground), 0);
    // The corner and the tracks in "scrollbar.background".
    EXPECT_TRUE(Near(At(20 + 300 - 6, 20 + 200 - 6), Rgba{26, 26, 26, 255}));
}

TEST_F(WidgetPicture, PopupSelectorOpen) {
    auto* caption = Add(gui, new v::GUILabel("Renderer"));
    caption->SetFrame(R(20, 20, 100, 24));
    auto* popup = Add(gui, new v::GUIPopup());
    popup->SetFrame(R(120, 20, 200, 24));
    popup->AddItem("OpenGL 3", "gl3");
    popup->AddItem("OpenGL 2", "gl2");
    popup->AddItem("OpenGL ES 3", "es3");
    popup->AddItem("OpenGL ES 2", "es2");
    popup->SelectItemWithId("gl2");
    popup->OnPointerDown(0, 130, 30, 0);
    ASSERT_EQ(gui->GetPopupStack().size(), 1u);
    Render("gui_popup_selector_open");
    v::GUIMenu* menu = popup->GetMenu();
    EXPECT_EQ(menu->GetFrame(), R(120, 44, 200, 100));
    // The check mark on the selected choice (row 2 at 44 + 25), left of its text.
    const Rgba row0 = At(122, 44 + 12);
    const Rgba row1 = At(122, 69 + 12);
    EXPECT_GT(Ink(125, 69 + 8, 135, 69 + 17, row1), 3);
    EXPECT_EQ(Ink(125, 44 + 8, 135, 44 + 17, row0), 0);
}

// A menu is at least as wide as its widest row (mark, text, gap, shortcut) at UI scales 1 and
// 2, whatever width its owner gave it, and never wider than the window.
TEST_F(WidgetPicture, MenusFitTheirWidestRowAndStayInTheWindow) {
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        gui->SetScale(scale);
        auto* file = new v::GUIMenu();
        file->AddItemWithShortcut("Open...", "Ctrl+O", "open");
        file->AddItemWithShortcut("Save As...", "Ctrl+Shift+S", "save_as");
        file->AddSeparator("sep");
        file->AddItem("Pause Logging", nullptr, "pause");
        file->SetItemChecked(3, true, v::GUIStandardIcon::CHECK);
        file->SetWidth(100);
        gui->ShowPopup(file, nullptr, R(10, 0, 40, 25), 1, false);
        Render(scale == 1.0f ? "gui_menu_shortcuts" : "gui_menu_shortcuts_scale2");
        EXPECT_GT(file->GetFrame().width, 100.0f * scale);
        for (const std::string& fault : gltest::MenuRowFaults(file)) ADD_FAILURE() << fault;
        // A shortcut right of its text, both whole.
        const v::GUIMenu::Item& saveAs = file->GetItems()[1];
        EXPECT_LE(saveAs.text->GetFrame().x + saveAs.text->GetFrame().width, saveAs.shortcut->GetFrame().x);
        gui->CloseAllPopups();

        // A row wider than the window: the menu takes the window's width and starts at its left.
        auto* wide = new v::GUIMenu();
        wide->AddItem(std::string(120, 'W'), nullptr, "wide");
        gui->ShowPopup(wide, nullptr, R(300, 100, 40, 25), 1, false);
        window.Draw(3);
        EXPECT_EQ(wide->GetFrame().width, static_cast<float>(kWidth));
        EXPECT_EQ(wide->GetFrame().x, 0.0f);
        gui->CloseAllPopups();
        file->release();
        wide->release();
    }
    gui->SetScale(1);
}
