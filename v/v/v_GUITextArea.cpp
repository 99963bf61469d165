/*
 * Implements an editable multi-line text view whose text is held as rows: each row keeps its UTF-8
 * text, its length in code points, its measured width and a continues flag marking a soft wrap
 * into the next row, so a logical line is a run of rows ending in one with the flag clear. Edits
 * go through a few row primitives that keep totalLength, widthCounts and the sorted dirtyRanges in
 * step, and only mark state dirty. DrawContent then calls UpdateLayoutState, which refreshes
 * metrics, rows, scroll bars and caret geometry in that order before drawing. FinishEdit closes
 * each edit and groups its undo actions into one step.
 */
#include "v/v_GUITextArea.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIDefaultFont.h"
#include "v/v_GUIFactory.h"
#include "v/v_GUILayout.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUIScrollbar.h"
#include "v/v_GUITextUndo.h"
#include "v/v_GUITheme.h"
#include "v/v_Log.h"
#include "v/v_Graphics2D.h"
#include "v/v_String.h"
#include "v/v_Shortcut.h"
#include "v/v_SyntaxHighlighting.h"
#include "v/v_Trie.h"
#include "v/v_UTF8.h"

#include <Poco/Logger.h>
#include <Poco/RegularExpression.h>
#include <Poco/Unicode.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace v {

namespace {

// The vertical bar's width, the horizontal bar's height and both sides of the corner square
// between them.
constexpr float kBarThickness = 13.0f;
// Polled by ShiftHeld, which tests both keys for state 2.
constexpr int kKeyLeftShift = 340;
constexpr int kKeyRightShift = 344;
// Pieces whose width is remembered; the cache starts over beyond this.
constexpr size_t kPieceCacheLimit = 4096;
// Longer pieces are not remembered, and are fitted into rows a window at a time.
constexpr size_t kLongPieceBytes = 256;
// A dropped line's buffer is reused for an appended line at most this much over twice its size.
constexpr size_t kSpareSlackBytes = 256;
// Removed rows whose buffers wait for the next batch of appended lines: at most this many, each
// of at most this many bytes.
constexpr size_t kSpareRowTexts = 16384;
constexpr size_t kSpareRowTextBytes = 256;
// Bytes of a wrapped line on either side of a row that its highlighting sees: more than the
// longest keyword and more than a time stamp with a direction column.
constexpr size_t kHighlightContext = 128;
// In the highlighter's output a markup command runs from one escape byte to the next, both
// included, and takes no width; HighlightRow relies on this.
constexpr char kMarkupEscape = '\x1B';

// Code points in the first `bytes` bytes of valid UTF-8.
uint64_t CodePointsIn(const std::string& s, size_t bytes) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). Example: "aé" is three
    // bytes and two code points; a byte count past the end is clamped to the size.
    uint64_t n = 0;
    const size_t end = std::min(bytes, s.size());
    for (size_t i = 0; i < end; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
    return n;
}

uint64_t CodePoints(const std::string& s) { return CodePointsIn(s, s.size()); }

// Byte offset of code point `column` (the size when past the end).
size_t ByteOffset(const std::string& s, uint64_t column) {
    // Returns the byte index of the lead byte of the column-th code point. Example: in "aéb",
    // column 2 is byte 3.
    uint64_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == column) return i;
            ++n;
        }
    }
    return s.size();
}

// A count of UINT64_MAX means to the end of the text and skips from + count, which would wrap; a
// range at or past the end gives an empty string.
std::string Sub(const std::string& s, uint64_t from, uint64_t count) {
    const size_t a = ByteOffset(s, from);
    const size_t b = count == UINT64_MAX ? s.size() : ByteOffset(s, from + count);
    return b > a ? s.substr(a, b - a) : std::string();
}

std::string Head(const std::string& s, uint64_t column) { return s.substr(0, ByteOffset(s, column)); }
std::string Tail(const std::string& s, uint64_t column) { return s.substr(ByteOffset(s, column)); }

// Outside text made valid, so that every row length is its code-point count.
std::string Valid(const std::string& s) { return UTF8IsValid(s) ? s : UTF8ReplaceInvalid(s); }

// Returns 0 for empty text and for a sequence that utf8::next refuses with an exception.
uint32_t FirstCodePoint(const std::string& s) {
    try {
        if (s.empty()) return 0;
        auto it = s.begin();
        return utf8::next(it, s.end());
    } catch (const std::exception&) {
        return 0;
    }
}

// True only for the Unicode separator category; SelectWord and GetCompletionRange use it to choose
// between matching a run of word or of non-word characters.
bool IsSeparator(uint32_t c) {
    Poco::Unicode::CharacterProperties props;
    Poco::Unicode::properties(static_cast<int>(c), props);
    return props.category == Poco::Unicode::UCP_SEPARATOR;
}

// Reverses by code point, so a forward regex match on the result finds the text just before the
// caret counting back from it; a failure gives an empty string.
std::string Reverse(const std::string& s) {
    try {
        return UTF8Reverse(s);
    } catch (const std::exception&) {
        return std::string();
    }
}

const int kPatternOptions = Poco::RegularExpression::RE_UTF8 | Poco::RegularExpression::RE_NO_UTF8_CHECK;

// Each pattern is compiled once, on first use, and shared by every text area.
Poco::RegularExpression& WordPattern() {
    static Poco::RegularExpression re("\\w+", kPatternOptions, true);
    return re;
}
Poco::RegularExpression& WordCharOrEnd() {
    static Poco::RegularExpression re("\\w|$", kPatternOptions, true);
    return re;
}
Poco::RegularExpression& NonWordCharOrEnd() {
    static Poco::RegularExpression re("\\W|$", kPatternOptions, true);
    return re;
}

// Code points before the first match and of the match; false when nothing matched or the
// library failed.
bool MatchCodePoints(Poco::RegularExpression& re, const std::string& s, uint64_t& before, uint64_t& length) {
    // Example: with \w+ on "  foo", before is 2 and length 3. A match at the end of the text, as $
    // gives, has length 0.
    try {
        Poco::RegularExpression::Match m;
        if (re.match(s, 0, m) == 0 || m.offset == std::string::npos) return false;
        before = CodePointsIn(s, m.offset);
        length = CodePoints(s.substr(m.offset, m.length));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// std::round takes halves away from zero, so -2.5 becomes -3; scroll offsets go through it to land
// on whole pixels.
float RoundHalfAway(float v) { return std::round(v); }

} // namespace

// ---- measurer over the 2D renderer

float GUITextMeasurerG2D::MeasureText(int size, const std::string& text, int font) {
    // The adapter forwards each query to graphics, which must be set before the first call;
    // Measurer sets it anew on each call and DrawContent builds one around the frame's renderer.
    return graphics->MeasureText(size, text, font);
}
void GUITextMeasurerG2D::FitText(int size, const std::string& text, size_t& count, float& width, bool& cut,
                                 float maxWidth, int mode, int font) {
    graphics->FitText(size, text, count, width, cut, maxWidth, mode, font);
}
size_t GUITextMeasurerG2D::GetTextIndexAtX(int size, const std::string& text, int font, float x) {
    return graphics->GetTextIndexAtX(size, text, font, x);
}
float GUITextMeasurerG2D::GetFontLineHeight(int size, int font) { return graphics->GetFontLineHeight(size, font); }
float GUITextMeasurerG2D::GetFontLineGap(int size, int font) { return graphics->GetFontLineGap(size, font); }
float GUITextMeasurerG2D::GetFontAscender(int size, int font) { return graphics->GetFontAscender(size, font); }
float GUITextMeasurerG2D::GetFontDescender(int size, int font) { return graphics->GetFontDescender(size, font); }
bool GUITextMeasurerG2D::IsFontMonospaced(int font) { return graphics->IsFontMonospaced(font); }

// ---- construction

V_GUI_VIEW_FACTORY(textArea, GUITextArea)

void LinkGUITextAreaUnit() {}

// Editable by default; the colours come from the theme and the font from the default font at the
// default size.
GUITextArea::GUITextArea() {
    editable = true;
    GUITheme* theme = GUITheme::GetInstance();
    outlineColor = theme->GetColor("textArea.outline");
    textColor = theme->GetColor("textArea.text");
    caretColor = theme->GetColor("textArea.cursor");
    selectionColor = theme->GetColor("textField.selection");
    backgroundColor = theme->GetColor("textArea.background");
    fontId = DefaultFont::id;
    fontSize = GUIDefaultFontSize;

    SetFlag(PointerTarget, true);
    SetFlag(Focusable, true);
    SetFlag(TextInput, true);
    SetFlag(HoverTarget, true);
    SetFlag(ScrollTarget, false);
    SetFlag(HoverHighlight, false);
    // A stack layout places the two bars and the corner square by their alignment over the whole
    // view.
    SetLayout(new GUILayoutStack());

    // Bar changes only set scrollDirty through OnScrollbarChanged; the offsets follow at the next
    // draw.
    scrollV = new GUIScrollbar();
    scrollV->name = "scrollV";
    scrollV->SetSizing(GUILayoutSizing{0, 2, 1.0f, 1.0f});
    scrollV->SetAlignment(GUILayoutAlignment{3, 1});
    scrollV->SetWidth(kBarThickness);
    scrollV->SetVisible(false);
    scrollV->changeEvent.AddHandler(EventHandler<GUITextArea, VoidEventArg>(this, &GUITextArea::OnScrollbarChanged));
    scrollV->insetLeft = 1.0f;
    scrollV->insetRight = 1.0f;
    AddView(scrollV);
    scrollV->release();

    scrollH = new GUIScrollbar();
    scrollH->name = "scrollH";
    scrollH->SetSizing(GUILayoutSizing{2, 0, 1.0f, 1.0f});
    scrollH->SetAlignment(GUILayoutAlignment{1, 3});
    scrollH->SetHeight(kBarThickness);
    scrollH->SetVisible(false);
    scrollH->changeEvent.AddHandler(EventHandler<GUITextArea, VoidEventArg>(this, &GUITextArea::OnScrollbarChanged));
    scrollH->insetTop = 1.0f;
    scrollH->insetBottom = 1.0f;
    AddView(scrollH);
    scrollH->release();

    scrollCorner = new GUIView();
    scrollCorner->backgroundColor = scrollV->backgroundColor;
    scrollCorner->SetSizing(GUILayoutSizing{0, 0, 1.0f, 1.0f});
    scrollCorner->SetAlignment(GUILayoutAlignment{3, 3});
    scrollCorner->SetSize(kBarThickness, kBarThickness);
    scrollCorner->SetVisible(false);
    AddView(scrollCorner);
    scrollCorner->release();

    // Rows are never empty from here on: ResetRows empties them only for callers that add rows
    // right after, and everything that reads rows.size() - 1 relies on at least one row.
    textRect = ComputeTextRect(false, false);
    InsertRow(0, GUITextRow());

    // Stand-in for the completion menu: nothing attaches a completion source, so it stays hidden.
    completionMenu = new GUIMenu();
    completionMenu->name = "completionMenu";
    completionMenu->SetFlag(Focusable, false);
    completionMenu->SetSize(200.0f, 100.0f);
    completionMenu->SetFont(fontId);
    completionMenu->selectEvent.AddHandler(EventHandler<GUITextArea, VoidEventArg>(this, &GUITextArea::OnCompletionChosen));
    completionMenu->SetVisible(false);
    AddView(completionMenu);
    completionMenu->release();
}

// The handlers added in the constructor are detached first. Undo actions were built with a pointer
// to this view, so both the pending list and the manager's history are emptied.
GUITextArea::~GUITextArea() {
    scrollV->changeEvent.RemoveHandler(EventHandler<GUITextArea, VoidEventArg>(this, &GUITextArea::OnScrollbarChanged));
    completionMenu->selectEvent.RemoveHandler(EventHandler<GUITextArea, VoidEventArg>(this, &GUITextArea::OnCompletionChosen));
    scrollH->changeEvent.RemoveHandler(EventHandler<GUITextArea, VoidEventArg>(this, &GUITextArea::OnScrollbarChanged));
    pendingUndoActions.clear();
    undoManager.Clear();
}

// ---- row edits

void GUITextArea::ForgetWidth(GUITextRow& row) {
    // widthCounts counts the measured rows of each width, so WidestRow can read the largest key; a
    // negative width means unmeasured and is not counted. Example: two rows 40 wide give a count
    // of 2, and forgetting one leaves 1.
    if (row.width < 0.0f) return;
    auto it = widthCounts.find(row.width);
    if (it != widthCounts.end() && --it->second == 0) widthCounts.erase(it);
    row.width = -1.0f;
}

void GUITextArea::MarkDirty(uint64_t first, uint64_t last) {
    // Keeps dirtyRanges sorted, half-open and disjoint, merging a new range with every range it
    // overlaps or touches. Example: with [2,4) and [6,8), marking [4,6) starts at [2,4), because
    // its end reaches 4, takes in [6,8), because 6 <= 6, and leaves [2,8).
    if (allRowsDirty || first >= last) return;
    std::pair<uint64_t, uint64_t> range(first, last);
    auto it = std::lower_bound(dirtyRanges.begin(), dirtyRanges.end(), range);
    if (it != dirtyRanges.begin() && std::prev(it)->second >= first) --it;
    auto end = it;
    while (end != dirtyRanges.end() && end->first <= last) {
        range.first = std::min(range.first, end->first);
        range.second = std::max(range.second, end->second);
        ++end;
    }
    it = dirtyRanges.erase(it, end);
    dirtyRanges.insert(it, range);
    // Past 32 ranges the list collapses to one range from the first start to the last end.
    if (dirtyRanges.size() > 32) {
        // Many scattered edits: one range over all of them.
        const std::pair<uint64_t, uint64_t> all(dirtyRanges.front().first, dirtyRanges.back().second);
        dirtyRanges.assign(1, all);
    }
}

void GUITextArea::SetRowText(uint64_t r, std::string text) {
    // totalLength loses the old length and gains the new one; the row is marked for the next wrap
    // pass.
    GUITextRow& row = rows[r];
    ForgetWidth(row);
    totalLength -= row.length;
    row.length = CodePoints(text);
    row.text = std::move(text);
    totalLength += row.length;
    MarkDirty(r, r + 1);
}

void GUITextArea::SetRowContinues(uint64_t r, bool continues) {
    // A row that continues adds no line break to totalLength, so changing the flag moves
    // totalLength by one. The next row is marked too, since it joins or leaves this row's logical
    // line.
    GUITextRow& row = rows[r];
    if (row.continues == continues) return;
    totalLength -= row.continues ? 0 : 1;
    row.continues = continues;
    totalLength += row.continues ? 0 : 1;
    ForgetWidth(row);
    MarkDirty(r, std::min<uint64_t>(r + 2, rows.size()));
}

void GUITextArea::InsertRow(uint64_t pos, GUITextRow row) {
    // Any width and length the caller set are replaced. Ranges at or after pos move down one
    // before the new row is marked. Example: [3,5) with a row inserted at 4 becomes [3,6);
    // inserted at 3 it becomes [4,6), and the mark [3,4) merges it to [3,6).
    row.width = -1.0f;
    row.length = CodePoints(row.text);
    totalLength += row.length + (row.continues ? 0 : 1);
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(pos), std::move(row));
    if (!allRowsDirty) {
        for (auto& range : dirtyRanges) {
            if (range.first >= pos) ++range.first;
            if (range.second > pos) ++range.second;
        }
    }
    MarkDirty(pos, pos + 1);
}

void GUITextArea::EraseRows(uint64_t first, uint64_t last, bool markDirty) {
    // Removes the rows' widths and sizes from widthCounts and totalLength before they go.
    if (first >= last) return;
    for (uint64_t r = first; r < last; ++r) {
        ForgetWidth(rows[r]);
        totalLength -= RowSize(r);
    }
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.begin() + static_cast<std::ptrdiff_t>(last));
    if (!allRowsDirty) {
        const uint64_t n = last - first;
        // Maps each dirty bound past the erase: bounds inside the erased rows fall to first, later
        // ones move up by n. Example: erasing [2,5) turns [3,7) into [2,4); a range wholly inside
        // is dropped.
        auto map = [&](uint64_t x) { return x < first ? x : (x < last ? first : x - n); };
        size_t kept = 0;
        for (const auto& range : dirtyRanges) {
            const std::pair<uint64_t, uint64_t> m(map(range.first), map(range.second));
            if (m.first < m.second) dirtyRanges[kept++] = m;
        }
        dirtyRanges.resize(kept);
    }
    if (!markDirty) return;
    // The row before the gap and the row now at first may belong to one line again, so both are
    // marked for rewrapping.
    const uint64_t from = first > 0 ? first - 1 : 0;
    MarkDirty(from, std::min<uint64_t>(first + 1, rows.size()));
}

void GUITextArea::ResetRows() {
    // Leaves no rows at all; callers must add at least one before anything reads them.
    rows.clear();
    widthCounts.clear();
    totalLength = 0;
    dirtyRanges.clear();
    allRowsDirty = true;
}

void GUITextArea::InvalidateAllRows() {
    allRowsDirty = true;
    dirtyRanges.clear();
    rowsDirty = true;
}

void GUITextArea::SetMeasurer(GUITextMeasurer* m) {
    // Cached piece widths belong to the old measurer, so they go with it, and every row is laid
    // out again.
    if (m == measurer) return;
    measurer = m;
    pieceWidths.clear();
    metricsDirty = scrollDirty = caretDirty = rowsDirty = true;
    InvalidateAllRows();
}

// ---- positions and indexes

uint64_t GUITextArea::RowStart(uint64_t r) const {
    // Sums row sizes from whichever end is nearer. Example: with 10 rows, row 8 sums rows 8 and 9
    // and subtracts them from totalLength.
    const uint64_t n = rows.size();
    if (r >= n) return totalLength;
    uint64_t sum = 0;
    if (r <= n / 2) {
        for (uint64_t i = 0; i < r; ++i) sum += RowSize(i);
        return sum;
    }
    for (uint64_t i = r; i < n; ++i) sum += RowSize(i);
    return totalLength - sum;
}

uint64_t GUITextArea::PositionToIndex(const GUITextPosition& p) const {
    // A row past the last maps to totalLength; the column is clamped by the row's size.
    if (rows.empty()) return 0;
    if (p.row >= rows.size()) return totalLength;
    return RowStart(p.row) + std::min(p.column, RowSize(p.row));
}

// The first row whose end reaches the index wins, so an index at a soft wrap lands at the end of
// the earlier row. Example: rows "ab" (continuing) and "cd": index 2 is (2, row 0), not (0, row
// 1).
GUITextPosition GUITextArea::IndexToPosition(uint64_t index) const {
    const uint64_t n = rows.size();
    if (n == 0) return GUITextPosition();
    // The first row whose end (start + length) is at or after the index.
    if (index <= totalLength / 2) {
        uint64_t start = 0;
        for (uint64_t r = 0; r < n; ++r) {
            if (index - start <= rows[r].length) return GUITextPosition(index - start, r);
            start += RowSize(r);
        }
    } else {
        // From the end the same rule holds: step back while the index is still within the previous
        // row's text.
        uint64_t r = n - 1;
        uint64_t start = totalLength - RowSize(r);
        if (index > start + rows[r].length) return GUITextPosition(rows[r].length, r);
        while (r > 0) {
            const uint64_t prevStart = start - RowSize(r - 1);
            if (index > prevStart + rows[r - 1].length) break;
            --r;
            start = prevStart;
        }
        return GUITextPosition(index - start, r);
    }
    return GUITextPosition(rows[n - 1].length, n - 1);
}

// Clamps the row to the last row and the column to that row's length.
GUITextPosition GUITextArea::Limited(const GUITextPosition& p) const {
    GUITextPosition q = p;
    if (q.row >= rows.size()) q.row = rows.size() - 1;
    q.column = std::min(q.column, rows[q.row].length);
    return q;
}

// The start of a row after a soft wrap is the same place as the end of the row before; this picks
// the earlier form, also across empty continuing rows. Example: (0, row 1) after "ab" continuing
// is (2, row 0).
GUITextPosition GUITextArea::Canonical(const GUITextPosition& p) const {
    GUITextPosition q = Limited(p);
    while (q.column == 0 && q.row > 0 && rows[q.row - 1].continues) {
        --q.row;
        q.column = rows[q.row].length;
    }
    return q;
}

bool GUITextArea::SamePlace(const GUITextPosition& p, const GUITextPosition& q) const {
    return Canonical(p) == Canonical(q);
}

void GUITextArea::LimitCaret() { caret = Limited(caret); }

// ---- responder: text, caret, selection

std::string GUITextArea::GetText() const {
    // Each logical line ends with a line break, the last one included, so a single empty row gives
    // one line break.
    std::string out;
    for (const GUITextRow& row : rows) {
        out += row.text;
        if (!row.continues) out += '\n';
    }
    return out;
}

std::string GUITextArea::GetMarkedText() const { return markedText; }

GUITextPosition GUITextArea::GetCaretPosition() const { return Limited(caret); }

uint64_t GUITextArea::GetCaretIndex() const { return PositionToIndex(Limited(caret)); }

// Only the row is clamped here; the column is kept as given and clamped by Limited where it is
// read, which lets vertical moves keep a column wider than the rows they pass.
void GUITextArea::SetCaretPosition(const GUITextPosition& position, bool scroll) {
    GUITextPosition p = position;
    if (p.row >= rows.size()) p.row = rows.size() - 1;
    if (p != caret) {
        caret = p;
        caretDirty = true;
        if (scroll) scrollToCaret = true;
    } else if (scroll) {
        caretDirty = true;
        scrollToCaret = true;
    }
    // A caret moved onto the anchor's place leaves nothing selected.
    if (!selectionEmpty && SamePlace(caret, anchor)) selectionEmpty = true;
}

void GUITextArea::SetCaretIndex(uint64_t index, bool scroll) { SetCaretPosition(IndexToPosition(index), scroll); }

void GUITextArea::SetCaretPositionAndScroll(const GUITextPosition& position) {
    caret = position;
    if (caret.row >= rows.size()) caret.row = rows.size() - 1;
    caretDirty = true;
    scrollToCaret = true;
    if (!selectionEmpty && SamePlace(caret, anchor)) selectionEmpty = true;
}

bool GUITextArea::HasSelection() const { return !selectionEmpty; }

void GUITextArea::HideCompletionMenu() {
    if (completionMenu->HasFlag(Visible)) completionMenu->SetVisible(false);
}

void GUITextArea::ClearSelection() {
    // While marked text is being composed, the selection holds it and must stay.
    if (!markedText.empty()) return;
    HideCompletionMenu();
    selectionEmpty = true;
}

// Direction 1 has the caret before the anchor, 2 after it, and 0 means nothing is selected.
GUITextSelection GUITextArea::GetSelection() const {
    GUITextSelection s;
    if (selectionEmpty) {
        s.start = s.end = Limited(caret);
        s.direction = 0;
        return s;
    }
    const GUITextPosition c = Limited(caret);
    const GUITextPosition a = Limited(anchor);
    if (c < a) {
        s.start = c;
        s.end = a;
        s.direction = 1;
    } else {
        s.start = a;
        s.end = c;
        s.direction = 2;
    }
    return s;
}

// Directions 0 and 1 put the caret at the start, 2 at the end; another value leaves caret and
// anchor as they were.
void GUITextArea::SetSelection(const GUITextSelection& selection) {
    HideCompletionMenu();
    GUITextPosition first = selection.start;
    GUITextPosition second = selection.end;
    if (second < first) std::swap(first, second);
    first = Limited(first);
    second = Limited(second);
    if (selection.direction == 0 || selection.direction == 1) {
        SetCaretPosition(first, false);
        anchor = second;
    } else if (selection.direction == 2) {
        SetCaretPosition(second, false);
        anchor = first;
    }
    // SetCaretPosition compared the caret with the old anchor, so emptiness is decided again
    // against the new one.
    selectionEmpty = SamePlace(caret, anchor);
}

// The caret ends at index + length, after the selected text.
void GUITextArea::Select(uint64_t index, uint64_t length) {
    GUITextSelection s;
    s.start = IndexToPosition(index);
    s.end = IndexToPosition(index + length);
    s.direction = 2;
    SetSelection(s);
}

// The anchor is set before the move and emptiness decided after, since MoveToEndOfDocument clears
// the selection flag but keeps the anchor.
void GUITextArea::SelectAll() {
    if (!markedText.empty()) return;
    HideCompletionMenu();
    anchor = GUITextPosition(0, 0);
    MoveToEndOfDocument();
    selectionEmpty = SamePlace(caret, anchor);
}

// Example: "foo bar" with the caret at 5, between b and a: the text after is "ar", the text before
// reversed is "b oof"; neither starts with a separator, so \W|$ matches, at the end after (2) and
// at the blank before (1), giving columns 4 to 7, "bar". Next to a blank the word pattern is used
// instead, and the run of non-word characters is selected.
void GUITextArea::SelectWord() {
    if (!markedText.empty()) return;
    HideCompletionMenu();
    const GUITextPosition c = Limited(caret);
    const std::string& text = rows[c.row].text;
    const std::string after = Tail(text, c.column);
    const std::string before = Reverse(Head(text, c.column));
    const bool separator = IsSeparator(FirstCodePoint(after)) || IsSeparator(FirstCodePoint(before));
    Poco::RegularExpression& re = separator ? WordCharOrEnd() : NonWordCharOrEnd();
    uint64_t n = 0, len = 0;
    // Without a match the span runs to the end of the row, or back to its start.
    uint64_t endColumn = c.column + (MatchCodePoints(re, after, n, len) ? n : CodePoints(after));
    uint64_t startColumn = c.column - (MatchCodePoints(re, before, n, len) ? n : CodePoints(before));
    GUITextSelection s;
    s.start = GUITextPosition(startColumn, c.row);
    s.end = GUITextPosition(endColumn, c.row);
    s.direction = 2;
    SetSelection(s);
}

// Inner rows are joined whole, with a line break only after rows that end their line.
std::string GUITextArea::GetSelectedText() const {
    if (selectionEmpty) return std::string();
    const GUITextSelection s = GetSelection();
    if (s.start.row == s.end.row)
        return Sub(rows[s.start.row].text, s.start.column, s.end.column - s.start.column);
    std::string out = Tail(rows[s.start.row].text, s.start.column);
    if (!rows[s.start.row].continues) out += '\n';
    for (uint64_t r = s.start.row + 1; r < s.end.row; ++r) {
        out += rows[r].text;
        if (!rows[r].continues) out += '\n';
    }
    out += Head(rows[s.end.row].text, s.end.column);
    return out;
}

// Read-only text lets Tab move the focus on.
bool GUITextArea::AcceptsTab() const { return editable; }

void GUITextArea::InsertText(const std::string& text) {
    if (editable) InsertString(text);
}

// Only the first call of a composition deletes a selection; later calls find the marked text
// itself selected, and InsertString replaces it. The text is inserted with undoSuspended set, then
// selected, so the next call replaces it again.
void GUITextArea::SetMarkedText(const std::string& text, int, int) {
    if (!editable) return;
    if (markedText.empty() && !selectionEmpty) DeleteBackward();
    markedText = Valid(text);
    undoSuspended = true;
    const uint64_t start = PositionToIndex(GetSelection().start);
    InsertString(markedText);
    Select(start, CodePoints(markedText));
    undoSuspended = false;
}

void GUITextArea::OnFocusGained() {
    focused = true;
    focusGainedEvent.Notify(this, VoidEventArg());
}

void GUITextArea::OnFocusLost() {
    HideCompletionMenu();
    focused = false;
    if (modified) editedEvent.Notify(this, VoidEventArg());
    focusLostEvent.Notify(this, VoidEventArg());
}

// Nothing happens while the text is read-only or marked text is being composed, and only key state
// 2 acts; every key still counts as input for the caret's blink.
bool GUITextArea::OnKeyDown(const Display::KeyEventData& key) {
    if (!editable || !markedText.empty()) return true;
    lastInputTime.update();
    if (key.state != 2) return true;
    const bool shift = (key.modifiers & KeyModifier::SHIFT) != 0;
    const bool ctrl = (key.modifiers & KeyModifier::CONTROL) != 0;
    const bool cmd = (key.modifiers & KeyModifier::COMMAND) != 0;
    const bool menu = completionMenu->HasFlag(Visible);
    // Each case maps one key code to a command: shift picks the AndModifySelection form, ctrl a
    // word-wise move or delete, cmd a jump to the line or document end. With the completion menu
    // shown, two cases accept the highlighted completion and vertical moves change the menu's
    // highlight.
    switch (key.key) {
    case 256:
        HideCompletionMenu();
        if (searchKeysEnabled) escapeEvent.Notify(this, VoidEventArg());
        return true;
    case 257:
    case 335:
        if (menu) AcceptCompletion();
        else InsertNewline();
        return true;
    // With a selection the lines are indented, with shift outdented, and otherwise blanks run to
    // the next tab stop.
    case 258:
        if (menu) AcceptCompletion();
        else if (shift) DecreaseIndent();
        else if (HasSelection()) IncreaseIndent();
        else InsertTab();
        return true;
    case 259:
        if (ctrl) DeleteWordBackward();
        else DeleteBackward();
        return true;
    case 261:
        if (ctrl) DeleteWordForward();
        else DeleteForward();
        return true;
    case 262:
        if (cmd) shift ? MoveToEndOfLineAndModifySelection(false) : MoveToEndOfLine(false);
        else if (ctrl) shift ? MoveWordRightAndModifySelection() : MoveWordRight();
        else shift ? MoveRightAndModifySelection() : MoveRight();
        return true;
    case 263:
        if (cmd) shift ? MoveToBeginningOfLineAndModifySelection(false) : MoveToBeginningOfLine(false);
        else if (ctrl) shift ? MoveWordLeftAndModifySelection() : MoveWordLeft();
        else shift ? MoveLeftAndModifySelection() : MoveLeft();
        return true;
    case 264:
        if (cmd) shift ? MoveToEndOfDocumentAndModifySelection() : MoveToEndOfDocument();
        else shift ? MoveDownAndModifySelection() : MoveDown();
        return true;
    case 265:
        if (cmd) shift ? MoveToBeginningOfDocumentAndModifySelection() : MoveToBeginningOfDocument();
        else shift ? MoveUpAndModifySelection() : MoveUp();
        return true;
    case 266:
        shift ? PageUpAndModifySelection() : PageUp();
        return true;
    case 267:
        shift ? PageDownAndModifySelection() : PageDown();
        return true;
    case 268:
        if (ctrl) shift ? MoveToBeginningOfDocumentAndModifySelection() : MoveToBeginningOfDocument();
        else shift ? MoveToBeginningOfLineAndModifySelection(true) : MoveToBeginningOfLine(true);
        return true;
    case 269:
        if (ctrl) shift ? MoveToEndOfDocumentAndModifySelection() : MoveToEndOfDocument();
        else shift ? MoveToEndOfLineAndModifySelection(true) : MoveToEndOfLine(true);
        return true;
    case 292:
        if (searchKeysEnabled) shift ? FindPrevious() : FindNext();
        return true;
    default:
        break;
    }
    // Letter keys follow the keyboard layout.
    if (!ctrl) return true;
    if (key.key == GetKeyFromName("/", 47)) {
        if (commentKeyEnabled) ToggleComment();
    } else if (key.key == GetKeyFromName("d", 68)) {
        DuplicateLine();
    } else if (key.key == GetKeyFromName("f", 70)) {
        if (searchKeysEnabled) findEvent.Notify(this, false);
    } else if (key.key == GetKeyFromName("h", 72)) {
        if (searchKeysEnabled) findEvent.Notify(this, true);
    }
    return true;
}

// ---- undo

void GUITextArea::AddUndo(UndoableAction* action) { pendingUndoActions.emplace_back(action); }

// All the actions one edit recorded become one group, so one undo step takes back the whole edit.
void GUITextArea::CommitPendingUndoActions() {
    if (pendingUndoActions.empty()) return;
    Poco::AutoPtr<UndoableActionGroup> group(new UndoableActionGroup());
    group->actions.swap(pendingUndoActions);
    // The second argument shares the pointer: the manager takes its own reference, and the group's
    // local reference ends with this scope.
    undoManager.AddAction(Poco::AutoPtr<UndoableAction>(group.get(), true));
}

void GUITextArea::Undo() {
    if (!markedText.empty() || !editable) return;
    // undoSuspended also stops auto indent in InsertNewline and the completion menu while the
    // manager replays its actions.
    undoSuspended = true;
    undoManager.Undo();
    undoSuspended = false;
}

void GUITextArea::Redo() {
    if (!markedText.empty() || !editable) return;
    undoSuspended = true;
    undoManager.Redo();
    undoSuspended = false;
}

// ---- editing commands

void GUITextArea::FinishEdit() {
    // Every edit ends here: rows rewrap at the next draw, modified makes OnFocusLost fire
    // editedEvent, and search results are dropped because their indexes are stale.
    rowsDirty = true;
    modified = true;
    lastEditTime.update();
    searchResults.clear();
    CommitPendingUndoActions();
}

// Replaces all text as one unrecorded change: the undo history is emptied and the caret goes to
// the start.
void GUITextArea::SetText(const std::string& input) {
    HideCompletionMenu();
    undoManager.Clear();
    pendingUndoActions.clear();
    ClearSelection();
    SetCaretPosition(GUITextPosition(0, 0), false);
    ResetRows();
    const std::string t = ExpandTabs(Valid(input), 4, 0);
    // Splits at each line break. Example: "a\nb" gives rows "a" and "b"; "a\n" gives the single
    // row "a", as GetText turns it back into "a\n"; empty input leaves no rows, and the check
    // below adds one.
    size_t pos = 0;
    while (!t.empty()) {
        const size_t nl = t.find('\n', pos);
        if (nl == std::string::npos) {
            if (pos < t.size()) {
                GUITextRow row;
                row.text = t.substr(pos);
                InsertRow(rows.size(), std::move(row));
            }
            break;
        }
        GUITextRow row;
        row.text = t.substr(pos, nl - pos);
        InsertRow(rows.size(), std::move(row));
        pos = nl + 1;
    }
    if (rows.empty()) InsertRow(0, GUITextRow());
    allRowsDirty = true;
    dirtyRanges.clear();
    scrollDirty = caretDirty = rowsDirty = true;
    modified = true;
    lastEditTime.update();
    searchResults.clear();
}

void GUITextArea::InsertString(const std::string& input) {
    // Nothing is inserted while either insertion switch is set.
    if (insertionSwitchA || insertionSwitchB) return;
    LimitCaret();
    caretDirty = true;
    updatePreferredX = true;
    if (!selectionEmpty) DeleteBackward();
    // A selection is deleted first, so the text replaces it.
    const std::string t = ExpandTabs(Valid(input), tabWidth, caret.column);
    const uint64_t n = CodePoints(t);
    if (Recording()) AddUndo(new GUITextUndoInsertText(this, t, GetCaretIndex(), n));
    const uint64_t r = caret.row;
    if (t.find('\n') == std::string::npos) {
        std::string text = rows[r].text;
        text.insert(ByteOffset(text, caret.column), t);
        SetRowText(r, std::move(text));
        // The caret ends after the inserted text, as n single steps to the right would leave it.
        if (n > 0) {
            ClearSelection();
            SetCaretPosition(GUITextPosition(caret.column + n, r), true);
            updatePreferredX = true;
        }
    } else {
        // Example: row "abcd" with the caret at 2 and "X\nY\nZ" inserted: row 0 becomes "abX" and
        // ends its line, "Y" is inserted as row 1, and "Zcd" as row 2 keeps the old row's
        // continues flag; the caret ends at (1, row 2).
        std::vector<std::string> pieces;
        size_t pos = 0;
        for (;;) {
            const size_t nl = t.find('\n', pos);
            if (nl == std::string::npos) {
                pieces.push_back(t.substr(pos));
                break;
            }
            pieces.push_back(t.substr(pos, nl - pos));
            pos = nl + 1;
        }
        const bool w = rows[r].continues;
        const std::string head = Head(rows[r].text, caret.column);
        const std::string tail = Tail(rows[r].text, caret.column);
        SetRowText(r, head + pieces[0]);
        SetRowContinues(r, false);
        for (size_t i = 1; i + 1 < pieces.size(); ++i) {
            GUITextRow row;
            row.text = pieces[i];
            InsertRow(r + i, std::move(row));
        }
        GUITextRow last;
        last.text = pieces.back() + tail;
        last.continues = w;
        const uint64_t lastRow = r + pieces.size() - 1;
        InsertRow(lastRow, std::move(last));
        SetCaretPosition(GUITextPosition(CodePoints(pieces.back()), lastRow), false);
    }
    FinishEdit();
    UpdateCompletionMenu();
}

void GUITextArea::AppendToEnd(const std::string& text, bool newline) {
    // When Recording() holds, or an insertion switch is set, or text is being composed, the append
    // goes through the editing commands, which record undo; otherwise rows are changed directly
    // and no undo is recorded.
    if (Recording() || insertionSwitchA || insertionSwitchB || !markedText.empty()) {
        MoveToEndOfDocument();
        if (newline) InsertNewline();
        InsertString(text);
        return;
    }
    HideCompletionMenu();
    selectionEmpty = true;
    const uint64_t last = rows.size() - 1;
    // Without newline the text joins the last row.
    if (!newline) {
        SetRowText(last, rows[last].text + text);
    } else if (rows[last].length == 0 && last > 0 && rows[last - 1].continues) {
        // An empty row that ends a wrapped line: the break goes before it.
        SetRowContinues(last - 1, false);
        SetRowText(last, text);
    } else {
        GUITextRow row;
        // The dropped line's buffer, unless it is far larger than this line: a long line once
        // dropped must not leave every later short line holding its size.
        if (spareRowText.capacity() <= 2 * text.size() + kSpareSlackBytes) row.text.swap(spareRowText);
        // Used or not, spareRowText ends empty with its memory freed, so it holds a buffer only
        // between a RemoveFirstLogicalLine and the next append. Example: a 1000-byte buffer and a
        // 300-byte line: 1000 > 856, so it is not reused.
        std::string().swap(spareRowText);
        row.text.assign(text);
        InsertRow(rows.size(), std::move(row));
    }
    SetCaretPosition(GUITextPosition(rows.back().length, rows.size() - 1), true);
    updatePreferredX = true;
    FinishEdit();
}

void GUITextArea::RemoveFirstLogicalLine() {
    if (Recording() || !markedText.empty()) {
        MoveToBeginningOfDocument();
        MoveToEndOfLineAndModifySelection(true);
        if (HasSelection()) DeleteBackward();
        DeleteForward();
        return;
    }
    // Moves end to the last row of the first logical line.
    uint64_t end = 0;
    while (end + 1 < rows.size() && rows[end].continues) ++end;
    // A line of one row leaves its buffer for the next appended line.
    if (end + 1 < rows.size() && end == 0 && (rows.size() > 1 || rows[0].length > 0))
        spareRowText.swap(rows[0].text);
    EraseLeadingRows(end + 1);
}

// No undo is recorded; the selection is dropped and the caret goes to the start.
void GUITextArea::EraseLeadingRows(uint64_t end) {
    HideCompletionMenu();
    selectionEmpty = true;
    const bool changed = rows.size() > 1 || rows[0].length > 0;
    if (!changed) {
    } else if (end < rows.size()) {
        // The rows left start a logical line of their own, so their layout holds and nothing is
        // marked.
        EraseRows(0, end, false);
    } else {
        // Every row goes: row 0 is kept empty and ends its line, so rows are never empty.
        EraseRows(1, rows.size());
        SetRowText(0, std::string());
        SetRowContinues(0, false);
    }
    SetCaretPosition(GUITextPosition(0, 0), true);
    updatePreferredX = true;
    if (!changed) return;
    anchor = caret;
    FinishEdit();
}

void GUITextArea::AppendLinesToEnd(std::vector<std::string>& lines, std::size_t count, bool newline) {
    count = std::min(count, lines.size());
    if (count == 0) return;
    // The slow path appends line by line through AppendToEnd; only the first line may join the
    // last row.
    if (Recording() || insertionSwitchA || insertionSwitchB || !markedText.empty()) {
        for (std::size_t i = 0; i < count; ++i) AppendToEnd(lines[i], newline || i > 0);
        spareRowTexts.clear();
        return;
    }
    HideCompletionMenu();
    selectionEmpty = true;
    const uint64_t last = rows.size() - 1;
    std::size_t i = 0;
    if (!newline) {
        SetRowText(last, rows[last].text + lines[0]);
        i = 1;
    } else if (rows[last].length == 0 && last > 0 && rows[last - 1].continues) {
        // An empty row that ends a wrapped line: the break goes before it.
        SetRowContinues(last - 1, false);
        SetRowText(last, std::move(lines[0]));
        i = 1;
    }
    // New rows at the end: no dirty range reaches past them.
    const uint64_t first = rows.size();
    for (; i < count; ++i) {
        GUITextRow row;
        std::string& line = lines[i];
        // A buffer far larger than its line is not kept in a row, as in AppendToEnd.
        if (line.capacity() <= 2 * line.size() + kSpareSlackBytes) {
            // The caller's string is moved into the row and gets a spare buffer, if there is one,
            // in its place; the caller's lines do not keep their text.
            row.text.swap(line);
            if (!spareRowTexts.empty()) {
                line.swap(spareRowTexts.back());
                spareRowTexts.pop_back();
            }
        } else {
            row.text.assign(line);
        }
        row.length = CodePoints(row.text);
        // Rows are pushed without InsertRow, and each ends its line, hence the +1; one MarkDirty
        // below covers them all.
        totalLength += row.length + 1;
        rows.push_back(std::move(row));
    }
    // Spare buffers serve only the batch after a RemoveFirstLogicalLines.
    spareRowTexts.clear();
    MarkDirty(first, rows.size());
    SetCaretPosition(GUITextPosition(rows.back().length, rows.size() - 1), true);
    updatePreferredX = true;
    FinishEdit();
}

void GUITextArea::RemoveFirstLogicalLines(uint64_t count) {
    if (count == 0) return;
    if (count == 1 || Recording() || !markedText.empty()) {
        for (uint64_t i = 0; i < count; ++i) RemoveFirstLogicalLine();
        return;
    }
    // The row after the last row of the count-th logical line.
    uint64_t end = 0;
    // One logical line per pass; a count past the line count stops at the last row.
    for (uint64_t line = 0; line < count && end < rows.size(); ++line) {
        while (end + 1 < rows.size() && rows[end].continues) ++end;
        ++end;
    }
    // Small buffers of the removed rows are kept, up to the limits, for the next AppendLinesToEnd,
    // unless every row goes.
    if (end < rows.size()) {
        spareRowTexts.clear();
        for (uint64_t r = 0; r < end && spareRowTexts.size() < kSpareRowTexts; ++r)
            if (rows[r].text.capacity() <= kSpareRowTextBytes) {
                spareRowTexts.emplace_back();
                spareRowTexts.back().swap(rows[r].text);
            }
    }
    EraseLeadingRows(end);
}

void GUITextArea::InsertNewline() {
    HideCompletionMenu();
    LimitCaret();
    caretDirty = true;
    updatePreferredX = true;
    if (!selectionEmpty) DeleteBackward();
    if (Recording()) AddUndo(new GUITextUndoInsertNewline(this, GetCaretIndex()));
    const uint64_t c = caret.column;
    const uint64_t r = caret.row;
    // The first row of the caret's logical line, read before the split, gives the indent to copy.
    uint64_t lineStart = r;
    if (wordWrap)
        while (lineStart > 0 && rows[lineStart - 1].continues) --lineStart;
    const std::string lineText = rows[lineStart].text;
    // At column 0 after a soft wrap the wrap becomes a hard break, with no new row; at column 0
    // otherwise an empty row is inserted above.
    if (c == 0) {
        if (r > 0 && rows[r - 1].continues) {
            SetRowContinues(r - 1, false);
        } else {
            InsertRow(r, GUITextRow());
            MoveDown();
            MoveToBeginningOfLine(false);
        }
        FinishEdit();
        return;
    }
    // At the end of a row that continues, the wrap becomes the break; at the end of a row that
    // ends its line, an empty row follows.
    if (c == rows[r].length) {
        if (rows[r].continues)
            SetRowContinues(r, false);
        else
            InsertRow(r + 1, GUITextRow());
    } else {
        GUITextRow next;
        next.text = Tail(rows[r].text, c);
        next.continues = rows[r].continues;
        SetRowText(r, Head(rows[r].text, c));
        SetRowContinues(r, false);
        InsertRow(r + 1, std::move(next));
    }
    MoveDown();
    MoveToBeginningOfLine(false);
    FinishEdit();

    // Blanks already at the new row's start are removed and recorded as a deletion, and the first
    // row's leading blanks are inserted instead. Example: after "    foo" the new row starts with
    // four blanks.
    if (!autoIndent || undoSuspended) return;
    const uint64_t b = CountLeadingChars(lineText, ' ');
    if (b == 0) return;
    const uint64_t p = CountLeadingChars(rows[caret.row].text, ' ');
    if (p > 0) {
        if (Recording()) AddUndo(new GUITextUndoDeleteBackward(this, std::string(p, ' '), GetCaretIndex(), p));
        SetRowText(caret.row, rows[caret.row].text.substr(p));
    }
    InsertString(std::string(b, ' '));
}

void GUITextArea::InsertTab() {
    LimitCaret();
    caretDirty = true;
    updatePreferredX = true;
    if (!selectionEmpty) DeleteBackward();
    // A tab width of 0 is taken as 1. Example: width 4 at column 6 inserts two blanks, reaching
    // column 8.
    const uint64_t width = tabWidth == 0 ? 1 : tabWidth;
    InsertString(std::string(width - caret.column % width, ' '));
}

void GUITextArea::DeleteBackward() {
    LimitCaret();
    caretDirty = true;
    updatePreferredX = true;
    // A selection whose ends are the same place across a soft wrap selects nothing.
    if (!selectionEmpty && SamePlace(caret, anchor)) {
        // Two ends across a soft wrap select nothing: nothing to delete or to record.
        SetCaretPosition(GetSelection().start, false);
    } else if (!selectionEmpty) {
        const GUITextSelection s = GetSelection();
        if (Recording()) {
            const uint64_t a = PositionToIndex(s.start);
            AddUndo(new GUITextUndoDeleteBackward(this, GetSelectedText(), a, PositionToIndex(s.end) - a));
        }
        // Across rows, the start's head and the end's tail are joined into the first row, which
        // takes the last row's continues flag.
        const uint64_t r1 = s.start.row, r2 = s.end.row;
        if (r1 == r2) {
            std::string text = rows[r1].text;
            text.erase(ByteOffset(text, s.start.column),
                       ByteOffset(text, s.end.column) - ByteOffset(text, s.start.column));
            SetRowText(r1, std::move(text));
        } else {
            std::string joined = Head(rows[r1].text, s.start.column) + Tail(rows[r2].text, s.end.column);
            const bool w = rows[r2].continues;
            // An empty join of a continued line drops every selected row, since the next row
            // carries the line on.
            if (joined.empty() && w) {
                EraseRows(r1, r2 + 1);
            } else {
                EraseRows(r1 + 1, r2 + 1);
                SetRowText(r1, std::move(joined));
                SetRowContinues(r1, w);
            }
        }
        if (rows.empty()) InsertRow(0, GUITextRow());
        SetCaretPosition(Limited(s.start), false);
    } else {
        // Rows emptied since the last wrap pass that continue onto the caret's row hold nothing:
        // the character before the caret is above them.
        while (caret.column == 0 && caret.row > 0 && rows[caret.row - 1].continues && rows[caret.row - 1].length == 0)
            --caret.row;
        const uint64_t c = caret.column;
        const uint64_t r = caret.row;
        const uint64_t lead = CountLeadingChars(rows[r].text, ' ');
        // Caret at the end of the leading blanks, at a tab stop, with a blank count that is a
        // multiple of the tab width: one tab width of blanks goes. Example: width 4 in "        x"
        // at column 8 removes four blanks and leaves the caret at 4.
        if (c > 0 && autoIndent && tabWidth > 0 && c % tabWidth == 0 && lead > 0 && lead % tabWidth == 0 &&
            c == lead) {
            caret.column = c - tabWidth;
            if (Recording())
                AddUndo(new GUITextUndoDeleteBackward(this, std::string(tabWidth, ' '), GetCaretIndex(), tabWidth));
            std::string text = rows[r].text;
            text.erase(ByteOffset(text, caret.column), tabWidth);
            SetRowText(r, std::move(text));
        } else if (c > 0) {
            MoveLeft();
            if (Recording()) AddUndo(new GUITextUndoDeleteBackward(this, Sub(rows[r].text, c - 1, 1), GetCaretIndex(), 0));
            std::string text = rows[r].text;
            const size_t a = ByteOffset(text, c - 1);
            text.erase(a, ByteOffset(text, c) - a);
            SetRowText(r, std::move(text));
        } else if (r > 0 && rows[r - 1].length > 0 && rows[r - 1].continues) {
            MoveLeft();
            MoveLeft();
            const uint64_t pr = caret.row;
            const uint64_t pc = caret.column;
            if (Recording()) AddUndo(new GUITextUndoDeleteBackward(this, Sub(rows[pr].text, pc, 1), GetCaretIndex(), 0));
            std::string text = rows[pr].text;
            const size_t a = ByteOffset(text, pc);
            text.erase(a, ByteOffset(text, pc + 1) - a);
            SetRowText(pr, std::move(text));
        } else if (r > 0 && rows[r - 1].length > 0) {
            MoveLeft();
            SetRowContinues(r - 1, true);
            if (Recording()) AddUndo(new GUITextUndoDeleteNewline(this, GetCaretIndex()));
        } else if (r > 0) {
            MoveUp();
            caret = GUITextPosition(0, r - 1);
            EraseRows(r - 1, r);
            if (Recording()) AddUndo(new GUITextUndoDeleteNewline(this, GetCaretIndex()));
        }
    }
    selectionEmpty = true;
    anchor = caret;
    FinishEdit();
    UpdateCompletionMenu();
}

void GUITextArea::DeleteForward() {
    if (!selectionEmpty) {
        DeleteBackward();
        UpdateCompletionMenu();
        return;
    }
    const GUITextPosition c = Limited(caret);
    // At the end of the document there is nothing to delete.
    if (c.row + 1 == rows.size() && c.column == rows[c.row].length) {
        UpdateCompletionMenu();
        return;
    }
    LimitCaret();
    caretDirty = true;
    updatePreferredX = true;
    const uint64_t col = caret.column;
    const uint64_t r = caret.row;
    // With auto indent at a tab stop, a full tab width of blanks ahead goes at once.
    if (autoIndent && tabWidth > 0 && col % tabWidth == 0 && rows[r].length >= col + tabWidth &&
        Sub(rows[r].text, col, tabWidth) == std::string(tabWidth, ' ')) {
        if (Recording()) AddUndo(new GUITextUndoDeleteBackward(this, std::string(tabWidth, ' '), GetCaretIndex(), tabWidth));
        std::string text = rows[r].text;
        text.erase(ByteOffset(text, col), tabWidth);
        SetRowText(r, std::move(text));
        selectionEmpty = true;
        anchor = caret;
        FinishEdit();
        UpdateCompletionMenu();
        return;
    }
    // Past the soft wrap (and rows emptied since the last wrap pass) to after the next character.
    MoveRight();
    // Example: rows "ab" (continuing) and "cd", caret at (2, row 0): the first MoveRight only
    // crosses the wrap to (0, row 1), the same place; the next reaches (1, row 1), and
    // DeleteBackward removes c.
    if (col == rows[r].length && rows[r].continues) {
        while (caret.row + 1 < rows.size() && rows[caret.row].length == 0 && rows[caret.row].continues) MoveRight();
        MoveRight();
    }
    DeleteBackward();
    UpdateCompletionMenu();
}

void GUITextArea::DeleteToBeginningOfLine(bool logical) {
    HideCompletionMenu();
    LimitCaret();
    caretDirty = true;
    updatePreferredX = true;
    // At column 0 only the logical form has something to delete, the rows of the line above the
    // caret; a selection is deleted instead of the line part.
    if (caret.column == 0 && !logical) return;
    if (!selectionEmpty) {
        DeleteBackward();
        return;
    }
    MoveToBeginningOfLineAndModifySelection(logical);
    DeleteBackward();
}

void GUITextArea::DeleteToEndOfLine(bool logical) {
    HideCompletionMenu();
    LimitCaret();
    caretDirty = true;
    updatePreferredX = true;
    if (!logical && caret.column == rows[caret.row].length) return;
    if (!selectionEmpty) {
        DeleteForward();
        return;
    }
    MoveToEndOfLineAndModifySelection(logical);
    DeleteForward();
}

void GUITextArea::DeleteWordBackward() {
    HideCompletionMenu();
    LimitCaret();
    caretDirty = true;
    updatePreferredX = true;
    // With a selection, or at column 0, one character, break or the selection goes; otherwise the
    // word back to the caret is selected and deleted.
    if (!selectionEmpty || caret.column == 0) {
        DeleteBackward();
        return;
    }
    MoveWordLeftAndModifySelection();
    DeleteForward();
}

void GUITextArea::DeleteWordForward() {
    HideCompletionMenu();
    LimitCaret();
    caretDirty = true;
    updatePreferredX = true;
    if (!selectionEmpty || caret.column == rows[caret.row].length) {
        DeleteForward();
        return;
    }
    MoveWordRightAndModifySelection();
    DeleteForward();
}

// ---- caret movement

GUITextMeasurer* GUITextArea::Measurer() {
    if (measurer) return measurer;
    // One adapter per thread is reused, so the pointer returned holds only until the next call on
    // that thread; callers without a measurer fall back to the stored column or to column 0.
    static thread_local GUITextMeasurerG2D adapter(nullptr);
    // The renderer of the root this view is drawn by; a view outside any tree measures nothing.
    GUI* root = GetGUI();
    Graphics2D* g = root ? root->GetGraphics() : nullptr;
    if (!g) return nullptr;
    adapter.graphics = g;
    return &adapter;
}

uint64_t GUITextArea::VerticalTarget(uint64_t row, uint64_t storedColumn) {
    // A monospaced font keeps the column; otherwise the column whose text fits preferredX, when
    // the row is cut there, and the stored column when the whole row fits.
    if (monospaced) return storedColumn;
    GUITextMeasurer* m = Measurer();
    if (!m) return storedColumn;
    size_t count = 0;
    float width = 0.0f;
    bool cut = false;
    m->FitText(fontSize, rows[row].text, count, width, cut, preferredX, 2, fontId);
    return cut ? count : storedColumn;
}

void GUITextArea::StepRight() {
    const GUITextPosition c = Limited(caret);
    // At the end of a row the step goes to the next row's start, which after a soft wrap is the
    // same place.
    if (c.column < rows[c.row].length) {
        SetCaretPosition(GUITextPosition(c.column + 1, c.row), true);
        updatePreferredX = true;
    } else if (c.row + 1 < rows.size()) {
        MoveDown();
        MoveToBeginningOfLine(false);
    }
}

void GUITextArea::StepLeft() {
    const GUITextPosition c = Limited(caret);
    if (c.column > 0) {
        SetCaretPosition(GUITextPosition(c.column - 1, c.row), true);
        updatePreferredX = true;
    } else if (c.row > 0) {
        MoveUp();
        MoveToEndOfLine(false);
    }
}

void GUITextArea::MoveRight() {
    HideCompletionMenu();
    // A selection collapses to its end without a further step.
    if (!selectionEmpty) {
        const GUITextSelection s = GetSelection();
        ClearSelection();
        SetCaretPosition(s.end, true);
        updatePreferredX = true;
        return;
    }
    ClearSelection();
    StepRight();
}

void GUITextArea::MoveLeft() {
    HideCompletionMenu();
    if (!selectionEmpty) {
        const GUITextSelection s = GetSelection();
        ClearSelection();
        SetCaretPosition(s.start, true);
        updatePreferredX = true;
        return;
    }
    ClearSelection();
    StepLeft();
}

void GUITextArea::MoveUp() {
    // With the completion menu shown, the move changes the menu's highlight instead.
    if (completionMenu->HasFlag(Visible)) {
        if (completionMenu->GetHighlightedIndex() > 0)
            completionMenu->SetHighlightedIndex(completionMenu->GetHighlightedIndex() - 1);
        return;
    }
    ClearSelection();
    // The unclamped caret column travels through short rows. Example: rows 10, 2 and 10 long with
    // the caret at 8: row 1 keeps column 8, read as 2, and row 2 gets 8 again.
    if (caret.row > 0) {
        const uint64_t t = caret.row - 1;
        SetCaretPosition(GUITextPosition(VerticalTarget(t, caret.column), t), true);
    } else {
        SetCaretPosition(GUITextPosition(0, 0), true);
    }
}

void GUITextArea::MoveDown() {
    if (completionMenu->HasFlag(Visible)) {
        if (completionMenu->GetHighlightedIndex() + 1 < completionMenu->GetItemCount())
            completionMenu->SetHighlightedIndex(completionMenu->GetHighlightedIndex() + 1);
        return;
    }
    ClearSelection();
    if (caret.row + 1 < rows.size()) {
        const uint64_t t = caret.row + 1;
        SetCaretPosition(GUITextPosition(VerticalTarget(t, caret.column), t), true);
    } else {
        SetCaretPosition(GUITextPosition(rows[caret.row].length, caret.row), true);
    }
}

void GUITextArea::MoveToEndOfLine(bool logical) {
    HideCompletionMenu();
    ClearSelection();
    if (logical)
        while (caret.row + 1 < rows.size() && rows[caret.row].continues) MoveDown();
    const GUITextPosition c = Limited(caret);
    const GUITextRow& row = rows[c.row];
    uint64_t column = row.length;
    // Example with smartHomeEnd: in "foo   " from column 1 the caret stops at 3, after the last
    // non-blank; from 3 it goes on to 6. An all-blank row goes straight to its end.
    if (smartHomeEnd) {
        const size_t last = row.text.find_last_not_of(' ');
        const uint64_t afterLast = last == std::string::npos ? 0 : CodePointsIn(row.text, last + 1);
        if (afterLast < row.length && c.column < afterLast) column = afterLast;
    }
    SetCaretPosition(GUITextPosition(column, c.row), true);
    updatePreferredX = true;
}

void GUITextArea::MoveToBeginningOfLine(bool logical) {
    HideCompletionMenu();
    ClearSelection();
    if (logical)
        while (caret.row > 0 && rows[caret.row - 1].continues) MoveUp();
    const GUITextPosition c = Limited(caret);
    uint64_t column = 0;
    // Example with smartHomeEnd: in "   foo" from column 5 the caret stops at 3, after the leading
    // blanks; from 3 or less it goes to 0.
    if (smartHomeEnd) {
        const uint64_t b = CountLeadingChars(rows[c.row].text, ' ');
        if (b < c.column) column = b;
    }
    SetCaretPosition(GUITextPosition(column, c.row), true);
    updatePreferredX = true;
}

void GUITextArea::MoveToEndOfDocument() {
    HideCompletionMenu();
    ClearSelection();
    const uint64_t last = rows.size() - 1;
    SetCaretPosition(GUITextPosition(rows[last].length, last), true);
    updatePreferredX = true;
}

void GUITextArea::MoveToBeginningOfDocument() {
    HideCompletionMenu();
    ClearSelection();
    SetCaretPosition(GUITextPosition(0, 0), true);
    updatePreferredX = true;
}

void GUITextArea::WordRight() {
    const GUITextPosition c = Limited(caret);
    const bool lastRow = c.row + 1 == rows.size();
    if (c.column == rows[c.row].length) {
        if (!lastRow) {
            MoveDown();
            MoveToBeginningOfLine(false);
        }
        return;
    }
    uint64_t before = 0, length = 0;
    // The caret goes to the end of the next run of word characters. Example: "foo bar" at column 3
    // matches "bar" 1 code point on and lands at 7. With no word left it goes to the next row, or
    // to the line's end on the last row.
    if (MatchCodePoints(WordPattern(), Tail(rows[c.row].text, c.column), before, length)) {
        SetCaretPosition(GUITextPosition(c.column + before + length, c.row), true);
        updatePreferredX = true;
    } else if (lastRow) {
        MoveToEndOfLine(false);
    } else {
        MoveDown();
        MoveToBeginningOfLine(false);
    }
}

void GUITextArea::WordLeft() {
    const GUITextPosition c = Limited(caret);
    auto previous = [&] {
        if (c.row > 0) {
            MoveUp();
            MoveToEndOfLine(false);
        } else {
            MoveToBeginningOfLine(false);
        }
    };
    if (c.column == 0) {
        previous();
        return;
    }
    uint64_t before = 0, length = 0;
    // On the reversed head the match counts back from the caret. Example: "foo bar" at column 7
    // gives before 0 and length 3, so the caret goes to 4.
    if (MatchCodePoints(WordPattern(), Reverse(Head(rows[c.row].text, c.column)), before, length)) {
        SetCaretPosition(GUITextPosition(c.column - before - length, c.row), true);
        updatePreferredX = true;
    } else {
        previous();
    }
}

void GUITextArea::MoveWordRight() {
    HideCompletionMenu();
    ClearSelection();
    WordRight();
}

void GUITextArea::MoveWordLeft() {
    HideCompletionMenu();
    ClearSelection();
    WordLeft();
}

void GUITextArea::PageUp() {
    HideCompletionMenu();
    // visibleRowCount comes from the last draw, so before the first one a page move does nothing.
    for (uint32_t i = 0; i < visibleRowCount; ++i) MoveUp();
}

void GUITextArea::PageDown() {
    HideCompletionMenu();
    for (uint32_t i = 0; i < visibleRowCount; ++i) MoveDown();
}

void GUITextArea::BeginModify() {
    HideCompletionMenu();
    // The anchor is fixed at the first extending move; later moves call ClearSelection, which only
    // sets the flag, so the anchor survives and EndModify decides emptiness again.
    if (selectionEmpty) anchor = Limited(caret);
}

void GUITextArea::EndModify() { selectionEmpty = SamePlace(caret, anchor); }

void GUITextArea::MoveRightAndModifySelection() {
    BeginModify();
    ClearSelection();
    StepRight();
    EndModify();
}

void GUITextArea::MoveLeftAndModifySelection() {
    BeginModify();
    ClearSelection();
    StepLeft();
    EndModify();
}

void GUITextArea::MoveUpAndModifySelection() {
    BeginModify();
    MoveUp();
    EndModify();
}

void GUITextArea::MoveDownAndModifySelection() {
    BeginModify();
    MoveDown();
    EndModify();
}

void GUITextArea::MoveToEndOfLineAndModifySelection(bool logical) {
    BeginModify();
    MoveToEndOfLine(logical);
    EndModify();
}

void GUITextArea::MoveToBeginningOfLineAndModifySelection(bool logical) {
    BeginModify();
    MoveToBeginningOfLine(logical);
    EndModify();
}

void GUITextArea::MoveToEndOfDocumentAndModifySelection() {
    BeginModify();
    MoveToEndOfDocument();
    EndModify();
}

void GUITextArea::MoveToBeginningOfDocumentAndModifySelection() {
    BeginModify();
    MoveToBeginningOfDocument();
    EndModify();
}

void GUITextArea::MoveWordRightAndModifySelection() {
    BeginModify();
    MoveWordRight();
    EndModify();
}

void GUITextArea::MoveWordLeftAndModifySelection() {
    BeginModify();
    MoveWordLeft();
    EndModify();
}

void GUITextArea::PageUpAndModifySelection() {
    HideCompletionMenu();
    for (uint32_t i = 0; i < visibleRowCount; ++i) MoveUpAndModifySelection();
}

void GUITextArea::PageDownAndModifySelection() {
    HideCompletionMenu();
    for (uint32_t i = 0; i < visibleRowCount; ++i) MoveDownAndModifySelection();
}

// ---- setters

void GUITextArea::SetFont(int font) {
    if (font == fontId) return;
    fontId = font;
    completionMenu->SetFont(font);
    pieceWidths.clear();
    metricsDirty = scrollDirty = caretDirty = rowsDirty = true;
    InvalidateAllRows();
}

void GUITextArea::SetFontSize(int size) {
    // fontSize holds the drawing size, floored. Example: size 14 at scale 1.5 gives 21, and the
    // menu is 200 × 14/14 × 1.5 = 300 wide.
    const int drawing = static_cast<int>(std::floor(static_cast<float>(size) * scale));
    if (drawing == fontSize) return;
    fontSize = drawing;
    HideCompletionMenu();
    completionMenu->SetFontSize(size);
    completionMenu->SetWidth(static_cast<float>(size) / 14.0f * 200.0f * scale);
    pieceWidths.clear();
    metricsDirty = scrollDirty = caretDirty = rowsDirty = true;
    InvalidateAllRows();
}

void GUITextArea::SetTextInsets(float top, float bottom, float left, float right) {
    if (top == insetTop && bottom == insetBottom && left == insetLeft && right == insetRight) return;
    insetTop = top;
    insetBottom = bottom;
    insetLeft = left;
    insetRight = right;
    // OnLayout recomputes textRect from the new insets.
    OnLayout();
    scrollDirty = caretDirty = rowsDirty = true;
}

void GUITextArea::SetWordWrap(bool wrap) {
    if (wrap == wordWrap) return;
    wordWrap = wrap;
    rowsDirty = true;
}

void GUITextArea::SetScale(float s) {
    // Insets and font size scale by the ratio of the scales; the first scale after 0 only passes
    // through. Example: 14 at scale 1 becomes 21 at 1.5.
    if (s != scale && scale != 0.0f) {
        const float r = s / scale;
        insetTop *= r;
        insetBottom *= r;
        insetLeft *= r;
        insetRight *= r;
        fontSize = static_cast<int>(static_cast<float>(fontSize) * r);
        pieceWidths.clear();
        metricsDirty = rowsDirty = scrollDirty = caretDirty = true;
        InvalidateAllRows();
    }
    GUIView::SetScale(s);
}

// ---- font metrics, rows, scroll bars, caret geometry

void GUITextArea::UpdateFontMetrics(GUITextMeasurer& m) {
    metricsDirty = false;
    lineHeight = m.GetFontLineHeight(fontSize, fontId);
    // Rounded up to whole pixels. Example: gap 2, spacing 0 and line height 15.4 give ceil(17.4) =
    // 18.
    rowHeight = std::ceil(m.GetFontLineGap(fontSize, fontId) + lineSpacing + lineHeight);
    // descent holds the negated descender, which the drawing adds below each baseline.
    descent = -m.GetFontDescender(fontSize, fontId);
    ascent = m.GetFontAscender(fontSize, fontId);
    spaceWidth = m.MeasureText(fontSize, " ", fontId);
    monospaced = m.IsFontMonospaced(fontId);
    rowsDirty = scrollDirty = caretDirty = true;
    InvalidateAllRows();
}

float GUITextArea::PieceWidth(GUITextMeasurer& m, const std::string& piece) {
    auto it = pieceWidths.find(piece);
    if (it != pieceWidths.end()) return it->second;
    const float w = m.MeasureText(fontSize, piece, fontId);
    // A full cache is emptied whole before the new width goes in.
    if (pieceWidths.size() >= kPieceCacheLimit) pieceWidths.clear();
    pieceWidths.emplace(piece, w);
    return w;
}

void GUITextArea::FitFrom(GUITextMeasurer& m, const std::string& text, size_t at, float maxWidth, int mode,
                          size_t& count, float& width, bool& cut) {
    // A window that grows until the fit is cut or reaches the end: a row's worth of text is
    // measured, not the whole rest.
    for (size_t window = kLongPieceBytes;; window *= 2) {
        // The window is widened past any continuation bytes so no code point is split; it doubles,
        // 256 then 512 bytes and so on.
        size_t end = std::min(text.size(), at + window);
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        // Callers turn count into bytes with ByteOffset on fitScratch, so fitScratch must still
        // hold this window when they do.
        fitScratch.assign(text, at, end - at);
        m.FitText(fontSize, fitScratch, count, width, cut, maxWidth, mode, fontId);
        if (cut || end == text.size()) return;
    }
}

void GUITextArea::WrapLine(GUITextMeasurer& m, const std::string& line, std::vector<GUITextRow>& out) {
    // Pieces: maximal runs of non-blanks, and every blank alone.
    wordList.clear();
    size_t i = 0;
    // Example: "ab  c" gives the pieces "ab", " ", " " and "c".
    while (i < line.size()) {
        if (line[i] == ' ') {
            wordList.emplace_back(" ");
            ++i;
            continue;
        }
        const size_t j = line.find(' ', i);
        const size_t end = j == std::string::npos ? line.size() : j;
        wordList.emplace_back(line.substr(i, end - i));
        i = end;
    }
    const float limit = textRect.width;
    const size_t first = out.size();
    std::string current;
    float x = 0.0f;
    auto emit = [&](bool continues) {
        GUITextRow row;
        row.text = std::move(current);
        row.continues = continues;
        row.length = CodePoints(row.text);
        out.push_back(std::move(row));
        current.clear();
        x = 0.0f;
    };
    for (const std::string& piece : wordList) {
        // A blank at a soft break stays at the end of the row before the break, past the edge if
        // need be: a wrapped row never starts with the blank that parted it from the row above.
        if (piece == " ") {
            // A blank that would start a wrapped row joins the end of the row before instead.
            if (x == 0.0f && current.empty() && out.size() > first) {
                out.back().text += ' ';
                ++out.back().length;
                continue;
            }
            // Example: limit 100, x at 97 and a blank 5 wide: the blank stays on this row and x is
            // set to the limit, so the next piece starts a new row.
            if (x > 0.0f && x + PieceWidth(m, piece) >= limit) {
                current += ' ';
                x = limit;
                continue;
            }
        }
        // The rest of the piece starts at byte `at`.
        size_t at = 0;
        while (at < piece.size()) {
            size_t count = 0;
            float w = 0.0f;
            bool cut = false;
            bool fitted = false;
            // Short rests are measured whole through the cache; long ones are fitted a window at a
            // time.
            if (piece.size() - at <= kLongPieceBytes) {
                w = PieceWidth(m, at == 0 ? piece : piece.substr(at));
            } else if (x == 0.0f) {
                // On an empty row one fit tells both whether the rest fits and where the row ends.
                FitFrom(m, piece, at, limit, 0, count, w, cut);
                fitted = true;
                if (cut) w = limit;
            } else {
                // Only whether the rest is narrower than a row, and its width when it is.
                FitFrom(m, piece, at, limit, 1, count, w, cut);
                if (cut) w = limit;
            }
            // A rest narrower than a row goes on this row when it fits, and otherwise on a new row
            // after emit.
            if (w < limit) {
                if (x + w < limit) {
                    current.append(piece, at, std::string::npos);
                    x += w;
                    break;
                }
                emit(true);
                continue;
            }
            if (!fitted) FitFrom(m, piece, at, limit - x, 0, count, w, cut);
            // On an empty row at least one code point is taken, so every pass moves on even when
            // nothing fits.
            if (count == 0 && x == 0.0f) count = 1;
            // Example: limit 100 with 30 used and a long piece: the rest is fitted into 70, that
            // many code points close the row, and the loop goes on with the remainder on a new
            // row.
            const size_t bytes = ByteOffset(fitScratch, count);
            current.append(piece, at, bytes);
            at += bytes;
            emit(true);
        }
    }
    emit(false);
}

void GUITextArea::Rebuild(GUITextMeasurer& m, bool wrap, uint64_t first, uint64_t last,
                          std::vector<GUITextRow>& out) {
    // The rows of each logical line in [first, last) are joined and laid out again, wrapped or as
    // one measured row.
    std::string line;
    for (uint64_t r = first; r < last; ++r) {
        line += rows[r].text;
        if (rows[r].continues && r + 1 < last) continue;
        if (wrap) {
            WrapLine(m, line, out);
        } else {
            GUITextRow row;
            row.text = std::move(line);
            row.length = CodePoints(row.text);
            row.width = m.MeasureText(fontSize, row.text, fontId);
            out.push_back(std::move(row));
        }
        line.clear();
    }
    // A range that ends inside a line: its last row still goes on.
    if (wrap && last > first && rows[last - 1].continues && !out.empty()) out.back().continues = true;
}

GUITextArea::RowRanges GUITextArea::EditedParts(GUITextMeasurer& m, const RowRanges& lines, const RowRanges& edited) {
    // Shorter lines are laid out whole.
    constexpr uint64_t kLongLineRows = 64;
    // For wrapped lines of 64 rows or more with an edit inside, only a span around the edit is
    // rewrapped; every other line is laid out whole.
    RowRanges parts;
    std::vector<GUITextRow> trial;
    for (const auto& line : lines) {
        const uint64_t lo = line.first, hi = line.second;
        uint64_t dlo = hi, dhi = lo;
        for (const auto& e : edited) {
            if (e.second <= lo || e.first >= hi) continue;
            dlo = std::min(dlo, std::max(e.first, lo));
            dhi = std::max(dhi, std::min(e.second, hi));
        }
        bool oneLine = true;
        for (uint64_t r = lo; r + 1 < hi && oneLine; ++r) oneLine = rows[r].continues;
        // A range of several lines, a short line, no edit in the line, or an edit over all of it:
        // the whole line.
        if (!oneLine || hi - lo < kLongLineRows || dlo >= dhi || (dlo == lo && dhi == hi)) {
            parts.push_back(line);
            continue;
        }
        // The start: before the word that runs into the first edited row, and the row before
        // it, whose end that word's width decides. A word over two whole rows before the edit
        // stays wider than a row, so it starts where it did.
        const auto partsWord = [&](uint64_t r) {
            const std::string& a = rows[r - 1].text;
            const std::string& b = rows[r].text;
            return !a.empty() && !b.empty() && a.back() != ' ' && b.front() != ' ';
        };
        // partsWord is true where a row break falls inside a word, as the wrapped word's width can
        // move the earlier break.
        uint64_t b = dlo;
        int steps = 0;
        while (b > lo && partsWord(b) && steps < 3) {
            --b;
            ++steps;
        }
        // Example: an edit at row 10 of a line starting at 0, with breaks inside words at 10 and 9
        // but not at 8: b stops at 8 and the span starts at 7. After three steps it starts at dlo
        // - 1.
        const uint64_t start = steps == 3 ? dlo - 1 : (b > lo ? b - 1 : lo);
        // The end: rows laid out again in a growing window until one of them, not among the last
        // two the window can still change, ends where a row at or after the edit ended.
        uint64_t end = std::min(hi, dhi + 8);
        for (;;) {
            if (end == hi) {
                parts.emplace_back(start, hi);
                break;
            }
            std::string text;
            // The window's old rows are joined and wrapped on trial.
            for (uint64_t r = start; r < end; ++r) text += rows[r].text;
            trial.clear();
            WrapLine(m, text, trial);
            uint64_t oldEnd = 0, newEnd = 0;
            uint64_t k = start, found = hi;
            // The last two trial rows are left out, as text past the window could still change
            // them. A trial row end that equals an old row end at or after the edit's last row
            // closes the span there.
            for (size_t j = 0; j + 2 < trial.size() && found == hi; ++j) {
                newEnd += trial[j].text.size();
                while (k < end && oldEnd + rows[k].text.size() <= newEnd) {
                    oldEnd += rows[k].text.size();
                    if (oldEnd == newEnd && k + 1 >= dhi) found = k + 1;
                    ++k;
                }
            }
            if (found < hi) {
                parts.emplace_back(start, found);
                break;
            }
            // No match: the window doubles, up to the line's end.
            end = std::min(hi, start + 2 * (end - start));
        }
    }
    return parts;
}

// The largest key of widthCounts, or 0 with no measured row.
float GUITextArea::WidestRow() const { return widthCounts.empty() ? 0.0f : widthCounts.rbegin()->first; }

void GUITextArea::FinishRowPass(const GUITextPosition& newCaret, const GUITextPosition& newAnchor, float width) {
    if (newCaret != caret) {
        caret = newCaret;
        caretDirty = true;
    }
    anchor = newAnchor;
    // Content height is rows times row height; a change of either size refreshes the bars at the
    // next update.
    const float height = static_cast<float>(rows.size()) * rowHeight;
    if (width != contentWidth || height != contentHeight) {
        contentWidth = width;
        contentHeight = height;
        scrollDirty = true;
    }
}

GUITextArea::RowRanges GUITextArea::LogicalRanges() const {
    // Example: rows 0 and 1 continue into row 2, and a dirty [1,2) widens to [0,3); ranges that
    // meet or overlap after widening merge.
    RowRanges ranges;
    for (auto range : dirtyRanges) {
        uint64_t lo = std::min<uint64_t>(range.first, rows.size());
        uint64_t hi = std::min<uint64_t>(range.second, rows.size());
        if (lo >= hi) continue;
        while (lo > 0 && rows[lo - 1].continues) --lo;
        while (hi < rows.size() && rows[hi - 1].continues) ++hi;
        if (!ranges.empty() && ranges.back().second >= lo)
            ranges.back().second = std::max(ranges.back().second, hi);
        else
            ranges.emplace_back(lo, hi);
    }
    return ranges;
}

void GUITextArea::RewrapRanges(GUITextMeasurer& m, bool wrap, const RowRanges& ranges, RowRanges& pending,
                               GUITextPosition& c, GUITextPosition& a) {
    struct Tracked {
        GUITextPosition* pos;
        bool inRange = false;
        uint64_t offset = 0;
    };
    // Caret and anchor are tracked by their character offset inside the range they are in.
    Tracked tracked[2] = {{&c}, {&a}};
    std::vector<GUITextRow> built;
    // From the last range to the first, so that the rows of the ranges not done yet keep their
    // indexes; positions after a range move by its change of row count.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        const uint64_t lo = it->first, hi = it->second;
        // The offset counts from the range's first row, including a break for each row that ends
        // its line.
        for (Tracked& t : tracked) {
            t.inRange = t.pos->row >= lo && t.pos->row < hi;
            if (!t.inRange) continue;
            t.offset = t.pos->column;
            for (uint64_t r = lo; r < t.pos->row; ++r) t.offset += RowSize(r);
        }
        built.clear();
        Rebuild(m, wrap, lo, hi, built);
        for (uint64_t r = lo; r < hi; ++r) {
            ForgetWidth(rows[r]);
            totalLength -= RowSize(r);
        }
        const uint64_t oldCount = hi - lo;
        const uint64_t newCount = built.size();
        const uint64_t common = std::min(oldCount, newCount);
        // Built rows overwrite the old ones in place, and the rest is inserted or erased.
        for (uint64_t k = 0; k < common; ++k) rows[lo + k] = std::move(built[k]);
        if (newCount > oldCount) {
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(lo + common),
                        std::make_move_iterator(built.begin() + static_cast<std::ptrdiff_t>(common)),
                        std::make_move_iterator(built.end()));
        } else if (oldCount > newCount) {
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(lo + newCount),
                       rows.begin() + static_cast<std::ptrdiff_t>(hi));
        }
        for (uint64_t r = lo; r < lo + newCount; ++r) {
            totalLength += RowSize(r);
            if (rows[r].width >= 0.0f) ++widthCounts[rows[r].width];
        }
        for (Tracked& t : tracked) {
            if (t.inRange) {
                // The offset maps back as a character index does: the first row whose end reaches it.
                uint64_t r = lo;
                uint64_t rest = t.offset;
                // Example: built rows "abc" (continuing) and "de" with offset 4: 4 > 3, so it
                // moves on by RowSize 3 and lands at (1, row lo + 1).
                while (r + 1 < lo + newCount && rest > rows[r].length) {
                    rest -= RowSize(r);
                    ++r;
                }
                *t.pos = GUITextPosition(std::min(rest, rows[r].length), r);
                t.inRange = false;
            } else if (t.pos->row >= hi) {
                // Positions after the range shift by its change of row count.
                t.pos->row = t.pos->row + newCount - oldCount;
            }
        }
        // Pending ranges after this one shift the same way, so later passes still find their rows.
        for (auto& p : pending) {
            if (p.first >= hi) {
                p.first = p.first + newCount - oldCount;
                p.second = p.second + newCount - oldCount;
            }
        }
    }
}

void GUITextArea::WrapPendingInView(GUITextMeasurer& m, RowRanges& pending, GUITextPosition& c,
                                    GUITextPosition& a) {
    if (rowHeight <= 0.0f || textRect.height <= 0.0f) return;
    // Rows a screen can show, plus two. Example: height 100 with rows 18 high gives ceil(5.56) + 2
    // = 8.
    const uint64_t screen = static_cast<uint64_t>(std::ceil(textRect.height / rowHeight)) + 2;
    // Every pass lays out one logical line that shows; a bound for safety only.
    for (uint64_t pass = 0; pass < 4 * screen + 16 && !pending.empty(); ++pass) {
        // The rows the next scroll-bar update shows, as it computes the offset.
        const float height = static_cast<float>(rows.size()) * rowHeight;
        // The offset is worked out as UpdateScrollBars will, from the current row count and bar
        // position.
        const float offset =
            textRect.height < height ? RoundHalfAway((textRect.height - height) * BarPosition(scrollV)) : 0.0f;
        const float top = std::floor(-offset / rowHeight);
        uint64_t windows[2][2];
        // Example: rows 20 high and offset -400 put row 20 at the top; the window starts one row
        // above it.
        windows[0][0] = top > 1.0f ? static_cast<uint64_t>(top) - 1 : 0;
        windows[0][1] = windows[0][0] + screen + 1;
        const uint64_t caretRow = std::min<uint64_t>(c.row, rows.size() - 1);
        // With a scroll to the caret pending, the rows up to a screen above the caret also count.
        windows[1][0] = scrollToCaret ? (caretRow > screen ? caretRow - screen : 0) : 0;
        windows[1][1] = scrollToCaret ? caretRow + 2 : 0;
        // The pending row nearest the bottom of either window.
        bool found = false;
        size_t index = 0;
        uint64_t row = 0;
        for (size_t k = pending.size(); k-- > 0 && !found;) {
            for (const auto& w : windows) {
                const uint64_t lo = std::max(pending[k].first, w[0]);
                const uint64_t hi = std::min(pending[k].second, w[1]);
                if (lo < hi && (!found || hi - 1 > row)) {
                    found = true;
                    index = k;
                    row = hi - 1;
                }
            }
        }
        if (!found) return;
        const auto range = pending[index];
        // Only the logical line holding that row is laid out; the rest of its pending range stays
        // pending, split around the line.
        uint64_t lo = row, hi = row + 1;
        while (lo > range.first && rows[lo - 1].continues) --lo;
        while (hi < range.second && rows[hi - 1].continues) ++hi;
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(index));
        if (hi < range.second) pending.insert(pending.begin() + static_cast<std::ptrdiff_t>(index), {hi, range.second});
        if (range.first < lo) pending.insert(pending.begin() + static_cast<std::ptrdiff_t>(index), {range.first, lo});
        RewrapRanges(m, true, RowRanges(1, {lo, hi}), pending, c, a);
    }
}

void GUITextArea::RebuildRows(GUITextMeasurer& m, bool wrap) {
    rowsDirty = false;
    // A change of wrap mode or width invalidates every row; the check runs after rowsDirty is
    // cleared because InvalidateAllRows sets it again.
    if (wrap != lastPassWrapped || (wrap && textRect.width != lastWrapWidth)) InvalidateAllRows();
    rowsDirty = false;
    lastPassWrapped = wrap;
    lastWrapWidth = textRect.width;
    // Lazy wrapping needs word wrap and a byte budget above 0.
    const bool lazy = wrap && lazyWrapBytes > 0;

    // In lazy mode a full relayout becomes one pending range over every row.
    if (allRowsDirty && lazy) {
        // Every row pending.
        allRowsDirty = false;
        dirtyRanges.assign(1, std::make_pair<uint64_t, uint64_t>(0, rows.size()));
    }
    if (allRowsDirty) {
        // Every logical line again; caret and anchor through their character indexes.
        const uint64_t caretIndex = PositionToIndex(Limited(caret));
        const uint64_t anchorIndex = PositionToIndex(Limited(anchor));
        std::vector<GUITextRow> built;
        Rebuild(m, wrap, 0, rows.size(), built);
        rows.clear();
        widthCounts.clear();
        totalLength = 0;
        for (GUITextRow& row : built) {
            totalLength += row.length + (row.continues ? 0 : 1);
            if (row.width >= 0.0f) ++widthCounts[row.width];
            rows.push_back(std::move(row));
        }
        // An empty rebuild still leaves one row, whose line break makes totalLength 1.
        if (rows.empty()) {
            rows.emplace_back();
            totalLength = 1;
        }
        allRowsDirty = false;
        dirtyRanges.clear();
        FinishRowPass(IndexToPosition(caretIndex), IndexToPosition(anchorIndex), wrap ? textRect.width : WidestRow());
        return;
    }

    // Whole logical lines around every changed row.
    RowRanges pending = LogicalRanges();
    // Dirty ranges are taken for this pass; positions are made canonical so a wrap end and the
    // next row's start map alike.
    const RowRanges edited = dirtyRanges;
    dirtyRanges.clear();
    GUITextPosition c = Canonical(caret);
    GUITextPosition a = Canonical(anchor);
    if (!lazy) {
        RowRanges none;
        // Without lazy wrapping every pending line is done now, by span for long wrapped lines.
        RewrapRanges(m, wrap, wrap ? EditedParts(m, pending, edited) : pending, none, c, a);
    } else {
        WrapPendingInView(m, pending, c, a);
        // Then a bounded amount of the rest, the newest lines first.
        RowRanges todo;
        uint64_t bytes = 0;
        // Example: a budget of 1000 bytes, a last pending range [0,500) and rows 10 bytes long:
        // each row counts 11, so 91 rows pass and lo stops at 409, then moves back to its logical
        // line's start.
        while (!pending.empty() && bytes < lazyWrapBytes) {
            auto& last = pending.back();
            uint64_t lo = last.second;
            while (lo > last.first && bytes < lazyWrapBytes) bytes += rows[--lo].text.size() + 1;
            while (lo > last.first && rows[lo - 1].continues) --lo;
            todo.insert(todo.begin(), std::make_pair(lo, last.second));
            if (lo == last.first)
                pending.pop_back();
            else
                last.second = lo;
        }
        RewrapRanges(m, true, todo, pending, c, a);
        // What is left stays dirty, and rowsDirty keeps later draws going on with it.
        dirtyRanges = pending;
        if (!dirtyRanges.empty()) rowsDirty = true;
    }
    FinishRowPass(c, a, wrap ? textRect.width : WidestRow());
}

void GUITextArea::WrapRows(GUITextMeasurer& m) { RebuildRows(m, true); }

void GUITextArea::UnwrapRows(GUITextMeasurer& m) { RebuildRows(m, false); }

Rectangle<float> GUITextArea::ComputeTextRect(bool withBarV, bool withBarH) const {
    Rectangle<float> r;
    r.x = frame.x + insetLeft;
    r.y = frame.y + insetTop;
    // The frame less the insets, and less each bar asked for.
    r.width = frame.width - insetLeft - insetRight - (withBarV ? scrollV->GetFrame().width : 0.0f);
    r.height = frame.height - insetTop - insetBottom - (withBarH ? scrollH->GetFrame().height : 0.0f);
    return r;
}

void GUITextArea::OnLayout() {
    const Rectangle<float> r = ComputeTextRect(scrollV->HasFlag(Visible), scrollH->HasFlag(Visible));
    // An unchanged rectangle still refreshes the scroll state.
    if (r == textRect) {
        scrollDirty = true;
        return;
    }
    textRect = r;
    rowsDirty = true;
    scrollDirty = true;
}

float GUITextArea::BarPosition(GUIScrollbar* bar) const { return bar->position; }
void GUITextArea::SetBarPosition(GUIScrollbar* bar, float position) { bar->SetPosition(position); }
float GUITextArea::BarThumb(GUIScrollbar* bar) const { return bar->thumbSize; }
void GUITextArea::SetBarThumb(GUIScrollbar* bar, float size) { bar->SetThumbSize(size); }

void GUITextArea::UpdateScrollBars() {
    scrollDirty = false;
    // Mode 0 shows a bar only when the content overflows, mode 1 always; other values never.
    const bool needV = (scrollModeV == 0 && contentHeight > textRect.height) || scrollModeV == 1;
    const bool needH = (scrollModeH == 0 && contentWidth > textRect.width) || scrollModeH == 1;
    if (scrollV->HasFlag(Visible) != needV) scrollV->SetVisible(needV);
    if (scrollH->HasFlag(Visible) != needH) scrollH->SetVisible(needH);
    const bool corner = needV && needH;
    if (scrollCorner->HasFlag(Visible) != corner) scrollCorner->SetVisible(corner);
    const float barW = scrollV->GetFrame().width;
    const float barH = scrollH->GetFrame().height;
    // With both bars the corner square takes the spot where they meet, and each bar keeps clear of
    // it.
    if (corner) {
        scrollV->SetMargins(0.0f, barH, 0.0f, 0.0f);
        scrollH->SetMargins(0.0f, 0.0f, 0.0f, barW);
        scrollCorner->SetSize(barW, barH);
    } else {
        scrollV->SetMargins(0.0f, 0.0f, 0.0f, 0.0f);
        scrollH->SetMargins(0.0f, 0.0f, 0.0f, 0.0f);
    }

    float newWidth, newHeight;
    if (textRect.height < contentHeight) {
        newWidth = frame.width - insetLeft - insetRight - (needV ? barW : 0.0f);
        // The offset is negative, up to the overflow. Example: content 1000 high, view 200,
        // position 0.5: (200 - 1000) × 0.5 = -400, and the thumb is 0.2.
        scrollOffsetY = RoundHalfAway((textRect.height - contentHeight) * BarPosition(scrollV));
        SetBarThumb(scrollV, textRect.height / contentHeight);
    } else {
        newWidth = frame.width - insetLeft - insetRight;
        scrollOffsetY = 0.0f;
        SetBarPosition(scrollV, 0.0f);
        SetBarThumb(scrollV, 0.0f);
    }
    if (textRect.width < contentWidth) {
        newHeight = frame.height - insetTop - insetBottom - (needH ? barH : 0.0f);
        scrollOffsetX = RoundHalfAway((textRect.width - contentWidth) * BarPosition(scrollH));
        SetBarThumb(scrollH, textRect.width / contentWidth);
    } else {
        newHeight = frame.height - insetTop - insetBottom;
        scrollOffsetX = 0.0f;
        SetBarPosition(scrollH, 0.0f);
        SetBarThumb(scrollH, 0.0f);
    }
    // A bar that appears or goes changes the text rectangle; the new size sets scrollDirty and
    // rowsDirty for the next UpdateLayoutState.
    if (newWidth != textRect.width || newHeight != textRect.height) {
        textRect.width = newWidth;
        textRect.height = newHeight;
        scrollDirty = true;
        rowsDirty = true;
    }
    const bool overflowing = contentWidth > textRect.width || contentHeight > textRect.height;
    // With scrollTargetWhenOverflowing, scroll input reaches the view only while its content
    // overflows.
    SetFlag(ScrollTarget, scrollTargetWhenOverflowing ? overflowing : true);
}

void GUITextArea::UpdateCaretGeometry(GUITextMeasurer& m) {
    caretDirty = false;
    const GUITextPosition c = Limited(caret);
    caretY = static_cast<float>(c.row) * rowHeight;
    // The caret's x is the width of the row's text before it.
    caretX = c.column == 0 ? 0.0f : m.MeasureText(fontSize, Head(rows[c.row].text, c.column), fontId);
    // preferredX follows caretX only after a horizontal move or edit, so vertical moves keep
    // aiming at the same x.
    if (updatePreferredX) {
        updatePreferredX = false;
        preferredX = caretX;
    }
    if (scrollToCaret) {
        scrollToCaret = false;
        // Example: content 1000 high in a view 200 high, range 800, caretY 500, rows 20 high and
        // offset 0: 500 + 20 > 200, so the position becomes (520 - 200) / 800 = 0.4 and the offset
        // -320, with the caret's row ending at the bottom edge.
        if (contentHeight > textRect.height) {
            const float top = scrollOffsetY + caretY;
            const float range = contentHeight - textRect.height;
            if (top < 0.0f) {
                SetBarPosition(scrollV, caretY / range);
                scrollDirty = true;
            } else if (top + rowHeight > textRect.height) {
                SetBarPosition(scrollV, (caretY + rowHeight - textRect.height) / range);
                scrollDirty = true;
            }
        }
        if (contentWidth > textRect.width) {
            const float left = scrollOffsetX + caretX;
            const float range = contentWidth - textRect.width;
            if (left < 0.0f) {
                SetBarPosition(scrollH, caretX / range);
                scrollDirty = true;
            } else if (left > textRect.width) {
                SetBarPosition(scrollH, (caretX - textRect.width) / range);
                scrollDirty = true;
            }
        }
    }
}

void GUITextArea::UpdateLayoutState(GUITextMeasurer& m) {
    // The order matters: row height comes from the metrics, the content size from the rows,
    // offsets from the bars, and the caret's scroll needs the offsets.
    if (metricsDirty) UpdateFontMetrics(m);
    if (rowsDirty) {
        if (wordWrap)
            WrapRows(m);
        else
            UnwrapRows(m);
    }
    if (scrollDirty) UpdateScrollBars();
    if (caretDirty || scrollToCaret || updatePreferredX) UpdateCaretGeometry(m);
}

bool GUITextArea::OnScrollbarChanged(void*, VoidEventArg*) {
    scrollDirty = true;
    return true;
}

// ---- pointer input

GUITextPosition GUITextArea::PositionAtPoint(const GUIPoint& windowPoint) {
    const GUIPoint p = ConvertPointFromWindow(windowPoint);
    // Window coordinates become view-local, then text-local with the scroll offsets removed; a
    // point above the text takes row 0 and one below takes the last row.
    const float dy = p.y - textRect.y - scrollOffsetY;
    uint64_t row = 0;
    if (rowHeight > 0.0f) {
        const float r = std::floor(std::max(0.0f, dy) / rowHeight);
        row = r >= static_cast<float>(rows.size()) ? rows.size() - 1 : static_cast<uint64_t>(r);
    }
    row = std::min<uint64_t>(row, rows.size() - 1);
    const float dx = p.x - textRect.x - scrollOffsetX;
    uint64_t column = 0;
    if (GUITextMeasurer* m = Measurer())
        column = m->GetTextIndexAtX(fontSize, rows[row].text, fontId, std::max(0.0f, dx));
    return GUITextPosition(std::min<uint64_t>(column, rows[row].length), row);
}

bool GUITextArea::ShiftHeld() const {
    Display* d = Display::GetCurrent();
    return d && (d->GetKeyState(kKeyLeftShift) == 2 || d->GetKeyState(kKeyRightShift) == 2);
}

void GUITextArea::HandlePointers(const std::vector<Pointer>& pointers) {
    if (!markedText.empty()) return;
    lastInputTime.update();
    GUIView::HandlePointers(pointers);
    if (completionMenu->HasFlag(Visible)) return;
    // A release of a double tap selects the word under the caret after the base handling.
    if (!pointers.empty() && pointers.front().phase == PointerPhase::UP && pointers.front().tapCount == 2)
        SelectWord();
    updatePreferredX = true;
}

void GUITextArea::OnPointerDown(int, float x, float y, int) {
    HideCompletionMenu();
    const GUITextPosition p = PositionAtPoint(GUIPoint(x, y));
    // With shift the selection is extended from its far end. Example: selected 10 to 20, a click
    // at 12: 8 to the end and 2 to the start, so the anchor is 20 and 12 to 20 is selected.
    if (ShiftHeld()) {
        if (selectionEmpty) {
            anchor = Limited(caret);
        } else {
            const GUITextSelection s = GetSelection();
            if (!(s.start < p)) {
                anchor = s.end;
            } else if (!(p < s.end)) {
                anchor = s.start;
            } else {
                const uint64_t ip = PositionToIndex(p);
                const uint64_t toStart = ip - PositionToIndex(s.start);
                const uint64_t toEnd = PositionToIndex(s.end) - ip;
                anchor = toEnd > toStart ? s.end : s.start;
            }
        }
        SetCaretPosition(p, true);
    } else {
        ClearSelection();
        SetCaretPosition(p, true);
        anchor = caret;
    }
    selectionEmpty = SamePlace(caret, anchor);
}

void GUITextArea::OnPointerDrag(int, float x, float y, int) {
    SetCaretPosition(PositionAtPoint(GUIPoint(x, y)), true);
    // The anchor stays where the press left it.
    selectionEmpty = SamePlace(caret, anchor);
}

void GUITextArea::OnPointerUp(int id, float x, float y, int button) { OnPointerDrag(id, x, y, button); }

void GUITextArea::OnPointerCancel(int id, float x, float y, int button) { OnPointerUp(id, x, y, button); }

void GUITextArea::OnScroll(float, float, float, float dy) {
    if (!markedText.empty()) return;
    if (contentHeight > textRect.height) {
        // The wheel moves by a thumb's fraction per unit. Example: thumb 0.2 and dy 1 lower the
        // position by 0.2. Vertical scrolling wins; horizontal is used only without vertical
        // overflow.
        SetBarPosition(scrollV, BarPosition(scrollV) - dy * BarThumb(scrollV));
        scrollDirty = true;
    } else if (contentWidth > textRect.width) {
        SetBarPosition(scrollH, BarPosition(scrollH) - dy * BarThumb(scrollH));
        scrollDirty = true;
    }
}

void GUITextArea::OnPointerEnter() {
    // Each enter pushes the I-beam cursor and each leave pops one.
    if (Display* d = Display::GetCurrent()) d->PushCursor(DisplayCursor::IBEAM);
}

void GUITextArea::OnPointerLeave() {
    if (Display* d = Display::GetCurrent()) d->PopCursor();
}

// ---- drawing

void GUITextArea::HighlightRow(uint64_t i) {
    const GUITextRow& row = rows[i];
    // A row that is a whole logical line is highlighted alone.
    const bool first = i == 0 || !rows[i - 1].continues;
    if (first && !row.continues) {
        drawScratch.assign(row.text);
        highlighter->ApplyToPiece(drawScratch, true);
        return;
    }
    // A row of a wrapped line is coloured as a part of its line: with the rows before it back to
    // the line's start, or kHighlightContext bytes of them, and as many bytes of the rows after.
    uint64_t from = i;
    size_t before = 0;
    while (from > 0 && rows[from - 1].continues && before < kHighlightContext) before += rows[--from].text.size();
    const bool lineStart = from == 0 || !rows[from - 1].continues;
    highlightScratch.clear();
    for (uint64_t r = from; r < i; ++r) highlightScratch += rows[r].text;
    // Leading context over the limit is cut from the front, moved on past continuation bytes.
    if (!lineStart && before > kHighlightContext) {
        size_t cut = before - kHighlightContext;
        while (cut < before && (static_cast<unsigned char>(highlightScratch[cut]) & 0xC0) == 0x80) ++cut;
        highlightScratch.erase(0, cut);
    }
    const size_t rowStart = highlightScratch.size();
    highlightScratch += row.text;
    const size_t rowEnd = highlightScratch.size();
    // Rows after this one are added while the line continues, until the context is long enough.
    for (uint64_t r = i + 1; rows[r - 1].continues && r < rows.size(); ++r) {
        if (highlightScratch.size() - rowEnd >= kHighlightContext) break;
        highlightScratch += rows[r].text;
    }
    // Trailing context is cut back to kHighlightContext bytes, moved back past continuation bytes.
    if (highlightScratch.size() - rowEnd > kHighlightContext) {
        size_t end = rowEnd + kHighlightContext;
        while (end > rowEnd && (static_cast<unsigned char>(highlightScratch[end]) & 0xC0) == 0x80) --end;
        highlightScratch.resize(end);
    }
    highlighter->ApplyToPiece(highlightScratch, lineStart);
    // The row's own text with every markup command up to its end (zero width, so the colour in
    // force at the row's start is the one its line has there).
    drawScratch.clear();
    size_t at = 0;
    // at counts only text bytes, so it lines up with rowStart and rowEnd, which were taken before
    // the highlighter added markup; markup up to the row's end is kept and text only from inside
    // the row.
    for (size_t k = 0; k < highlightScratch.size(); ++k) {
        const char c = highlightScratch[k];
        if (c == kMarkupEscape) {
            const size_t close = highlightScratch.find(kMarkupEscape, k + 1);
            const size_t end = close == std::string::npos ? highlightScratch.size() : close + 1;
            if (at <= rowEnd) drawScratch.append(highlightScratch, k, end - k);
            k = end - 1;
            continue;
        }
        if (at >= rowStart && at < rowEnd) drawScratch += c;
        ++at;
    }
}

void GUITextArea::DrawContent(Graphics2D& g) {
    // Layout uses the set measurer or one over this renderer.
    GUITextMeasurerG2D adapter(&g);
    GUITextMeasurer& m = measurer ? *measurer : adapter;
    UpdateLayoutState(m);

    const GUITextSelection selection = GetSelection();
    float blink = 1.0f;
    // After 600000 µs without input the caret's alpha swings between 0.33 and 0.99, with a period
    // of about π / 0.0000045 µs, near 0.7 s.
    if (focused && caretBlink) {
        const double t = static_cast<double>(lastInputTime.elapsed());
        if (t > 599999.0) blink = static_cast<float>(std::fabs(std::cos((t - 600000.0) * 0.0000045)) * 0.66 + 0.33);
    }
    // Clipping to the text rectangle is needed only when the content overflows.
    const bool clip = contentWidth > textRect.width || contentHeight > textRect.height;
    if (clip)
        g.PushClipRect(Rectangle<int>(static_cast<int>(textRect.x), static_cast<int>(textRect.y),
                                      static_cast<int>(textRect.width), static_cast<int>(textRect.height)));
    // x is measured from the text rectangle's left and y from the frame's top.
    g.PushTranslation();
    g.Translate(Graphics2DPoint{frame.x, frame.y});
    g.Translate(Graphics2DPoint{textRect.x - frame.x, 0.0f});

    const float top = textRect.y - frame.y;
    const float bottom = top + textRect.height;
    auto baselineOf = [&](uint64_t i) { return top + ascent + scrollOffsetY + static_cast<float>(i) * rowHeight; };
    auto above = [&](uint64_t i) { return baselineOf(i) + descent < top; };
    auto below = [&](uint64_t i) { return baselineOf(i) - ascent > bottom; };

    // The first row that is not above the rectangle, found by arithmetic and then checked.
    const uint64_t n = rows.size();
    uint64_t first = 0;
    if (rowHeight > 0.0f) {
        // A row is above when top + ascent + offset + i × rowHeight + descent < top, so i <
        // -(ascent + descent + offset) / rowHeight. Example: ascent 12, descent 4, offset -100 and
        // rows 20 high give 4.2, so 4; row 4 is above and the loops settle on 5.
        const float estimate = std::floor(-(ascent + descent + scrollOffsetY) / rowHeight);
        if (estimate > 0.0f) first = estimate >= static_cast<float>(n) ? n : static_cast<uint64_t>(estimate);
        while (first > 0 && !above(first - 1)) --first;
        while (first < n && above(first)) ++first;
    } else {
        while (first < n && above(first)) ++first;
    }

    // Every row reached is counted, empty ones too; the page moves use this count.
    visibleRowCount = 0;
    // Draw width covers the frame and the horizontal scroll.
    const float maxWidth = frame.width + std::fabs(scrollOffsetX);
    for (uint64_t i = first; i < n && !below(i); ++i) {
        ++visibleRowCount;
        const GUITextRow& row = rows[i];
        // An empty row draws nothing, selection included.
        if (row.text.empty()) continue;
        const float baseline = baselineOf(i);
        // Selection rectangles cover the selected text of each row: from the start column on the
        // first row, up to the end column on the last, whole rows between.
        if (!selectionEmpty && i >= selection.start.row && i <= selection.end.row) {
            float left = scrollOffsetX;
            float width = 0.0f;
            if (selection.start.row == selection.end.row) {
                left += m.MeasureText(fontSize, Head(row.text, selection.start.column), fontId);
                width = m.MeasureText(fontSize, Sub(row.text, selection.start.column,
                                                    selection.end.column - selection.start.column), fontId);
            } else if (i == selection.start.row) {
                left += m.MeasureText(fontSize, Head(row.text, selection.start.column), fontId);
                width = m.MeasureText(fontSize, Tail(row.text, selection.start.column), fontId);
            } else if (i == selection.end.row) {
                width = m.MeasureText(fontSize, Head(row.text, selection.end.column), fontId);
            } else {
                width = m.MeasureText(fontSize, row.text, fontId);
            }
            g.FillRect(Rectangle<float>(left, baseline - ascent, width, rowHeight), selectionColor);
        }
        bool highlighted = false;
        if (highlighter) {
            try {
                HighlightRow(i);
                highlighted = true;
            } catch (const std::exception&) {
                // A failing highlighter leaves the row plain.
            }
        }
        if (highlighted) {
            g.DrawText(Graphics2DPoint{scrollOffsetX, baseline}, fontSize, textColor, drawScratch, fontId, maxWidth, 0);
        } else {
            g.DrawText(Graphics2DPoint{scrollOffsetX, baseline}, fontSize, textColor, row.text, fontId, maxWidth, 0);
        }
    }
    g.PopTranslation();

    PlaceCompletionMenu(m);
    if (focused && editable) {
        float x = scrollOffsetX + textRect.x + caretX;
        // The caret is kept one pixel inside the text rectangle's right edge.
        if (x + 1.0f >= textRect.x + textRect.width) x -= 1.0f;
        const float y = textRect.y + scrollOffsetY + caretY;
        const Color c(caretColor.r * blink, caretColor.g * blink, caretColor.b * blink, caretColor.a * blink);
        g.FillRect(Rectangle<float>(x, y, std::max(1.0f, 1.0f * scale), lineHeight), c);
    }
    if (clip) g.PopClipRect();
}

// ---- completion

GUITextSelection GUITextArea::GetCompletionRange() const {
    GUITextSelection out;
    if (!selectionEmpty) return out;
    const GUITextPosition c = Limited(caret);
    // Example: "foo.ba" with the caret at 6: reversed "ab.oof" starts with a non-separator, so
    // \W|$ matches the dot 2 code points back, and the range is columns 4 to 6, "ba".
    const std::string t = Reverse(Head(rows[c.row].text, c.column));
    Poco::RegularExpression& re = !t.empty() && IsSeparator(FirstCodePoint(t)) ? WordCharOrEnd() : NonWordCharOrEnd();
    uint64_t m = 0, len = 0;
    // With no match the range starts at column 0.
    out.start = GUITextPosition(MatchCodePoints(re, t, m, len) ? c.column - std::min(m, c.column) : 0, c.row);
    out.end = c;
    out.direction = 2;
    return out;
}

std::string GUITextArea::GetCompletionPrefix() const {
    if (!selectionEmpty) return std::string();
    const GUITextSelection r = GetCompletionRange();
    return Sub(rows[r.end.row].text, r.start.column, r.end.column - r.start.column);
}

void GUITextArea::UpdateCompletionMenu() {
    if (!completionSource || undoSuspended || !selectionEmpty) {
        HideCompletionMenu();
        return;
    }
    // The menu shows only with a source, outside undo replay, without a selection and with a
    // non-empty prefix that has completions.
    const std::string p = GetCompletionPrefix();
    if (p.empty()) {
        HideCompletionMenu();
        return;
    }
    completionSource->prefix = p;
    completionSource->completions.clear();
    completionSource->trie.Complete(p, completionSource->completions);
    if (completionSource->completions.empty()) {
        HideCompletionMenu();
        return;
    }
    completionMenu->RemoveAllItems();
    completionMenu->SetVisible(true);
    for (const std::string& w : completionSource->completions) completionMenu->AddItemWithShortcut(w, "", "");
    completionMenu->SetHighlightedIndex(0);
    // From 5 items on, the menu scrolls, with a height scaled from 100 at font size 12.
    if (completionSource->completions.size() < 5) {
        completionMenu->SetScrollable(false);
    } else {
        completionMenu->SetScrollable(true);
        completionMenu->SetHeight(static_cast<float>(completionMenu->GetFontSize()) / 12.0f * 100.0f * scale);
    }
}

void GUITextArea::AcceptCompletion() {
    if (!completionMenu->HasFlag(Visible) || !completionSource) return;
    const int h = completionMenu->GetHighlightedIndex();
    if (h < 0 || static_cast<size_t>(h) >= completionSource->completions.size()) return;
    const std::string w = completionSource->completions[static_cast<size_t>(h)];
    // The prefix's range is selected, so InsertString replaces the prefix with the completion.
    SetSelection(GetCompletionRange());
    InsertString(w);
    HideCompletionMenu();
}

bool GUITextArea::OnCompletionChosen(void*, VoidEventArg*) {
    AcceptCompletion();
    return true;
}

void GUITextArea::PlaceCompletionMenu(GUITextMeasurer& m) {
    if (!completionMenu->HasFlag(Visible)) return;
    const float x = scrollOffsetX + caretX;
    const float y = scrollOffsetY + caretY;
    const float left = textRect.x - frame.x;
    const float top = textRect.y - frame.y;
    const bool inside = x + left >= 0.0f && x + left <= frame.width && y + top >= 0.0f && y + top + lineHeight <= frame.height;
    if (!focused || !editable || !inside) {
        HideCompletionMenu();
        return;
    }
    const std::string prefix = completionSource ? completionSource->prefix : std::string();
    // Moved left by the prefix's width, so the items line up under the word's start.
    float mx = x + left - 20.0f * scale - m.MeasureText(fontSize, prefix, fontId);
    float my = y + top + lineHeight + 2.0f * scale;
    const float h = completionMenu->GetFrame().height;
    // A menu that would pass the bottom goes above the caret when there is room there.
    if (my + h > frame.height && y + top > h) my = y + top - h - 2.0f * scale;
    completionMenu->SetPosition(GUIPoint{mx, my});
}

// ---- search

namespace {

std::string LowerAscii(std::string s) {
    // Only A to Z are folded; every other byte is kept, so byte offsets in the lowered text match
    // the original.
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

} // namespace

bool GUITextArea::SetSearchText(const std::string& text) {
    // Text is compared and stored lowered unless the search is case-sensitive; the return says
    // whether the search text changed, and a change drops the results.
    const std::string t = searchCaseSensitive ? text : LowerAscii(text);
    const std::string stored = searchCaseSensitive ? searchText : LowerAscii(searchText);
    if (t == stored) return false;
    searchText = t;
    searchResults.clear();
    return true;
}

void GUITextArea::Search(const std::string& text) {
    if (!markedText.empty() || text.empty()) return;
    // The same text with results found already steps to the next result.
    if (!SetSearchText(text) && !searchResults.empty()) {
        FindNext();
        return;
    }
    searchResults.clear();
    searchCurrent = 0;
    Poco::Logger& log = GetFrameworkLogger();
    if (log.debug()) log.debug("Starting search for '%s'", searchText);
    LimitCaret();
    caretDirty = true;
    updatePreferredX = true;
    bool currentSet = false;
    uint64_t base = 0;
    for (uint64_t r = 0; r < rows.size(); ++r) {
        const std::string t = searchCaseSensitive ? rows[r].text : LowerAscii(rows[r].text);
        // Each row is searched on its own, so a match lies within one row. Example: "aaa" searched
        // for "aa" finds 0 and 1.
        size_t pos = t.find(searchText);
        while (pos != std::string::npos) {
            // The first match at or after searchStartIndex becomes current; with none it stays 0.
            const uint64_t index = base + CodePointsIn(t, pos);
            if (!currentSet && index >= searchStartIndex) {
                searchCurrent = searchResults.size();
                currentSet = true;
            }
            searchResults.push_back(index);
            // Continue one character after the start of the match, so overlapping matches count.
            size_t next = pos + 1;
            while (next < t.size() && (static_cast<unsigned char>(t[next]) & 0xC0) == 0x80) ++next;
            pos = t.find(searchText, next);
        }
        base += RowSize(r);
    }
    if (log.debug()) log.debug("Found %?d results", searchResults.size());
    SelectSearchResult();
}

void GUITextArea::FindNext() {
    if (searchText.empty()) return;
    if (searchResults.empty()) {
        searchStartIndex = GetCaretIndex();
        Search(searchText);
        return;
    }
    // Past the last result the next wraps to the first.
    searchCurrent = searchCurrent + 1 < searchResults.size() ? searchCurrent + 1 : 0;
    SelectSearchResult();
}

void GUITextArea::FindPrevious() {
    if (searchText.empty()) return;
    if (searchResults.empty()) {
        searchStartIndex = GetCaretIndex();
        Search(searchText);
        return;
    }
    // Before the first result the previous wraps to the last.
    searchCurrent = searchCurrent == 0 || searchCurrent > searchResults.size() ? searchResults.size() - 1 : searchCurrent - 1;
    SelectSearchResult();
}

void GUITextArea::SelectSearchResult() {
    if (searchResults.empty()) {
        ClearSelection();
        // With no results the caret goes back to where the search started.
        SetCaretIndex(searchStartIndex, true);
        return;
    }
    if (searchCurrent >= searchResults.size()) searchCurrent = 0;
    const uint64_t index = searchResults[searchCurrent];
    SetCaretIndex(index, true);
    Select(index, CodePoints(searchText));
}

void GUITextArea::Replace(const std::string& find, const std::string& replacement) {
    if (!markedText.empty()) return;
    SetSearchText(find);
    if (searchText.empty()) return;
    if (searchResults.empty()) {
        searchStartIndex = GetCaretIndex();
        Search(searchText);
        if (searchResults.empty()) return;
    }
    SelectSearchResult();
    // An empty replacement deletes the selected match.
    if (!replacement.empty()) InsertString(replacement);
    else DeleteBackward();
    HideCompletionMenu();
    // The search runs again from the caret after the replacement, since the edit dropped the
    // results.
    searchStartIndex = GetCaretIndex();
    Search(searchText);
}

void GUITextArea::ReplaceAll(const std::string& replacement) {
    if (!markedText.empty() || searchResults.empty() || searchText.empty()) return;
    // From the last match to the first, so each replacement leaves the indexes of the matches
    // before it valid; every replacement is its own undo step.
    const std::vector<uint64_t> matches = searchResults;
    const uint64_t n = CodePoints(searchText);
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        SetCaretIndex(*it, true);
        Select(*it, n);
        if (!replacement.empty()) InsertString(replacement);
        else DeleteBackward();
    }
    HideCompletionMenu();
}

// ---- line commands

void GUITextArea::IncreaseIndent() { LineCommand(0); }
void GUITextArea::DecreaseIndent() { LineCommand(1); }
void GUITextArea::CommentLines() { LineCommand(2); }
void GUITextArea::UncommentLines() { LineCommand(3); }
void GUITextArea::ToggleComment() { LineCommand(4); }

// Kinds: 0 indent, 1 outdent, 2 comment, 3 uncomment, 4 toggle, as the wrappers above pass them.
void GUITextArea::LineCommand(int kind) {
    HideCompletionMenu();
    LimitCaret();
    caretDirty = true;
    updatePreferredX = true;
    GUITextSelection s = GetSelection();
    const bool hasSel = !selectionEmpty;
    const uint64_t caretBefore = GetCaretIndex();
    const uint64_t beforeIndex = PositionToIndex(s.start);
    const uint64_t beforeLength = PositionToIndex(s.end) - beforeIndex;

    // Logical lines follow the rows' continues flags, also while a switch of word wrap waits for
    // the next wrap pass.
    uint64_t first = s.start.row;
    while (first > 0 && rows[first - 1].continues) --first;
    uint64_t last = s.end.row;
    // A selection ending at column 0 of a later row leaves that row out.
    if (hasSel && s.start.row != s.end.row && s.end.column == 0) --last;
    std::vector<uint64_t> touched;
    // Only rows that start a logical line are changed.
    for (uint64_t r = first; r <= last && r < rows.size(); ++r) {
        if (r > 0 && rows[r - 1].continues) continue;
        touched.push_back(r);
    }
    const std::string indent(tabWidth, ' ');
    const std::string& p = commentPrefix;
    // Whether the logical line starting at row r begins with q, which may run over several rows
    // in a narrow area.
    auto startsWith = [&](uint64_t r, const std::string& q) {
        std::string head;
        for (uint64_t k = r; k < rows.size() && head.size() < q.size(); ++k) {
            head += rows[k].text;
            if (!rows[k].continues) break;
        }
        return head.compare(0, q.size(), q) == 0;
    };
    int action = kind;
    // Toggle uncomments when every line starts with the prefix, and comments otherwise.
    if (kind == 4) {
        bool all = !touched.empty();
        for (uint64_t r : touched) all = all && startsWith(r, p);
        action = all ? 3 : 2;
    }
    // Removal is all or nothing: if any line lacks the piece, nothing changes. Example: width 4
    // and lines "a", "  b" outdent nothing.
    if (action == 1 || action == 3) {
        const std::string& q = action == 1 ? indent : p;
        for (uint64_t r : touched)
            if (!startsWith(r, q)) return;
    }
    const std::string& piece = action <= 1 ? indent : p;
    const uint64_t n = CodePoints(piece);
    const bool add = action == 0 || action == 2;
    // Line start indexes before the edit, kept for the undo action.
    const uint64_t firstLine = PositionToIndex(GUITextPosition(0, touched.front()));
    const uint64_t lastLineBefore = PositionToIndex(GUITextPosition(0, touched.back()));
    // Code points added to (positive) or removed from (negative) the start of each changed row.
    std::map<uint64_t, int64_t> changed;
    // Adding puts the piece at each line's start; removing takes its code points from the line's
    // first rows.
    for (uint64_t r : touched) {
        if (add) {
            SetRowText(r, piece + rows[r].text);
            changed[r] = static_cast<int64_t>(n);
            continue;
        }
        // The piece may run over the first rows of the line.
        uint64_t rest = n;
        for (uint64_t k = r; rest > 0 && k < rows.size(); ++k) {
            const uint64_t take = std::min(rest, rows[k].length);
            if (take > 0) {
                SetRowText(k, Tail(rows[k].text, take));
                changed[k] = -static_cast<int64_t>(take);
            }
            rest -= take;
            if (!rows[k].continues) break;
        }
    }
    // Positions on a changed row move by the code points added or removed there, never below
    // column 0.
    auto shifted = [&](GUITextPosition q) {
        auto it = changed.find(q.row);
        if (it == changed.end()) return q;
        if (it->second > 0) q.column += static_cast<uint64_t>(it->second);
        else q.column -= std::min(static_cast<uint64_t>(-it->second), q.column);
        return q;
    };
    if (!hasSel && changed.count(caret.row)) SetCaretPosition(shifted(caret), true);
    uint64_t afterIndex = 0, afterLength = 0;
    if (hasSel) {
        s.start = shifted(s.start);
        s.end = shifted(s.end);
        SetSelection(s);
        afterIndex = PositionToIndex(s.start);
        afterLength = PositionToIndex(s.end) - afterIndex;
    }
    // The before and after selection (or caret) and the line indexes are recorded as one step.
    if (!undoSuspended) {
        uint64_t bi = beforeIndex, bl = beforeLength;
        if (!hasSel) {
            bi = caretBefore;
            bl = 0;
            afterIndex = GetCaretIndex();
            afterLength = 0;
        }
        const uint64_t lastLineAfter = PositionToIndex(GUITextPosition(0, touched.back()));
        if (action <= 1 && kind != 4) {
            if (action == 0)
                AddUndo(new GUITextUndoIncreaseIndent(this, bi, bl, afterIndex, afterLength, firstLine, lastLineBefore,
                                                      lastLineAfter));
            else
                AddUndo(new GUITextUndoDecreaseIndent(this, bi, bl, afterIndex, afterLength, firstLine, lastLineBefore,
                                                      lastLineAfter));
        } else {
            AddUndo(new GUITextUndoToggleComment(this, bi, bl, afterIndex, afterLength, firstLine, lastLineBefore,
                                                 lastLineAfter, add));
        }
        CommitPendingUndoActions();
    }
    rowsDirty = true;
    modified = true;
    lastEditTime.update();
    searchResults.clear();
}

void GUITextArea::DuplicateLine() {
    if (!markedText.empty() || !editable || !duplicateLineEnabled) return;
    const bool had = HasSelection();
    LimitCaret();
    caretDirty = true;
    updatePreferredX = true;
    const GUITextPosition p = GetCaretPosition();
    if (!had) {
        // smartHomeEnd is turned off so the whole logical line is selected.
        const bool smart = smartHomeEnd;
        smartHomeEnd = false;
        MoveToBeginningOfLine(true);
        MoveToEndOfLineAndModifySelection(true);
        smartHomeEnd = smart;
    }
    const GUITextSelection s = GetSelection();
    const std::string t = GetSelectedText();
    // The caret goes to the end of the line or selection, where the copy is inserted.
    MoveRight();
    if (!had) {
        const bool ai = autoIndent;
        autoIndent = false;
        InsertNewline();
        autoIndent = ai;
        if (!t.empty()) InsertString(t);
        // Example: "foo" with the caret at 1 becomes "foo" on two lines, with the caret at column
        // 1 of the row below.
        SetCaretPosition(GUITextPosition(p.column, p.row + 1), true);
    } else {
        InsertString(t);
        const uint64_t n = CodePoints(t);
        // With a selection the copy follows it and ends selected.
        Select(PositionToIndex(s.start) + n, n);
    }
}

} // namespace v
