// Lazy wrapping of a busy log view: lines beyond a pass's budget stay one row each until they
// show or a later pass reaches them; what shows and what finally settles must match a text area
// that wraps everything at once.

#include "text_area_fakes.h"

#include "v/v_GUILogView.h"
#include "v/v_GUIScrollbar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// A line of n words, each a few cells, about 7 * n bytes.
std::string Words(int line, int n) {
    std::string out = "L" + std::to_string(line);
    for (int i = 0; i < n; ++i) out += " w" + std::to_string(i % 100) + "x";
    return out;
}

struct Pair {
    tafakes::FakeMeasurer measurer;
    v::GUILogView* log = new v::GUILogView();
    v::GUITextArea* reference = new v::GUITextArea();
    Pair() {
        for (v::GUITextArea* a : {static_cast<v::GUITextArea*>(log), reference}) {
            a->SetMeasurer(&measurer);
            a->SetFrame(v::Rectangle<float>(0, 0, 300, 200));
            a->OnLayout();
        }
        log->SetMaxLines(100000);
    }
    ~Pair() {
        log->release();
        reference->release();
    }
    // The reference holds the log's text, wrapped in full.
    void Settle() {
        reference->SetText(log->GetText());
        for (int i = 0; i < 4; ++i) reference->UpdateLayoutState(measurer);
    }
    // Rows [first, first + count) of the log view as the display draws them.
    std::vector<std::string> Shown(uint64_t& first) const {
        std::vector<std::string> out;
        first = static_cast<uint64_t>(-log->scrollOffsetY / log->rowHeight);
        const auto& rows = log->GetRows();
        const uint64_t count = static_cast<uint64_t>(log->textRect.height / log->rowHeight);
        for (uint64_t r = first; r < first + count && r < rows.size(); ++r) out.push_back(rows[r].text);
        return out;
    }
};

std::vector<std::string> RowTexts(const v::GUITextArea* a, uint64_t first, uint64_t count) {
    std::vector<std::string> out;
    const auto& rows = a->GetRows();
    for (uint64_t r = first; r < first + count && r < rows.size(); ++r) out.push_back(rows[r].text);
    return out;
}

} // namespace

TEST(GUILogViewLazyWrap, ShownRowsAreWrappedAndTheExtentSettles) {
    Pair p;
    // About 400 KB of text, far beyond what one pass wraps.
    for (int i = 0; i < 2000; ++i) p.log->AppendLine(Words(i, 30), Poco::Timestamp());
    for (int i = 0; i < 3; ++i) p.log->UpdateLayoutState(p.measurer);
    ASSERT_TRUE(p.log->HasPendingRows());
    p.Settle();
    const uint64_t settledRows = p.reference->GetRows().size();
    ASSERT_GT(settledRows, 4000u);
    EXPECT_LT(p.log->GetRows().size(), settledRows);

    // Following the newest line: the bottom of the view shows the end as the reference wraps it.
    uint64_t first = 0;
    const std::vector<std::string> shown = p.Shown(first);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown, RowTexts(p.reference, settledRows - (p.log->GetRows().size() - first), shown.size()));
    EXPECT_EQ(p.log->GetCaretPosition().row, p.log->GetRows().size() - 1);
    EXPECT_LE(p.log->scrollOffsetY + p.log->caretY + p.log->rowHeight, p.log->textRect.height);

    // Scrolled to the top: the oldest lines are wrapped as they come into view.
    p.log->GetVerticalScrollbar()->SetPosition(0.0f);
    p.log->UpdateLayoutState(p.measurer);
    EXPECT_EQ(p.Shown(first), RowTexts(p.reference, 0, p.Shown(first).size()));
    EXPECT_EQ(first, 0u);

    // Later passes finish the rest: the rows, their extent and the scroll bar match the reference.
    for (int i = 0; i < 200 && p.log->HasPendingRows(); ++i) p.log->UpdateLayoutState(p.measurer);
    p.log->UpdateLayoutState(p.measurer);
    EXPECT_FALSE(p.log->HasPendingRows());
    ASSERT_EQ(p.log->GetRows().size(), settledRows);
    for (uint64_t r = 0; r < settledRows; ++r) {
        ASSERT_EQ(p.log->GetRows()[r].text, p.reference->GetRows()[r].text) << "row " << r;
        ASSERT_EQ(p.log->GetRows()[r].continues, p.reference->GetRows()[r].continues) << "row " << r;
    }
    EXPECT_EQ(p.log->contentHeight, p.reference->contentHeight);
    EXPECT_FLOAT_EQ(p.log->GetVerticalScrollbar()->thumbSize, p.reference->GetVerticalScrollbar()->thumbSize);
    EXPECT_EQ(p.log->GetText(), p.reference->GetText());
}

TEST(GUILogViewLazyWrap, LimitTrimsPendingLinesAndSelectionCopiesTheirText) {
    Pair p;
    p.log->SetMaxLines(700);
    for (int i = 0; i < 3000; ++i) {
        p.log->AppendLine(Words(i, 30), Poco::Timestamp());
        if (i % 400 == 0) p.log->UpdateLayoutState(p.measurer);
    }
    p.log->UpdateLayoutState(p.measurer);
    EXPECT_EQ(p.log->lineCount, 700u);
    std::string expected;
    for (int i = 2300; i < 3000; ++i) expected += Words(i, 30) + "\n";
    EXPECT_EQ(p.log->GetText(), expected);
    // A selection over wrapped and pending rows alike copies the lines with their breaks.
    p.log->SelectAll();
    EXPECT_EQ(p.log->GetSelectedText() + "\n", expected);
    EXPECT_EQ(p.log->GetTotalLength(), v::UTF8Length(expected));
}

// The oldest line going when it is empty takes only its own line break with it.
TEST(GUILogViewLazyWrap, DroppingAnEmptyOldestLineKeepsTheNextLine) {
    Pair p;
    p.log->SetMaxLines(2);
    for (const char* line : {"", "abc", "def", "", "ghi", "jkl"}) p.log->AppendLine(line, Poco::Timestamp());
    p.log->UpdateLayoutState(p.measurer);
    EXPECT_EQ(p.log->GetText(), "ghi\njkl\n");
    p.log->SetMaxLines(3);
    for (const char* line : {"", "", "x"}) p.log->AppendLine(line, Poco::Timestamp());
    EXPECT_EQ(p.log->GetText(), "\n\nx\n");
    p.log->AppendLine("y", Poco::Timestamp());
    EXPECT_EQ(p.log->GetText(), "\nx\ny\n");
}

}  // namespace MQ_TEST_FILE
