/*
 * Undo and redo bodies of the text view records. Each clears the selection, places the caret or a
 * selection by code-point index, then calls the view's own edit operation, so the view itself
 * keeps its text, caret and history consistent. The records that hold text first ask HasTextAt and
 * return false without touching anything when the view no longer holds what they expect.
 */
#include "v/v_GUITextUndo.h"

#include "v/v_GUITextResponder.h"

namespace v {

// The caret goes just after the newline at index, so the backward delete removes exactly that
// newline. The selection is cleared first so the delete acts on that one code point alone.
bool GUITextUndoInsertNewline::Undo() {
    responder->ClearSelection();
    responder->SetCaretIndex(index + 1, false);
    responder->DeleteBackward();
    return true;
}

bool GUITextUndoInsertNewline::Redo() {
    responder->ClearSelection();
    responder->SetCaretIndex(index, false);
    responder->InsertNewline();
    return true;
}

bool GUITextUndoDeleteNewline::Undo() {
    responder->ClearSelection();
    responder->SetCaretIndex(index, false);
    responder->InsertNewline();
    return true;
}

bool GUITextUndoDeleteNewline::Redo() {
    responder->ClearSelection();
    responder->SetCaretIndex(index + 1, false);
    responder->DeleteBackward();
    return true;
}

// If "ab" was inserted at 5 with length 2, this selects columns 5 to 7 and deletes them. A zero
// length leaves nothing to remove.
bool GUITextUndoInsertText::Undo() {
    if (!responder->HasTextAt(index, text)) return false;
    responder->ClearSelection();
    responder->Select(index, length);
    if (length > 0) responder->DeleteBackward();
    return true;
}

bool GUITextUndoInsertText::Redo() {
    // An empty string only asks whether index lies within the text, so the insertion point exists.
    if (!responder->HasTextAt(index, std::string())) return false;
    responder->ClearSelection();
    responder->SetCaretIndex(index, false);
    responder->InsertString(text);
    return true;
}

bool GUITextUndoDeleteBackward::Undo() {
    if (!responder->HasTextAt(index, std::string())) return false;
    responder->ClearSelection();
    responder->SetCaretIndex(index, false);
    responder->InsertString(text);
    if (selectionLength > 0) responder->Select(index, selectionLength);
    return true;
}

// Without a selection, the caret goes one past index, so the delete removes the single code point
// at index that text holds.
bool GUITextUndoDeleteBackward::Redo() {
    if (!responder->HasTextAt(index, text)) return false;
    responder->ClearSelection();
    if (selectionLength > 0)
        responder->Select(index, selectionLength);
    else
        responder->SetCaretIndex(index + 1, false);
    responder->DeleteBackward();
    return true;
}

void GUITextUndoLineCommand::Replay(void (GUITextResponder::*command)(), uint64_t lastLine, uint64_t selectIndex,
                                    uint64_t selectLength) {
    // The last line alone at the caret first, so that the indexes before it stay; then the others
    // through a selection that ends at the start of the last line, which leaves that line out.
    responder->ClearSelection();
    responder->SetCaretIndex(lastLine, false);
    (responder->*command)();
    // With one changed line the caret call has done everything. With lines starting at 0 and 10,
    // the selection from 0 to 10 covers every line before the one at 10.
    if (lastLine > firstLine) {
        responder->Select(firstLine, lastLine - firstLine);
        (responder->*command)();
    }
    responder->Select(selectIndex, selectLength);
}

// Undo runs the opposite command on the lines as the edit left them, so it takes the last line's
// start from after the edit. Redo takes it from before.
bool GUITextUndoToggleComment::Undo() {
    Replay(commented ? &GUITextResponder::UncommentLines : &GUITextResponder::CommentLines, lastLineAfter,
           beforeIndex, beforeLength);
    return true;
}

bool GUITextUndoToggleComment::Redo() {
    Replay(commented ? &GUITextResponder::CommentLines : &GUITextResponder::UncommentLines, lastLineBefore,
           afterIndex, afterLength);
    return true;
}

bool GUITextUndoIncreaseIndent::Undo() {
    Replay(&GUITextResponder::DecreaseIndent, lastLineAfter, beforeIndex, beforeLength);
    return true;
}

bool GUITextUndoIncreaseIndent::Redo() {
    Replay(&GUITextResponder::IncreaseIndent, lastLineBefore, afterIndex, afterLength);
    return true;
}

bool GUITextUndoDecreaseIndent::Undo() {
    Replay(&GUITextResponder::IncreaseIndent, lastLineAfter, beforeIndex, beforeLength);
    return true;
}

bool GUITextUndoDecreaseIndent::Redo() {
    Replay(&GUITextResponder::DecreaseIndent, lastLineBefore, afterIndex, afterLength);
    return true;
}

} // namespace v
