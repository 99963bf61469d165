// Draws a text area with a search match selected and the word-completion menu open on a real GL3
// context and keeps the picture as a PNG under the build folder.

#include "gl_test_support.h"
#include "picture_fixture.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIScrollbar.h"
#include "v/v_GUITextArea.h"
#include "v/v_Graphics2D.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_RenderContext.h"
#include "v/v_GUIMenu.h"
#include "v/v_Trie.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using R = v::Rectangle<float>;

// A picture window of w x h with a grey background; the id of DejaVu Sans Mono (0 when missing).
int OpenWithMonoFont(gltest::PictureWindow& window, int w, int h) {
    if (!window.Open(w, h)) return 0;
    window.gui->backgroundColor = v::Color(0.3f, 0.3f, 0.35f, 1);
    return v::Graphics2DResources::GetInstance()->OpenFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
}

void AddWords(v::TextCompletionSource& source) {
    for (const char* w : {"fader", "faders", "fade", "fallback"}) source.trie.Insert(w);
}

} // namespace

TEST(TextAreaPicture, SearchMatchSelectedAndCompletionMenuOpen) {
    constexpr int kWidth = 360;
    constexpr int kHeight = 220;
    gltest::PictureWindow window;
    const int mono = OpenWithMonoFont(window, kWidth, kHeight);
    ASSERT_GT(mono, 0);
    v::GUI* gui = window.gui;

    v::TextCompletionSource source;
    AddWords(source);
    auto* area = new v::GUITextArea();
    area->SetFrame(R(20, 20, 320, 180));
    area->SetFont(mono);
    area->caretBlink = false;
    area->editable = true;
    area->completionSource = &source;
    gui->AddView(area);
    area->release();
    area->SetText("/mixer/1/fader 0.5\n/mixer/2/fader 0.25\n/mixer/3/mute 1");
    gui->SetFocus(area);
    window.Draw(3);
    // The second match of "fader" is the selected search result.
    area->searchStartIndex = 20;
    area->Search("fader");
    ASSERT_EQ(area->searchResults.size(), 2u);
    EXPECT_EQ(area->searchCurrent, 1u);
    window.Draw(2);
    EXPECT_EQ(area->GetSelectedText(), "fader");
    EXPECT_EQ(area->GetSelection().start.row, 1u);
    window.Picture("text_area_search_match.png");

    // Typing "fad" at the end of the last line opens the completion menu under the word.
    area->MoveToEndOfDocument();
    area->InsertString(" fad");
    v::GUIMenu* menu = area->GetCompletionMenu();
    ASSERT_TRUE(menu->HasFlag(v::GUIView::Visible));
    EXPECT_EQ(menu->GetItemCount(), 3);  // fader, faders, fade
    EXPECT_TRUE(area->searchResults.empty());
    window.Draw(2);
    window.Picture("text_area_completion_menu.png");
    EXPECT_TRUE(menu->HasFlag(v::GUIView::Visible));

    // The menu lies inside the area, below the caret's line, and shows its items.
    const R mf = menu->GetFrame();
    EXPECT_GT(mf.y, area->caretY);
    EXPECT_GT(mf.height, 0.0f);
    area->completionSource = nullptr;
}

// At font size 20 the completion menu lists its words in the area's font at the same size, in
// rows tall enough for them.
TEST(TextAreaPicture, CompletionMenuAtALargerFontSize) {
    constexpr int kWidth = 420;
    constexpr int kHeight = 300;
    gltest::PictureWindow window;
    const int mono = OpenWithMonoFont(window, kWidth, kHeight);
    ASSERT_GT(mono, 0);
    v::GUI* gui = window.gui;

    v::TextCompletionSource source;
    AddWords(source);
    auto* area = gltest::Add(gui, new v::GUITextArea());
    area->SetFrame(R(20, 20, 380, 260));
    area->SetFont(mono);
    area->SetFontSize(20);
    area->caretBlink = false;
    area->completionSource = &source;
    area->SetText("/mixer/1/fader 0.5");
    gui->SetFocus(area);
    window.Draw(3);
    area->MoveToEndOfDocument();
    area->InsertNewline();
    area->InsertString("fad");
    v::GUIMenu* menu = area->GetCompletionMenu();
    ASSERT_TRUE(menu->HasFlag(v::GUIView::Visible));
    ASSERT_EQ(menu->GetItemCount(), 3);
    const std::vector<uint8_t> pixels = window.Picture("text_area_completion_menu_size20.png", 3);
    ASSERT_TRUE(menu->HasFlag(v::GUIView::Visible));
    for (const auto& item : menu->GetItems()) {
        EXPECT_EQ(item.text->GetFont(), mono);
        EXPECT_EQ(item.text->GetFontSize(), 20);
    }
    // The rows of the first word's glyphs, inside the menu's first item: as tall as the area's
    // own text at size 20, not the menu's default size 12.
    R mf = menu->GetFrame();
    const v::GUIPoint origin = menu->ConvertPointToWindow(v::GUIPoint(mf.x, mf.y));
    mf.x = origin.x;
    mf.y = origin.y;
    EXPECT_GE(mf.height, 3 * 40.0f);
    int top = -1, bottom = -1;
    for (int y = static_cast<int>(mf.y); y < static_cast<int>(mf.y + 20.0f / 12.0f * 25.0f) && y < kHeight; ++y) {
        for (int x = static_cast<int>(mf.x) + 4; x < static_cast<int>(mf.x + mf.width) - 4 && x < kWidth; ++x) {
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
        }
    }
    ASSERT_GE(top, 0);
    EXPECT_GE(bottom - top + 1, 13) << "glyph rows of \"fader\"";
    area->completionSource = nullptr;
}
