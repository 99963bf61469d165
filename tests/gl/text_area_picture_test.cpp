// Draws a word-wrapped text area with a highlighted keyword, a selection, the caret and its
// vertical scroll bar through the GUI root on a real GL3 context, keeps the picture as a PNG under
// the build folder and checks a few places of it.

#include "gl_test_support.h"
#include "picture_fixture.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIScrollbar.h"
#include "v/v_GUITextArea.h"
#include "v/v_Graphics2D.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_RenderContext.h"
#include "v/v_SyntaxHighlighting.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using R = v::Rectangle<float>;

// Colours the words RECEIVE (green) and ERROR (red).
class WordHighlighter : public v::SyntaxHighlighting {
public:
    int Apply(std::string& text) override {
        Wrap(text, "RECEIVE", "40E040FF");
        Wrap(text, "ERROR", "FF3030FF");
        return 0;
    }
    static void Wrap(std::string& text, const std::string& word, const std::string& rgba) {
        const std::string open = "\x1b" "c" + rgba + "\x1b";
        const std::string close = "\x1b" "c\x1b";
        for (size_t at = text.find(word); at != std::string::npos;
             at = text.find(word, at + open.size() + word.size() + close.size())) {
            text.insert(at + word.size(), close);
            text.insert(at, open);
        }
    }
};

} // namespace

TEST(TextAreaPicture, WrappedHighlightedSelectedWithScrollBar) {
    constexpr int kWidth = 360;
    constexpr int kHeight = 200;
    gltest::PictureWindow window;
    ASSERT_TRUE(window.Open(kWidth, kHeight));
    const int mono = v::Graphics2DResources::GetInstance()->OpenFontFile(
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    ASSERT_GT(mono, 0);
    v::GUI* gui = window.gui;
    gui->backgroundColor = v::Color(0.3f, 0.3f, 0.35f, 1);

    WordHighlighter highlighter;
    auto* area = new v::GUITextArea();
    area->SetFrame(R(20, 20, 320, 160));
    area->SetFont(mono);
    area->highlighter = &highlighter;
    area->caretBlink = false;
    gui->AddView(area);
    area->release();
    std::string text;
    for (int i = 0; i < 14; ++i) {
        text += (i == 3 ? "ERROR      | " : "RECEIVE    | ") + std::string("ENDPOINT(127.0.0.1:9000) ADDRESS(/mixer/") +
                std::to_string(i) + "/fader) FLOAT32(0." + std::to_string(i * 7) + ")\n";
    }
    area->SetText(text);
    gui->SetFocus(area);
    // Three frames: metrics and rows, the scroll bar's narrower text, then steady.
    window.Draw(3);
    area->Select(20, 70);

    const std::vector<uint8_t> pixels = window.Picture("text_area_wrapped_selected.png");

    using Rgba = std::array<int, 4>;
    auto at = [&](int x, int y) {
        const size_t i = static_cast<size_t>((y * kWidth + x) * 4);
        return Rgba{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    };
    auto count = [&](int x0, int y0, int x1, int y1, auto pred) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (pred(at(x, y))) ++n;
        return n;
    };
    // Rows wrap: more rows than lines, and the text overflows the area, so the bar shows.
    EXPECT_GT(area->GetRows().size(), 14u);
    v::GUIScrollbar* bar = area->GetVerticalScrollbar();
    ASSERT_TRUE(bar->HasFlag(v::GUIView::Visible));
    EXPECT_EQ(area->textRect.width, 320.0f - 8 - 13);
    const R barFrame = bar->GetFrame();
    EXPECT_EQ(barFrame.x, 320.0f - 13);
    // Green and red keyword ink inside the text rectangle.
    const int x0 = static_cast<int>(area->textRect.x), y0 = static_cast<int>(area->textRect.y);
    const int x1 = x0 + static_cast<int>(area->textRect.width), y1 = y0 + static_cast<int>(area->textRect.height);
    EXPECT_GT(count(x0, y0, x1, y1, [](const Rgba& c) { return c[1] > 150 && c[0] < 120 && c[2] < 120; }), 20);
    EXPECT_GT(count(x0, y0, x1, y1, [](const Rgba& c) { return c[0] > 180 && c[1] < 100 && c[2] < 100; }), 20);
    // The selection: its colour blended over the area's background.
    const v::Color bg = area->backgroundColor;
    const v::Color sel = area->selectionColor;
    auto blend = [&](float b, float s) { return static_cast<int>((b * (1 - sel.a) + s * sel.a) * 255.0f + 0.5f); };
    const Rgba selected{blend(bg.r, sel.r), blend(bg.g, sel.g), blend(bg.b, sel.b), 255};
    EXPECT_GT(count(x0, y0, x1, y1,
                    [&](const Rgba& c) {
                        return std::abs(c[0] - selected[0]) <= 3 && std::abs(c[1] - selected[1]) <= 3 &&
                               std::abs(c[2] - selected[2]) <= 3;
                    }),
              200);
    // Nothing of the text lies right of the text rectangle, between it and the bar.
    EXPECT_EQ(count(x1 + 1, y0, 20 + static_cast<int>(barFrame.x) - 1, y1,
                    [](const Rgba& c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; }),
              0);
}
