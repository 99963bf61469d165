// The text area's row model, wrapping, caret moves, undo history and editing commands, measured
// by a fake (code points 10 units, blanks 5).

#include "text_area_fakes.h"

#include "v/v_GUITextArea.h"
#include "v/v_UTF8.h"
#include "v/v_UndoManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using tafakes::Dump;
using tafakes::FakeMeasurer;
using tafakes::MakeArea;
using tafakes::Settle;
using v::GUITextPosition;
using P = v::GUITextPosition;

// Fixture for the model tests: every area comes from Area, which records it in areas so TearDown
// can release it after the test. All areas share the one FakeMeasurer m, so m.measureCalls adds up
// the measuring of every area the test has made.
class TextAreaTest : public ::testing::Test {
protected:
    // Releases every area made through Area; an area created any other way would not be released
    // here.
    void TearDown() override {
        for (auto* a : areas) a->release();
    }
    // Makes an area whose text rectangle is width units wide, measured by m. With a non-empty text
    // it sets that text and settles, so rows are already wrapped when the test reads them. An
    // empty text skips SetText and leaves the area as MakeArea settled it: one empty row.
    v::GUITextArea* Area(float width, const std::string& text = "") {
        auto* a = MakeArea(m, width);
        areas.push_back(a);
        if (!text.empty()) {
            a->SetText(text);
            Settle(*a, m);
        }
        return a;
    }
    // One wrap pass: the update steps run until no dirty flag is left. Tests that call it between
    // two steps check that a result does not depend on when layout runs.
    void Pass(v::GUITextArea* a) { Settle(*a, m); }

    FakeMeasurer m;
    std::vector<v::GUITextArea*> areas;
};

// Every row's length is its code-point count and the total is the sum of the rows.
void ExpectConsistent(const v::GUITextArea& a) {
    uint64_t total = 0;
    // Even an empty text keeps one row, so an empty row list always fails here.
    ASSERT_FALSE(a.GetRows().empty());
    for (const auto& row : a.GetRows()) {
        ASSERT_TRUE(v::UTF8IsValid(row.text));
        ASSERT_EQ(row.length, v::UTF8Length(row.text)) << row.text;
        total += row.length + (row.continues ? 0 : 1);
    }
    // The last row ends the text's final line, so it can never be marked as continuing.
    EXPECT_FALSE(a.GetRows().back().continues);
    EXPECT_EQ(a.GetTotalLength(), total);
}

// A fresh area holds the text "\n" as a single empty row, with the caret at index 0 and nothing
// selected.
TEST_F(TextAreaTest, NewAreaHoldsOneEmptyRow) {
    auto* a = Area(100);
    EXPECT_EQ(Dump(*a), "/");
    EXPECT_EQ(a->GetCaretPosition(), P(0, 0));
    EXPECT_EQ(a->GetText(), "\n");
    EXPECT_EQ(a->GetCaretIndex(), 0u);
    EXPECT_FALSE(a->HasSelection());
    EXPECT_EQ(a->GetSelectedText(), "");
    EXPECT_TRUE(a->editable);
    EXPECT_TRUE(a->AcceptsTab());
    a->editable = false;  // read-only text lets Tab move the focus on
    EXPECT_FALSE(a->AcceptsTab());
    a->editable = true;
    // The vertical scrollbar is a subview that can be found under the name "scrollV".
    EXPECT_EQ(a->FindView("scrollV"), static_cast<v::GUIView*>(a->GetVerticalScrollbar()));
    EXPECT_FALSE(a->GetCompletionMenu()->HasFlag(v::GUIView::Visible));
}

// At width 25 two letters (20 units) fit on a row but a third (30) does not, so "abcd" wraps as
// "ab>" and "cd/". Index 2 belongs to both rows; it maps to the end of the upper row, and only
// index 3 reaches row 1, at column 1.
TEST_F(TextAreaTest, IndexesAtSoftWrapsAndLineBreaks) {
    auto* soft = Area(25, "abcd");
    ASSERT_EQ(Dump(*soft), "ab>cd/");
    EXPECT_EQ(soft->IndexToPosition(2), P(2, 0));  // stays at the end of the upper row
    EXPECT_EQ(soft->IndexToPosition(3), P(1, 1));
    EXPECT_EQ(soft->PositionToIndex(P(0, 1)), 2u);
    EXPECT_EQ(soft->PositionToIndex(P(2, 1)), 4u);
    EXPECT_EQ(soft->GetText(), "abcd\n");

    // With a hard break, index 2 is the end of "ab" and index 3, which lies past the break
    // character, is column 0 of row 1.
    auto* hard = Area(100, "ab\ncd");
    ASSERT_EQ(Dump(*hard), "ab/cd/");
    EXPECT_EQ(hard->IndexToPosition(3), P(0, 1));
    EXPECT_EQ(hard->IndexToPosition(2), P(2, 0));
    EXPECT_EQ(hard->GetText(), "ab\ncd\n");
    // A row past the last one clamps to the total length: "ab\ncd" counts 3 + 3 = 6.
    EXPECT_EQ(hard->PositionToIndex(P(0, 9)), hard->GetTotalLength());
}

// The row walk from either end gives what the plain walk from the first row gives.
TEST_F(TextAreaTest, IndexConversionsMatchTheWalkFromTheFirstRow) {
    // The fixed seed keeps the text the same on every run: 60 lines of 0 to 5 words, each 1 to 9
    // letters long and followed by a blank.
    std::mt19937 rng(7);
    std::string text;
    for (int line = 0; line < 60; ++line) {
        const int words = static_cast<int>(rng() % 6);
        for (int w = 0; w < words; ++w) text += std::string(1 + rng() % 9, static_cast<char>('a' + w)) + " ";
        text += "\n";
    }
    auto* a = Area(60, text);
    const auto& rows = a->GetRows();
    // Reference walk from row 0. While the index lies past a row, that row's size is subtracted.
    // At index == size a continuing row keeps the index as its own end, while a row that ends a
    // line hands it on, because its break character fills that spot. For rows "ab>" "cd/", index 2
    // stays P(2, 0), and index 5 goes to P(0, 2).
    auto reference = [&](uint64_t index) {
        uint64_t r = 0;
        while (r < rows.size()) {
            const uint64_t size = rows[r].length + (rows[r].continues ? 0 : 1);
            if (index > size || (index == size && !rows[r].continues)) {
                index -= size;
                ++r;
            } else {
                break;
            }
        }
        return P(index, r);
    };
    // The start and the end of every row must map to the running index, whichever end of the row
    // list the conversion walks from.
    uint64_t start = 0;
    for (uint64_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(a->PositionToIndex(P(0, r)), start);
        EXPECT_EQ(a->PositionToIndex(P(rows[r].length, r)), start + rows[r].length);
        start += rows[r].length + (rows[r].continues ? 0 : 1);
    }
    // Every index below the total is compared, including each one at a soft wrap and each one just
    // after a break.
    for (uint64_t i = 0; i < a->GetTotalLength(); ++i) ASSERT_EQ(a->IndexToPosition(i), reference(i)) << i;
}

TEST_F(TextAreaTest, WrappingTable) {
    // rows is written in Dump notation: ">" after a continuing row, "/" after a row that ends a
    // line. The blank counts 5 units and every other code point 10.
    struct Case {
        float width;
        const char* text;
        const char* rows;
    } cases[] = {
        {100, "aaaa bbbb cccc", "aaaa bbbb >cccc/"},        // 90 wide with the blank after bbbb
        {100, "abcdefghijkl", "abcdefghij>kl/"},             // cut at the last code point that fits
        {5, "abc", "a>b>c>/"},                               // one code point per row
        {100, "abcdefghij", "abcdefghij>/"},                 // a word exactly as wide as the rectangle
        {100, "a\n\nb", "a//b/"},
        {100, "aaaaaaaaa  b", "aaaaaaaaa  >b/"},            // 90 + 5 fits, the second blank hangs past the edge
        {50, "ab cd ef", "ab cd >ef/"},                     // a blank that does not fit stays on its row
        {30, "abc d", "abc >d/"},                           // also after a word that filled its row
        {30, "abcdef g", "abc>def >g/"},                    // and after the cut end of a long word
        {35, "ab abcdefgh", "ab a>bcd>efg>h/"},
        {100, "\xC3\xA9t\xC3\xA9 caf\xC3\xA9", "\xC3\xA9t\xC3\xA9 caf\xC3\xA9/"},
    };
    // Each case gets a new area, so no row state carries over from the case before.
    for (const auto& c : cases) {
        auto* a = Area(c.width, c.text);
        EXPECT_EQ(Dump(*a), c.rows) << c.text;
        ExpectConsistent(*a);
    }
}

// A word far longer than a row (measured a window at a time) wraps as a short one does: the rest
// of the row it starts on, then full rows, cut between whole code points.
TEST_F(TextAreaTest, LongWordsWrapLikeShortOnes) {
    std::string e;  // three bytes a code point: windows end inside code points
    // 2000 euro signs of three bytes each, every one measured 10 units wide.
    for (int i = 0; i < 2000; ++i) e += "\xE2\x82\xAC";
    // "x " takes 15 units, so 8 euro signs (80 units, 24 bytes) fit on the first row. Each full
    // row then holds 10 signs (30 bytes). After 8 + 199 * 10 = 1998 signs, 2 are left, and they
    // share the last row with " y" (20 + 5 + 10 = 35 units).
    std::string rows = "x " + e.substr(0, 24) + ">";
    for (int r = 0; r < 199; ++r) rows += e.substr(0, 30) + ">";
    rows += e.substr(0, 6) + " y/";
    auto* a = Area(100);
    a->scrollModeV = 2;  // no bar, so that rows stay 100 wide
    a->SetText("x " + e + " y");
    Pass(a);
    EXPECT_TRUE(Dump(*a) == rows) << a->GetRows().front().text << " ... " << a->GetRows().back().text;
    ExpectConsistent(*a);
    // Exactly a row wide, and a row and one code point.
    a->SetText(std::string(300, 'a') + "\n" + std::string(301, 'b'));
    Pass(a);
    rows.clear();
    // 300 a's fill 30 rows to the edge, and the line then ends with an empty row, as for a word
    // exactly as wide as the rectangle. The 301st b takes a row of its own.
    for (int r = 0; r < 30; ++r) rows += std::string(10, 'a') + ">";
    rows += "/";
    for (int r = 0; r < 30; ++r) rows += std::string(10, 'b') + ">";
    rows += "b/";
    EXPECT_TRUE(Dump(*a) == rows) << a->GetRows().size();
    ExpectConsistent(*a);
}

TEST_F(TextAreaTest, WrapToggleKeepsCaretAndAnchorIndexes) {
    // Select(3, 14) spans indexes 3 to 17 with the caret at the end (direction 2). Switching word
    // wrap changes every position of that range, so the loop checks that the indexes and the
    // direction survive in both modes.
    auto* a = Area(100, "aaaa bbbb cccc dddd eeee\nffff");
    a->Select(3, 14);
    Pass(a);
    ASSERT_GT(a->GetRows().size(), 3u);
    for (bool wrap : {false, true}) {
        a->SetWordWrap(wrap);
        Pass(a);
        const auto s = a->GetSelection();
        EXPECT_EQ(a->PositionToIndex(s.start), 3u);
        EXPECT_EQ(a->PositionToIndex(s.end), 17u);
        EXPECT_EQ(a->GetCaretIndex(), 17u);
        EXPECT_EQ(s.direction, 2);
    }
    a->SetWordWrap(false);
    Pass(a);
    EXPECT_EQ(Dump(*a), "aaaa bbbb cccc dddd eeee/ffff/");
    // Without wrapping, the content is as wide as the longest line: 20 letters at 10 units plus 4
    // blanks at 5, which is 220.
    EXPECT_EQ(a->contentWidth, 4 * 5 * 10.0f + 4 * 5.0f);
}

// A column carried past a short row by a vertical move stays on that row when the rows are
// wrapped again, at the row's end.
TEST_F(TextAreaTest, RewrapKeepsACarriedColumnOnItsRow) {
    for (bool all : {false, true}) {
        // The loop runs twice: once rewrapping only the dirty rows, and once after
        // InvalidateAllRows rewraps every row.
        auto* a = Area(1000, "abcdef\nab\nxyz");
        // With updatePreferredX set, the settle records the x of column 5. MoveDown then carries
        // column 5 onto the two-letter row 1.
        a->SetCaretPosition(P(5, 0), false);
        a->updatePreferredX = true;
        Pass(a);
        a->MoveDown();
        ASSERT_EQ(a->caret, P(5, 1));
        if (all) a->InvalidateAllRows();
        a->rowsDirty = true;
        Pass(a);
        // After the rewrap the carried column is clamped to the end of its own row, P(2, 1). Read
        // as an index, P(5, 1) would land in the following line instead.
        EXPECT_EQ(a->caret, P(2, 1));
    }
}

TEST_F(TextAreaTest, SelectionRecords) {
    auto* a = Area(1000, "abcdef");
    // Select(index, length) leaves the caret at the later end and sets direction 2. SetSelection
    // below shows that direction 1 puts the caret at the start.
    a->Select(2, 3);
    EXPECT_EQ(a->GetCaretPosition(), P(5, 0));
    EXPECT_EQ(a->GetSelection().direction, 2);
    EXPECT_EQ(a->GetSelectedText(), "cde");

    v::GUITextSelection s;
    s.start = P(1, 0);
    s.end = P(4, 0);
    s.direction = 1;
    a->SetSelection(s);
    EXPECT_EQ(a->GetCaretPosition(), P(1, 0));
    EXPECT_EQ(a->GetSelection().direction, 1);

    s.start = P(4, 0);  // end before start
    s.end = P(2, 0);
    s.direction = 2;
    a->SetSelection(s);
    EXPECT_EQ(a->GetSelection().start, P(2, 0));
    EXPECT_EQ(a->GetSelection().end, P(4, 0));
    EXPECT_EQ(a->GetCaretPosition(), P(4, 0));

    // An empty range becomes a bare caret. The row is clamped to the last row, and column 3 still
    // fits that row.
    s.start = s.end = P(3, 7);  // equal, row out of range
    a->SetSelection(s);
    EXPECT_FALSE(a->HasSelection());
    EXPECT_EQ(a->GetCaretPosition(), P(3, 0));
    // A zero length selects nothing and only moves the caret to the index.
    a->Select(2, 0);
    EXPECT_FALSE(a->HasSelection());
    EXPECT_EQ(a->GetCaretIndex(), 2u);

    a->SelectAll();
    EXPECT_EQ(a->GetSelectedText(), "abcdef");
}

TEST_F(TextAreaTest, SelectWordTakesTheRunAroundTheCaret) {
    // The underscore counts as part of a word run. When the caret sits between two runs (column 8,
    // after the blank) the run to its left is chosen, and at the end of the text that run is
    // "baz".
    auto* a = Area(1000, "foo_bar baz");
    a->SetCaretPosition(P(3, 0), false);
    a->SelectWord();
    EXPECT_EQ(a->GetSelectedText(), "foo_bar");
    a->ClearSelection();
    a->SetCaretPosition(P(8, 0), false);
    a->SelectWord();
    EXPECT_EQ(a->GetSelectedText(), " ");
    a->ClearSelection();
    a->SetCaretPosition(P(11, 0), false);
    a->SelectWord();
    EXPECT_EQ(a->GetSelectedText(), "baz");
}

TEST_F(TextAreaTest, FontSizeFollowsTheViewScale) {
    auto* a = Area(100);
    // The font size is stored unscaled and reported scaled: the default 12 reads as 24 at scale 2,
    // and setting 24 reads as 48.
    a->SetScale(2.0f);
    EXPECT_EQ(a->GetFontSize(), 24);
    a->SetFontSize(12);
    EXPECT_EQ(a->GetFontSize(), 24);
    a->SetFontSize(24);
    EXPECT_EQ(a->GetFontSize(), 48);
    EXPECT_EQ(a->insetLeft, 8.0f);
}

// Records the order in which the area fires its edited and focus-lost events.
class EventLog {
public:
    bool Edited(void*, v::VoidEventArg*) {
        log.push_back("edited");
        return false;
    }
    bool Lost(void*, v::VoidEventArg*) {
        log.push_back("lost");
        return false;
    }
    std::vector<std::string> log;
};

TEST_F(TextAreaTest, FocusLossAfterAnEditFiresEditedFirst) {
    auto* a = Area(100);
    EventLog events;
    a->editedEvent.AddHandler(v::EventHandler<EventLog, v::VoidEventArg>(&events, &EventLog::Edited));
    a->focusLostEvent.AddHandler(v::EventHandler<EventLog, v::VoidEventArg>(&events, &EventLog::Lost));
    // A focus loss without any edit in between fires only "lost".
    a->OnFocusGained();
    a->OnFocusLost();
    EXPECT_EQ(events.log, (std::vector<std::string>{"lost"}));
    // After an edit each focus loss fires "edited" before "lost". No new OnFocusGained comes in
    // between here, and the second loss repeats the pair.
    a->InsertText("x");
    a->OnFocusLost();
    a->OnFocusLost();
    EXPECT_EQ(events.log, (std::vector<std::string>{"lost", "edited", "lost", "edited", "lost"}));
    // The handlers point at the local log, and the area is released only in TearDown, after the
    // log is gone, so both handlers are removed first.
    a->editedEvent.RemoveHandler(v::EventHandler<EventLog, v::VoidEventArg>(&events, &EventLog::Edited));
    a->focusLostEvent.RemoveHandler(v::EventHandler<EventLog, v::VoidEventArg>(&events, &EventLog::Lost));
}

// ---- caret movement

TEST_F(TextAreaTest, HorizontalMovesAndSelections) {
    auto* a = Area(1000, "abcdef");
    a->SetCaretPosition(P(4, 0), false);
    // Two shift-lefts from column 4 select "cd" with direction 1, so the caret sits at the
    // selection's start.
    a->MoveLeftAndModifySelection();
    a->MoveLeftAndModifySelection();
    ASSERT_EQ(a->GetSelectedText(), "cd");
    ASSERT_EQ(a->GetSelection().direction, 1);
    a->MoveRight();  // to the right end of the selection, no further
    EXPECT_EQ(a->GetCaretPosition(), P(4, 0));
    EXPECT_FALSE(a->HasSelection());

    a->SetCaretPosition(P(4, 0), false);
    a->MoveLeftAndModifySelection();
    a->MoveLeftAndModifySelection();
    a->MoveRightAndModifySelection();  // shrinks by one
    EXPECT_EQ(a->GetSelectedText(), "d");
    EXPECT_EQ(a->GetCaretPosition(), P(3, 0));

    // A move past either end of the text clamps: Right at the end stays at column 6, Left at the
    // start stays at 0.
    a->MoveToEndOfDocument();
    a->MoveRight();
    EXPECT_EQ(a->GetCaretPosition(), P(6, 0));
    a->MoveToBeginningOfDocument();
    a->MoveLeft();
    EXPECT_EQ(a->GetCaretPosition(), P(0, 0));

    // At width 25 "abcd" is "ab>cd/". P(2, 0) and P(0, 1) are the same index, so Right and Left
    // only switch between the two ends of the wrap.
    auto* soft = Area(25, "abcd");
    soft->SetCaretPosition(P(2, 0), false);
    soft->MoveRight();  // the end of a soft-wrapped row leads to column 0 of the next
    EXPECT_EQ(soft->GetCaretPosition(), P(0, 1));
    soft->MoveLeft();
    EXPECT_EQ(soft->GetCaretPosition(), P(2, 0));
}

TEST_F(TextAreaTest, VerticalMovesAimAtThePreferredX) {
    auto* a = Area(1000, "abcdefghijklmnopqrstuvwxyz\nabcde\nabcdefghijklmnopqrstuvwxyz");
    a->SetCaretPosition(P(20, 0), false);
    a->updatePreferredX = true;
    Pass(a);
    // The preferred x is the caret's x: 20 letters at 10 units give 200.
    ASSERT_EQ(a->preferredX, 200.0f);
    a->MoveDown();
    Pass(a);
    // The five-letter row clamps the caret to its end, but the preferred x stays 200, so the next
    // row brings it back to column 20.
    EXPECT_EQ(a->GetCaretPosition(), P(5, 1));
    a->MoveDown();
    Pass(a);
    EXPECT_EQ(a->GetCaretPosition(), P(20, 2));
    a->MoveDown();  // last row: its end
    EXPECT_EQ(a->GetCaretPosition(), P(26, 2));
    // Down then Up returns to row 0. A second Up on the first row goes to its column 0.
    a->MoveToBeginningOfDocument();
    a->MoveDown();
    a->MoveUp();
    a->MoveUp();  // first row: (0, 0)
    EXPECT_EQ(a->GetCaretPosition(), P(0, 0));
}

TEST_F(TextAreaTest, LineMovesOnWrappedLines) {
    // At width 25 "abcdef" takes three rows. With false the line moves stop at the ends of the
    // current row; with true they go to the ends of the logical line.
    auto* a = Area(25, "abcdef\nxy");
    ASSERT_EQ(Dump(*a), "ab>cd>ef/xy/");
    a->SetCaretPosition(P(1, 2), false);
    a->MoveToBeginningOfLine(false);
    EXPECT_EQ(a->GetCaretPosition(), P(0, 2));
    a->MoveToBeginningOfLine(true);
    EXPECT_EQ(a->GetCaretPosition(), P(0, 0));
    a->MoveToEndOfLine(false);
    EXPECT_EQ(a->GetCaretPosition(), P(2, 0));
    a->MoveToEndOfLine(true);
    EXPECT_EQ(a->GetCaretPosition(), P(2, 2));
    // The end of the document is the end of the last row, "xy" on row 3.
    a->MoveToEndOfDocument();
    EXPECT_EQ(a->GetCaretPosition(), P(2, 3));
}

TEST_F(TextAreaTest, WordMoves) {
    auto* a = Area(1000, "foo bar\nnext");
    // Word-right stops at the end of each word. From the end of a line it crosses the break to the
    // start of the next line.
    std::vector<P> right;
    for (int i = 0; i < 3; ++i) {
        a->MoveWordRight();
        right.push_back(a->GetCaretPosition());
    }
    EXPECT_EQ(right, (std::vector<P>{P(3, 0), P(7, 0), P(0, 1)}));
    a->SetCaretPosition(P(7, 0), false);
    a->MoveWordLeft();
    EXPECT_EQ(a->GetCaretPosition(), P(4, 0));
    a->MoveWordLeft();
    EXPECT_EQ(a->GetCaretPosition(), P(0, 0));

    // The test expects the move from column 0 to pass the accented letter and the blank and stop
    // after "ab", at column 4.
    auto* accented = Area(1000, "\xC3\xA9 ab");
    accented->MoveWordRight();
    EXPECT_EQ(accented->GetCaretPosition(), P(4, 0));

    a->SetCaretPosition(P(0, 0), false);
    a->MoveWordRightAndModifySelection();
    a->MoveWordRightAndModifySelection();
    EXPECT_EQ(a->GetSelectedText(), "foo bar");
}

TEST_F(TextAreaTest, PageMovesUseTheRowsOfTheLastDraw) {
    auto* a = Area(1000, "1\n2\n3\n4\n5\n6");
    // No draw has run, so visibleRowCount is 0 and a page move does not move the caret.
    ASSERT_EQ(a->visibleRowCount, 0u);
    a->PageDown();
    EXPECT_EQ(a->GetCaretPosition(), P(0, 0));
    // Page moves step by visibleRowCount rows: 2 rows from row 0 lead to row 2, and the shift
    // version then selects rows 2 and 3.
    a->visibleRowCount = 2;
    a->PageDown();
    EXPECT_EQ(a->GetCaretPosition(), P(0, 2));
    a->PageDownAndModifySelection();
    EXPECT_EQ(a->GetSelectedText(), "3\n4\n");
    a->PageUp();
    EXPECT_EQ(a->GetCaretPosition(), P(0, 2));
}

// ---- undo

TEST_F(TextAreaTest, EachTypedCharacterIsOneStep) {
    auto* a = Area(1000);
    // Each InsertText call records one undo action of its own, so three calls make three steps.
    for (const char* c : {"a", "b", "c"}) a->InsertText(c);
    EXPECT_EQ(a->undoManager.actions.size(), 3u);
    a->Undo();
    EXPECT_EQ(a->GetText(), "ab\n");
    a->Redo();
    EXPECT_EQ(a->GetText(), "abc\n");
    a->Undo();
    a->Undo();
    a->InsertText("z");  // drops the two undone steps
    a->Redo();
    EXPECT_EQ(a->GetText(), "az\n");
    EXPECT_EQ(a->undoManager.actions.size(), 2u);
}

TEST_F(TextAreaTest, TypingOverASelectionIsTwoSteps) {
    auto* a = Area(1000, "abcd");
    // Typing over a selection records the removal and the insertion as two steps. The first undo
    // takes back only the "x"; the second restores "bc" and selects it again.
    a->Select(1, 2);
    a->InsertText("x");
    EXPECT_EQ(a->GetText(), "axd\n");
    a->Undo();
    EXPECT_EQ(a->GetText(), "ad\n");
    a->Undo();
    EXPECT_EQ(a->GetText(), "abcd\n");
    EXPECT_EQ(a->GetSelectedText(), "bc");
    a->Redo();
    a->Redo();
    EXPECT_EQ(a->GetText(), "axd\n");
}

TEST_F(TextAreaTest, UndoOfAJoinSplitsTheLinesAgain) {
    // The join is undone once straight away and once after a wrap pass, to show undo does not rely
    // on rows left stale from before the pass.
    for (bool wrapBetween : {false, true}) {
        auto* a = Area(1000, "ab\ncd");
        a->SetCaretPosition(P(0, 1), false);
        a->DeleteBackward();
        if (wrapBetween) Pass(a);
        EXPECT_EQ(a->GetText(), "abcd\n");
        a->Undo();
        if (wrapBetween) Pass(a);
        EXPECT_EQ(a->GetText(), "ab\ncd\n");
        EXPECT_EQ(a->GetCaretPosition(), P(0, 1));
        a->Redo();
        EXPECT_EQ(a->GetText(), "abcd\n");
    }
}

// Edits at soft wraps, run before the next wrap pass: no selection without text, no record of a
// change that did not happen; undoing every step gives the first text back and redoing every step
// the last one, with or without wrap passes between the steps.
TEST_F(TextAreaTest, EditsAtSoftWrapsUndoExactly) {
    struct Case {
        const char* name;
        // At width 60, "hello " takes 5 * 10 + 5 = 55 units and "world" (50) no longer fits, so
        // the rows are "hello >world/". Here P(6, 0) and P(0, 1) are the same index.
        const char* text;  // at width 60 "hello " wraps before "world"
        P caret;
        std::function<void(v::GUITextArea*)> script;
        const char* result;
    } cases[] = {
        {"word right with shift from a row end", "hello world", P(6, 0),
         [](v::GUITextArea* a) {
             a->MoveWordRightAndModifySelection();
             EXPECT_FALSE(a->HasSelection());
             a->InsertText("X");
         },
         "hello Xworld\n"},
        {"right with shift from a row end", "hello world", P(6, 0),
         [](v::GUITextArea* a) {
             a->MoveRightAndModifySelection();
             EXPECT_FALSE(a->HasSelection());
             EXPECT_EQ(a->GetSelectedText(), "");
             a->InsertText("X");
         },
         "hello Xworld\n"},
        {"left with shift from a continuation row", "hello world", P(0, 1),
         [](v::GUITextArea* a) {
             a->MoveLeftAndModifySelection();
             EXPECT_FALSE(a->HasSelection());
             a->InsertText("X");
             a->DeleteBackward();
             a->InsertText("Y");
         },
         "hello Yworld\n"},
        {"backspace below an emptied wrapped row", "hello world", P(0, 0),
         [](v::GUITextArea* a) {
             a->Select(0, 6);
             a->DeleteBackward();
             a->MoveRight();  // onto the row below the emptied one
             a->DeleteBackward();
         },
         "world\n"},
        {"backspace below two emptied wrapped rows", "ab cd ef gh ij kl", P(0, 0),
         [](v::GUITextArea* a) {
             // "ab cd " is 4 * 10 + 2 * 5 = 50 units and "ef" would reach 70, so each row holds
             // two words.
             ASSERT_EQ(Dump(*a), "ab cd >ef gh >ij kl/");
             a->Select(0, 6);
             a->DeleteBackward();
             a->SetSelection({P(0, 1), P(6, 1), 2});
             a->DeleteBackward();
             // Both texts are gone but the rows are not wrapped again yet: two empty continuing
             // rows lie above "ij kl".
             ASSERT_EQ(Dump(*a), ">>ij kl/");
             a->SetCaretPosition(P(1, 2), false);
             // The first backspace removes "i". The second has no text before it and must change
             // nothing and record no step.
             a->DeleteBackward();
             a->DeleteBackward();
         },
         "j kl\n"},
        {"delete forward over two emptied wrapped rows", "ab cd ef gh ij kl", P(0, 0),
         [](v::GUITextArea* a) {
             a->Select(0, 6);
             a->DeleteBackward();
             a->SetSelection({P(0, 1), P(6, 1), 2});
             a->DeleteBackward();
             a->SetCaretPosition(P(0, 0), false);
             // From the start of the text, a forward delete crosses both empty wrapped rows and
             // removes the "i".
             a->DeleteForward();
         },
         "j kl\n"},
        {"typing over a selection that crosses a wrap", "hello world", P(3, 0),
         [](v::GUITextArea* a) {
             // The selection starts at column 3 and runs across the soft wrap after the blank into
             // "world".
             for (int i = 0; i < 5; ++i) a->MoveRightAndModifySelection();
             EXPECT_EQ(a->GetSelectedText(), "lo w");
             a->InsertText("Z");
         },
         "helZorld\n"},
    };
    for (bool passes : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (passes ? " (wrapped between)" : ""));
            auto* a = Area(60, c.text);
            a->SetCaretPosition(c.caret, false);
            c.script(a);
            ExpectConsistent(*a);
            EXPECT_EQ(a->GetText(), c.result);
            // Undo runs until current is -1, so no step is left to undo. Redo then runs until
            // current reaches the last action.
            while (a->undoManager.current >= 0) {
                a->Undo();
                if (passes) Pass(a);
            }
            EXPECT_EQ(a->GetText(), std::string(c.text) + "\n");
            while (a->undoManager.current + 1 < static_cast<int>(a->undoManager.actions.size())) {
                a->Redo();
                if (passes) Pass(a);
            }
            EXPECT_EQ(a->GetText(), c.result);
            ExpectConsistent(*a);
        }
    }
}

TEST_F(TextAreaTest, UndoHistoryLimitsAndSwitches) {
    v::UndoManager history;
    // With a limit of 3, the fourth AddAction drops the oldest group: groups 1 to 3 remain, and
    // current points at the last one, index 2.
    history.maxActions = 3;
    std::vector<Poco::AutoPtr<v::UndoableAction>> groups;
    for (int i = 0; i < 4; ++i) {
        groups.emplace_back(new v::UndoableActionGroup());
        history.AddAction(groups.back());
    }
    ASSERT_EQ(history.actions.size(), 3u);
    EXPECT_EQ(history.actions.front(), groups[1]);
    EXPECT_EQ(history.current, 2);
    EXPECT_EQ(history.GetUndoAction(), groups[3]);
    EXPECT_TRUE(history.GetRedoAction().isNull());

    // While the history is disabled, AddAction and Undo change nothing, and no undo action is
    // offered.
    history.enabled = false;
    history.AddAction(groups[0]);
    history.Undo();
    EXPECT_EQ(history.current, 2);
    EXPECT_TRUE(history.GetUndoAction().isNull());
    // Clear empties the list and resets current to -1, which means nothing is undoable.
    history.Clear();
    EXPECT_TRUE(history.actions.empty());
    EXPECT_EQ(history.current, -1);

    auto* readOnly = Area(1000);
    readOnly->InsertString("abc");
    // The area's Undo does nothing while the area is read-only or while composed text is pending.
    // Once both conditions are gone it works again.
    readOnly->editable = false;
    readOnly->Undo();
    EXPECT_EQ(readOnly->GetText(), "abc\n");
    readOnly->editable = true;
    readOnly->markedText = "x";
    readOnly->Undo();
    EXPECT_EQ(readOnly->GetText(), "abc\n");
    readOnly->markedText.clear();
    readOnly->Undo();
    EXPECT_EQ(readOnly->GetText(), "\n");
}

// A failing action stops its group; the history moves on as if the step had been done.
class Step : public v::UndoableAction {
public:
    Step(std::vector<std::string>* log, std::string name, bool ok) : log(log), name(std::move(name)), ok(ok) {}
    bool Undo() override {
        log->push_back("u" + name);
        return ok;
    }
    bool Redo() override {
        log->push_back("r" + name);
        return ok;
    }
    std::vector<std::string>* log;
    std::string name;
    bool ok;
};

TEST_F(TextAreaTest, GroupsStopAtAFailure) {
    std::vector<std::string> log;
    Poco::AutoPtr<v::UndoableActionGroup> group(new v::UndoableActionGroup());
    group->actions.emplace_back(new Step(&log, "1", true));
    group->actions.emplace_back(new Step(&log, "2", false));
    group->actions.emplace_back(new Step(&log, "3", true));
    v::UndoManager history;
    // The second argument makes the pointer take a reference of its own, so the group and the
    // history each hold one.
    history.AddAction(Poco::AutoPtr<v::UndoableAction>(group.get(), true));
    // Undo walks the group backward and stops at the failing "2", so "1" is never undone; current
    // still moves to -1. Redo walks forward and stops at "2", so "3" is never redone; current
    // still moves to 0.
    history.Undo();
    EXPECT_EQ(history.current, -1);
    history.Redo();
    EXPECT_EQ(history.current, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"u3", "u2", "r1", "r2"}));
}

// ---- editing commands

TEST_F(TextAreaTest, SetTextTable) {
    struct Case {
        const char* text;
        const char* rows;
    } cases[] = {{"abc\n", "abc/"}, {"abc\n\n", "abc//"}, {"", "/"}, {"a\tb", "a   b/"}, {"\n", "/"}};
    for (const auto& c : cases) {
        auto* a = Area(1000);
        // The typed "zz" gives the history one step, which SetText must clear.
        a->InsertText("zz");
        a->SetText(c.text);
        EXPECT_EQ(Dump(*a), c.rows) << c.text;
        EXPECT_TRUE(a->undoManager.actions.empty());
        EXPECT_EQ(a->GetCaretPosition(), P(0, 0));
        ExpectConsistent(*a);
    }
}

// rowsAfter is the row state straight after the edit, before any wrap pass, so it shows how the
// edit splices rows by itself. undoSteps is the number of actions the edit records.
struct EditCase {
    const char* name;
    float width;
    const char* text;
    P caret;
    std::function<void(v::GUITextArea*)> edit;
    const char* rowsAfter;  // before any wrap pass
    P caretAfter;
    const char* textAfter;
    size_t undoSteps;
};

TEST_F(TextAreaTest, EditingCommandsTable) {
    // Notes on some cases. A tab at column 5 pads with blanks to column 8. A tab over a selection
    // records two steps: removing the selection and inserting the blanks. Edits that change
    // nothing, such as backspace at the start or delete at the end, record no step.
    // DeleteToEndOfLine(false) at the end of a row removes nothing.
    const EditCase cases[] = {
        {"insert with tab", 1000, "xy", P(2, 0), [](v::GUITextArea* a) { a->InsertString("a\tb"); }, "xya b/", P(5, 0),
         "xya b\n", 1},
        {"insert lines", 1000, "abcd", P(2, 0), [](v::GUITextArea* a) { a->InsertString("x\ny"); }, "abx/ycd/",
         P(1, 1), "abx\nycd\n", 1},
        {"newline at soft wrap", 25, "abcd", P(0, 1), [](v::GUITextArea* a) { a->InsertNewline(); }, "ab/cd/",
         P(0, 1), "ab\ncd\n", 1},
        {"newline at row start", 1000, "ab\ncd", P(0, 1), [](v::GUITextArea* a) { a->InsertNewline(); }, "ab//cd/",
         P(0, 2), "ab\n\ncd\n", 1},
        {"newline keeps no indent", 1000, "    ab", P(6, 0), [](v::GUITextArea* a) { a->InsertNewline(); },
         "    ab//", P(0, 1), "    ab\n\n", 1},
        {"newline splits", 1000, "abcd", P(1, 0), [](v::GUITextArea* a) { a->InsertNewline(); }, "a/bcd/", P(0, 1),
         "a\nbcd\n", 1},
        {"tab at column 5", 1000, "abcdefg", P(5, 0), [](v::GUITextArea* a) { a->InsertTab(); }, "abcde   fg/",
         P(8, 0), "abcde   fg\n", 1},
        {"tab over selection", 1000, "abcdefg", P(5, 0),
         [](v::GUITextArea* a) {
             a->MoveLeftAndModifySelection();
             a->InsertTab();
         },
         "abcd    fg/", P(8, 0), "abcd    fg\n", 2},
        {"backspace removes empty row", 1000, "ab\n\ncd", P(0, 2), [](v::GUITextArea* a) { a->DeleteBackward(); },
         "ab/cd/", P(0, 1), "ab\ncd\n", 1},
        {"backspace joins lines", 1000, "ab\ncd", P(0, 1), [](v::GUITextArea* a) { a->DeleteBackward(); }, "ab>cd/",
         P(2, 0), "abcd\n", 1},
        {"backspace at soft wrap", 25, "abcd", P(0, 1), [](v::GUITextArea* a) { a->DeleteBackward(); }, "a>cd/",
         P(1, 0), "acd\n", 1},
        {"backspace multi-byte", 1000, "a\xC3\xA9z", P(2, 0), [](v::GUITextArea* a) { a->DeleteBackward(); }, "az/",
         P(1, 0), "az\n", 1},
        {"backspace at start", 1000, "ab", P(0, 0), [](v::GUITextArea* a) { a->DeleteBackward(); }, "ab/", P(0, 0),
         "ab\n", 0},
        {"delete three-row selection", 1000, "abc\ndef\nghi", P(0, 0), [](v::GUITextArea* a) {
             // Indexes 1 to 9 cover "bc\ndef\ng" across three rows, which leaves "ahi".
             a->Select(1, 8);
             a->DeleteBackward();
         },
         "ahi/", P(1, 0), "ahi\n", 1},
        {"delete at wrap end", 25, "abcd", P(2, 0), [](v::GUITextArea* a) { a->DeleteForward(); }, "ab>d/", P(0, 1),
         "abd\n", 1},
        {"delete joins lines", 1000, "ab\ncd", P(2, 0), [](v::GUITextArea* a) { a->DeleteForward(); }, "ab>cd/",
         P(2, 0), "abcd\n", 1},
        {"delete at end of text", 1000, "ab", P(2, 0), [](v::GUITextArea* a) { a->DeleteForward(); }, "ab/", P(2, 0),
         "ab\n", 0},
        {"delete to row end at end", 1000, "ab\ncd", P(2, 0), [](v::GUITextArea* a) { a->DeleteToEndOfLine(false); },
         "ab/cd/", P(2, 0), "ab\ncd\n", 0},
        {"delete to line end joins", 1000, "ab\ncd", P(2, 0), [](v::GUITextArea* a) { a->DeleteToEndOfLine(true); },
         "ab>cd/", P(2, 0), "abcd\n", 1},
        {"delete to line end of wrapped line", 25, "abcdef\nxy", P(1, 0),
         [](v::GUITextArea* a) { a->DeleteToEndOfLine(true); }, "a/xy/", P(1, 0), "a\nxy\n", 1},
        {"delete to line start", 25, "abcdef", P(1, 2), [](v::GUITextArea* a) { a->DeleteToBeginningOfLine(true); },
         "f/", P(0, 0), "f\n", 1},
        {"delete word backward", 1000, "foo bar", P(7, 0), [](v::GUITextArea* a) { a->DeleteWordBackward(); },
         "foo /", P(4, 0), "foo \n", 1},
        {"delete word backward over blanks", 1000, "ab\n   ", P(3, 1),
         [](v::GUITextArea* a) { a->DeleteWordBackward(); }, "ab/", P(2, 0), "ab\n", 1},
        {"delete word forward", 1000, "foo bar", P(0, 0), [](v::GUITextArea* a) { a->DeleteWordForward(); },
         " bar/", P(0, 0), " bar\n", 1},
    };
    // The pass with wrapBetween true settles after the caret is placed, so the edit starts from a
    // finished layout. The rows and caret are compared only in the pass without it.
    for (bool wrapBetween : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (wrapBetween ? " (wrapped first)" : ""));
            auto* a = Area(c.width, c.text);
            a->SetCaretPosition(c.caret, false);
            if (wrapBetween) Pass(a);
            c.edit(a);
            if (!wrapBetween) {
                EXPECT_EQ(Dump(*a), c.rowsAfter);
                EXPECT_EQ(a->GetCaretPosition(), c.caretAfter);
            }
            ExpectConsistent(*a);
            EXPECT_EQ(a->GetText(), c.textAfter);
            EXPECT_EQ(a->undoManager.actions.size(), c.undoSteps);
            EXPECT_FALSE(a->HasSelection());
            // Undoing every step gives the text back.
            Pass(a);
            for (size_t i = 0; i < c.undoSteps; ++i) {
                a->Undo();
                if (wrapBetween) Pass(a);
            }
            EXPECT_EQ(a->GetText(), std::string(c.text) + "\n");
            ExpectConsistent(*a);
        }
    }
}

TEST_F(TextAreaTest, AutoIndentCopiesTheLeadingBlanks) {
    auto* a = Area(1000, "    ab");
    a->autoIndent = true;
    a->SetCaretPosition(P(6, 0), false);
    // With autoIndent the newline copies the four leading blanks and records two steps, the break
    // and the blanks, with the caret after the blanks.
    a->InsertNewline();
    EXPECT_EQ(a->GetText(), "    ab\n    \n");
    EXPECT_EQ(a->GetCaretPosition(), P(4, 1));
    EXPECT_EQ(a->undoManager.actions.size(), 2u);
    a->DeleteBackward();  // a whole tab width at the end of the indentation
    EXPECT_EQ(a->GetText(), "    ab\n\n");
    // Three undos take back the removal of the blanks, the indentation and the break, in that
    // order.
    a->Undo();
    a->Undo();
    a->Undo();
    EXPECT_EQ(a->GetText(), "    ab\n");
}

TEST_F(TextAreaTest, InvalidUtf8NeverThrowsAndStaysCounted) {
    auto* a = Area(60);
    // Invalid bytes and cut-off sequences, inserted or composed, must throw nothing. Afterwards
    // the text must be valid UTF-8 and every count must agree with it.
    EXPECT_NO_THROW(a->InsertString("ok\xff\xfe mid\xC3"));
    EXPECT_NO_THROW(a->SetMarkedText("\xE2\x82", 0, 0));
    a->SetMarkedText("", 0, 0);
    EXPECT_NO_THROW(a->InsertString("\x80\n\xC0\xAF tail"));
    EXPECT_NO_THROW(Pass(a));
    ExpectConsistent(*a);
    EXPECT_TRUE(v::UTF8IsValid(a->GetText()));
    a->SetCaretPosition(P(3, 0), false);
    EXPECT_NO_THROW(a->SelectWord());
    EXPECT_NO_THROW(a->MoveWordRight());
    EXPECT_NO_THROW(a->SetText("\xff\xff\n\xfe"));
    ExpectConsistent(*a);
}

TEST_F(TextAreaTest, MarkedTextShowsSelectedAndBlocksInput) {
    auto* a = Area(1000, "ab");
    a->SetCaretPosition(P(2, 0), false);
    // Composed text is placed at the caret and shown as selected. A new call replaces the previous
    // composed text instead of adding to it.
    a->SetMarkedText("xy", 0, 2);
    EXPECT_EQ(a->GetText(), "abxy\n");
    EXPECT_EQ(a->GetSelectedText(), "xy");
    a->SetMarkedText("xyz", 0, 3);
    EXPECT_EQ(a->GetText(), "abxyz\n");
    // While composing, ClearSelection has no effect and SelectAll selects only the composed text.
    // Composing records no undo step.
    a->ClearSelection();  // ignored while composing
    a->SelectAll();
    EXPECT_EQ(a->GetSelectedText(), "xyz");
    EXPECT_TRUE(a->undoManager.actions.empty());
    // A read-only area ignores new composed text and keeps "xyz".
    a->editable = false;
    a->SetMarkedText("q", 0, 1);
    EXPECT_EQ(a->GetMarkedText(), "xyz");
}

// The same edits on two areas, one wrapping only the changed lines and one wrapping everything
// at every pass, leave the same rows, caret and anchor. Every undo and redo gives back the text
// of its place in the history, and undoing all and redoing all restore the first and the last
// text exactly.
TEST_F(TextAreaTest, IncrementalWrapMatchesFullWrap) {
    const char* words[] = {"a", "bb", " ", "ccc ddd", "\xC3\xA9t\xC3\xA9", "x\ny", "", "\t", "longwordthatwraps",
                           "  ", "e f g h i j", "\n", "//", "    ", "// x y", "\n    z"};
    const unsigned nWords = sizeof(words) / sizeof(words[0]);
    // Marks a place in the history that a command passed through while recording several steps;
    // its text is never checked.
    const std::string unknown = "?";  // a state inside a command that left several steps
    for (unsigned seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        // Odd seeds: so narrow that blanks and the comment prefix split over rows.
        const float width = seed % 2 ? 8.0f + static_cast<float>(rng() % 20) : 40.0f + static_cast<float>(rng() % 60);
        auto* inc = Area(width);
        auto* full = Area(width);
        // The text at each place of the history: index current + 1.
        std::vector<std::string> states[2] = {{inc->GetText()}, {full->GetText()}};
        for (int step = 0; step < 400; ++step) {
            // op and r1, r2 are drawn once per step, so both areas get the same command with the
            // same arguments.
            const unsigned op = rng() % 32;
            const unsigned r1 = rng(), r2 = rng();
            for (int k = 0; k < 2; ++k) {
                v::GUITextArea* a = k == 0 ? inc : full;
                // The total is at least 1, because even the empty area counts its final break, so
                // the modulo below never divides by zero.
                const uint64_t total = a->GetTotalLength();
                const int before = a->undoManager.current;
                switch (op) {
                case 0:
                case 1:
                case 2: a->InsertString(words[r1 % nWords]); break;
                case 3: a->InsertNewline(); break;
                case 4: a->DeleteBackward(); break;
                case 5: a->DeleteForward(); break;
                // The length is r2 % 12 only when the range stays inside the text; otherwise it is
                // 0, which makes a bare caret.
                case 6: a->Select(r1 % total, r1 % total + r2 % 12 <= total ? r2 % 12 : 0); break;
                case 7: a->SetCaretIndex(r1 % total, r2 % 2 == 0); break;
                case 8:
                    a->MoveToBeginningOfDocument();
                    a->DeleteToEndOfLine(true);
                    a->DeleteForward();
                    break;
                case 9:
                    a->ClearSelection();
                    a->MoveToEndOfDocument();
                    a->InsertNewline();
                    a->InsertString(std::string("log ") + words[r1 % nWords] + " line " + std::to_string(r2 % 1000));
                    break;
                case 10: a->MoveUp(); break;
                case 11: a->MoveDownAndModifySelection(); break;
                case 12: a->MoveWordLeft(); break;
                case 13: a->DeleteWordBackward(); break;
                case 14: a->MoveToEndOfLine(r1 % 2 == 0); break;
                case 15: a->Undo(); break;
                case 16: a->Redo(); break;
                case 17: a->MoveRight(); break;
                case 18: a->DeleteToBeginningOfLine(r1 % 2 == 0); break;
                case 19:
                    if (r1 % 16 == 0) a->SetWordWrap(!a->wordWrap);
                    break;
                case 20: a->IncreaseIndent(); break;
                case 21: a->DecreaseIndent(); break;
                case 22: a->ToggleComment(); break;
                case 23: r1 % 2 ? a->CommentLines() : a->UncommentLines(); break;
                case 24:
                    a->duplicateLineEnabled = true;
                    a->DuplicateLine();
                    break;
                case 25:
                    // Across the soft wraps of a row end, either way.
                    for (unsigned i = 0; i < r2 % 4; ++i)
                        r1 % 2 ? a->MoveRightAndModifySelection() : a->MoveLeftAndModifySelection();
                    break;
                case 26: r1 % 2 ? a->MoveWordRightAndModifySelection() : a->MoveWordLeftAndModifySelection(); break;
                case 27: a->MoveToEndOfLineAndModifySelection(r1 % 2 == 0); break;
                case 28: {
                    // A selection between row ends and row starts, which may lie on one soft wrap.
                    const auto& rows = a->GetRows();
                    const uint64_t ra = r1 % rows.size(), rb = r2 % rows.size();
                    a->SetSelection({P(r1 % 3 == 0 ? 0 : rows[ra].length, ra), P(r2 % 3 == 0 ? 0 : rows[rb].length, rb),
                                     static_cast<int32_t>(1 + r1 % 2)});
                    break;
                }
                case 29: a->Undo(); break;
                case 30: a->Redo(); break;
                case 31: a->InsertString(words[r1 % nWords]); break;
                }
                // Invariant: HasSelection is true exactly when the selected text is not empty.
                ASSERT_EQ(a->HasSelection(), !a->GetSelectedText().empty()) << "step " << step << " op " << op;
                const int now = a->undoManager.current;
                std::vector<std::string>& st = states[k];
                // If nothing new was recorded, the text must match what was stored for the current
                // place. Otherwise the list is cut to now + 2, dropping redo places the history
                // dropped, and the places a command passed through are marked unknown. For
                // example, a command moving current from 4 to 6 marks st[6] unknown and stores
                // st[7].
                if (op == 15 || op == 16 || op == 29 || op == 30 || now == before) {
                    // Nothing recorded: the text is the one of its place in the history.
                    ASSERT_TRUE(st[now + 1] == unknown || st[now + 1] == a->GetText()) << "step " << step << " op " << op;
                } else {
                    st.resize(now + 2, unknown);
                    for (int i = before + 2; i <= now; ++i) st[i] = unknown;
                    st[now + 1] = a->GetText();
                }
            }
            // About one step in three compares the two layouts; in between, edits pile up on rows
            // not wrapped again.
            if (rng() % 3 == 0) {
                // The same passes: a full wrap wherever the incremental area wraps.
                ASSERT_EQ(inc->rowsDirty, full->rowsDirty);
                // The full area throws away every row, so its pass wraps the whole text again.
                if (full->rowsDirty) full->InvalidateAllRows();
                // The incremental area's rows and caret before its pass, kept for the failure
                // message.
                const std::string before = Dump(*inc) + " caret " + std::to_string(inc->caret.column) + "," +
                                           std::to_string(inc->caret.row) + " op " + std::to_string(op);
                Pass(inc);
                Pass(full);
                // Rows, caret, anchor, selection state and content size must all be the same
                // whether only the changed lines were wrapped or every line was.
                ASSERT_EQ(Dump(*inc), Dump(*full)) << "step " << step;
                ASSERT_EQ(inc->caret, full->caret) << "step " << step << " " << before << " -> " << Dump(*inc) << " inc "
                                                   << inc->caret.column << "," << inc->caret.row << " full "
                                                   << full->caret.column << "," << full->caret.row;
                ASSERT_EQ(inc->anchor, full->anchor) << "step " << step;
                ASSERT_EQ(inc->selectionEmpty, full->selectionEmpty);
                ASSERT_EQ(inc->contentWidth, full->contentWidth);
                ASSERT_EQ(inc->contentHeight, full->contentHeight);
                ExpectConsistent(*inc);
            }
        }
        // Undo all and redo all: the first area without wrap passes between the steps, the
        // second with one after each.
        for (int k = 0; k < 2; ++k) {
            v::GUITextArea* a = k == 0 ? inc : full;
            const std::vector<std::string>& st = states[k];
            while (a->undoManager.current >= 0) {
                a->Undo();
                if (k == 1) Pass(a);
                const int now = a->undoManager.current;
                ASSERT_TRUE(st[now + 1] == unknown || st[now + 1] == a->GetText()) << "undo to " << now;
            }
            // Undoing everything must return to the empty area's text, a single break.
            ASSERT_EQ(a->GetText(), "\n");
            while (a->undoManager.current + 1 < static_cast<int>(a->undoManager.actions.size())) {
                a->Redo();
                if (k == 1) Pass(a);
                const int now = a->undoManager.current;
                ASSERT_TRUE(st[now + 1] == unknown || st[now + 1] == a->GetText()) << "redo to " << now;
            }
            // After redoing everything the text must be the last recorded one.
            ASSERT_EQ(a->GetText(), st.back());
            ExpectConsistent(*a);
        }
    }
}

// Edits in the middle of a line wrapped into a thousand rows and more lay out only the rows
// around them (its words are all different, so no width is remembered), and leave the rows a
// layout of the whole line gives. (Words all of one width would carry a shift by one word on to
// the line's end: every later row changes then, and is laid out again.)
TEST_F(TextAreaTest, EditsInALongWrappedLineRewrapOnlyAroundThem) {
    std::string line;
    // 5000 words separated by blanks, with two blanks after every 13th word. Every 97th word is 30
    // L's (300 units), wider than a 200-unit row.
    for (int i = 0; i < 5000; ++i) {
        // Words of different lengths, now and then one wider than a row, and two blanks.
        line += (i % 97 == 0 ? std::string(30, 'L') : "w" + std::string(i * 7 % 6, 'k')) + std::to_string(i);
        line += i % 13 == 0 ? "  " : " ";
    }
    // 200 units hold 20 code points, so the single line wraps into more than 1000 rows.
    auto* inc = Area(200, line);
    auto* full = Area(200);
    ASSERT_GT(inc->GetRows().size(), 1000u);
    const std::string inserts[] = {"x", " ", "yy zz", std::string(25, 'Q'), "a  b", "\xC3\xA9t\xC3\xA9"};
    std::mt19937 rng(5);
    for (int step = 0; step < 60; ++step) {
        // The edit point lies at least 1000 code points away from either end of the text.
        const uint64_t at = 1000 + rng() % (inc->GetTotalLength() - 2000);
        const unsigned r = rng();
        inc->ClearSelection();
        // r % 3 chooses between inserting one of the six strings, removing a selection of 1 to 40
        // code points, and a backspace at the point.
        switch (r % 3) {
        case 0:
            inc->SetCaretIndex(at, false);
            inc->InsertString(inserts[r / 3 % 6]);
            break;
        case 1: inc->Select(at, 1 + r / 3 % 40); inc->DeleteBackward(); break;
        default: inc->SetCaretIndex(at, false); inc->DeleteBackward(); break;
        }
        const uint64_t caret = inc->GetCaretIndex();
        // The measure calls counted during this one pass must stay under 400, far fewer than a
        // layout of the more than 1000 rows would need.
        const int calls = m.measureCalls;
        Pass(inc);
        EXPECT_LT(m.measureCalls - calls, 400) << "step " << step;
        // The second area receives the edited text anew and lays it all out, so its rows are the
        // layout of the whole line.
        full->SetText(inc->GetText());
        Pass(full);
        ASSERT_EQ(Dump(*inc), Dump(*full)) << "step " << step;
        // The pass must not move the caret's index.
        ASSERT_EQ(inc->GetCaretIndex(), caret) << "step " << step;
        ExpectConsistent(*inc);
    }
}

} // namespace

}  // namespace MQ_TEST_FILE
