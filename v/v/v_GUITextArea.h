#pragma once

#include "v/v_Color.h"
#include "v/v_Event.h"
#include "v/v_GUIDefaultFont.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUITextResponder.h"
#include "v/v_Rectangle.h"
#include "v/v_UndoManager.h"

#include <Poco/AutoPtr.h>
#include <Poco/Timestamp.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace v {

class GUIScrollbar;
class Graphics2D;
class SyntaxHighlighting;
struct TextCompletionSource;

// One display row. continues: the logical line goes on in the next row without a line break.
// length: code points of text. width: the measured width of an unwrapped row (negative while
// unknown); a cache of the area, not part of the text.
struct GUITextRow {
    std::string text;
    bool continues = false;
    uint64_t length = 0;
    float width = -1.0f;
};

// What the text area measures text and fonts with: the 2D renderer in the program, a fake in
// tests. Sizes and results in UI units, as the 2D renderer has them.
class GUITextMeasurer {
public:
    virtual ~GUITextMeasurer() = default;
    virtual float MeasureText(int size, const std::string& text, int font) = 0;
    virtual void FitText(int size, const std::string& text, size_t& count, float& width, bool& cut,
                         float maxWidth, int mode, int font) = 0;
    virtual size_t GetTextIndexAtX(int size, const std::string& text, int font, float x) = 0;
    virtual float GetFontLineHeight(int size, int font) = 0;
    virtual float GetFontLineGap(int size, int font) = 0;
    virtual float GetFontAscender(int size, int font) = 0;
    virtual float GetFontDescender(int size, int font) = 0;
    virtual bool IsFontMonospaced(int font) = 0;
};

// The measurer over a 2D renderer.
class GUITextMeasurerG2D : public GUITextMeasurer {
public:
    explicit GUITextMeasurerG2D(Graphics2D* g) : graphics(g) {}
    float MeasureText(int size, const std::string& text, int font) override;
    void FitText(int size, const std::string& text, size_t& count, float& width, bool& cut, float maxWidth,
                 int mode, int font) override;
    size_t GetTextIndexAtX(int size, const std::string& text, int font, float x) override;
    float GetFontLineHeight(int size, int font) override;
    float GetFontLineGap(int size, int font) override;
    float GetFontAscender(int size, int font) override;
    float GetFontDescender(int size, int font) override;
    bool IsFontMonospaced(int font) override;

    Graphics2D* graphics;
};

// The multi-line text view: an editable, selectable, scrollable text in one font, wrapped into
// display rows at the width of its text rectangle. Rows are re-wrapped lazily at the next draw,
// and only the logical lines that changed since the last wrap; only visible rows are drawn.
// Main thread only.
class GUITextArea : public GUITextResponder {
public:
    GUITextArea();

    // Responder operations.
    std::string GetText() const override;
    std::string GetMarkedText() const override;
    void SetText(const std::string& text) override;
    void InsertString(const std::string& text) override;
    void InsertNewline() override;
    void InsertTab() override;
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
    void PageUp() override;
    void PageDown() override;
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
    void PageUpAndModifySelection() override;
    void PageDownAndModifySelection() override;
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
    bool AcceptsTab() const override;
    void Undo() override;
    void Redo() override;

    // View operations.
    void InsertText(const std::string& text) override;
    void SetMarkedText(const std::string& text, int start, int length) override;
    void OnFocusGained() override;
    void OnFocusLost() override;
    bool OnKeyDown(const Display::KeyEventData& key) override;
    void OnLayout() override;
    void HandlePointers(const std::vector<Pointer>& pointers) override;
    void OnPointerDown(int id, float x, float y, int button) override;
    void OnPointerDrag(int id, float x, float y, int button) override;
    void OnPointerUp(int id, float x, float y, int button) override;
    void OnPointerCancel(int id, float x, float y, int button) override;
    void OnScroll(float x, float y, float deltaX, float deltaY) override;
    void OnPointerEnter() override;
    void OnPointerLeave() override;
    void DrawContent(Graphics2D& g) override;
    void SetScale(float scale) override;

    // Setters; each does nothing when the value is unchanged.
    void SetFont(int font);
    void SetFontSize(int size);
    void SetTextInsets(float top, float bottom, float left, float right);
    void SetWordWrap(bool wrap);

    // Row model.
    uint64_t PositionToIndex(const GUITextPosition& position) const;
    GUITextPosition IndexToPosition(uint64_t index) const;
    void SetCaretPositionAndScroll(const GUITextPosition& position);

    // The update steps of the draw pass, in their order.
    void UpdateFontMetrics(GUITextMeasurer& m);
    void WrapRows(GUITextMeasurer& m);
    void UnwrapRows(GUITextMeasurer& m);
    void UpdateScrollBars();
    void UpdateCaretGeometry(GUITextMeasurer& m);
    // All four, as the draw pass runs them.
    void UpdateLayoutState(GUITextMeasurer& m);

    GUITextPosition PositionAtPoint(const GUIPoint& windowPoint);
    bool OnScrollbarChanged(void* sender, VoidEventArg* value);

    // Undo.
    void CommitPendingUndoActions();
    // Completion from an attached source's trie.
    void UpdateCompletionMenu();
    GUITextSelection GetCompletionRange() const;
    std::string GetCompletionPrefix() const;
    void AcceptCompletion();
    bool OnCompletionChosen(void* sender, VoidEventArg* arg);

    // Search; every operation does nothing while input-method text is composed.
    bool SetSearchText(const std::string& text);
    void Search(const std::string& text);
    void FindNext();
    void FindPrevious();
    void SelectSearchResult();
    void Replace(const std::string& find, const std::string& replacement);
    void ReplaceAll(const std::string& replacement);

    // Line commands.
    void IncreaseIndent() override;
    void DecreaseIndent() override;
    void ToggleComment() override;
    void CommentLines() override;
    void UncommentLines() override;
    void DuplicateLine();

    // Makes the next wrap pass lay out every logical line again.
    void InvalidateAllRows();
    // Logical lines not wrapped yet: rows in the row list as one unwrapped row each.
    bool HasPendingRows() const { return allRowsDirty || !dirtyRanges.empty(); }
    // Measures with this instead of the 2D renderer (tests); not owned; null restores.
    void SetMeasurer(GUITextMeasurer* m);

    // Code points of the whole text, line breaks included.
    uint64_t GetTotalLength() const { return totalLength; }
    const std::deque<GUITextRow>& GetRows() const { return rows; }
    // Short pieces of text whose measured widths are remembered.
    size_t GetPieceCacheSize() const { return pieceWidths.size(); }
    GUIScrollbar* GetVerticalScrollbar() const { return scrollV; }
    GUIScrollbar* GetHorizontalScrollbar() const { return scrollH; }
    GUIView* GetScrollCorner() const { return scrollCorner; }
    GUIMenu* GetCompletionMenu() const { return completionMenu; }
    int GetFont() const { return fontId; }
    int GetFontSize() const { return fontSize; }

    Event<VoidEventArg> editedEvent;
    Event<VoidEventArg> focusGainedEvent;
    Event<VoidEventArg> focusLostEvent;
    Event<bool> findEvent;
    Event<VoidEventArg> escapeEvent;

    std::string markedText;
    bool focused = false;
    bool modified = false;
    Poco::Timestamp lastEditTime;
    UndoManager undoManager;
    bool undoSuspended = false;
    std::list<Poco::AutoPtr<UndoableAction>> pendingUndoActions;
    Rectangle<float> textRect;
    float insetTop = 4.0f;
    float insetBottom = 4.0f;
    float insetLeft = 4.0f;
    float insetRight = 4.0f;
    float contentWidth = 0.0f;
    float contentHeight = 0.0f;
    float scrollOffsetX = 0.0f;
    float scrollOffsetY = 0.0f;
    bool wordWrap = true;
    SyntaxHighlighting* highlighter = nullptr;
    TextCompletionSource* completionSource = nullptr;
    uint64_t tabWidth = 4;
    bool commentKeyEnabled = false;
    std::string commentPrefix = "//";
    int scrollModeV = 0;
    int scrollModeH = 0;
    bool autoIndent = false;
    bool duplicateLineEnabled = false;
    bool caretBlink = true;
    bool scrollTargetWhenOverflowing = true;
    bool smartHomeEnd = false;
    // Lazy wrapping, 0 for off: a wrap pass lays out the logical lines in and near the view, and
    // at most this many further bytes of text (the newest first); the rest stays one row per
    // logical line until a later pass. Per-frame work then does not grow with the length of the text.
    uint64_t lazyWrapBytes = 0;
    bool metricsDirty = true;
    bool rowsDirty = true;
    bool scrollDirty = true;
    bool caretDirty = true;
    bool scrollToCaret = false;
    bool updatePreferredX = false;
    bool insertionSwitchA = false;
    bool insertionSwitchB = false;
    Poco::Timestamp lastInputTime;
    float lineHeight = 0.0f;
    float rowHeight = 0.0f;
    float descent = 0.0f;
    float ascent = 0.0f;
    float spaceWidth = 0.0f;
    bool monospaced = false;
    float lineSpacing = 0.0f;
    GUITextPosition caret;
    float caretX = 0.0f;
    float caretY = 0.0f;
    float preferredX = 0.0f;
    GUITextPosition anchor;
    bool selectionEmpty = true;
    uint32_t visibleRowCount = 0;
    bool searchKeysEnabled = false;
    std::string searchText;
    uint64_t searchStartIndex = 0;
    uint64_t searchCurrent = 0;
    std::vector<uint64_t> searchResults;
    bool searchCaseSensitive = false;
    Color outlineColor;
    Color textColor;
    Color caretColor;
    float caretWidth = 1.0f;
    Color selectionColor;

protected:
    ~GUITextArea() override;

    // Appends text (valid UTF-8, no line break, no tab) to the end of the document, after a line
    // break when newline; leaves the caret at the end with the selection cleared, as
    // MoveToEndOfDocument, InsertNewline and InsertString leave it.
    void AppendToEnd(const std::string& text, bool newline);
    // As AppendToEnd with each of the first count lines in turn, the first after a line break
    // when newline, the others always after one; one edit for all. Takes the lines' text and
    // leaves them the buffers of rows RemoveFirstLogicalLines removed, for the next lines.
    void AppendLinesToEnd(std::vector<std::string>& lines, std::size_t count, bool newline);
    // Removes the first logical line with its line break (a single line is emptied), leaving the
    // caret at the start, as selecting to its end and deleting it with the break does.
    void RemoveFirstLogicalLine();
    // As RemoveFirstLogicalLine count times, with one edit. The small buffers of the removed rows
    // wait for the next AppendLinesToEnd.
    void RemoveFirstLogicalLines(uint64_t count);

private:
    // Removes the rows before end (all of them leave one empty row) as one edit; the caret goes
    // to the start.
    void EraseLeadingRows(uint64_t end);
    // Row edits: every change of rows goes through these, keeping the total length, the
    // unwrapped widths and the dirty ranges of the next wrap.
    void SetRowText(uint64_t r, std::string text);
    void SetRowContinues(uint64_t r, bool continues);
    void InsertRow(uint64_t pos, GUITextRow row);
    void EraseRows(uint64_t first, uint64_t last, bool markDirty = true);
    void ResetRows();
    void MarkDirty(uint64_t first, uint64_t last);
    void ForgetWidth(GUITextRow& row);

    uint64_t RowSize(uint64_t r) const { return rows[r].length + (rows[r].continues ? 0 : 1); }
    uint64_t RowStart(uint64_t r) const;
    GUITextPosition Limited(const GUITextPosition& p) const;
    // The position a character index maps back to (soft-wrap boundaries stay on the upper row).
    GUITextPosition Canonical(const GUITextPosition& p) const;
    // Both positions stand for the same character index (they differ at most across soft wraps).
    bool SamePlace(const GUITextPosition& p, const GUITextPosition& q) const;
    void LimitCaret();
    void HideCompletionMenu();
    // 0 increase indent, 1 decrease indent, 2 comment, 3 uncomment, 4 toggle comment.
    void LineCommand(int kind);
    void PlaceCompletionMenu(GUITextMeasurer& m);
    void FinishEdit();
    bool Recording() const { return !undoSuspended && undoManager.enabled; }
    void AddUndo(UndoableAction* action);
    GUITextMeasurer* Measurer();
    uint64_t VerticalTarget(uint64_t row, uint64_t storedColumn);
    void StepRight();
    void StepLeft();
    void WordRight();
    void WordLeft();
    void BeginModify();
    void EndModify();
    float PieceWidth(GUITextMeasurer& m, const std::string& piece);
    // FitText over text from byte at on (fitScratch holds the measured part).
    void FitFrom(GUITextMeasurer& m, const std::string& text, size_t at, float maxWidth, int mode, size_t& count,
                 float& width, bool& cut);
    void WrapLine(GUITextMeasurer& m, const std::string& line, std::vector<GUITextRow>& out);
    void RebuildRows(GUITextMeasurer& m, bool wrap);
    using RowRanges = std::vector<std::pair<uint64_t, uint64_t>>;
    // The dirty ranges widened to whole logical lines, merged.
    RowRanges LogicalRanges() const;
    // The part of the logical-line ranges that edits can have changed: in a long wrapped line
    // whose rows [dlo, dhi) alone were edited, from the row before the word the edit begins in to
    // the first break after the edit that wrapping makes where it made one before (greedy
    // wrapping goes on from there as it did). Other ranges stay whole.
    RowRanges EditedParts(GUITextMeasurer& m, const RowRanges& lines, const RowRanges& edited);
    // Lays out the logical-line ranges (sorted, disjoint) again, the last first; the ranges still
    // pending and the positions c and a move with the rows.
    void RewrapRanges(GUITextMeasurer& m, bool wrap, const RowRanges& ranges, RowRanges& pending,
                      GUITextPosition& c, GUITextPosition& a);
    // Lazy wrapping: the pending lines in the rows the next scroll update shows (and around the
    // caret when it is to be scrolled to), the nearest the bottom first, until none is left there.
    void WrapPendingInView(GUITextMeasurer& m, RowRanges& pending, GUITextPosition& c, GUITextPosition& a);
    void Rebuild(GUITextMeasurer& m, bool wrap, uint64_t first, uint64_t last, std::vector<GUITextRow>& out);
    void FinishRowPass(const GUITextPosition& newCaret, const GUITextPosition& newAnchor, float width);
    float WidestRow() const;
    // Colours row i for drawing into drawScratch, as a part of its logical line.
    void HighlightRow(uint64_t i);
    Rectangle<float> ComputeTextRect(bool withBarV, bool withBarH) const;
    float BarPosition(GUIScrollbar* bar) const;
    void SetBarPosition(GUIScrollbar* bar, float position);
    float BarThumb(GUIScrollbar* bar) const;
    void SetBarThumb(GUIScrollbar* bar, float size);
    bool ShiftHeld() const;

    std::deque<GUITextRow> rows;
    std::vector<std::string> wordList;
    uint64_t totalLength = 0;
    // Half-open, sorted, disjoint row ranges changed since the last wrap.
    std::vector<std::pair<uint64_t, uint64_t>> dirtyRanges;
    bool allRowsDirty = true;
    bool lastPassWrapped = true;
    float lastWrapWidth = -1.0f;
    std::map<float, uint64_t> widthCounts;
    std::unordered_map<std::string, float> pieceWidths;
    std::string drawScratch;
    std::string fitScratch;
    std::string highlightScratch;
    // The text buffer of the last line the log removal dropped, reused by the next append.
    std::string spareRowText;
    // The buffers of the rows the last RemoveFirstLogicalLines removed, for AppendLinesToEnd.
    std::vector<std::string> spareRowTexts;
    GUIScrollbar* scrollH = nullptr;
    GUIScrollbar* scrollV = nullptr;
    GUIView* scrollCorner = nullptr;
    GUIMenu* completionMenu = nullptr;
    GUITextMeasurer* measurer = nullptr;
    int fontId = 1;
    int fontSize = GUIDefaultFontSize;
};

} // namespace v
