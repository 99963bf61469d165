#include "v/v_UndoManager.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>

namespace MQ_TEST_FILE {

namespace {

// A step of a document of letters: doing it appends its letter, undoing it takes the letter off
// the end, and a step that finds another letter there fails and changes nothing.
class Letter : public v::UndoableAction {
public:
    Letter(std::string* doc, char name, size_t bytes) : doc(doc), name(name), bytes(bytes) {}
    bool Undo() override {
        if (doc->empty() || doc->back() != name) return false;
        doc->pop_back();
        return true;
    }
    bool Redo() override {
        doc->push_back(name);
        return true;
    }
    size_t HeldBytes() const override { return bytes; }

    std::string* doc;
    char name;
    size_t bytes;
};

// The history bounded by bytes (and by count) keeps the newest steps that fit; a step past the
// bound leaves an empty history. Whatever it keeps undoes and redoes exactly.
TEST(UndoManager, ByteBoundTable) {
    struct Case {
        const char* name;
        size_t maxBytes;
        size_t maxActions;
        // "a40" does step a of 40 bytes, "u" undoes one.
        const char* script;
        const char* kept;
        size_t heldBytes;
        const char* undoneAll; // the document after undoing every step kept
    } cases[] = {
        {"the oldest steps go", 100, 0, "a40 b40 c40", "bc", 80, "a"},
        {"a history at the bound stays", 100, 0, "a50 b50", "ab", 100, ""},
        {"a step past the bound empties the history", 100, 0, "a10 b20 c101", "", 0, "abc"},
        {"steps after one past the bound", 100, 0, "a10 b101 c30 d30", "cd", 60, "ab"},
        {"no bound", 0, 0, "a1000 b1000", "ab", 2000, ""},
        {"count and bytes bound together", 100, 2, "a10 b10 c10", "bc", 20, "a"},
        {"bytes first, then count", 100, 3, "a60 b30 c30", "bc", 60, "a"},
        {"the redo tail's bytes go with it", 100, 0, "a30 b60 u c60", "ac", 90, ""},
        {"a step past the bound after an undo", 100, 0, "a30 u b200", "", 0, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string doc;
        v::UndoManager history;
        history.maxBytes = c.maxBytes;
        history.maxActions = c.maxActions;
        std::istringstream script(c.script);
        for (std::string op; script >> op;) {
            if (op == "u") {
                EXPECT_TRUE(history.Undo());
                continue;
            }
            Poco::AutoPtr<v::UndoableAction> step(new Letter(&doc, op[0], std::stoul(op.substr(1))));
            step->Redo();
            history.AddAction(step);
            EXPECT_TRUE(c.maxBytes == 0 || history.GetHeldBytes() <= c.maxBytes) << op;
        }
        std::string kept;
        for (const auto& step : history.actions) kept += static_cast<const Letter*>(step.get())->name;
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(history.current + 1, static_cast<int>(history.actions.size()));
        EXPECT_EQ(history.GetHeldBytes(), c.heldBytes);

        const std::string done = doc;
        while (history.GetUndoAction()) EXPECT_TRUE(history.Undo());
        EXPECT_EQ(doc, c.undoneAll);
        EXPECT_FALSE(history.Undo());
        EXPECT_EQ(doc, c.undoneAll);
        while (history.GetRedoAction()) EXPECT_TRUE(history.Redo());
        EXPECT_EQ(doc, done);
        EXPECT_FALSE(history.Redo());

        history.Clear();
        EXPECT_EQ(history.GetHeldBytes(), 0u);
    }
}

// Undo and Redo tell a failed step from a done one.
TEST(UndoManager, UndoAndRedoAnswerWhetherTheStepReplayed) {
    std::string doc;
    v::UndoManager history;
    Poco::AutoPtr<v::UndoableAction> step(new Letter(&doc, 'a', 1));
    step->Redo();
    history.AddAction(step);
    doc = "b"; // changed behind the history's back
    EXPECT_FALSE(history.Undo());
    EXPECT_EQ(doc, "b");
    EXPECT_EQ(history.current, -1);
    EXPECT_TRUE(history.Redo());
    EXPECT_EQ(doc, "ba");
    EXPECT_TRUE(history.Undo());
    EXPECT_EQ(doc, "b");
}

} // namespace

} // namespace MQ_TEST_FILE
