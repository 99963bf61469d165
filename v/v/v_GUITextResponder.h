#pragma once

#include "v/v_GUIView.h"

#include <cstdint>
#include <string>

namespace v {

// A place in a text view: code points from the start of the display row, and the row.
struct GUITextPosition {
    uint64_t column = 0;
    uint64_t row = 0;

    constexpr GUITextPosition() = default;
    constexpr GUITextPosition(uint64_t c, uint64_t r) : column(c), row(r) {}
    bool operator==(const GUITextPosition& o) const { return column == o.column && row == o.row; }
    bool operator!=(const GUITextPosition& o) const { return !(*this == o); }
    // Rows first, then columns.
    bool operator<(const GUITextPosition& o) const { return row != o.row ? row < o.row : column < o.column; }
};

// start is never after end. direction 0: no selection; 1: caret at start; 2: caret at end.
struct GUITextSelection {
    GUITextPosition start;
    GUITextPosition end;
    int32_t direction = 0;
};

// A view that holds editable or selectable text. The GUI root, the key bindings and the undo
// records drive it only through these operations; every default does nothing or answers empty
// (HasTextAt: true).
// "logical" true means the whole logical line, false the current display row.
class GUITextResponder : public GUIView {
public:
    using GUIView::GUIView;

    virtual std::string GetText() const;
    virtual std::string GetMarkedText() const;
    virtual void SetText(const std::string& text);
    virtual void InsertString(const std::string& text);
    virtual void InsertNewline();
    virtual void InsertTab();
    virtual void DeleteBackward();
    virtual void DeleteForward();
    virtual void DeleteToBeginningOfLine(bool logical);
    virtual void DeleteToEndOfLine(bool logical);
    virtual void DeleteWordBackward();
    virtual void DeleteWordForward();
    virtual void IncreaseIndent();
    virtual void DecreaseIndent();
    virtual void MoveRight();
    virtual void MoveLeft();
    virtual void MoveUp();
    virtual void MoveDown();
    virtual void MoveToEndOfLine(bool logical);
    virtual void MoveToBeginningOfLine(bool logical);
    virtual void MoveToEndOfDocument();
    virtual void MoveToBeginningOfDocument();
    virtual void MoveWordRight();
    virtual void MoveWordLeft();
    virtual void PageUp();
    virtual void PageDown();
    virtual void MoveRightAndModifySelection();
    virtual void MoveLeftAndModifySelection();
    virtual void MoveUpAndModifySelection();
    virtual void MoveDownAndModifySelection();
    virtual void MoveToEndOfLineAndModifySelection(bool logical);
    virtual void MoveToBeginningOfLineAndModifySelection(bool logical);
    virtual void MoveToEndOfDocumentAndModifySelection();
    virtual void MoveToBeginningOfDocumentAndModifySelection();
    virtual void MoveWordRightAndModifySelection();
    virtual void MoveWordLeftAndModifySelection();
    virtual void PageUpAndModifySelection();
    virtual void PageDownAndModifySelection();
    virtual GUITextPosition GetCaretPosition() const;
    virtual uint64_t GetCaretIndex() const;
    virtual void SetCaretPosition(const GUITextPosition& position, bool scrollToCaret);
    virtual void SetCaretIndex(uint64_t index, bool scrollToCaret);
    virtual void SelectWord();
    virtual void ClearSelection();
    virtual void SelectAll();
    virtual bool HasSelection() const;
    virtual GUITextSelection GetSelection() const;
    virtual void SetSelection(const GUITextSelection& selection);
    virtual void Select(uint64_t index, uint64_t length);
    virtual std::string GetSelectedText() const;
    // Whether the text holds t from code point index on (for an empty t, whether index is in the
    // text). The undo records ask before they replay an edit; this default answers true: a view
    // that does not check replays what it is told.
    virtual bool HasTextAt(uint64_t index, const std::string& t) const;
    virtual bool AcceptsTab() const;
    virtual void Undo();
    virtual void Redo();
    virtual void ToggleComment();
    virtual void CommentLines();
    virtual void UncommentLines();

    bool editable = false;

protected:
    ~GUITextResponder() override = default;
};

} // namespace v
