#include "graphics2d_fakes.h"
#include "gui_widget_helpers.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIFactory.h"
#include "v/v_GUITextField.h"
#include "v/v_Notification.h"
#include "v/v_UTF8.h"

#include <gtest/gtest.h>
#include <utf8.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// The sanitizers' allocators tell every allocation and release to hooks.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                        void (*free_hook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#define MQ_HEAP_HOOKS 1
#endif

namespace MQ_TEST_FILE {

namespace {

using widgettest::Recorder;

constexpr int kEnter = 257, kBackspace = 259, kDelete = 261, kRight = 262, kLeft = 263, kDown = 264, kUp = 265;
constexpr int kShift = 1, kControl = 2, kSuper = 8;

v::Display::KeyEventData Key(int key, int modifiers = 0) {
    v::Display::KeyEventData k;
    k.key = key;
    k.state = 2;
    k.modifiers = modifiers;
    return k;
}

// A field with recorders on its three events, which also write one shared order log.
struct Field {
    Field() : f(new v::GUITextField()) {
        f->commitEvent.AddHandler(v::EventHandler<Field, v::VoidEventArg>(this, &Field::OnCommit));
        f->focusGainedEvent.AddHandler(v::EventHandler<Field, v::VoidEventArg>(this, &Field::OnGained));
        f->focusLostEvent.AddHandler(v::EventHandler<Field, v::VoidEventArg>(this, &Field::OnLost));
    }
    ~Field() { f->release(); }
    bool OnCommit(void*, v::VoidEventArg*) { return Log("commit"); }
    bool OnGained(void*, v::VoidEventArg*) { return Log("gained"); }
    bool OnLost(void*, v::VoidEventArg*) { return Log("lost"); }
    bool Log(const char* what) {
        log.push_back(what);
        return false;
    }
    void Type(const std::string& s) { f->InsertText(s); }
    void Press(int key, int modifiers = 0) { EXPECT_TRUE(f->OnKeyDown(Key(key, modifiers))); }
    std::string Log() {
        std::string all;
        for (const auto& s : log) all += (all.empty() ? "" : ",") + s;
        log.clear();
        return all;
    }
    v::GUITextField* f;
    std::vector<std::string> log;
};

TEST(GUITextField, CommitRule) {
    Field t;
    t.f->SetText("abc");
    EXPECT_EQ(t.Log(), "");  // SetText never commits
    t.f->OnFocusGained();
    EXPECT_EQ(t.Log(), "gained");
    t.Press(kEnter);
    EXPECT_EQ(t.Log(), "");  // unchanged
    t.Type("x");
    t.Press(kEnter);
    EXPECT_EQ(t.Log(), "commit");
    t.Press(kEnter);
    EXPECT_EQ(t.Log(), "");
    t.Press(335 /* keypad Enter */);
    EXPECT_EQ(t.Log(), "");
    t.f->SetText("set while focused");
    t.Press(kEnter);
    EXPECT_EQ(t.Log(), "");
    t.Type("!");
    t.f->OnFocusLost();
    EXPECT_EQ(t.Log(), "commit,lost");
    t.f->OnFocusGained();
    t.f->OnFocusLost();
    EXPECT_EQ(t.Log(), "gained,lost");
    EXPECT_EQ(t.f->committedText, t.f->GetText());
}

TEST(GUITextField, FocusGainSelectsAllAndTypingReplacesIt) {
    Field t;
    t.f->SetText("12345");
    t.f->OnFocusGained();
    EXPECT_TRUE(t.f->HasSelection());
    EXPECT_EQ(t.f->GetSelectedText(), "12345");
    EXPECT_EQ(t.f->GetCaretIndex(), 5u);
    EXPECT_EQ(t.f->GetSelection().direction, 2);
    t.Type("7");
    EXPECT_EQ(t.f->GetText(), "7");
    // Without select-all the caret stays.
    t.f->OnFocusLost();
    t.f->selectAllOnFocus = false;
    t.f->OnFocusGained();
    EXPECT_FALSE(t.f->HasSelection());
}

// Replacing a selection is one undo step that restores the text; each typed character is a
// step of its own.
TEST(GUITextField, UndoSteps) {
    Field t;
    t.Type("a");
    t.Type("b");
    t.f->Undo();
    EXPECT_EQ(t.f->GetText(), "a");
    t.f->Redo();
    EXPECT_EQ(t.f->GetText(), "ab");

    t.f->SetText("abcd");
    t.f->Select(1, 2);
    EXPECT_EQ(t.f->GetSelectedText(), "bc");
    t.Type("x");
    EXPECT_EQ(t.f->GetText(), "axd");
    EXPECT_EQ(t.f->undoManager.actions.size(), 1u);
    t.f->Undo();
    EXPECT_EQ(t.f->GetText(), "abcd");
    t.f->Redo();
    EXPECT_EQ(t.f->GetText(), "axd");
    t.f->Undo();
    t.f->Undo();  // nothing older: SetText emptied the history
    EXPECT_EQ(t.f->GetText(), "abcd");

    // A composition blocks undo.
    t.f->SetMarkedText("k", 0, 1);
    const std::string during = t.f->GetText();
    t.f->Undo();
    EXPECT_EQ(t.f->GetText(), during);
}

// Pasting a long text again and again, each time selecting all and deleting it, keeps the
// history within its byte bound beside its newest step, and gives the text's storage back after
// each delete. The newest step, the delete, still undoes and redoes.
TEST(GUITextField, LargePastesKeepTheHistoryWithinItsBoundAndGiveMemoryBack) {
    Field t;
    const size_t bound = t.f->undoManager.maxBytes;
    ASSERT_GT(bound, 0u);
    std::string big;
    while (big.size() < bound * 3 / 2) big += "/mixer/channel/07/fader 0.25 caf\xc3\xa9 ";
    t.f->OnFocusGained();
    const uint64_t length = v::UTF8Length(big);
    // The bound, and the newest step with one copy of the text.
    const size_t most = bound + big.size() + 4096;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        t.Type(big);
        ASSERT_EQ(t.f->textLength, length);
        EXPECT_LE(t.f->undoManager.GetHeldBytesBeforeNewest(), bound);
        EXPECT_LE(t.f->undoManager.GetHeldBytes(), most);
        t.f->SelectAll();
        t.Press(kDelete);
        ASSERT_EQ(t.f->GetText(), "");
        EXPECT_LE(t.f->undoManager.GetHeldBytesBeforeNewest(), bound);
        EXPECT_LE(t.f->undoManager.GetHeldBytes(), most);
        EXPECT_LE(t.f->text.capacity(), 64u << 10);
        // The delete undoes; the paste before it, past the bound, went when the delete came.
        t.f->Undo();
        EXPECT_TRUE(t.f->GetText() == big);
        t.f->Undo();
        EXPECT_TRUE(t.f->GetText() == big);
        t.f->Redo();
        EXPECT_EQ(t.f->GetText(), "");
        EXPECT_LE(t.f->text.capacity(), 64u << 10);
    }
}

// Under a bound of 1 MB, steps of 400 KB: the newest step and the two before it that fit stay,
// and undo and redo exactly; older ones are gone without harm. A step past the bound stays while
// it is the newest; once another follows, it goes with the steps before it.
TEST(GUITextField, BoundedHistoryUndoesExactlyTheStepsItKept) {
    Field t;
    t.f->undoManager.maxBytes = 1u << 20;
    const auto text = [](char c, size_t bytes) {
        std::string s;
        while (s.size() < bytes) s += std::string("i W \xc3\xa9 ") + c;
        return s;
    };
    const std::string p1 = text('1', 400 << 10), p2 = text('2', 400 << 10), p3 = text('3', 400 << 10);
    std::vector<std::string> shown{""};
    const auto step = [&](const std::function<void()>& edit) {
        edit();
        shown.push_back(t.f->GetText());
        EXPECT_LE(t.f->undoManager.GetHeldBytesBeforeNewest(), t.f->undoManager.maxBytes);
        // A delete gives the storage back down to near what is left.
        EXPECT_LE(t.f->text.capacity(), std::max<size_t>(64u << 10, 4 * t.f->text.size()));
    };
    step([&] { t.Type("/osc/"); });
    step([&] { t.Type(p1); });
    step([&] {
        t.f->SelectAll();
        t.Press(kDelete);
    });
    step([&] { t.Type(p2); });
    step([&] { t.Type(p3); });
    ASSERT_EQ(shown.back(), p2 + p3);
    ASSERT_EQ(shown[2], "/osc/" + p1);

    // The three newest steps undo to the texts before them, then nothing more happens.
    for (size_t i = shown.size() - 1; i > shown.size() - 4; --i) {
        t.f->Undo();
        ASSERT_TRUE(t.f->GetText() == shown[i - 1]) << i;
    }
    t.f->Undo();
    t.f->Undo();
    EXPECT_TRUE(t.f->GetText() == shown[2]);
    for (size_t i = shown.size() - 3; i < shown.size(); ++i) {
        t.f->Redo();
        ASSERT_TRUE(t.f->GetText() == shown[i]) << i;
    }
    t.f->Redo();
    EXPECT_TRUE(t.f->GetText() == shown.back());

    // Past the bound as the newest step: kept, beside the steps before it that fit.
    const std::string huge = text('4', 3u << 20 >> 1);
    t.f->MoveToEndOfLine(false);
    t.Type(huge);
    EXPECT_EQ(t.f->undoManager.actions.size(), 3u);
    t.f->Undo();
    EXPECT_TRUE(t.f->GetText() == p2 + p3);
    t.f->Undo();
    EXPECT_TRUE(t.f->GetText() == p2);
    t.f->Redo();
    t.f->Redo();
    EXPECT_TRUE(t.f->GetText() == p2 + p3 + huge);
    // Once another step follows, it goes, and so do the steps before it.
    t.Type("x");
    EXPECT_EQ(t.f->undoManager.actions.size(), 1u);
    EXPECT_LE(t.f->undoManager.GetHeldBytes(), 4096u);
    t.f->Undo();
    t.f->Undo();
    EXPECT_TRUE(t.f->GetText() == p2 + p3 + huge);
    t.f->Redo();
    EXPECT_TRUE(t.f->GetText() == p2 + p3 + huge + "x");
}

// The newest step undoes and redoes whatever its size, typed, pasted or deleted, and so do the
// steps before it that fit within the bound.
TEST(GUITextField, NewestStepUndoesWhateverItsSize) {
    struct Case {
        const char* name;
        std::function<void(v::GUITextField* f, const std::string& big)> edits[3];
        // Steps that undo, newest first.
        size_t undoable;
    } cases[] = {
        {"typed, then a long paste",
         {[](v::GUITextField* f, const std::string&) { f->InsertText("a"); },
          [](v::GUITextField* f, const std::string&) { f->InsertText("bc"); },
          [](v::GUITextField* f, const std::string& big) { f->InsertTakenText(std::string(big)); }},
         3},
        {"typed, then a long text typed",
         {[](v::GUITextField* f, const std::string&) { f->InsertText("a"); },
          [](v::GUITextField* f, const std::string&) { f->InsertText("bc"); },
          [](v::GUITextField* f, const std::string& big) { f->InsertText(big); }},
         3},
        {"a long paste deleted",
         {[](v::GUITextField* f, const std::string&) { f->InsertText("a"); },
          [](v::GUITextField* f, const std::string& big) { f->InsertTakenText(std::string(big)); },
          [](v::GUITextField* f, const std::string&) {
              f->SelectAll();
              f->DeleteForward();
          }},
         1},
        {"a long paste over a selection",
         {[](v::GUITextField* f, const std::string&) { f->InsertText("a"); },
          [](v::GUITextField* f, const std::string&) { f->InsertText("bc"); },
          [](v::GUITextField* f, const std::string& big) {
              f->Select(1, 1);
              f->InsertTakenText(std::string(big));
          }},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field t;
        std::string big;
        while (big.size() < t.f->undoManager.maxBytes * 5 / 4) big += "/mixer/fader caf\xc3\xa9 \xe2\x82\xac ";
        std::vector<std::string> shown{""};
        for (const auto& edit : c.edits) {
            edit(t.f, big);
            shown.push_back(t.f->GetText());
        }
        ASSERT_GT(shown.back().size() + shown[shown.size() - 2].size(), big.size());
        for (size_t i = 1; i <= c.undoable; ++i) {
            t.f->Undo();
            ASSERT_TRUE(t.f->GetText() == shown[shown.size() - 1 - i]) << i;
        }
        // Nothing older.
        t.f->Undo();
        EXPECT_TRUE(t.f->GetText() == shown[shown.size() - 1 - c.undoable]);
        for (size_t i = c.undoable; i > 0; --i) {
            t.f->Redo();
            ASSERT_TRUE(t.f->GetText() == shown[shown.size() - i]) << i;
        }
        t.f->Redo();
        EXPECT_TRUE(t.f->GetText() == shown.back());
    }
}

// An edit the history did not see (made while recording was off) leaves records that no longer
// match the text: undo and redo then change nothing and drop the history, instead of cutting
// or pasting at the recorded places.
TEST(GUITextField, UndoReplaysNoRecordOnATextItDoesNotMatch) {
    struct Case {
        const char* name;
        std::function<void(v::GUITextField*)> recorded;
        std::function<void(v::GUITextField*)> unseen;
        void (v::GUITextField::*replay)();
        const char* text;
    } cases[] = {
        {"undo an insertion that moved",
         [](v::GUITextField* f) {
             f->InsertText("abc");
             f->InsertText("def");
         },
         [](v::GUITextField* f) {
             f->SetCaretIndex(0, false);
             f->InsertText("zz");
         },
         &v::GUITextField::Undo, "zzabcdef"},
        {"undo a deletion past the end",
         [](v::GUITextField* f) {
             f->InsertText("abcdef");
             f->Select(4, 2);
             f->DeleteBackward();
         },
         [](v::GUITextField* f) {
             f->SelectAll();
             f->DeleteBackward();
         },
         &v::GUITextField::Undo, ""},
        {"redo a deletion of other text",
         [](v::GUITextField* f) {
             f->InsertText("abc");
             f->DeleteBackward();
             f->Undo();
         },
         [](v::GUITextField* f) {
             f->SetCaretIndex(0, false);
             f->InsertText("q");
         },
         &v::GUITextField::Redo, "qabc"},
        {"redo an insertion past the end",
         [](v::GUITextField* f) {
             f->InsertText("abc");
             f->InsertText("d");
             f->Undo();
         },
         [](v::GUITextField* f) {
             f->SelectAll();
             f->DeleteBackward();
         },
         &v::GUITextField::Redo, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field t;
        c.recorded(t.f);
        t.f->undoSuspended = true;
        c.unseen(t.f);
        t.f->undoSuspended = false;
        (t.f->*c.replay)();
        EXPECT_EQ(t.f->GetText(), c.text);
        EXPECT_TRUE(t.f->undoManager.actions.empty());
        t.f->Undo();
        t.f->Redo();
        EXPECT_EQ(t.f->GetText(), c.text);
    }
}

TEST(GUITextField, MovesAndSelectionsTable) {
    Field t;
    struct Case {
        const char* text;
        uint64_t from;
        void (v::GUITextField::*move)();
        uint64_t to;
    };
    const Case cases[] = {
        {"foo bar", 0, &v::GUITextField::MoveWordRight, 3},
        {"foo bar", 3, &v::GUITextField::MoveWordRight, 7},
        {"foo bar", 7, &v::GUITextField::MoveWordLeft, 4},
        {"foo bar", 4, &v::GUITextField::MoveWordLeft, 0},
        {"n\xc3\xa9 bar", 0, &v::GUITextField::MoveWordRight, 1},
        {"n\xc3\xa9 bar", 1, &v::GUITextField::MoveWordRight, 6},
        {"  ", 0, &v::GUITextField::MoveWordRight, 2},
        {"  ", 2, &v::GUITextField::MoveWordLeft, 0},
        {"abc", 3, &v::GUITextField::MoveRight, 3},
        {"abc", 0, &v::GUITextField::MoveLeft, 0},
        {"abc", 1, &v::GUITextField::MoveDown, 3},
        {"abc", 2, &v::GUITextField::MoveUp, 0},
    };
    for (const Case& c : cases) {
        t.f->SetText(c.text);
        t.f->SetCaretIndex(c.from, false);
        (t.f->*c.move)();
        EXPECT_EQ(t.f->GetCaretIndex(), c.to) << c.text << " from " << c.from;
    }

    t.f->SetText("abcdef");
    t.f->Select(1, 3);
    t.f->MoveLeft();
    EXPECT_EQ(t.f->GetCaretIndex(), 1u);
    EXPECT_FALSE(t.f->HasSelection());
    t.f->Select(1, 3);
    t.f->MoveRight();
    EXPECT_EQ(t.f->GetCaretIndex(), 4u);

    t.f->SetText("abc");
    t.f->Select(2, 100);
    EXPECT_EQ(t.f->GetCaretIndex(), 2u);
    EXPECT_EQ(t.f->GetSelection().end.column, 3u);
    EXPECT_EQ(t.f->GetSelection().direction, 1);

    t.f->SetCaretIndex(0, false);
    t.f->ClearSelection();
    t.f->MoveToEndOfDocumentAndModifySelection();
    EXPECT_EQ(t.f->GetSelectedText(), "abc");
    EXPECT_EQ(t.f->GetCaretIndex(), 3u);

    // Selection order and direction from caret and anchor.
    t.f->SetSelection({v::GUITextPosition(1, 0), v::GUITextPosition(3, 0), 2});
    EXPECT_EQ(t.f->GetCaretIndex(), 3u);
    EXPECT_EQ(t.f->GetSelection().direction, 2);
    t.f->SetSelection({v::GUITextPosition(1, 0), v::GUITextPosition(3, 0), 1});
    EXPECT_EQ(t.f->GetCaretIndex(), 1u);
    EXPECT_EQ(t.f->GetSelection().direction, 1);
}

// Edits, selections, word moves and undo across a text of thousands of code points (two- and
// three-byte ones among them) give what the same edits give on a plain array of code points.
// The history is bounded to a few steps of the longer edits: each undo gives the text before
// its step, until the steps the bound let go, where undo changes nothing.
TEST(GUITextField, LongTextEditsMatchAPlainModel) {
    Field t;
    const size_t bound = 2048;
    t.f->undoManager.maxBytes = bound;
    std::vector<std::u32string> before; // the text before each edit, newest last
    int undone = 0, exhausted = 0;
    const std::u32string words[] = {U"fader", U" ", U"caf\u00e9", U"\u20ac", U"42", U"  ", U"/mixer/"};
    std::u32string model;
    unsigned seed = 7;
    const auto next = [&](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const auto utf8 = [](const std::u32string& s) {
        std::string out;
        utf8::utf32to8(s.begin(), s.end(), std::back_inserter(out));
        return out;
    };
    const auto piece = [&](size_t length) {
        std::u32string p;
        while (p.size() < length) p += words[next(7)];
        return p;
    };
    model = piece(3000);
    t.f->SetText(utf8(model));
    for (int step = 0; step < 400; ++step) {
        const std::u32string old = model;
        const uint64_t at = next(static_cast<unsigned>(model.size() + 1));
        switch (next(5)) {
        case 0: { // typed or pasted, now and then longer than a few pieces
            const std::u32string in = piece(next(4) == 0 ? 1500 : 1 + next(3));
            t.f->SetCaretIndex(at, false);
            t.f->ClearSelection();
            t.Type(utf8(in));
            model.insert(at, in);
            break;
        }
        case 1: { // a selection replaced or deleted
            const uint64_t n = next(static_cast<unsigned>(std::min<uint64_t>(model.size() - at, 600) + 1));
            t.f->Select(at, n);
            ASSERT_TRUE(t.f->GetSelectedText() == utf8(model.substr(at, n))) << "step " << step;
            t.f->DeleteBackward();
            // Nothing selected: the code point before.
            if (n > 0)
                model.erase(at, n);
            else if (at > 0)
                model.erase(at - 1, 1);
            break;
        }
        case 2: // one code point back
            t.f->SetCaretIndex(at, false);
            t.f->ClearSelection();
            t.Press(kBackspace);
            if (at > 0) model.erase(at - 1, 1);
            break;
        case 3: { // word moves from the caret
            t.f->SetCaretIndex(at, false);
            t.f->ClearSelection();
            t.Press(kRight, kControl);
            uint64_t right = at;
            const auto word = [](char32_t c) { return c < 128 && (std::isalnum(static_cast<int>(c)) || c == '_'); };
            while (right < model.size() && !word(model[right])) ++right;
            while (right < model.size() && word(model[right])) ++right;
            ASSERT_EQ(t.f->GetCaretIndex(), right) << step;
            t.f->SetCaretIndex(at, false);
            t.Press(kLeft, kControl);
            uint64_t left = at;
            while (left > 0 && !word(model[left - 1])) --left;
            while (left > 0 && word(model[left - 1])) --left;
            ASSERT_EQ(t.f->GetCaretIndex(), left) << step;
            break;
        }
        default: { // undone up to six steps back and done again
            const unsigned depth = 1 + next(6);
            unsigned n = 0;
            for (; n < depth && !t.f->undoManager.GetUndoAction().isNull(); ++n) {
                t.f->Undo();
                ASSERT_LT(n, before.size()) << step;
                ASSERT_TRUE(t.f->GetText() == utf8(before[before.size() - 1 - n])) << "step " << step << ", undo " << n;
            }
            if (n < depth) {
                ++exhausted;
                const std::string kept = t.f->GetText();
                t.f->Undo();
                ASSERT_TRUE(t.f->GetText() == kept) << step;
            }
            for (unsigned i = n; i > 0; --i) {
                t.f->Redo();
                ASSERT_TRUE(t.f->GetText() == utf8(i == 1 ? model : before[before.size() + 1 - i])) << step;
            }
            ASSERT_TRUE(t.f->undoManager.GetRedoAction().isNull()) << step;
            undone += static_cast<int>(n);
            break;
        }
        }
        if (model != old) before.push_back(old);
        ASSERT_LE(t.f->undoManager.GetHeldBytesBeforeNewest(), bound) << step;
        ASSERT_EQ(t.f->textLength, model.size()) << step;
        if (step == 399) {
            EXPECT_GT(model.size(), 2000u);
            // Both sides of the bound were reached.
            EXPECT_GT(undone, 100);
            EXPECT_GT(exhausted, 3);
        }
        const std::string text = t.f->GetText(), expected = utf8(model);
        const size_t differs = std::mismatch(text.begin(), text.end(), expected.begin(), expected.end()).first - text.begin();
        ASSERT_TRUE(text == expected) << "step " << step << ": first difference at byte " << differs << " of "
                                      << expected.size();
    }
}

TEST(GUITextField, SelectWordAndKeys) {
    Field t;
    t.f->SetText("foo bar");
    t.f->SetCaretIndex(5, false);
    t.f->SelectWord();
    EXPECT_EQ(t.f->GetSelectedText(), "bar");
    t.f->SetCaretIndex(3, false);
    t.f->ClearSelection();
    t.f->SelectWord();
    EXPECT_EQ(t.f->GetSelectedText(), " ");

    t.f->ClearSelection();
    t.f->SetCaretIndex(4, false);
    t.Press(kUp, kSuper | kShift);
    EXPECT_EQ(t.f->GetSelectedText(), "foo ");
    t.f->ClearSelection();
    t.f->SetCaretIndex(4, false);
    t.Press(kDown, kSuper | kShift);
    EXPECT_EQ(t.f->GetSelectedText(), "bar");
    t.Press(kLeft, kSuper | kControl);  // super wins over control: to the start
    EXPECT_EQ(t.f->GetCaretIndex(), 0u);
    t.Press(kRight, kControl | kShift);
    EXPECT_EQ(t.f->GetSelectedText(), "foo");
    t.f->ClearSelection();
    t.f->SetCaretIndex(7, false);
    t.Press(kBackspace, kControl | kSuper);  // control wins over super: a word
    EXPECT_EQ(t.f->GetText(), "foo ");
    t.Press(kBackspace);
    EXPECT_EQ(t.f->GetText(), "foo");
    t.f->SetCaretIndex(0, false);
    t.Press(kDelete);
    EXPECT_EQ(t.f->GetText(), "oo");
    // Released keys and Escape change nothing, yet are consumed.
    v::Display::KeyEventData up = Key(kBackspace);
    up.state = 0;
    EXPECT_TRUE(t.f->OnKeyDown(up));
    t.Press(256);
    EXPECT_EQ(t.f->GetText(), "oo");
}

// At the end they reach, the line and word deletions delete nothing (not the neighbour on the
// other side).
TEST(GUITextField, DeletionsToAnEndWithNothingBetweenDeleteNothing) {
    Field t;
    t.f->SetText("abc");
    t.f->SetCaretIndex(3, false);
    t.f->DeleteToEndOfLine(false);
    t.f->DeleteWordForward();
    EXPECT_EQ(t.f->GetText(), "abc");
    t.f->SetCaretIndex(0, false);
    t.f->DeleteToBeginningOfLine(false);
    t.f->DeleteWordBackward();
    EXPECT_EQ(t.f->GetText(), "abc");
    t.f->SetCaretIndex(1, false);
    t.f->DeleteToEndOfLine(false);
    EXPECT_EQ(t.f->GetText(), "a");
    t.f->Undo();
    EXPECT_EQ(t.f->GetText(), "abc");
}

TEST(GUITextField, CaretBrightnessTable) {
    EXPECT_EQ(v::GUITextField::CaretBrightness(0), 1.0);
    EXPECT_EQ(v::GUITextField::CaretBrightness(300000), 1.0);
    EXPECT_NEAR(v::GUITextField::CaretBrightness(600000), 0.99, 1e-9);
    const int64_t trough = 600000 + static_cast<int64_t>(std::llround(M_PI / 0.000009));
    EXPECT_NEAR(v::GUITextField::CaretBrightness(trough), 0.33, 1e-3);
}

// A field holds one line of valid UTF-8 without control characters, whether the text is pasted,
// typed or set: line breaks and tabs become blanks, other controls go, invalid bytes are repaired.
TEST(GUITextField, PastedTextBecomesOneLineWithoutControls) {
    struct Case {
        const char* name;
        std::string pasted;
        std::string text;
    } cases[] = {
        {"LF", "/one\n/two", "/one /two"},
        {"CR LF as one blank", "/one\r\n/two\r\n", "/one /two "},
        {"CR", "/one\r/two", "/one /two"},
        {"CR CR LF", "a\r\r\nb", "a  b"},
        {"tab", "/mixer\t1", "/mixer 1"},
        {"ESC and other controls dropped", "a\x1b[31mb\x07\x7f" + std::string(1, '\0') + "c", "a[31mbc"},
        {"C1 controls dropped, next line a blank", "a\xc2\x9b" "1m\xc2\x85z", "a1m z"},
        {"line and paragraph separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9" "c", "a b c"},
        {"invalid bytes repaired", "a\xff" "b\xc3", "a\xef\xbf\xbd" "b\xef\xbf\xbd"},
        {"other text kept", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac /x", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac /x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field t;
        t.Type("[]");
        t.f->SetCaretIndex(1, false);
        t.Type(c.pasted);
        EXPECT_EQ(t.f->GetText(), "[" + c.text + "]");
        EXPECT_EQ(t.f->textLength, v::UTF8Length(c.text) + 2);
        EXPECT_EQ(t.f->GetCaretIndex(), v::UTF8Length(c.text) + 1);
        // One undo step takes the whole paste away, and brings it back.
        t.f->Undo();
        EXPECT_EQ(t.f->GetText(), "[]");
        t.f->Redo();
        EXPECT_EQ(t.f->GetText(), "[" + c.text + "]");
        t.f->SetText(c.pasted);
        EXPECT_EQ(t.f->GetText(), c.text);
        // A text handed over is cleaned in its own storage alike.
        t.f->SetText("[]");
        t.f->SetCaretIndex(1, false);
        t.f->InsertTakenText(std::string(c.pasted));
        EXPECT_EQ(t.f->GetText(), "[" + c.text + "]");
        EXPECT_EQ(t.f->GetCaretIndex(), v::UTF8Length(c.text) + 1);
        t.f->Undo();
        EXPECT_EQ(t.f->GetText(), "[]");
    }
    // Columns are not limited, but an insertion lands at the end.
    Field t;
    t.f->SetText("abc");
    t.f->SetCaretIndex(100, false);
    t.Type("\x1bz");
    EXPECT_EQ(t.f->GetText(), "abcz");
    EXPECT_EQ(t.f->GetCaretIndex(), 4u);
}

// ---- a paste through the window's root

#ifdef MQ_HEAP_HOOKS
// The heap bytes allocated on any thread since StartHeapCount and not released, and their peak.
std::atomic<bool> heapCounting{false};
std::atomic<long long> heapLive{0}, heapPeak{0};

void CountMalloc(const volatile void*, std::size_t size) {
    if (!heapCounting.load(std::memory_order_relaxed)) return;
    const long long live = heapLive.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long peak = heapPeak.load();
    while (live > peak && !heapPeak.compare_exchange_weak(peak, live)) {
    }
}

void CountFree(const volatile void* p) {
    if (heapCounting.load(std::memory_order_relaxed))
        heapLive.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)));
}

bool StartHeapCount() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(CountMalloc, CountFree) != 0;
    heapLive = 0;
    heapPeak = 0;
    heapCounting = true;
    return installed;
}

// The peak since the start.
long long StopHeapCount() {
    heapCounting = false;
    return heapPeak.load();
}
#endif

// A display without a window.
class WindowlessDisplay : public v::Display {
public:
    WindowlessDisplay(int w, int h) : v::Display(w, h) {}
    void RecreateRenderContext() override {}
};

// A field focused in a window's root.
class FieldInWindow : public g2dfakes::Graphics2DFixture {
protected:
    void SetUp() override {
        g2dfakes::Graphics2DFixture::SetUp();
        display = std::make_unique<WindowlessDisplay>(800, 600);
        gui = new v::GUI(display.get());
        field = new v::GUITextField();
        field->SetFrame(v::Rectangle<float>(20, 20, 300, 23));
        gui->AddView(field);
        field->release();
        gui->SetFocus(field);
    }
    void TearDown() override {
        delete gui;
        v::Display::SetCurrent(nullptr);
        display.reset();
        g2dfakes::Graphics2DFixture::TearDown();
    }
    // The clipboard's answer to a paste begun on the root, handled as the main thread does.
    void Paste(std::string&& text) {
        Poco::AutoPtr<v::ClipboardNotification> answer(new v::ClipboardNotification(1, std::move(text)));
        answer->SetPasteId(gui->BeginPaste());
        EXPECT_TRUE(gui->HandleNotification(answer.get()));
    }

    std::unique_ptr<WindowlessDisplay> display;
    v::GUI* gui = nullptr;
    v::GUITextField* field = nullptr;
};

// Lines of OSC addresses, values and accented words, with the separators given.
std::string AddressLines(size_t lines, const char* tab, const char* end) {
    std::string text;
    char line[96];
    for (size_t n = 0; n < lines; ++n) {
        std::snprintf(line, sizeof line, "/mixer/channel/%02zu/fader%s0.%04zu caf\xc3\xa9 #%06zu%s", n % 48, tab,
                      n * 37 % 10000, n, end);
        text += line;
    }
    return text;
}

// A long paste, from the clipboard's answer to the end of its insertion, holds at most two
// copies of its text at any moment: the field's text and its undo record. The text is cleaned
// on the way (tabs and line breaks become blanks) and the paste undoes.
TEST_F(FieldInWindow, ALongPasteHoldsAtMostTwoCopiesOfItsText) {
#ifndef MQ_HEAP_HOOKS
    GTEST_SKIP() << "the heap is counted through the sanitizers' allocator hooks";
#else
    struct Case {
        const char* name;
        const char* typed;  // before the paste
        uint64_t selected;  // code points selected from the start of the typed text
        const char* left;   // the text around the pasted one
        const char* right;
    } cases[] = {
        {"into an empty field", "", 0, "", ""},
        {"after typed text", "/osc/", 0, "/osc/", ""},
        {"over a selection", "/osc/x", 5, "", "x"},
    };
    const size_t lines = 160000;
    const std::string cleaned = AddressLines(lines, " ", " ");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->SetText("");
        field->InsertText(c.typed);
        if (c.selected > 0) field->Select(0, c.selected);
        const std::string before = field->GetText();
        // The clipboard's text fills its storage.
        std::string pasted = AddressLines(lines, "\t", "\r\n");
        pasted.shrink_to_fit();
        const size_t size = pasted.size();
        ASSERT_TRUE(StartHeapCount());
        Paste(std::move(pasted));
        const long long counted = StopHeapCount();
        // The field's copy at least was counted.
        ASSERT_GE(counted, static_cast<long long>(cleaned.size()));
        // With the text the clipboard gave.
        const long long peak = counted + static_cast<long long>(size);
        EXPECT_LE(peak, static_cast<long long>(2 * size + size / 8))
            << static_cast<double>(peak) / static_cast<double>(size) << " copies of " << size << " bytes";
        ASSERT_TRUE(field->text == c.left + cleaned + c.right);
        EXPECT_EQ(field->GetCaretIndex(), v::UTF8Length(c.left + cleaned));
        field->Undo();
        EXPECT_EQ(field->GetText(), before);
        field->Redo();
        EXPECT_TRUE(field->text == c.left + cleaned + c.right);
    }
#endif
}

// A step drops the steps its adding will drop before it copies any text: a long paste over the
// whole text, into a history past its byte or its count bound, holds at no moment more than the
// field held before it or holds after it.
TEST(GUITextField, AStepDropsTheOldStepsBeforeItCopiesItsText) {
#ifndef MQ_HEAP_HOOKS
    GTEST_SKIP() << "the heap is counted through the sanitizers' allocator hooks";
#else
    const size_t bound = v::GUITextField::kUndoBytes;
    auto text = [](size_t bytes) {
        std::string s;
        while (s.size() < bytes) s += "/mixer/fader caf\xc3\xa9 \xe2\x82\xac ";
        s.shrink_to_fit();
        return s;
    };
    const std::string within = text(bound * 3 / 4), past = text(bound * 5 / 4);
    struct Case {
        const char* name;
        size_t maxActions;
        std::function<void(v::GUITextField* f)> before;
    } cases[] = {
        {"after a step past the byte bound", 0, [&](v::GUITextField* f) { f->InsertTakenText(std::string(past)); }},
        {"after steps past the byte bound together", 0,
         [&](v::GUITextField* f) {
             f->InsertTakenText(std::string(within));
             f->SelectAll();
             f->InsertTakenText(std::string(within));
         }},
        {"at the count bound", 3,
         [&](v::GUITextField* f) {
             f->InsertTakenText(std::string(within));
             f->InsertText("a");
             f->InsertText("b");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field t;
        t.f->undoManager.maxActions = c.maxActions;
        c.before(t.f);
        const std::string shown = t.f->GetText();
        std::string pasted = within;
        pasted.shrink_to_fit();
        t.f->SelectAll();
        ASSERT_TRUE(StartHeapCount());
        t.f->InsertTakenText(std::move(pasted));
        const long long peak = StopHeapCount(), after = heapLive.load();
        EXPECT_LE(peak, std::max(0LL, after) + static_cast<long long>(within.size() / 4))
            << "peak " << peak << ", after " << after << " bytes";
        ASSERT_TRUE(t.f->text == within);
        t.f->Undo();
        EXPECT_TRUE(t.f->GetText() == shown);
    }
#endif
}

TEST(GUITextField, NotEditableSwallowsKeysAndText) {
    Field t;
    t.f->SetText("abc");
    t.f->editable = false;
    t.f->SetCaretIndex(3, false);
    t.Press(kBackspace);
    t.Type("x");
    EXPECT_EQ(t.f->GetText(), "abc");
    v::GUIView* made = v::GUIViewFactories::Create("textField");
    EXPECT_NE(dynamic_cast<v::GUITextField*>(made), nullptr);
    made->release();
}

} // namespace

}  // namespace MQ_TEST_FILE
