// A log view flooded with long lines on a real GL3 context: the rows in view are wrapped to the
// text width with the real font although most of the history is not wrapped yet, at the newest
// line and after scrolling to the oldest. Keeps both pictures under the build folder.

#include "gl_test_support.h"
#include "picture_fixture.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIScrollbar.h"
#include "v/v_Graphics2D.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_RenderContext.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 240;

void WritePicture(const std::string& file) {
    gltest::WritePicture(file, kWidth, kHeight, gltest::ReadPixels(kWidth, kHeight));
}

// The rows the view shows; each must fit the text width as the font measures it, but for the blank
// a soft break leaves at its end.
void ExpectShownRowsFit(v::GUILogView* log, v::Graphics2D& g, const std::string& what) {
    const auto& rows = log->GetRows();
    const uint64_t first = static_cast<uint64_t>(-log->scrollOffsetY / log->rowHeight);
    const uint64_t count = static_cast<uint64_t>(log->textRect.height / log->rowHeight) + 1;
    ASSERT_LT(first, rows.size()) << what;
    int continued = 0;
    for (uint64_t r = first; r < first + count && r < rows.size(); ++r) {
        // The blank at a soft break stays at the end of its row, past the edge: it shows nothing.
        std::string shown = rows[r].text;
        if (rows[r].continues)
            while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        EXPECT_LE(g.MeasureText(log->GetFontSize(), shown, log->GetFont()), log->textRect.width)
            << what << ", row " << r;
        continued += rows[r].continues ? 1 : 0;
    }
    EXPECT_GT(continued, 0) << what;
}

} // namespace

TEST(LogViewLazyWrapPicture, RowsInViewWrapWithTheRealFont) {
    gltest::PictureWindow window;
    ASSERT_TRUE(window.Open(kWidth, kHeight));
    v::GUI* gui = window.gui;
    gui->backgroundColor = v::Color(0.1f, 0.1f, 0.12f, 1);
    auto* log = new v::GUILogView();
    log->SetFrame(v::Rectangle<float>(0, 0, kWidth, kHeight));
    log->textColor = v::Color(0.9f, 0.9f, 0.9f, 1);
    gui->AddView(log);
    const int mono = v::Graphics2DResources::GetInstance()->OpenFontFile(
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    log->SetFont(mono);
    log->SetFontSize(12);
    log->SetMaxLines(100000);
    // About 600 KB of DMX-like lines, far more than one pass wraps.
    for (int i = 0; i < 2000; ++i) {
        std::string line = "LINE " + std::to_string(i) + " DATA(";
        for (int k = 0; k < 100; ++k) line += std::to_string((i + k) % 256) + (k < 99 ? " " : ")");
        log->AppendLine(line, Poco::Timestamp());
    }
    // Draws n frames; the last one stays open for the checks and the picture.
    v::gl3::PdrRenderContext* context = window.context.get();
    auto frames = [&](int n) {
        for (int f = 0; f < n; ++f) {
            if (f > 0) context->EndFrame();
            context->BeginFrame();
            gui->Render();
        }
    };

    frames(3);
    EXPECT_TRUE(log->HasPendingRows());
    ExpectShownRowsFit(log, *gui->GetGraphics(), "newest");
    const std::string& last = log->GetRows().back().text;
    ASSERT_GE(last.size(), 3u);
    EXPECT_EQ(last.substr(last.size() - 3), "50)");
    EXPECT_EQ(log->GetCaretPosition().row, log->GetRows().size() - 1);
    WritePicture("log_view_lazy_wrap_newest.png");
    context->EndFrame();

    log->GetVerticalScrollbar()->SetPosition(0.0f);
    frames(2);
    EXPECT_TRUE(log->HasPendingRows());
    ExpectShownRowsFit(log, *gui->GetGraphics(), "oldest");
    EXPECT_EQ(log->GetRows().front().text.substr(0, 12), "LINE 0 DATA(");
    WritePicture("log_view_lazy_wrap_oldest.png");
    context->EndFrame();

    gui->RemoveView(log);
    log->release();
}
