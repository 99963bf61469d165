#include "v/v_GUITextUndo.h"

#include "v/v_GUITextResponder.h"

namespace v {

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

bool GUITextUndoInsertText::Undo() {
    responder->ClearSelection();
    responder->Select(index, length);
    if (length > 0) responder->DeleteBackward();
    return true;
}

bool GUITextUndoInsertText::Redo() {
    responder->ClearSelection();
    responder->SetCaretIndex(index, false);
    responder->InsertString(text);
    return true;
}

bool GUITextUndoDeleteBackward::Undo() {
    responder->ClearSelection();
    responder->SetCaretIndex(index, false);
    responder->InsertString(text);
    if (selectionLength > 0) responder->Select(index, selectionLength);
    return true;
}

bool GUITextUndoDeleteBackward::Redo() {
    responder->ClearSelection();
    if (selectionLength > 0)
        responder->Select(index, selectionLength);
    else
        responder->SetCaretIndex(index + 1, false);
    responder->DeleteBackward();
    return true;
}

bool GUITextUndoToggleComment::Undo() {
    responder->Select(afterIndex, afterLength);
    responder->ToggleComment();
    return true;
}

bool GUITextUndoToggleComment::Redo() {
    responder->Select(beforeIndex, beforeLength);
    responder->ToggleComment();
    return true;
}

bool GUITextUndoIncreaseIndent::Undo() {
    responder->Select(afterIndex, afterLength);
    responder->DecreaseIndent();
    return true;
}

bool GUITextUndoIncreaseIndent::Redo() {
    responder->Select(beforeIndex, beforeLength);
    responder->IncreaseIndent();
    return true;
}

bool GUITextUndoDecreaseIndent::Undo() {
    responder->Select(afterIndex, afterLength);
    responder->IncreaseIndent();
    return true;
}

bool GUITextUndoDecreaseIndent::Redo() {
    responder->Select(beforeIndex, beforeLength);
    responder->DecreaseIndent();
    return true;
}

} // namespace v
