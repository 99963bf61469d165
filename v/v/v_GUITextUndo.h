#pragma once

#include "v/v_UndoManager.h"

#include <cstdint>
#include <string>
#include <utility>

namespace v {

class GUITextResponder;

// Undo records of the text views. Each replays its edit through the responder operations of
// the view it names; the view owns its history, so no record outlives it. The records that hold
// text replay nothing, and answer false, where the view's text does not match them.

class GUITextUndoInsertNewline : public UndoableAction {
public:
    GUITextUndoInsertNewline(GUITextResponder* r, uint64_t i) : responder(r), index(i) {}
    bool Undo() override;
    bool Redo() override;

    GUITextResponder* responder;
    uint64_t index;
};

class GUITextUndoDeleteNewline : public UndoableAction {
public:
    GUITextUndoDeleteNewline(GUITextResponder* r, uint64_t i) : responder(r), index(i) {}
    bool Undo() override;
    bool Redo() override;

    GUITextResponder* responder;
    uint64_t index;
};

class GUITextUndoInsertText : public UndoableAction {
public:
    GUITextUndoInsertText(GUITextResponder* r, std::string t, uint64_t i, uint64_t n)
        : responder(r), text(std::move(t)), index(i), length(n) {}
    bool Undo() override;
    bool Redo() override;
    size_t HeldBytes() const override { return sizeof(*this) + text.size(); }

    GUITextResponder* responder;
    std::string text;
    uint64_t index;
    uint64_t length;
};

class GUITextUndoDeleteBackward : public UndoableAction {
public:
    GUITextUndoDeleteBackward(GUITextResponder* r, std::string t, uint64_t i, uint64_t n)
        : responder(r), text(std::move(t)), index(i), selectionLength(n) {}
    bool Undo() override;
    bool Redo() override;
    size_t HeldBytes() const override { return sizeof(*this) + text.size(); }

    GUITextResponder* responder;
    std::string text;
    uint64_t index;
    uint64_t selectionLength;
};

// The selection (or, with length 0, the caret) before and after a line command, and the lines it
// changed: the index where the first starts, and where the last starts before and after it (every
// line between was changed too). Replay changes exactly those lines, then restores the selection.
class GUITextUndoLineCommand : public UndoableAction {
public:
    GUITextUndoLineCommand(GUITextResponder* r, uint64_t bi, uint64_t bl, uint64_t ai, uint64_t al, uint64_t first,
                           uint64_t lastBefore, uint64_t lastAfter)
        : responder(r), beforeIndex(bi), beforeLength(bl), afterIndex(ai), afterLength(al), firstLine(first),
          lastLineBefore(lastBefore), lastLineAfter(lastAfter) {}

    GUITextResponder* responder;
    uint64_t beforeIndex;
    uint64_t beforeLength;
    uint64_t afterIndex;
    uint64_t afterLength;
    uint64_t firstLine;
    uint64_t lastLineBefore;
    uint64_t lastLineAfter;

protected:
    // Runs the command on the lines from firstLine to the one starting at lastLine, then selects.
    void Replay(void (GUITextResponder::*command)(), uint64_t lastLine, uint64_t selectIndex, uint64_t selectLength);
};

// commented: the command added the prefix (else it removed it); replay repeats or reverts that,
// whatever the lines hold.
class GUITextUndoToggleComment : public GUITextUndoLineCommand {
public:
    GUITextUndoToggleComment(GUITextResponder* r, uint64_t bi, uint64_t bl, uint64_t ai, uint64_t al, uint64_t first,
                             uint64_t lastBefore, uint64_t lastAfter, bool added)
        : GUITextUndoLineCommand(r, bi, bl, ai, al, first, lastBefore, lastAfter), commented(added) {}
    bool Undo() override;
    bool Redo() override;

    bool commented;
};

class GUITextUndoIncreaseIndent : public GUITextUndoLineCommand {
public:
    using GUITextUndoLineCommand::GUITextUndoLineCommand;
    bool Undo() override;
    bool Redo() override;
};

class GUITextUndoDecreaseIndent : public GUITextUndoLineCommand {
public:
    using GUITextUndoLineCommand::GUITextUndoLineCommand;
    bool Undo() override;
    bool Redo() override;
};

} // namespace v
