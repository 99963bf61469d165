/*
 * Default bodies of the responder operations. Each one does nothing, or answers a zero caret and
 * no selection. A view therefore overrides only what it supports, and a call on anything else has
 * no effect. The undo records drive views through these same calls, so replaying a step on a view
 * that keeps a default changes nothing.
 */
#include "v/v_GUITextResponder.h"

namespace v {

// The defaults of GetText, GetMarkedText, SetText, DeleteBackward, SelectWord, SelectAll,
// GetSelectedText, AcceptsTab, Undo and Redo live with the GUI root.

bool GUITextResponder::HasTextAt(uint64_t, const std::string&) const { return true; }

// A view that keeps this default ignores inserted text. That includes the text an undo record
// reinserts after the default HasTextAt has answered true.
void GUITextResponder::InsertString(const std::string&) {}
void GUITextResponder::InsertNewline() {}
void GUITextResponder::InsertTab() {}
void GUITextResponder::DeleteForward() {}
void GUITextResponder::DeleteToBeginningOfLine(bool) {}
void GUITextResponder::DeleteToEndOfLine(bool) {}
void GUITextResponder::DeleteWordBackward() {}
void GUITextResponder::DeleteWordForward() {}
// The indent records replay through these two. While both are left as defaults, undoing or redoing
// such a record leaves the text as it is.
void GUITextResponder::IncreaseIndent() {}
void GUITextResponder::DecreaseIndent() {}
void GUITextResponder::MoveRight() {}
void GUITextResponder::MoveLeft() {}
void GUITextResponder::MoveUp() {}
void GUITextResponder::MoveDown() {}
void GUITextResponder::MoveToEndOfLine(bool) {}
void GUITextResponder::MoveToBeginningOfLine(bool) {}
void GUITextResponder::MoveToEndOfDocument() {}
void GUITextResponder::MoveToBeginningOfDocument() {}
void GUITextResponder::MoveWordRight() {}
void GUITextResponder::MoveWordLeft() {}
void GUITextResponder::PageUp() {}
void GUITextResponder::PageDown() {}
void GUITextResponder::MoveRightAndModifySelection() {}
void GUITextResponder::MoveLeftAndModifySelection() {}
void GUITextResponder::MoveUpAndModifySelection() {}
void GUITextResponder::MoveDownAndModifySelection() {}
void GUITextResponder::MoveToEndOfLineAndModifySelection(bool) {}
void GUITextResponder::MoveToBeginningOfLineAndModifySelection(bool) {}
void GUITextResponder::MoveToEndOfDocumentAndModifySelection() {}
void GUITextResponder::MoveToBeginningOfDocumentAndModifySelection() {}
void GUITextResponder::MoveWordRightAndModifySelection() {}
void GUITextResponder::MoveWordLeftAndModifySelection() {}
void GUITextResponder::PageUpAndModifySelection() {}
void GUITextResponder::PageDownAndModifySelection() {}
// Column 0 of row 0, matching the index 0 answered just below.
GUITextPosition GUITextResponder::GetCaretPosition() const { return GUITextPosition(); }
uint64_t GUITextResponder::GetCaretIndex() const { return 0; }
void GUITextResponder::SetCaretPosition(const GUITextPosition&, bool) {}
void GUITextResponder::SetCaretIndex(uint64_t, bool) {}
void GUITextResponder::ClearSelection() {}
bool GUITextResponder::HasSelection() const { return false; }
GUITextSelection GUITextResponder::GetSelection() const { return GUITextSelection(); }
void GUITextResponder::SetSelection(const GUITextSelection&) {}
void GUITextResponder::Select(uint64_t, uint64_t) {}
// The toggle record replays through these comment commands, so on a view that keeps them both of
// its steps do nothing.
void GUITextResponder::ToggleComment() {}
void GUITextResponder::CommentLines() {}
void GUITextResponder::UncommentLines() {}

} // namespace v
