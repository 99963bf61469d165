#pragma once

#include "v/v_Color.h"
#include "v/v_Event.h"
#include "v/v_GUIDefaultFont.h"
#include "v/v_GUITextResponder.h"
#include "v/v_Rectangle.h"
#include "v/v_UndoManager.h"

#include <Poco/AutoPtr.h>
#include <Poco/Timestamp.h>

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace v {

// The time source of widgets that pulse or repeat; tests give their own.
using GUIClock = std::function<Poco::Timestamp()>;

// The one-line editable text view. Edits are committed (commitEvent) on Enter and on focus loss
// when the text differs from the last committed one; SetText commits silently. Text is kept as
// one line of valid UTF-8 without control characters. Main thread only.
class GUITextField : public GUITextResponder {
public:
    GUITextField();

    // Responder operations.
    std::string GetText() const override;
    std::string GetMarkedText() const override;
    void SetText(const std::string& text) override;
    void InsertString(const std::string& text) override;
    void DeleteBackward() override;
    void DeleteForward() override;
    void DeleteToBeginningOfLine(bool logical) override;
    void DeleteToEndOfLine(bool logical) override;
    void DeleteWordBackward() override;
    void DeleteWordForward() override;
    void MoveRight() override;
    void MoveLeft() override;
    void MoveUp() override;
    void MoveDown() override;
    void MoveToEndOfLine(bool logical) override;
    void MoveToBeginningOfLine(bool logical) override;
    void MoveToEndOfDocument() override;
    void MoveToBeginningOfDocument() override;
    void MoveWordRight() override;
    void MoveWordLeft() override;
    void MoveRightAndModifySelection() override;
    void MoveLeftAndModifySelection() override;
    void MoveUpAndModifySelection() override;
    void MoveDownAndModifySelection() override;
    void MoveToEndOfLineAndModifySelection(bool logical) override;
    void MoveToBeginningOfLineAndModifySelection(bool logical) override;
    void MoveToEndOfDocumentAndModifySelection() override;
    void MoveToBeginningOfDocumentAndModifySelection() override;
    void MoveWordRightAndModifySelection() override;
    void MoveWordLeftAndModifySelection() override;
    GUITextPosition GetCaretPosition() const override;
    uint64_t GetCaretIndex() const override;
    void SetCaretPosition(const GUITextPosition& position, bool scrollToCaret) override;
    void SetCaretIndex(uint64_t index, bool scrollToCaret) override;
    void SelectWord() override;
    void ClearSelection() override;
    void SelectAll() override;
    bool HasSelection() const override;
    GUITextSelection GetSelection() const override;
    void SetSelection(const GUITextSelection& selection) override;
    void Select(uint64_t index, uint64_t length) override;
    std::string GetSelectedText() const override;
    bool HasTextAt(uint64_t index, const std::string& t) const override;
    void Undo() override;
    void Redo() override;

    // View operations.
    void HandlePointers(const std::vector<Pointer>& pointers) override;
    void OnPointerDown(int id, float x, float y, int button) override;
    void OnPointerDrag(int id, float x, float y, int button) override;
    void OnPointerEnter() override;
    void OnPointerLeave() override;
    void OnLayout() override;
    bool OnKeyDown(const Display::KeyEventData& key) override;
    void InsertText(const std::string& text) override;
    // Cleans the text in its own storage and moves it into the undo record: the field's text
    // and the record are the only copies of it.
    void InsertTakenText(std::string&& text) override;
    void SetMarkedText(const std::string& text, int start, int length) override;
    void OnFocusGained() override;
    void OnFocusLost() override;
    void DrawContent(Graphics2D& g) override;
    void SetScale(float scale) override;

    // Settings; each does nothing when given the value it holds.
    void SetTextInsets(float top, float bottom, float left, float right);
    void SetTextAlignment(const GUILayoutAlignment& alignment);
    void SetFont(int id);
    void SetFontSize(int size);
    void SetTextRect(const Rectangle<float>& rect);
    // x from the left edge of the text rectangle; the code-point index under it.
    uint64_t GetTextIndexAtX(float x);
    // Fires commitEvent when the text is not the one committed last (Enter, the focus lost).
    void Commit();

    // The caret's brightness microseconds after the last input: 1 for 0.6 s, then a pulse
    // between 0.33 and 0.99.
    static double CaretBrightness(int64_t microsecondsSinceInput);

    Event<VoidEventArg> commitEvent;
    Event<VoidEventArg> focusGainedEvent;
    Event<VoidEventArg> focusLostEvent;

    std::string text;
    std::string markedText;
    uint64_t textLength = 0;
    bool focused = false;
    Rectangle<float> textRect;
    GUILayoutAlignment textAlignment{1, 2};
    float insetTop = 2.0f;
    float insetBottom = 2.0f;
    float insetLeft = 4.0f;
    float insetRight = 4.0f;
    // Widths and offsets along the text in double: a long text's positions pass float's
    // precision.
    double textWidth = 0.0;
    float lineHeight = 0.0f;
    double textOffsetX = 0.0;
    float textOffsetY = 0.0f;
    std::string committedText;
    double scrollFraction = 0.0;
    bool selectAllOnFocus = true;
    int fontId = 1;
    int fontSize = GUIDefaultFontSize;
    float fontAscender = 0.0f;
    GUITextPosition caret;
    double caretX = 0.0;
    bool caretBlink = true;
    Poco::Timestamp lastInputTime;
    GUITextPosition anchor;
    bool selectionEmpty = true;
    bool metricsDirty = true;
    bool measureDirty = true;
    bool offsetsDirty = true;
    bool caretDirty = true;
    bool scrollToCaret = false;
    // Its steps but the newest are bounded to kUndoBytes by its maxBytes.
    UndoManager undoManager;
    // A one-line field holds names, addresses and filters: 4 MB of history keeps tens of
    // thousands of typed steps and pastes of a few MB. A longer paste or delete is kept only
    // while it is the newest step.
    static constexpr size_t kUndoBytes = 4u << 20;
    bool undoSuspended = false;
    std::list<Poco::AutoPtr<UndoableAction>> pendingUndoActions;
    Color outlineColor;
    Color textColor;
    Color cursorColor;
    Color selectionColor;
    std::string placeholder;
    // Now, for the caret pulse; the system clock unless a test sets another.
    GUIClock clock;

protected:
    ~GUITextField() override;

private:
    // The text in pieces of a few hundred code points with their widths: an edit measures again
    // only the piece it touched, and a frame lays out only the pieces in view, however long the
    // text is.
    struct Piece {
        uint32_t bytes = 0;
        uint32_t codePoints = 0;
        float width = -1.0f; // not measured yet
    };

    Poco::Timestamp Now() const { return clock ? clock() : Poco::Timestamp(); }
    // Standard pieces of the bytes of s from to to (which start code points).
    static std::vector<Piece> PiecesOf(const std::string& s, size_t from, size_t to);
    void RebuildPieces() const;
    // Replaces the piece at index (its text starting at byte) by pieces of the standard length;
    // throws nothing.
    void SplitPiece(size_t index, size_t byte);
    // The piece holding the code point at column (the last piece for the end of the text), its
    // first column and its first byte; pieces.size() when the text is empty.
    size_t FindPiece(uint64_t column, uint64_t& pieceColumn, size_t& pieceByte) const;
    size_t ByteOffset(uint64_t column) const;
    void InsertAt(uint64_t column, const std::string& s, uint64_t codePoints);
    void EraseAt(uint64_t column, uint64_t codePoints);
    void MeasurePieces(Graphics2D& g);
    // x of the column from the start of the text.
    double XOfColumn(Graphics2D& g, uint64_t column);
    // Whether an edit is recorded for undo; the first record of a step makes room for it.
    bool RecordsUndo();
    // Inserts s, which Clean leaves as it is, at the caret in place of the selection; own (s
    // itself, or null) may be moved into the undo record.
    void InsertClean(const std::string& s, std::string* own);
    void CommitPendingUndoActions();
    // Deletes the selection or the code point before the caret; the record stays pending.
    void DeleteBackwardPending();
    void MoveCaretTo(uint64_t column);
    void ModifySelectionTo(uint64_t column);
    uint64_t WordRightColumn() const;
    uint64_t WordLeftColumn() const;
    void ComputeTextRect();
    void RefreshOffsets();
    void RefreshCaret(Graphics2D& g);
    uint64_t HitIndex(float windowX, float windowY);

    // Built again from the text when it was set or its size is not theirs.
    mutable std::vector<Piece> pieces;
    mutable size_t piecesBytes = 0; // the text's size the pieces cover
    mutable bool piecesDirty = true;
};

} // namespace v
