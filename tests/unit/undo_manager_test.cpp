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

// The history bounded by bytes (and by count) keeps its newest step whatever it holds, and the
// newest steps before it that fit within the bound; steps go only from the oldest end. Whatever
// it keeps undoes and redoes exactly.
TEST(UndoManager, ByteBoundTable) {
    struct Case {
        const char* name;
        size_t maxBytes;
        size_t maxActions;
        // "a40" does step a of 40 bytes, "u" undoes one, "r" redoes one, "m" makes room for a
        // step to come.
        const char* script;
        const char* kept;
        size_t heldBytes;
        const char* undoneAll; // the document after undoing every step kept
    } cases[] = {
        {"the oldest steps go", 100, 0, "a40 b40 c40 d40", "bcd", 120, "a"},
        {"steps at the bound before the newest stay", 100, 0, "a50 b50 c10", "abc", 110, ""},
        {"the newest step stays whatever its size", 100, 0, "a10 b20 c101", "abc", 131, ""},
        {"a step past the bound goes once a step follows", 100, 0, "a10 b101 c30 d30", "cd", 60, "ab"},
        {"and the steps before it go with it", 100, 0, "a10 b20 c101 d1", "d", 1, "abc"},
        {"no bound", 0, 0, "a1000 b1000", "ab", 2000, ""},
        {"count and bytes bound together", 100, 2, "a10 b10 c10", "bc", 20, "a"},
        {"bytes before the count", 100, 3, "a60 b50 c30", "bc", 80, "a"},
        {"the count before the bytes", 100, 3, "a10 b10 c10 d10", "bcd", 30, "a"},
        {"the redo tail's bytes go with it", 100, 0, "a30 b60 u c60", "ac", 90, ""},
        {"a step past the bound after an undo", 100, 0, "a30 u b200", "b", 200, ""},
        {"a step past the bound undone and redone", 100, 0, "a10 b200 u u r r", "ab", 210, ""},
        {"room made: a step past the bound goes", 100, 0, "a10 b200 m", "", 0, "ab"},
        {"room made: the redo tail goes", 100, 0, "a30 b40 u m", "a", 30, ""},
        {"room made for the count", 100, 2, "a10 b10 m", "b", 10, "a"},
        {"room made for a count of one", 0, 1, "a10 m", "", 0, "a"},
        {"room made for the count, then the step", 100, 3, "a10 b10 c10 m d10", "bcd", 30, "a"},
        {"room made on an empty history", 100, 0, "m a10", "a", 10, ""},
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
            } else if (op == "r") {
                EXPECT_TRUE(history.Redo());
            } else if (op == "m") {
                history.MakeRoomForAction();
                EXPECT_TRUE(c.maxBytes == 0 || history.GetHeldBytes() <= c.maxBytes);
                EXPECT_TRUE(c.maxActions == 0 || history.actions.size() < c.maxActions);
                EXPECT_TRUE(history.GetRedoAction().isNull());
            } else {
                Poco::AutoPtr<v::UndoableAction> step(new Letter(&doc, op[0], std::stoul(op.substr(1))));
                step->Redo();
                history.AddAction(step);
                EXPECT_TRUE(history.GetUndoAction() == step) << op;
            }
            EXPECT_TRUE(c.maxBytes == 0 || history.GetHeldBytesBeforeNewest() <= c.maxBytes) << op;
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
