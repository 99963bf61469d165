#include "v/v_GUITextField.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIDefaultFont.h"
#include "v/v_GUIFactory.h"
#include "v/v_GUITextUndo.h"
#include "v/v_GUITheme.h"
#include "v/v_Graphics2D.h"
#include "v/v_UTF8.h"

#include <Poco/Unicode.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cmath>
#include <string>

namespace v {

namespace {

constexpr int kKeyEnter = 257;
constexpr int kKeyKeypadEnter = 335;
constexpr int kKeyBackspace = 259;
constexpr int kKeyDelete = 261;
constexpr int kKeyRight = 262;
constexpr int kKeyLeft = 263;
constexpr int kKeyDown = 264;
constexpr int kKeyUp = 265;
constexpr int kKeyHome = 268;
constexpr int kKeyEnd = 269;
constexpr int kKeyLeftShift = 340;
constexpr int kKeyRightShift = 344;
constexpr int kShift = 1;
constexpr int kControl = 2;
constexpr int kSuper = 8;
constexpr int kCursorText = 3;

// What the field stores and draws: one line of valid UTF-8 (invalid bytes repaired) without
// control characters. A line break (CR LF counts as one) or a tab becomes a blank; every other
// control character, the markup escape among them, is dropped.
std::string Clean(const std::string& s) {
    const std::string valid = UTF8IsValid(s) ? s : UTF8ReplaceInvalid(s);
    std::string out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(valid[i]);
        const unsigned char next = i + 1 < valid.size() ? static_cast<unsigned char>(valid[i + 1]) : 0;
        const unsigned char third = i + 2 < valid.size() ? static_cast<unsigned char>(valid[i + 2]) : 0;
        if (c == '\r' && next == '\n') {
            out += ' ';
            ++i;
        } else if (c == '\r' || c == '\n' || c == '\t') {
            out += ' ';
        } else if (c < 0x20 || c == 0x7F) {
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // C1 controls; the next-line control is a line break.
            if (next == 0x85) out += ' ';
            ++i;
        } else if (c == 0xE2 && next == 0x80 && (third == 0xA8 || third == 0xA9)) {
            // Line and paragraph separators.
            out += ' ';
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::u32string CodePoints(const std::string& s) {
    std::u32string out;
    utf8::utf8to32(s.begin(), s.end(), std::back_inserter(out));
    return out;
}

// Word characters of the field: ASCII letters, digits and the underscore.
bool IsWord(char32_t c) { return (c < 128) && (std::isalnum(static_cast<int>(c)) || c == '_'); }

bool IsSeparator(char32_t c) {
    Poco::Unicode::CharacterProperties props;
    Poco::Unicode::properties(static_cast<int>(c), props);
    return props.category == Poco::Unicode::UCP_SEPARATOR;
}

// Offset of the first code point that is (word true) or is not (word false) a word character,
// else the end; like a search for "\w|$" or "\W|$" ("$" also before a final line feed).
uint64_t FirstOf(const std::u32string& s, bool word) {
    for (size_t i = 0; i < s.size(); ++i)
        if (IsWord(s[i]) == word) return i;
    if (!s.empty() && s.back() == U'\n') return s.size() - 1;
    return s.size();
}

} // namespace

GUITextField::GUITextField() {
    editable = true;
    GUITheme* theme = GUITheme::GetInstance();
    backgroundColor = theme->GetColor("textField.background");
    outlineColor = theme->GetColor("textField.outline");
    textColor = theme->GetColor("textField.text");
    cursorColor = theme->GetColor("textField.cursor");
    selectionColor = theme->GetColor("textField.selection");
    fontId = DefaultFont::id;
    fontSize = GUIDefaultFontSize;
    for (int f : {Gloss, GlossInverted, PointerTarget, Focusable, TextInput, HoverTarget}) SetFlag(f, true);
    ComputeTextRect();
}

GUITextField::~GUITextField() {
    pendingUndoActions.clear();
    undoManager.Clear();
}

// ---- text access

std::string GUITextField::GetText() const { return text; }
std::string GUITextField::GetMarkedText() const { return markedText; }

void GUITextField::SetText(const std::string& raw) {
    undoManager.Clear();
    const std::string s = Clean(raw);
    if (s == text) return;
    ClearSelection();
    anchor = GUITextPosition(0, 0);
    SetCaretPosition(GUITextPosition(0, 0), false);
    text = s;
    committedText = s;
    textLength = UTF8Length(s);
    offsetsDirty = caretDirty = measureDirty = true;
}

// ---- caret and selection

GUITextPosition GUITextField::GetCaretPosition() const { return caret; }
uint64_t GUITextField::GetCaretIndex() const { return caret.column; }

void GUITextField::SetCaretPosition(const GUITextPosition& p, bool scroll) {
    if (p == caret) return;
    caret = p;
    caretDirty = true;
    if (scroll) scrollToCaret = true;
}

void GUITextField::SetCaretIndex(uint64_t index, bool scroll) { SetCaretPosition(GUITextPosition(index, caret.row), scroll); }

bool GUITextField::HasSelection() const { return !selectionEmpty; }

GUITextSelection GUITextField::GetSelection() const {
    GUITextSelection sel;
    if (selectionEmpty) {
        sel.start = sel.end = caret;
        sel.direction = 0;
    } else if (caret < anchor) {
        sel.start = caret;
        sel.end = anchor;
        sel.direction = 1;
    } else {
        sel.start = anchor;
        sel.end = caret;
        sel.direction = 2;
    }
    sel.start.column = std::min(sel.start.column, textLength);
    sel.end.column = std::min(sel.end.column, textLength);
    return sel;
}

void GUITextField::SetSelection(const GUITextSelection& in) {
    GUITextPosition a = in.start, b = in.end;
    if (b < a) std::swap(a, b);
    a = GUITextPosition(std::min(a.column, textLength), 0);
    b = GUITextPosition(std::min(b.column, textLength), 0);
    if (in.direction == 0 || in.direction == 1) {
        SetCaretPosition(a, false);
        anchor = b;
    } else if (in.direction == 2) {
        SetCaretPosition(b, false);
        anchor = a;
    }
    selectionEmpty = anchor == caret;
}

void GUITextField::Select(uint64_t index, uint64_t length) {
    const uint64_t i = std::min(index, textLength);
    SetCaretPosition(GUITextPosition(i, caret.row), false);
    const uint64_t end = length > textLength - i ? textLength : i + length;
    anchor = GUITextPosition(end, caret.row);
    selectionEmpty = anchor == caret;
}

void GUITextField::ClearSelection() {
    if (markedText.empty()) selectionEmpty = true;
}

void GUITextField::SelectAll() {
    if (!markedText.empty()) return;
    anchor.column = 0;
    caret.column = textLength;
    caretDirty = true;
    selectionEmpty = textLength == 0;
}

std::string GUITextField::GetSelectedText() const {
    if (selectionEmpty) return std::string();
    const GUITextSelection sel = GetSelection();
    if (sel.end.column <= sel.start.column) return std::string();
    return UTF8Substring(text, static_cast<int64_t>(sel.start.column),
                         static_cast<int64_t>(sel.end.column - sel.start.column));
}

void GUITextField::SelectWord() {
    if (!markedText.empty()) return;
    const std::u32string all = CodePoints(text);
    const uint64_t c = std::min(caret.column, static_cast<uint64_t>(all.size()));
    const std::u32string right = all.substr(c);
    std::u32string left = all.substr(0, c);
    std::reverse(left.begin(), left.end());
    const bool separator = (!right.empty() && IsSeparator(right[0])) || (!left.empty() && IsSeparator(left[0]));
    // Around a separator the run of non-word characters, else the run of word characters.
    const bool stopAtWord = separator;
    GUITextSelection sel;
    sel.end = GUITextPosition(c + FirstOf(right, stopAtWord), 0);
    sel.start = GUITextPosition(c - FirstOf(left, stopAtWord), 0);
    sel.direction = 2;
    SetSelection(sel);
}

// ---- moves

void GUITextField::MoveCaretTo(uint64_t column) { SetCaretPosition(GUITextPosition(column, caret.row), true); }

uint64_t GUITextField::WordRightColumn() const {
    const std::u32string all = CodePoints(text);
    const uint64_t c = std::min(caret.column, static_cast<uint64_t>(all.size()));
    uint64_t i = c;
    while (i < all.size() && !IsWord(all[i])) ++i;
    if (i == all.size()) return textLength;
    while (i < all.size() && IsWord(all[i])) ++i;
    return i;
}

uint64_t GUITextField::WordLeftColumn() const {
    const std::u32string all = CodePoints(text);
    uint64_t i = std::min(caret.column, static_cast<uint64_t>(all.size()));
    while (i > 0 && !IsWord(all[i - 1])) --i;
    if (i == 0) return 0;
    while (i > 0 && IsWord(all[i - 1])) --i;
    return i;
}

void GUITextField::MoveLeft() {
    if (!selectionEmpty) {
        const uint64_t start = GetSelection().start.column;
        ClearSelection();
        MoveCaretTo(start);
    } else if (caret.column > 0) {
        MoveCaretTo(std::min(caret.column, textLength + 1) - 1);
    }
}

void GUITextField::MoveRight() {
    if (!selectionEmpty) {
        const uint64_t end = GetSelection().end.column;
        ClearSelection();
        MoveCaretTo(end);
    } else if (caret.column < textLength) {
        MoveCaretTo(caret.column + 1);
    }
}

void GUITextField::MoveToBeginningOfLine(bool) {
    ClearSelection();
    MoveCaretTo(0);
}

void GUITextField::MoveToEndOfLine(bool) {
    ClearSelection();
    MoveCaretTo(textLength);
}

void GUITextField::MoveUp() { MoveToBeginningOfLine(false); }
void GUITextField::MoveToBeginningOfDocument() { MoveToBeginningOfLine(false); }
void GUITextField::MoveDown() { MoveToEndOfLine(false); }
void GUITextField::MoveToEndOfDocument() { MoveToEndOfLine(false); }

void GUITextField::MoveWordRight() {
    const uint64_t to = WordRightColumn();
    ClearSelection();
    MoveCaretTo(to);
}

void GUITextField::MoveWordLeft() {
    const uint64_t to = WordLeftColumn();
    ClearSelection();
    MoveCaretTo(to);
}

void GUITextField::ModifySelectionTo(uint64_t column) {
    if (selectionEmpty) anchor = caret;
    MoveCaretTo(column);
    selectionEmpty = anchor == caret;
}

void GUITextField::MoveRightAndModifySelection() {
    if (caret.column >= textLength) return;
    ModifySelectionTo(caret.column + 1);
}

void GUITextField::MoveLeftAndModifySelection() {
    if (caret.column == 0) return;
    ModifySelectionTo(std::min(caret.column, textLength + 1) - 1);
}

void GUITextField::MoveToEndOfLineAndModifySelection(bool) { ModifySelectionTo(textLength); }
void GUITextField::MoveDownAndModifySelection() { ModifySelectionTo(textLength); }
void GUITextField::MoveToEndOfDocumentAndModifySelection() { ModifySelectionTo(textLength); }
void GUITextField::MoveToBeginningOfLineAndModifySelection(bool) { ModifySelectionTo(0); }
void GUITextField::MoveUpAndModifySelection() { ModifySelectionTo(0); }
void GUITextField::MoveToBeginningOfDocumentAndModifySelection() { ModifySelectionTo(0); }
void GUITextField::MoveWordRightAndModifySelection() { ModifySelectionTo(WordRightColumn()); }
void GUITextField::MoveWordLeftAndModifySelection() { ModifySelectionTo(WordLeftColumn()); }

// ---- editing

void GUITextField::CommitPendingUndoActions() {
    if (pendingUndoActions.empty()) return;
    Poco::AutoPtr<UndoableActionGroup> group(new UndoableActionGroup());
    group->actions = pendingUndoActions;
    pendingUndoActions.clear();
    undoManager.AddAction(Poco::AutoPtr<UndoableAction>(group.get(), true));
}

void GUITextField::InsertString(const std::string& raw) {
    const std::string s = Clean(raw);
    // The replaced selection and the insertion are one undo step.
    if (!selectionEmpty) DeleteBackwardPending();
    const uint64_t at = std::min(caret.column, textLength);
    const uint64_t n = UTF8Length(s);
    if (!undoSuspended) pendingUndoActions.push_back(new GUITextUndoInsertText(this, s, at, n));
    UTF8Insert(text, s, static_cast<int64_t>(at));
    SetCaretPosition(GUITextPosition(at + n, caret.row), true);
    textLength += n;
    measureDirty = offsetsDirty = true;
    CommitPendingUndoActions();
}

void GUITextField::DeleteBackwardPending() {
    if (selectionEmpty) {
        const uint64_t c = std::min(caret.column, textLength);
        if (c == 0) return;
        if (!undoSuspended)
            pendingUndoActions.push_back(
                new GUITextUndoDeleteBackward(this, UTF8Substring(text, static_cast<int64_t>(c - 1), 1), c - 1, 0));
        UTF8Erase(text, static_cast<int64_t>(c - 1), 1);
        SetCaretPosition(GUITextPosition(c - 1, caret.row), true);
    } else {
        const GUITextSelection sel = GetSelection();
        const uint64_t start = sel.start.column;
        const uint64_t n = sel.end.column - start;
        if (!undoSuspended) pendingUndoActions.push_back(new GUITextUndoDeleteBackward(this, GetSelectedText(), start, n));
        UTF8Erase(text, static_cast<int64_t>(start), static_cast<int64_t>(n));
        selectionEmpty = true;
        SetCaretPosition(GUITextPosition(start, caret.row), true);
    }
    textLength = UTF8Length(text);
    measureDirty = offsetsDirty = true;
}

void GUITextField::DeleteBackward() {
    DeleteBackwardPending();
    CommitPendingUndoActions();
}

void GUITextField::DeleteForward() {
    if (!selectionEmpty) {
        DeleteBackward();
    } else if (caret.column < textLength) {
        MoveRight();
        DeleteBackward();
    }
}

// The four below delete nothing when there is nothing between the caret and the end they
// reach, rather than the code point on the other side.
void GUITextField::DeleteToEndOfLine(bool) {
    if (selectionEmpty) MoveToEndOfLineAndModifySelection(false);
    if (!selectionEmpty) DeleteBackward();
}

void GUITextField::DeleteWordForward() {
    if (selectionEmpty) MoveWordRightAndModifySelection();
    if (!selectionEmpty) DeleteBackward();
}

void GUITextField::DeleteToBeginningOfLine(bool) {
    if (selectionEmpty) MoveToBeginningOfLineAndModifySelection(false);
    if (!selectionEmpty) DeleteBackward();
}

void GUITextField::DeleteWordBackward() {
    if (selectionEmpty) MoveWordLeftAndModifySelection();
    if (!selectionEmpty) DeleteBackward();
}

void GUITextField::Undo() {
    if (!markedText.empty() || !editable) return;
    undoSuspended = true;
    undoManager.Undo();
    undoSuspended = false;
}

void GUITextField::Redo() {
    if (!markedText.empty() || !editable) return;
    undoSuspended = true;
    undoManager.Redo();
    undoSuspended = false;
}

void GUITextField::InsertText(const std::string& s) {
    if (editable) InsertString(s);
}

void GUITextField::SetMarkedText(const std::string& m, int, int) {
    if (!editable) return;
    if (markedText.empty() && !selectionEmpty) DeleteBackward();
    markedText = Clean(m);
    undoSuspended = true;
    GUITextSelection sel = GetSelection();
    sel.end.column = sel.start.column + UTF8Length(markedText);
    sel.direction = 2;
    InsertString(markedText);
    SetSelection(sel);
    undoSuspended = false;
}

// ---- settings

void GUITextField::ComputeTextRect() {
    const Rectangle<float> r(frame.x + insetLeft, frame.y + insetTop, frame.width - insetLeft - insetRight,
                             frame.height - insetTop - insetBottom);
    if (r != textRect) {
        textRect = r;
        caretDirty = true;
    }
    offsetsDirty = true;
}

void GUITextField::OnLayout() { ComputeTextRect(); }

void GUITextField::SetTextInsets(float top, float bottom, float left, float right) {
    if (top == insetTop && bottom == insetBottom && left == insetLeft && right == insetRight) return;
    insetTop = top;
    insetBottom = bottom;
    insetLeft = left;
    insetRight = right;
    ComputeTextRect();
    offsetsDirty = caretDirty = measureDirty = true;
}

void GUITextField::SetTextAlignment(const GUILayoutAlignment& a) {
    if (a == textAlignment) return;
    textAlignment = a;
    ComputeTextRect();
    offsetsDirty = caretDirty = measureDirty = true;
}

void GUITextField::SetFont(int id) {
    if (id == fontId) return;
    fontId = id;
    metricsDirty = offsetsDirty = caretDirty = measureDirty = true;
}

void GUITextField::SetFontSize(int size) {
    if (size == fontSize) return;
    fontSize = static_cast<int>(std::floor(static_cast<float>(size) * scale));
    metricsDirty = offsetsDirty = caretDirty = measureDirty = true;
}

void GUITextField::SetTextRect(const Rectangle<float>& r) {
    if (r == textRect) return;
    textRect = r;
    offsetsDirty = caretDirty = true;
}

void GUITextField::SetScale(float s) {
    if (s != scale) {
        const float r = s / scale;
        fontSize = static_cast<int>(static_cast<float>(fontSize) * r);
        insetTop *= r;
        insetBottom *= r;
        insetLeft *= r;
        insetRight *= r;
        metricsDirty = measureDirty = offsetsDirty = caretDirty = true;
    }
    GUIView::SetScale(s);
}

// ---- refresh and drawing

float GUITextField::MeasurePrefix(Graphics2D& g, uint64_t columns) {
    if (columns == 0) return 0.0f;
    return g.MeasureText(fontSize, UTF8Substring(text, 0, static_cast<int64_t>(std::min(columns, textLength))), fontId);
}

void GUITextField::RefreshOffsets() {
    offsetsDirty = false;
    textOffsetX = 0.0f;
    textOffsetY = 0.0f;
    const float w = textRect.width;
    if (focused && textWidth > w) {
        textOffsetX = std::round((w - textWidth) * scrollFraction);
    } else if (textAlignment.horizontal == 2 && textWidth > w) {
        // Centred, a text that does not fit would lose both ends: it shows its start.
        scrollFraction = 0.0f;
    } else if (textAlignment.horizontal == 2) {
        scrollFraction = 0.5f;
        textOffsetX = (w - textWidth) * 0.5f;
    } else if (textAlignment.horizontal == 3) {
        scrollFraction = 1.0f;
        textOffsetX = w - textWidth;
    }
    if (textAlignment.vertical == 2)
        textOffsetY = (textRect.height - lineHeight) * 0.5f;
    else if (textAlignment.vertical == 3)
        textOffsetY = textRect.height - lineHeight;
}

void GUITextField::RefreshCaret(Graphics2D& g) {
    caretDirty = false;
    caretX = MeasurePrefix(g, caret.column);
    if (!scrollToCaret) return;
    scrollToCaret = false;
    const float w = textRect.width;
    if (textWidth > w) {
        const float v = textOffsetX + caretX;
        if (v < 0.0f) {
            scrollFraction = -caretX / (w - textWidth);
            offsetsDirty = true;
        } else if (v > w) {
            scrollFraction = (w - caretX) / (w - textWidth);
            offsetsDirty = true;
        }
    }
}

double GUITextField::CaretBrightness(int64_t t) {
    if (t < 600000) return 1.0;
    return std::fabs(std::cos(static_cast<double>(t - 600000) * 0.0000045)) * 0.66 + 0.33;
}

void GUITextField::DrawContent(Graphics2D& g) {
    if (metricsDirty) {
        lineHeight = g.GetFontLineHeight(fontSize, fontId);
        fontAscender = g.GetFontAscender(fontSize, fontId);
        metricsDirty = false;
        measureDirty = offsetsDirty = caretDirty = true;
    }
    if (measureDirty) {
        textWidth = g.MeasureText(fontSize, text, fontId);
        textLength = UTF8Length(text);
        measureDirty = false;
    }
    if (offsetsDirty) RefreshOffsets();
    if (caretDirty || scrollToCaret) {
        RefreshCaret(g);
        // Scrolling to the caret moved the text.
        if (offsetsDirty) RefreshOffsets();
    }

    if (focused && editable) {
        if (HasFlag(Rounded))
            g.DrawRoundedRect(frame, outlineColor, 1.0f, 3.0f);
        else
            g.DrawRect(frame, outlineColor, 1.0f);
    }
    double f = 1.0;
    if (focused && caretBlink) f = CaretBrightness((Now() - lastInputTime));

    const bool placeholderShown = !focused && text.empty() && !placeholder.empty();
    // Text, selection and placeholder stay inside the text rectangle, however narrow it is.
    const bool clip = textWidth > textRect.width || lineHeight > textRect.height ||
                      (placeholderShown && g.MeasureText(fontSize, Clean(placeholder), fontId) > textRect.width);
    if (clip) {
        const GUIPoint o = ConvertPointToWindow(GUIPoint(textRect.x, textRect.y));
        g.PushClipRectAbsolute(Rectangle<int>(static_cast<int>(o.x), static_cast<int>(o.y),
                                              std::max(0, static_cast<int>(textRect.width)),
                                              std::max(0, static_cast<int>(textRect.height))));
    }
    if (HasSelection()) {
        const GUITextSelection sel = GetSelection();
        const float s0 = MeasurePrefix(g, sel.start.column);
        const float s1 = MeasurePrefix(g, sel.end.column);
        g.FillRect(Rectangle<float>(textRect.x + textOffsetX + s0, textRect.y + textOffsetY, s1 - s0, lineHeight),
                   selectionColor);
    }
    if (placeholderShown) {
        const Color c(textColor.r, textColor.g, textColor.b, textColor.a * 0.33f);
        // The placeholder is the owner's text, drawn without markup.
        g.DrawTextInRect(textRect, fontSize, c, textAlignment.horizontal, textAlignment.vertical, Clean(placeholder),
                         fontId, 0);
    }
    const Color tc = HasFlag(Enabled) ? textColor : Color(textColor.r, textColor.g, textColor.b, textColor.a * 0.5f);
    g.DrawText(Graphics2DPoint{textRect.x + textOffsetX, textRect.y + textOffsetY + fontAscender}, fontSize, tc, text,
               fontId, frame.width + std::fabs(textOffsetX), 0);
    if (clip) g.PopClipRect();

    if (focused && editable) {
        const float x = textRect.x + textOffsetX + caretX;
        const float y = textRect.y + textOffsetY;
        if (frame.x <= x && x <= frame.x + frame.width && frame.y <= y && y <= frame.y + frame.height) {
            const float ff = static_cast<float>(f);
            g.FillRect(Rectangle<float>(x, y, std::max(scale, 1.0f), lineHeight),
                       Color(cursorColor.r * ff, cursorColor.g * ff, cursorColor.b * ff, cursorColor.a * ff));
        }
    }
}

// ---- pointer input

uint64_t GUITextField::GetTextIndexAtX(float x) {
    if (textWidth > textRect.width)
        x -= textOffsetX;
    else if (textAlignment.horizontal == 2)
        x -= (textRect.width - textWidth) * 0.5f;
    else if (textAlignment.horizontal == 3)
        x -= textRect.width - textWidth;
    Graphics2D* g = GUI::GraphicsOfCurrentDisplay();
    if (!g) return 0;
    return g->GetTextIndexAtX(fontSize, text, fontId, x);
}

uint64_t GUITextField::HitIndex(float wx, float wy) {
    const GUIPoint p = ConvertPointFromWindow(GUIPoint(wx, wy));
    return GetTextIndexAtX(p.x - frame.x - insetLeft);
}

void GUITextField::HandlePointers(const std::vector<Pointer>& pointers) {
    if (!markedText.empty() || pointers.empty()) return;
    lastInputTime = Now();
    GUIView::HandlePointers(pointers);
    const Pointer& first = pointers.front();
    if (first.phase != PointerPhase::UP) return;
    if (first.tapCount == 2) {
        SelectWord();
    } else if (first.tapCount == 3) {
        MoveToBeginningOfLine(false);
        MoveToEndOfLineAndModifySelection(false);
    }
}

void GUITextField::OnPointerDown(int, float x, float y, int) {
    Display* d = Display::GetCurrent();
    const bool shift = d && (d->GetKeyState(kKeyLeftShift) == 2 || d->GetKeyState(kKeyRightShift) == 2);
    const uint64_t i = HitIndex(x, y);
    if (shift) {
        if (!selectionEmpty) {
            const GUITextSelection sel = GetSelection();
            const uint64_t s = sel.start.column, e = sel.end.column;
            uint64_t a;
            if (i <= s)
                a = e;
            else if (i >= e)
                a = s;
            else
                a = (i - s < e - i) ? e : s;
            anchor = GUITextPosition(a, caret.row);
        } else {
            anchor = caret;
        }
        SetCaretIndex(i, true);
    } else {
        ClearSelection();
        SetCaretPosition(GUITextPosition(i, caret.row), true);
        anchor = caret;
    }
    selectionEmpty = anchor == caret;
}

void GUITextField::OnPointerDrag(int, float x, float y, int) {
    SetCaretPosition(GUITextPosition(HitIndex(x, y), caret.row), true);
    selectionEmpty = anchor.column == caret.column;
}

void GUITextField::OnPointerEnter() {
    if (Display* d = Display::GetCurrent()) d->PushCursor(kCursorText);
}

void GUITextField::OnPointerLeave() {
    if (Display* d = Display::GetCurrent()) d->PopCursor();
}

// ---- keys and focus

void GUITextField::Commit() {
    if (text == committedText) return;
    committedText = text;
    commitEvent.Notify(this, VoidEventArg());
}

bool GUITextField::OnKeyDown(const Display::KeyEventData& k) {
    if (!editable || !markedText.empty()) return true;
    lastInputTime = Now();
    if (k.state != 2) return true;
    const bool shift = (k.modifiers & kShift) != 0;
    const bool control = (k.modifiers & kControl) != 0;
    const bool super = (k.modifiers & kSuper) != 0;
    switch (k.key) {
    case kKeyEnter:
    case kKeyKeypadEnter: Commit(); break;
    case kKeyBackspace:
        if (control)
            DeleteWordBackward();
        else
            DeleteBackward();
        break;
    case kKeyDelete:
        if (control)
            DeleteWordForward();
        else
            DeleteForward();
        break;
    case kKeyLeft:
        if (super)
            shift ? MoveToBeginningOfLineAndModifySelection(false) : MoveToBeginningOfLine(false);
        else if (control)
            shift ? MoveWordLeftAndModifySelection() : MoveWordLeft();
        else
            shift ? MoveLeftAndModifySelection() : MoveLeft();
        break;
    case kKeyRight:
        if (super)
            shift ? MoveToEndOfLineAndModifySelection(false) : MoveToEndOfLine(false);
        else if (control)
            shift ? MoveWordRightAndModifySelection() : MoveWordRight();
        else
            shift ? MoveRightAndModifySelection() : MoveRight();
        break;
    case kKeyUp:
        if (super)
            shift ? MoveToBeginningOfDocumentAndModifySelection() : MoveToBeginningOfDocument();
        else
            shift ? MoveUpAndModifySelection() : MoveUp();
        break;
    case kKeyDown:
        if (super)
            shift ? MoveToEndOfDocumentAndModifySelection() : MoveToEndOfDocument();
        else
            shift ? MoveDownAndModifySelection() : MoveDown();
        break;
    case kKeyHome: shift ? MoveToBeginningOfLineAndModifySelection(false) : MoveToBeginningOfLine(false); break;
    case kKeyEnd: shift ? MoveToEndOfLineAndModifySelection(false) : MoveToEndOfLine(false); break;
    default: break;
    }
    return true;
}

void GUITextField::OnFocusGained() {
    focused = true;
    offsetsDirty = true;
    committedText = text;
    if (selectAllOnFocus) SelectAll();
    focusGainedEvent.Notify(this, VoidEventArg());
}

void GUITextField::OnFocusLost() {
    focused = false;
    offsetsDirty = true;
    SetCaretPosition(GUITextPosition(0, 0), false);
    anchor = caret;
    selectionEmpty = true;
    Commit();
    focusLostEvent.Notify(this, VoidEventArg());
}

V_GUI_VIEW_FACTORY(textField, GUITextField)

void LinkGUITextFieldUnit() {}

} // namespace v
