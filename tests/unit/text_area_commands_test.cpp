// Search and replace, indent and comment commands, line duplication, key bindings and word
// completion of the text area, measured by the fake of the model tests.

#include "text_area_fakes.h"

#include "v/v_GUILabel.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUITextArea.h"
#include "v/v_Trie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using tafakes::Dump;
using tafakes::FakeMeasurer;
using tafakes::MakeArea;
using tafakes::Settle;
using P = v::GUITextPosition;

class TextCommandsTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (auto* a : areas) a->release();
    }
    v::GUITextArea* Area(float width, const std::string& text) {
        auto* a = MakeArea(m, width);
        areas.push_back(a);
        a->editable = true;
        a->SetText(text);
        Settle(*a, m);
        return a;
    }
    static uint64_t SelStart(v::GUITextArea* a) { return a->PositionToIndex(a->GetSelection().start); }
    static uint64_t SelLength(v::GUITextArea* a) {
        return a->PositionToIndex(a->GetSelection().end) - a->PositionToIndex(a->GetSelection().start);
    }
    bool Key(v::GUITextArea* a, int key, int mods, int state = 2) {
        v::Display::KeyEventData k{};
        k.key = key;
        k.state = state;
        k.modifiers = mods;
        const bool r = a->OnKeyDown(k);
        Settle(*a, m);
        return r;
    }

    FakeMeasurer m;
    std::vector<v::GUITextArea*> areas;
};

TEST_F(TextCommandsTest, SearchMatchesTable) {
    struct Case {
        const char* text;
        const char* find;
        bool caseSensitive;
        std::vector<uint64_t> matches;
    } cases[] = {
        {"aaaa\n", "aa", false, {0, 1, 2}},
        {"foo FOO\nfOo\n", "Foo", false, {0, 4, 8}},
        {"foo FOO\nfOo\n", "FOO", true, {4}},
        {"\xC3\xA9x \xC3\xA9x\n", "x", false, {1, 4}},
        {"abc\n", "zz", false, {}},
    };
    for (const Case& c : cases) {
        auto* a = Area(1000, c.text);
        a->searchCaseSensitive = c.caseSensitive;
        a->Search(c.find);
        EXPECT_EQ(a->searchResults, c.matches) << c.text << " / " << c.find;
    }
    // A match across a soft wrap is not found (row width 40: "abcd" / "ef").
    auto* w = Area(40, "abcdef\n");
    ASSERT_EQ(Dump(*w), "abcd>ef/");
    w->Search("de");
    EXPECT_TRUE(w->searchResults.empty());
}

TEST_F(TextCommandsTest, FindNextAndPreviousWrapAndStartAtTheCaret) {
    auto* a = Area(1000, "x ab ab ab\n");
    a->SetCaretIndex(4, false);
    a->searchStartIndex = 4;
    a->Search("ab");
    ASSERT_EQ(a->searchResults, (std::vector<uint64_t>{2, 5, 8}));
    EXPECT_EQ(SelStart(a), 5u);
    EXPECT_EQ(SelLength(a), 2u);
    EXPECT_EQ(a->GetCaretIndex(), 7u);
    a->Search("AB");  // the same text again: next match
    EXPECT_EQ(SelStart(a), 8u);
    a->FindNext();  // after the last: the first
    EXPECT_EQ(SelStart(a), 2u);
    a->FindPrevious();  // before the first: the last
    EXPECT_EQ(SelStart(a), 8u);
    // An edit empties the list; find next searches again from the caret.
    a->ClearSelection();
    a->SetCaretIndex(0, false);
    a->InsertString("Q");
    EXPECT_TRUE(a->searchResults.empty());
    a->FindNext();
    EXPECT_EQ(a->searchResults, (std::vector<uint64_t>{3, 6, 9}));
    EXPECT_EQ(SelStart(a), 3u);
    // No match: no selection, caret back where the search started.
    a->SetCaretIndex(5, false);
    a->searchStartIndex = 5;
    a->Search("zz");
    EXPECT_FALSE(a->HasSelection());
    EXPECT_EQ(a->GetCaretIndex(), 5u);
}

TEST_F(TextCommandsTest, ReplaceAndReplaceAll) {
    auto* a = Area(1000, "one two one\n");
    a->Replace("one", "");
    EXPECT_EQ(a->GetText(), " two one\n");
    // The next match after the replaced one is current.
    EXPECT_EQ(SelStart(a), 5u);
    a->Undo();
    EXPECT_EQ(a->GetText(), "one two one\n");

    auto* b = Area(1000, "cat cat\ncat\n");
    b->Search("cat");
    b->ReplaceAll("dog!");
    EXPECT_EQ(b->GetText(), "dog! dog!\ndog!\n");
    // Each replacement is its own undo steps; undoing the last restores the first match.
    b->Undo();
    b->Undo();
    EXPECT_EQ(b->GetText(), "cat dog!\ndog!\n");
    // Composing text blocks every search operation.
    auto* c = Area(1000, "aa\n");
    c->markedText = "x";
    c->Search("a");
    EXPECT_TRUE(c->searchResults.empty());
}

TEST_F(TextCommandsTest, IndentAndCommentTable) {
    enum Op { Inc, Dec, Toggle, Comment, Uncomment };
    struct Case {
        const char* text;
        Op op;
        uint64_t selIndex, selLength;  // length 0: caret at selIndex
        const char* result;
        uint64_t afterIndex, afterLength;
    } cases[] = {
        {"ab\n", Inc, 1, 0, "    ab\n", 5, 0},
        // Column 2 of line 1 to column 0 of line 3: lines 1 and 2 only.
        {"l0\nl1xx\nl2\nl3\n", Inc, 5, 6, "l0\n    l1xx\n    l2\nl3\n", 9, 10},
        {"    a\n  b\n", Dec, 0, 9, "    a\n  b\n", 0, 9},
        {"    a\n    b\n", Dec, 2, 9, "a\nb\n", 0, 3},
        {"  a\n", Dec, 1, 0, "  a\n", 1, 0},
        {"//a\nb\n", Toggle, 0, 5, "////a\n//b\n", 2, 7},
        {"//a\n//b\n", Toggle, 0, 7, "a\nb\n", 0, 3},
        {"//a\n\nc\n", Toggle, 0, 5, "////a\n//\nc\n", 2, 7},
        {"//a\n\nc\n", Toggle, 0, 4, "a\n\nc\n", 0, 2},  // a selection ending at column 0 leaves that line out,
        {"    x\n", Toggle, 5, 0, "//    x\n", 7, 0},
        {"//a\n", Comment, 0, 0, "////a\n", 2, 0},
        {"a\n//b\n", Uncomment, 0, 5, "a\n//b\n", 0, 5},
        {"//a\n//b\n", Uncomment, 3, 4, "a\nb\n", 1, 2},
    };
    for (const Case& c : cases) {
        auto* a = Area(1000, c.text);
        if (c.selLength) a->Select(c.selIndex, c.selLength);
        else a->SetCaretIndex(c.selIndex, false);
        switch (c.op) {
        case Inc: a->IncreaseIndent(); break;
        case Dec: a->DecreaseIndent(); break;
        case Toggle: a->ToggleComment(); break;
        case Comment: a->CommentLines(); break;
        case Uncomment: a->UncommentLines(); break;
        }
        Settle(*a, m);
        SCOPED_TRACE(std::string(c.text) + " op " + std::to_string(c.op));
        EXPECT_EQ(a->GetText(), c.result);
        if (c.afterLength) {
            EXPECT_EQ(SelStart(a), c.afterIndex);
            EXPECT_EQ(SelLength(a), c.afterLength);
        } else {
            EXPECT_FALSE(a->HasSelection());
            EXPECT_EQ(a->GetCaretIndex(), c.afterIndex);
        }
        // Undo restores the text (a refused command left no step to undo); the selection comes
        // back to its columns where no column was clamped at 0.
        a->Undo();
        Settle(*a, m);
        EXPECT_EQ(a->GetText(), c.text);
        if (c.selLength && c.selIndex == 0 && c.afterIndex == 2) {
            EXPECT_EQ(SelStart(a), c.selIndex);
            EXPECT_EQ(SelLength(a), c.selLength);
        }
    }
}

// Undo puts back exactly the text and the selection the command started from; redo does the
// command again, never its opposite; also with rows re-wrapped between the steps, and in areas
// so narrow that the indentation or the prefix is split over rows.
TEST_F(TextCommandsTest, LineCommandsUndoAndRedoWhatWasDone) {
    enum Op { Inc, Dec, Toggle, Comment, Uncomment };
    struct Case {
        const char* name;
        float width;
        const char* text;
        Op op;
        uint64_t selIndex, selLength;  // length 0: caret at selIndex
        const char* result;
    } cases[] = {
        {"outdent, selection ends inside the indent", 1000, "    a\n    b", Dec, 0, 7, "a\nb\n"},
        {"toggle, selection ends inside the prefix", 1000, "//a\n//b", Toggle, 0, 5, "a\nb\n"},
        {"outdent empties the last line", 1000, "    a\n    ", Dec, 0, 10, "a\n\n"},
        {"uncomment empties a middle line", 1000, "//a\n//\n//b", Uncomment, 1, 8, "a\n\nb\n"},
        {"toggle uncomments a doubled prefix", 1000, "////a", Toggle, 0, 0, "//a\n"},
        {"comment a commented line", 1000, "//a", Comment, 1, 0, "////a\n"},
        {"toggle comments a mix", 1000, "//a\nb", Toggle, 0, 5, "////a\n//b\n"},
        {"indent three lines", 1000, "a\nb\nc", Inc, 1, 4, "    a\n    b\n    c\n"},
        {"outdent in a narrow area", 12, "    a", Dec, 5, 0, "a\n"},
        {"uncomment in a narrow area", 12, "//x", Uncomment, 0, 0, "x\n"},
        {"toggle in a narrow area", 12, "//x\n//y", Toggle, 0, 7, "x\ny\n"},
        {"indent in a narrow area", 12, "a\nbc", Inc, 0, 4, "    a\n    bc\n"},
        {"indent a wrapped line from its third row", 40, "abcdefghij\nk", Inc, 9, 0, "    abcdefghij\nk\n"},
    };
    for (bool settle : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (settle ? " (wrapped between)" : ""));
            auto* a = Area(c.width, c.text);
            if (c.selLength) a->Select(c.selIndex, c.selLength);
            else a->SetCaretIndex(c.selIndex, false);
            const uint64_t before[2] = {SelStart(a), SelLength(a)};
            switch (c.op) {
            case Inc: a->IncreaseIndent(); break;
            case Dec: a->DecreaseIndent(); break;
            case Toggle: a->ToggleComment(); break;
            case Comment: a->CommentLines(); break;
            case Uncomment: a->UncommentLines(); break;
            }
            if (settle) Settle(*a, m);
            ASSERT_EQ(a->GetText(), c.result);
            ASSERT_EQ(a->undoManager.actions.size(), 1u);
            const uint64_t after[2] = {SelStart(a), SelLength(a)};
            for (int round = 0; round < 2; ++round) {
                a->Undo();
                if (settle) Settle(*a, m);
                EXPECT_EQ(a->GetText(), std::string(c.text) + "\n");
                EXPECT_EQ(SelStart(a), before[0]);
                EXPECT_EQ(SelLength(a), before[1]);
                a->Redo();
                if (settle) Settle(*a, m);
                EXPECT_EQ(a->GetText(), c.result);
                EXPECT_EQ(SelStart(a), after[0]);
                EXPECT_EQ(SelLength(a), after[1]);
            }
        }
    }
}

TEST_F(TextCommandsTest, IndentInAWrappedLineTouchesItsFirstRowOnly) {
    // Width 40 holds four letters: three rows of one logical line.
    auto* a = Area(40, "abcdefghij\nk\n");
    ASSERT_EQ(Dump(*a), "abcd>efgh>ij/k/");
    a->SetCaretPosition(P(1, 2), false);
    a->IncreaseIndent();
    EXPECT_EQ(a->GetText(), "    abcdefghij\nk\n");
    Settle(*a, m);
    EXPECT_EQ(a->GetCaretIndex(), 13u);  // the caret stays after "i"
}

TEST_F(TextCommandsTest, DuplicateLine) {
    auto* a = Area(1000, "one\ntwo\nthree\n");
    a->SetCaretPosition(P(1, 1), false);
    a->DuplicateLine();
    EXPECT_EQ(a->GetText(), "one\ntwo\nthree\n") << "off by default";
    a->duplicateLineEnabled = true;
    a->DuplicateLine();
    EXPECT_EQ(a->GetText(), "one\ntwo\ntwo\nthree\n");
    EXPECT_EQ(a->GetCaretPosition(), P(1, 2));

    auto* b = Area(1000, "abcd\n");
    b->duplicateLineEnabled = true;
    b->Select(1, 2);
    b->DuplicateLine();
    EXPECT_EQ(b->GetText(), "abcbcd\n");
    EXPECT_EQ(SelStart(b), 3u);
    EXPECT_EQ(SelLength(b), 2u);
}

TEST_F(TextCommandsTest, KeyBindingsTable) {
    const int S = 1, C = 2, A = 4, M = 8;
    struct Case {
        const char* text;
        uint64_t caret;
        int key, mods;
        const char* result;
        uint64_t caretAfter;
        uint64_t selLength;
    } cases[] = {
        {"ab cd ef\n", 0, 262, C, "ab cd ef\n", 2, 0},          // Ctrl+Right: a word
        {"ab cd ef\n", 0, 262, A, "ab cd ef\n", 1, 0},          // Alt+Right acts as Right
        {"ab cd ef\n", 0, 262, C | S, "ab cd ef\n", 2, 2},      // Ctrl+Shift+Right selects a word
        {"ab cd ef\nx\n", 4, 263, M, "ab cd ef\nx\n", 0, 0},    // Cmd+Left: start of the row
        {"ab cd ef\nx\n", 4, 263, M | C, "ab cd ef\nx\n", 0, 0},// Cmd wins over Ctrl
        {"ab\ncd\n", 0, 269, C, "ab\ncd\n", 5, 0},              // Ctrl+End: end of the text
        {"ab\ncd\n", 3, 265, M, "ab\ncd\n", 0, 0},              // Cmd+Up: start of the text
        {"ab cd\n", 5, 259, C, "ab \n", 3, 0},                  // Ctrl+Backspace: a word
        {"ab cd\n", 0, 261, 0, "b cd\n", 0, 0},                 // Delete
        {"ab\n", 1, 258, 0, "a   b\n", 4, 0},                   // Tab: blanks to the tab stop
        {"    ab\n", 5, 258, S, "ab\n", 1, 0},                  // Shift+Tab outdents without a selection
        {"ab\n", 1, 257, 0, "a\nb\n", 2, 0},                    // Enter
        {"ab\n", 1, 335, 0, "a\nb\n", 2, 0},                    // keypad Enter
        {"ab\n", 1, 292, 0, "ab\n", 1, 0},                      // F3 while the search keys are off
        {"ab\n", 1, 47, C, "ab\n", 1, 0},                       // Ctrl+/ while the comment key is off
        {"ab\n", 1, 68, C, "ab\n", 1, 0},                       // Ctrl+D while duplication is off
        {"ab\n", 1, 300, 0, "ab\n", 1, 0},                      // an unbound key
    };
    for (const Case& c : cases) {
        auto* a = Area(1000, c.text);
        a->SetCaretIndex(c.caret, false);
        SCOPED_TRACE(std::string(c.text) + " key " + std::to_string(c.key) + " mods " + std::to_string(c.mods));
        EXPECT_TRUE(Key(a, c.key, c.mods));
        EXPECT_EQ(a->GetText(), c.result);
        EXPECT_EQ(a->GetCaretIndex(), c.caretAfter);
        EXPECT_EQ(a->HasSelection() ? SelLength(a) : 0u, c.selLength);
    }
}

TEST_F(TextCommandsTest, KeysOfAReadOnlyAreaAndReleasesDoNothing) {
    auto* a = Area(1000, "abc\n");
    a->SetCaretIndex(1, false);
    EXPECT_TRUE(Key(a, 262, 0, 0));  // release
    EXPECT_EQ(a->GetCaretIndex(), 1u);
    a->editable = false;
    EXPECT_TRUE(Key(a, 262, 0));
    EXPECT_TRUE(Key(a, 259, 0));
    EXPECT_EQ(a->GetCaretIndex(), 1u);
    EXPECT_EQ(a->GetText(), "abc\n");
}

TEST_F(TextCommandsTest, SearchAndCommentKeysWhenEnabled) {
    auto* a = Area(1000, "ab ab\n");
    a->searchKeysEnabled = true;
    a->commentKeyEnabled = true;
    std::vector<bool> finds;
    int escapes = 0;
    struct Sink {
        std::vector<bool>* finds;
        int* escapes;
        bool OnFind(void*, bool* r) {
            finds->push_back(*r);
            return true;
        }
        bool OnEscape(void*, v::VoidEventArg*) {
            ++*escapes;
            return true;
        }
    } sink{&finds, &escapes};
    a->findEvent.AddHandler(v::EventHandler<Sink, bool>(&sink, &Sink::OnFind));
    a->escapeEvent.AddHandler(v::EventHandler<Sink, v::VoidEventArg>(&sink, &Sink::OnEscape));
    Key(a, 70, 2);
    Key(a, 72, 2);
    Key(a, 70, 0);  // f without Ctrl: nothing
    Key(a, 256, 0);
    EXPECT_EQ(finds, (std::vector<bool>{false, true}));
    EXPECT_EQ(escapes, 1);
    a->searchText = "ab";
    Key(a, 292, 0);
    EXPECT_EQ(SelStart(a), 0u);
    Key(a, 292, 0);
    EXPECT_EQ(SelStart(a), 3u);
    Key(a, 292, 1);
    EXPECT_EQ(SelStart(a), 0u);
    Key(a, 47, 2);
    EXPECT_EQ(a->GetText(), "//ab ab\n");
    a->findEvent.RemoveHandler(v::EventHandler<Sink, bool>(&sink, &Sink::OnFind));
    a->escapeEvent.RemoveHandler(v::EventHandler<Sink, v::VoidEventArg>(&sink, &Sink::OnEscape));
}

TEST(Trie, CompletionOrderAndPrefixes) {
    v::Trie t;
    for (const char* w : {"cart", "car", "cat", "car"}) t.Insert(w);
    std::vector<std::string> out;
    t.Complete("ca", out);
    ASSERT_EQ(out.size(), 3u);
    auto pos = [&](const std::string& w) { return std::find(out.begin(), out.end(), w) - out.begin(); };
    EXPECT_LT(pos("car"), pos("cart"));
    EXPECT_LT(pos("cat"), 3);
    out.clear();
    t.Complete("car", out);
    EXPECT_EQ(out, (std::vector<std::string>{"car", "cart"}));
    out = {"kept"};
    t.Complete("cab", out);
    EXPECT_EQ(out, (std::vector<std::string>{"kept"}));
    out.clear();
    t.Complete("", out);
    EXPECT_EQ(out.size(), 3u);
    t.Clear();
    out.clear();
    t.Complete("", out);
    EXPECT_TRUE(out.empty());
    // A long word neither overflows the stack on insert, lookup nor destruction.
    t.Insert(std::string(200000, 'x'));
    t.Complete("xx", out);
    EXPECT_EQ(out.size(), 1u);
}

TEST_F(TextCommandsTest, CompletionRangeMenuAndAccept) {
    v::TextCompletionSource source;
    for (const char* w : {"car", "cart", "cat"}) source.trie.Insert(w);
    auto* a = Area(1000, "my\n");
    struct RangeCase {
        const char* text;
        uint64_t start;
    } ranges[] = {{"my ca", 3}, {"my ", 2}, {"ca", 0}, {"my  ", 2}};
    for (const RangeCase& c : ranges) {
        a->SetText(c.text);
        a->MoveToEndOfDocument();
        const v::GUITextSelection r = a->GetCompletionRange();
        EXPECT_EQ(r.start.column, c.start) << c.text;
        EXPECT_EQ(r.end.column, v::UTF8Length(c.text)) << c.text;
        EXPECT_EQ(r.direction, 2);
    }
    // Without a source typing never opens the menu.
    a->SetText("");
    a->InsertString("ca");
    EXPECT_FALSE(a->GetCompletionMenu()->HasFlag(v::GUIView::Visible));

    a->completionSource = &source;
    a->SetText("my ");
    a->MoveToEndOfDocument();
    a->InsertString("c");
    a->InsertString("a");
    v::GUIMenu* menu = a->GetCompletionMenu();
    ASSERT_TRUE(menu->HasFlag(v::GUIView::Visible));
    EXPECT_EQ(source.prefix, "ca");
    EXPECT_EQ(menu->GetItemCount(), 3);
    EXPECT_FALSE(menu->IsScrollable());
    EXPECT_EQ(menu->GetHighlightedIndex(), 0);
    // Down moves the highlight instead of the caret.
    const uint64_t caret = a->GetCaretIndex();
    Key(a, 264, 0);
    EXPECT_EQ(a->GetCaretIndex(), caret);
    EXPECT_EQ(menu->GetHighlightedIndex(), 1);
    const std::string chosen = source.completions[1];
    Key(a, 258, 0);  // Tab accepts
    EXPECT_EQ(a->GetText(), "my " + chosen + "\n");
    EXPECT_EQ(a->GetCaretIndex(), 3 + chosen.size());
    EXPECT_FALSE(menu->HasFlag(v::GUIView::Visible));
    // Undo and redo never open the menu.
    a->Undo();
    a->Undo();
    EXPECT_EQ(a->GetText(), "my ca\n");
    EXPECT_FALSE(menu->HasFlag(v::GUIView::Visible));
    a->Redo();
    EXPECT_FALSE(menu->HasFlag(v::GUIView::Visible));

    // Five completions scroll at 100 units (font size 12, scale 1); Escape hides the menu.
    for (const char* w : {"cab1", "cab2", "cab3", "cab4", "cab5"}) source.trie.Insert(w);
    a->SetText("");
    a->InsertString("cab");
    ASSERT_TRUE(menu->HasFlag(v::GUIView::Visible));
    EXPECT_EQ(menu->GetItemCount(), 5);
    EXPECT_TRUE(menu->IsScrollable());
    EXPECT_FLOAT_EQ(menu->GetFrame().height, 100.0f);
    Key(a, 256, 0);
    EXPECT_FALSE(menu->HasFlag(v::GUIView::Visible));
    a->completionSource = nullptr;
}

// The completion menu lists its words in the area's font and size; at size 18 five words scroll
// at 150 units.
TEST_F(TextCommandsTest, CompletionMenuTakesTheAreaFontAndSize) {
    v::TextCompletionSource source;
    for (const char* w : {"cab1", "cab2", "cab3", "cab4", "cab5"}) source.trie.Insert(w);
    auto* a = Area(1000, "");
    a->completionSource = &source;
    a->SetFont(7);
    a->SetFontSize(18);
    a->InsertString("cab");
    v::GUIMenu* menu = a->GetCompletionMenu();
    ASSERT_TRUE(menu->HasFlag(v::GUIView::Visible));
    ASSERT_EQ(menu->GetItemCount(), 5);
    EXPECT_EQ(menu->GetFontSize(), 18);
    EXPECT_EQ(menu->GetItems()[0].text->GetFont(), 7);
    EXPECT_EQ(menu->GetItems()[0].text->GetFontSize(), 18);
    EXPECT_FLOAT_EQ(menu->GetFrame().height, 150.0f);
    EXPECT_FLOAT_EQ(menu->GetFrame().width, 18.0f / 14.0f * 200.0f);
    a->completionSource = nullptr;
}

} // namespace

}  // namespace MQ_TEST_FILE
