/*
 * Implements a single-line editable text field that keeps its text as cleaned UTF-8, split into
 * pieces of about 256 code points so that edits, measuring and drawing touch only the pieces
 * involved. Every way text comes in (SetText, typing, taken text, input-method composition) passes
 * through Clean and then InsertClean or EraseAt, which update text, pieces and the code-point
 * length together. Caret, anchor and selectionEmpty describe the selection in code-point columns.
 * Edits queue undo records in pendingUndoActions and commit each step as one group. Dirty flags
 * defer font metrics, piece widths, scroll offsets and the caret position to DrawContent, which
 * recomputes them in that order before drawing.
 */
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
#include <cmath>
#include <new>
#include <string>

namespace v {

namespace {

// Key codes compared with KeyEventData::key and Display::GetKeyState; the three bit values after
// them are tested against KeyEventData::modifiers, and kCursorText is the cursor pushed while the
// pointer is over the field.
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

// The bytes of valid UTF-8 that start at byte i of s and Clean changes, 0 for none; what they
// become in `blank`.
size_t ControlAt(const std::string& s, size_t i, bool& blank) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Most bytes return here at once; 0xC2 and 0xE2 lead both ordinary characters and the two- and
    // three-byte controls, so they need the following bytes. Bytes past the end read as 0, which
    // matches none of the continuations tested below.
    if (c >= 0x20 && c != 0x7F && c != 0xC2 && c != 0xE2) return 0;
    const unsigned char next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    const unsigned char third = i + 2 < s.size() ? static_cast<unsigned char>(s[i + 2]) : 0;
    blank = true;
    // CR LF is one break: both bytes go and a single blank replaces them, so "a\r\nb" cleans to "a
    // b", not "a  b".
    if (c == '\r' && next == '\n') return 2;
    if (c == '\r' || c == '\n' || c == '\t') return 1;
    // C1 controls; the next-line control is a line break.
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
        // Only C2 85 becomes a blank; every other C2 80 to C2 9F pair is dropped whole.
        blank = next == 0x85;
        return 2;
    }
    // Line and paragraph separators.
    if (c == 0xE2 && next == 0x80 && (third == 0xA8 || third == 0xA9)) return 3;
    // Reached for 0xC2 or 0xE2 starting an ordinary character (0, kept) or for any other ASCII
    // control or DEL (1 byte, dropped without a blank).
    blank = false;
    return c < 0x20 || c == 0x7F ? 1 : 0;
}

// Cleans valid UTF-8 in place: the text only shrinks, so it keeps its storage.
void CleanValid(std::string& s) {
    // out never passes i: each step writes at most one byte for at least one byte read, so the
    // result can overwrite bytes already read. Example: "x\ty" followed by a 0x01 byte becomes "x
    // y".
    size_t out = 0;
    for (size_t i = 0; i < s.size();) {
        bool blank = false;
        const size_t n = ControlAt(s, i, blank);
        if (n == 0) {
            s[out++] = s[i++];
        } else {
            if (blank) s[out++] = ' ';
            i += n;
        }
    }
    s.resize(out);
}

void CleanInPlace(std::string& s) {
    // Repair comes first because ControlAt and the later unchecked decoding assume valid UTF-8.
    if (!UTF8IsValid(s)) s = UTF8ReplaceInvalid(s);
    CleanValid(s);
}

std::string Clean(const std::string& s) {
    std::string out = UTF8IsValid(s) ? s : UTF8ReplaceInvalid(s);
    CleanValid(out);
    return out;
}

// Whether Clean would give s back unchanged.
bool IsClean(const std::string& s) {
    // Invalid UTF-8 is always changed by the repair, so it is never clean.
    if (!UTF8IsValid(s)) return false;
    bool blank = false;
    // Testing every byte, continuation bytes included, is harmless: those lie in 0x80 to 0xBF, so
    // ControlAt returns 0 for them.
    for (size_t i = 0; i < s.size(); ++i)
        if (ControlAt(s, i, blank) > 0) return false;
    return true;
}

// Word characters of the field: ASCII letters, digits and the underscore.
bool IsWord(char32_t c) { return (c < 128) && (std::isalnum(static_cast<int>(c)) || c == '_'); }

// True for code points in Poco's separator category; SelectWord uses it to choose which kind of
// run to select around the caret.
bool IsSeparator(char32_t c) {
    Poco::Unicode::CharacterProperties props;
    Poco::Unicode::properties(static_cast<int>(c), props);
    return props.category == Poco::Unicode::UCP_SEPARATOR;
}

// Pieces of the text hold this many code points, and are split at twice as many.
constexpr uint32_t kPieceCodePoints = 256;

// True for any byte that is not a UTF-8 continuation byte (10xxxxxx), so moving to the next such
// byte crosses exactly one code point.
bool IsLead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// A string of more than this that shrinks to under a quarter of its storage gives the storage
// back: a deleted long paste returns its memory, while typing on a short text copies nothing.
constexpr size_t kSpareCapacity = 64 * 1024;

void ReleaseSpareCapacity(std::string& s) {
    // Example: capacity 200 KiB holding 40 KiB shrinks, since 40 is under 50; a capacity of
    // exactly 64 KiB never shrinks, however small the text.
    if (s.capacity() > kSpareCapacity && s.size() < s.capacity() / 4) s.shrink_to_fit();
}

// Storage for at least `needed` bytes: room to type on beyond them, and half as much again as
// the text held, so that typing on a long text seldom copies it. A long paste adds only the
// room: beside the pasted text and its undo record, storage of half its size would be another
// half copy of it.
void Reserve(std::string& s, size_t needed) {
    // Example: typing one byte onto a 10-byte text whose capacity is full reserves max(11 + 65536,
    // 15) = 65547 bytes; a full 100000-byte text growing by 10 reserves max(165546, 150000) =
    // 165546.
    if (s.capacity() < needed) s.reserve(std::max(needed + kSpareCapacity, s.size() + s.size() / 2));
}

// The byte n code points on from byte `from` of valid UTF-8, at most byte `end` (which starts a
// code point); the code points passed in `passed`.
size_t Advance(const std::string& s, size_t from, uint64_t n, uint64_t& passed, size_t end = std::string::npos) {
    // Stops early at end, and passed then counts only the code points actually crossed, which
    // EraseAt relies on. Example: in "aé b" (é is two bytes), from 0 with n = 2 the result is byte
    // 3 and passed is 2.
    end = std::min(end, s.size());
    size_t i = from;
    passed = 0;
    while (passed < n && i < end) {
        ++i;
        while (i < end && !IsLead(s[i])) ++i;
        ++passed;
    }
    return i;
}

// The code point at byte i (which starts one) of valid UTF-8, and the byte after it.
char32_t CodePointAt(const std::string& s, size_t& i) {
    // utf8::unchecked::next does no validation, so i must start a code point of valid UTF-8, which
    // Clean keeps true for the field's text.
    auto it = s.begin() + static_cast<std::ptrdiff_t>(i);
    const char32_t c = utf8::unchecked::next(it);
    i = static_cast<size_t>(it - s.begin());
    return c;
}

// The code point before byte i (which starts one, or is the end), and the byte it starts at.
char32_t CodePointBefore(const std::string& s, size_t& i) {
    // Callers must pass i > 0, since at 0 the decrement would wrap. The loop steps back over
    // continuation bytes to the lead byte, then decodes forward from it.
    do {
        --i;
    } while (i > 0 && !IsLead(s[i]));
    size_t j = i;
    return CodePointAt(s, j);
}

} // namespace

// Colours come from the current theme; the flags make the field focusable, a pointer and hover
// target and a text-input view, and the undo history is capped at kUndoBytes.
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
    undoManager.maxBytes = kUndoBytes;
    ComputeTextRect();
}

// Stored and pending undo records were created with a pointer to this field; they are dropped here
// while the field still exists.
GUITextField::~GUITextField() {
    pendingUndoActions.clear();
    undoManager.Clear();
}

// ---- text access

std::string GUITextField::GetText() const { return text; }
std::string GUITextField::GetMarkedText() const { return markedText; }

void GUITextField::SetText(const std::string& raw) {
    // History goes even when the cleaned text equals the current one, so no recorded edit is
    // replayed onto a text set from outside.
    undoManager.Clear();
    const std::string s = Clean(raw);
    if (s == text) return;
    ClearSelection();
    // Caret and anchor return to column 0 of row 0, which is valid for any new text.
    anchor = GUITextPosition(0, 0);
    SetCaretPosition(GUITextPosition(0, 0), false);
    text = s;
    // The new text also becomes the committed text, so setting it does not by itself raise
    // commitEvent on Enter or focus loss.
    committedText = s;
    ReleaseSpareCapacity(text);
    ReleaseSpareCapacity(committedText);
    // Columns everywhere in the field count code points, not bytes.
    textLength = UTF8Length(s);
    // The pieces are rebuilt lazily by FindPiece or MeasurePieces rather than here.
    piecesDirty = true;
    offsetsDirty = caretDirty = measureDirty = true;
}

// ---- the pieces

std::vector<GUITextField::Piece> GUITextField::PiecesOf(const std::string& s, size_t from, size_t to) {
    // Splits bytes [from, to) into consecutive pieces of kPieceCodePoints code points, the last
    // holding the rest; an empty range gives no pieces. Example: 600 ASCII bytes give pieces of
    // 256, 256 and 88.
    std::vector<Piece> out;
    // Every piece but the last holds a piece's code points, at least as many bytes.
    out.reserve((to - from) / kPieceCodePoints + 1);
    for (size_t i = from; i < to;) {
        Piece p;
        uint64_t n = 0;
        const size_t next = Advance(s, i, kPieceCodePoints, n, to);
        p.bytes = static_cast<uint32_t>(next - i);
        p.codePoints = static_cast<uint32_t>(n);
        out.push_back(p);
        i = next;
    }
    return out;
}

// const because the pieces are a cache: piecesBytes records the text size they describe, and any
// size that differs from it makes the next FindPiece or MeasurePieces rebuild them.
void GUITextField::RebuildPieces() const {
    pieces = PiecesOf(text, 0, text.size());
    piecesDirty = false;
    piecesBytes = text.size();
}

void GUITextField::SplitPiece(size_t index, size_t byte) {
    // Without the memory for its parts the piece stays whole: longer than the standard, and
    // still right.
    try {
        const std::vector<Piece> parts = PiecesOf(text, byte, byte + pieces[index].bytes);
        // Reserving before the erase means a failed allocation comes before the vector changes;
        // after it, erase and insert stay within the reserved storage.
        pieces.reserve(pieces.size() + parts.size() - 1);
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(index));
        pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(index), parts.begin(), parts.end());
    } catch (const std::bad_alloc&) {
    }
}

// Sums piece counts until the piece holding column; a column at or past the end falls to the last
// piece, and pieces.size() is returned only when there are no pieces, that is, when the text is
// empty. Example: pieces of 256, 256 and 100 code points and column 300 give index 1, pieceColumn
// 256 and pieceByte equal to piece 0's byte count.
size_t GUITextField::FindPiece(uint64_t column, uint64_t& pieceColumn, size_t& pieceByte) const {
    if (piecesDirty || piecesBytes != text.size()) RebuildPieces();
    pieceColumn = 0;
    pieceByte = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (column < pieceColumn + pieces[i].codePoints || i + 1 == pieces.size()) return i;
        pieceColumn += pieces[i].codePoints;
        pieceByte += pieces[i].bytes;
    }
    return pieces.size();
}

size_t GUITextField::ByteOffset(uint64_t column) const {
    uint64_t pieceColumn = 0, passed = 0;
    size_t pieceByte = 0;
    // Empty text maps to byte 0; past the end, Advance stops at text.size(), so a too-large column
    // maps to the end.
    if (FindPiece(column, pieceColumn, pieceByte) == pieces.size()) return 0;
    return Advance(text, pieceByte, column - pieceColumn, passed);
}

void GUITextField::InsertAt(uint64_t column, const std::string& s, uint64_t codePoints) {
    if (s.empty()) return;
    uint64_t pieceColumn = 0, passed = 0;
    size_t pieceByte = 0;
    const size_t index = FindPiece(column, pieceColumn, pieceByte);
    // What needs memory comes before the text changes: without it nothing changes.
    Reserve(text, text.size() + s.size());
    // No pieces means empty text; the new pieces were built before the insert, so a failed
    // allocation leaves text and pieces as they were.
    if (index == pieces.size()) {
        std::vector<Piece> fresh = PiecesOf(s, 0, s.size());
        text.insert(0, s);
        pieces.swap(fresh);
        piecesDirty = false;
        piecesBytes = text.size();
        return;
    }
    // The insertion lands inside the found piece, which grows by the inserted bytes and code
    // points; a column past the end clamps to the end of the text.
    text.insert(Advance(text, pieceByte, column - pieceColumn, passed), s);
    piecesBytes = text.size();
    Piece& p = pieces[index];
    p.bytes += static_cast<uint32_t>(s.size());
    p.codePoints += static_cast<uint32_t>(codePoints);
    // A negative width marks the piece for MeasurePieces to measure again.
    p.width = -1.0f;
    // Splits once the piece exceeds 512 code points, or when the insertion alone is over 2048
    // bytes even if it has few code points.
    if (p.codePoints > 2 * kPieceCodePoints || s.size() > 8 * kPieceCodePoints) SplitPiece(index, pieceByte);
}

void GUITextField::EraseAt(uint64_t column, uint64_t codePoints) {
    if (codePoints == 0) return;
    uint64_t firstColumn = 0, passed = 0;
    size_t firstByte = 0;
    const size_t first = FindPiece(column, firstColumn, firstByte);
    if (first == pieces.size()) return;
    // The pieces from the one holding the first erased code point to the one holding the last
    // become one, then standard pieces again.
    size_t last = first;
    // Gathers the pieces from the one holding the first erased code point up to the one holding
    // the last, summing their counts.
    uint64_t end = firstColumn + pieces[first].codePoints;
    size_t bytes = pieces[first].bytes;
    while (end < column + codePoints && last + 1 < pieces.size()) {
        ++last;
        end += pieces[last].codePoints;
        bytes += pieces[last].bytes;
    }
    // Byte range of the erased code points, from the start of the first gathered piece.
    const size_t from = Advance(text, firstByte, column - firstColumn, passed);
    const size_t to = Advance(text, from, codePoints, passed);
    text.erase(from, to - from);
    ReleaseSpareCapacity(text);
    piecesBytes = text.size();
    Piece merged;
    merged.bytes = static_cast<uint32_t>(bytes - (to - from));
    // passed is the number of code points actually erased, so a count past the end cannot make the
    // merged count wrong. Example: pieces of 256 and 256, erasing 10 from column 250: last becomes
    // 1, end 512, and the merged piece holds 502 code points, not enough to split.
    merged.codePoints = static_cast<uint32_t>(end - firstColumn - passed);
    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                 pieces.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    pieces[first] = merged;
    // A piece emptied by the erase is removed, so no zero-length piece remains.
    if (merged.codePoints == 0)
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(first));
    else if (merged.codePoints > 2 * kPieceCodePoints)
        SplitPiece(first, firstByte);
}

// Each piece is measured on its own bytes and only while its width is negative, so after an edit
// only the touched pieces are measured again.
void GUITextField::MeasurePieces(Graphics2D& g) {
    if (piecesDirty || piecesBytes != text.size()) RebuildPieces();
    size_t byte = 0;
    for (Piece& p : pieces) {
        if (p.width < 0.0f) p.width = g.MeasureText(fontSize, text.substr(byte, p.bytes), fontId);
        byte += p.bytes;
    }
}

// Adds the widths of whole pieces before the column, then measures the prefix inside its piece.
// Example: with pieces 300 and 200 wide and the column in the second, the result is 300 plus that
// prefix's width; a column at or past the end gives the full width.
double GUITextField::XOfColumn(Graphics2D& g, uint64_t column) {
    MeasurePieces(g);
    double x = 0.0;
    size_t byte = 0;
    uint64_t start = 0;
    for (const Piece& p : pieces) {
        if (column < start + p.codePoints) {
            uint64_t passed = 0;
            const size_t to = Advance(text, byte, column - start, passed);
            return x + g.MeasureText(fontSize, text.substr(byte, to - byte), fontId);
        }
        x += p.width;
        byte += p.bytes;
        start += p.codePoints;
    }
    return x;
}

// ---- caret and selection

GUITextPosition GUITextField::GetCaretPosition() const { return caret; }
// Returns the stored column unclamped; it may exceed textLength, which callers clamp.
uint64_t GUITextField::GetCaretIndex() const { return caret.column; }

void GUITextField::SetCaretPosition(const GUITextPosition& p, bool scroll) {
    // A caret that stays where it is still comes into view when asked: the text may have moved
    // under it.
    if (scroll) scrollToCaret = true;
    if (p == caret) return;
    caret = p;
    caretDirty = true;
}

void GUITextField::SetCaretIndex(uint64_t index, bool scroll) { SetCaretPosition(GUITextPosition(index, caret.row), scroll); }

bool GUITextField::HasSelection() const { return !selectionEmpty; }

// direction is 0 for no selection, 1 when the caret is the start of the selection, 2 when it is
// the end.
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
    // Both ends are clamped to the text, so a caret beyond the end reports the end.
    sel.start.column = std::min(sel.start.column, textLength);
    sel.end.column = std::min(sel.end.column, textLength);
    return sel;
}

// Orders the ends, clamps them to the text and puts them on row 0; direction 0 or 1 puts the caret
// at the start and the anchor at the end, 2 the reverse. Any other direction moves neither, but
// selectionEmpty is still recomputed.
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
    // Testing length against textLength - i avoids overflowing i + length. Example: i = 5 and a
    // length of UINT64_MAX select to textLength.
    const uint64_t end = length > textLength - i ? textLength : i + length;
    anchor = GUITextPosition(end, caret.row);
    selectionEmpty = anchor == caret;
}

void GUITextField::ClearSelection() {
    // While marked text exists it is held as the selection, so clearing is refused.
    if (markedText.empty()) selectionEmpty = true;
}

void GUITextField::SelectAll() {
    if (!markedText.empty()) return;
    anchor.column = 0;
    caret.column = textLength;
    caretDirty = true;
    // Empty text leaves no selection even though anchor and caret are set.
    selectionEmpty = textLength == 0;
}

std::string GUITextField::GetSelectedText() const {
    if (selectionEmpty) return std::string();
    const GUITextSelection sel = GetSelection();
    // Guards against a selection whose clamped ends meet.
    if (sel.end.column <= sel.start.column) return std::string();
    const size_t from = ByteOffset(sel.start.column);
    uint64_t passed = 0;
    return text.substr(from, Advance(text, from, sel.end.column - sel.start.column, passed) - from);
}

bool GUITextField::HasTextAt(uint64_t index, const std::string& t) const {
    if (index > textLength) return false;
    // compare with a count past the end compares only the bytes that remain, so a t running past
    // the end does not match.
    return text.compare(ByteOffset(index), t.size(), t) == 0;
}

void GUITextField::SelectWord() {
    if (!markedText.empty()) return;
    const uint64_t c = std::min(caret.column, textLength);
    const size_t at = ByteOffset(c);
    size_t i = at;
    // Looks for a separator right and left of the caret, resetting i after each lookup because
    // both helpers move it.
    const bool separatorRight = i < text.size() && IsSeparator(CodePointAt(text, i));
    i = at;
    const bool separatorLeft = i > 0 && IsSeparator(CodePointBefore(text, i));
    // Around a separator the run of non-word characters, else the run of word characters.
    const bool stopAtWord = separatorRight || separatorLeft;
    uint64_t right = 0, left = 0;
    // CodePointAt advances i even when the test fails, which is harmless as the loop then stops.
    // Example: in "foo bar" with the caret at 5, no separator touches it, so the word run gives
    // right 2 and left 1 and "bar" is selected; with the caret at 3 the space on its right makes
    // it select " ".
    for (i = at; i < text.size() && IsWord(CodePointAt(text, i)) != stopAtWord;) ++right;
    for (i = at; i > 0 && IsWord(CodePointBefore(text, i)) != stopAtWord;) ++left;
    GUITextSelection sel;
    sel.end = GUITextPosition(c + right, 0);
    sel.start = GUITextPosition(c - left, 0);
    sel.direction = 2;
    SetSelection(sel);
}

// ---- moves

void GUITextField::MoveCaretTo(uint64_t column) { SetCaretPosition(GUITextPosition(column, caret.row), true); }

uint64_t GUITextField::WordRightColumn() const {
    // Example: in "  foo bar" with the caret at 0, the two spaces and then "foo" are crossed,
    // giving column 5.
    uint64_t column = std::min(caret.column, textLength);
    size_t i = ByteOffset(column);
    bool word = false;
    // Over what is not a word, then over the word.
    while (i < text.size()) {
        size_t next = i;
        const bool w = IsWord(CodePointAt(text, next));
        if (word && !w) break;
        word = word || w;
        i = next;
        ++column;
    }
    return column;
}

uint64_t GUITextField::WordLeftColumn() const {
    // Mirror of WordRightColumn. Example: in "foo  bar" with the caret at 8, "rab" is crossed,
    // giving 5; from 5, the two spaces and "foo" give 0.
    uint64_t column = std::min(caret.column, textLength);
    size_t i = ByteOffset(column);
    bool word = false;
    while (i > 0) {
        size_t previous = i;
        const bool w = IsWord(CodePointBefore(text, previous));
        if (word && !w) break;
        word = word || w;
        i = previous;
        --column;
    }
    return column;
}

void GUITextField::MoveLeft() {
    if (!selectionEmpty) {
        const uint64_t start = GetSelection().start.column;
        ClearSelection();
        MoveCaretTo(start);
    } else if (caret.column > 0) {
        // Clamping handles a caret past the end: caret 10 with textLength 4 gives min(10, 5) - 1 =
        // 4, the end of the text.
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

// The field has one line, so up and the start of the document both mean the start of the line, and
// down the end.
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
    // Without a selection the extension starts from the caret.
    if (selectionEmpty) anchor = caret;
    MoveCaretTo(column);
    selectionEmpty = anchor == caret;
}

void GUITextField::MoveRightAndModifySelection() {
    // At the end there is nothing to extend over, so the selection is left alone.
    if (caret.column >= textLength) return;
    ModifySelectionTo(caret.column + 1);
}

void GUITextField::MoveLeftAndModifySelection() {
    if (caret.column == 0) return;
    // Uses the same clamp as MoveLeft for a caret past the end.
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

bool GUITextField::RecordsUndo() {
    // False while replaying undo or redo or composing (undoSuspended), or when the manager is
    // disabled; callers then change the text without a record.
    if (undoSuspended || !undoManager.enabled) return false;
    // A step begins: what adding it will drop goes now, so that a long edit does not hold its
    // record beside those of the long edits before it.
    if (pendingUndoActions.empty()) undoManager.MakeRoomForAction();
    return true;
}

void GUITextField::CommitPendingUndoActions() {
    if (pendingUndoActions.empty()) return;
    // swap empties pendingUndoActions for the next step; the AutoPtr built with shared set to true
    // adds a reference, so the local group and the manager each hold one.
    Poco::AutoPtr<UndoableActionGroup> group(new UndoableActionGroup());
    group->actions.swap(pendingUndoActions);
    undoManager.AddAction(Poco::AutoPtr<UndoableAction>(group.get(), true));
}

void GUITextField::InsertString(const std::string& raw) {
    // Only a text that cleaning changes is copied to clean it.
    if (&raw != &text && IsClean(raw)) {
        InsertClean(raw, nullptr);
    } else {
        std::string s = Clean(raw);
        InsertClean(s, &s);
    }
}

void GUITextField::InsertTakenText(std::string&& taken) {
    if (!editable) return;
    // The taken string is moved out, cleaned and trimmed in place, then passed as own so the undo
    // record can take it without another copy.
    std::string s = std::move(taken);
    CleanInPlace(s);
    ReleaseSpareCapacity(s);
    InsertClean(s, &s);
}

void GUITextField::InsertClean(const std::string& s, std::string* own) {
    // The replaced selection and the insertion are one undo step.
    if (!selectionEmpty) DeleteBackwardPending();
    // The caret may lie past the end; the insertion goes to the clamped column.
    const uint64_t at = std::min(caret.column, textLength);
    const uint64_t n = UTF8Length(s);
    // An own text moves into the record once the field's text holds a copy of it.
    GUITextUndoInsertText* record = nullptr;
    if (RecordsUndo()) {
        record = new GUITextUndoInsertText(this, own ? std::string() : s, at, n);
        pendingUndoActions.push_back(Poco::AutoPtr<UndoableAction>(record));
    }
    try {
        InsertAt(at, s, n);
    } catch (...) {
        // No memory for the text: nothing was inserted, and the record of it goes. A replaced
        // selection stays deleted, a step of its own.
        if (record) pendingUndoActions.pop_back();
        CommitPendingUndoActions();
        throw;
    }
    // Only now, with the field holding its copy, may the record take the string.
    if (record && own) record->text = std::move(*own);
    // Caret goes after the inserted text; textLength changes only after InsertAt succeeded.
    SetCaretPosition(GUITextPosition(at + n, caret.row), true);
    textLength += n;
    measureDirty = offsetsDirty = true;
    // Commits the optional deletion and the insertion together as one group.
    CommitPendingUndoActions();
}

// Leaves its record pending: DeleteBackward commits it alone, while InsertClean commits it with
// the insertion that follows. Example: in "aé" with the caret at 2, ByteOffset gives 3,
// CodePointBefore moves from to 1, and the two bytes of é are recorded and erased.
void GUITextField::DeleteBackwardPending() {
    if (selectionEmpty) {
        const uint64_t c = std::min(caret.column, textLength);
        if (c == 0) return;
        size_t from = ByteOffset(c);
        const size_t to = from;
        CodePointBefore(text, from);
        if (RecordsUndo())
            pendingUndoActions.push_back(new GUITextUndoDeleteBackward(this, text.substr(from, to - from), c - 1, 0));
        EraseAt(c - 1, 1);
        textLength -= 1;
        SetCaretPosition(GUITextPosition(c - 1, caret.row), true);
    } else {
        const GUITextSelection sel = GetSelection();
        const uint64_t start = sel.start.column;
        const uint64_t n = sel.end.column - start;
        if (RecordsUndo())
            pendingUndoActions.push_back(new GUITextUndoDeleteBackward(this, GetSelectedText(), start, n));
        EraseAt(start, n);
        textLength -= n;
        selectionEmpty = true;
        SetCaretPosition(GUITextPosition(start, caret.row), true);
    }
    measureDirty = offsetsDirty = true;
}

void GUITextField::DeleteBackward() {
    DeleteBackwardPending();
    CommitPendingUndoActions();
}

// Steps right and deletes backward, so the caret ends where it started and the record is a
// backward deletion.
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

// A step whose records do not match the text replays nothing; no step before or after it can
// match either, so the history goes.
void GUITextField::Undo() {
    // Refused during composition or when read-only; undoSuspended keeps the replayed edits from
    // recording new steps.
    if (!markedText.empty() || !editable || undoManager.GetUndoAction().isNull()) return;
    undoSuspended = true;
    const bool done = undoManager.Undo();
    undoSuspended = false;
    if (!done) undoManager.Clear();
}

void GUITextField::Redo() {
    if (!markedText.empty() || !editable || undoManager.GetRedoAction().isNull()) return;
    undoSuspended = true;
    const bool done = undoManager.Redo();
    undoSuspended = false;
    if (!done) undoManager.Clear();
}

void GUITextField::InsertText(const std::string& s) {
    if (editable) InsertString(s);
}

void GUITextField::SetMarkedText(const std::string& m, int, int) {
    if (!editable) return;
    // The first composition call removes an existing selection as a normal undoable step; later
    // calls find the previous marked text selected, and InsertClean replaces it.
    if (markedText.empty() && !selectionEmpty) DeleteBackward();
    markedText = Clean(m);
    // Composition changes are never recorded in the history.
    undoSuspended = true;
    GUITextSelection sel = GetSelection();
    // The new selection starts where the old one did and spans the new marked text. Example:
    // marking "ab" at column 4 selects 4 to 6; an empty m deletes the old marked text and leaves
    // no selection.
    sel.end.column = sel.start.column + UTF8Length(markedText);
    sel.direction = 2;
    InsertString(markedText);
    SetSelection(sel);
    undoSuspended = false;
}

// ---- settings

void GUITextField::ComputeTextRect() {
    // Text rectangle is the frame less the four insets.
    const Rectangle<float> r(frame.x + insetLeft, frame.y + insetTop, frame.width - insetLeft - insetRight,
                             frame.height - insetTop - insetBottom);
    if (r != textRect) {
        textRect = r;
        caretDirty = true;
    }
    // Offsets depend on the rectangle's width, so they are always refreshed; the caret only when
    // the rectangle changed.
    offsetsDirty = true;
}

void GUITextField::OnLayout() { ComputeTextRect(); }

void GUITextField::SetTextInsets(float top, float bottom, float left, float right) {
    // Unchanged insets do nothing, so no refresh is forced.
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
    // The given size is multiplied by the scale and floored. Example: 13 at scale 1.5 gives 19.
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
        // Font size and insets are rescaled by the ratio of the new scale to the old. Example:
        // scale 1 to 2 turns font size 13 into 26 and an inset of 4 into 8; the font size is
        // truncated to an int.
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

void GUITextField::RefreshOffsets() {
    // With a focused, overflowing text the negative offset is (w - textWidth) scaled by
    // scrollFraction: w 100, width 300 and fraction 0.5 give -100, while 0 shows the start and 1
    // the end. Horizontal value 3 puts the text's end at the right edge; vertical 2 centres the
    // line and 3 puts it at the bottom.
    offsetsDirty = false;
    textOffsetX = 0.0;
    textOffsetY = 0.0f;
    const double w = textRect.width;
    if (focused && textWidth > w) {
        textOffsetX = std::round((w - textWidth) * scrollFraction);
    } else if (textAlignment.horizontal == 2 && textWidth > w) {
        // Centred, a text that does not fit would lose both ends: it shows its start.
        scrollFraction = 0.0;
    } else if (textAlignment.horizontal == 2) {
        scrollFraction = 0.5;
        textOffsetX = (w - textWidth) * 0.5;
    } else if (textAlignment.horizontal == 3) {
        scrollFraction = 1.0;
        textOffsetX = w - textWidth;
    }
    if (textAlignment.vertical == 2)
        textOffsetY = (textRect.height - lineHeight) * 0.5f;
    else if (textAlignment.vertical == 3)
        textOffsetY = textRect.height - lineHeight;
}

// Measures the caret's x, then, if asked and the text overflows, picks the scroll fraction that
// brings the caret to the nearer edge. Example: w 100, width 300, offset 0, caretX 250 gives v
// 250, so the fraction becomes (100 - 250) / (100 - 300) = 0.75, an offset of -150 and the caret
// at x 100.
void GUITextField::RefreshCaret(Graphics2D& g) {
    caretDirty = false;
    caretX = XOfColumn(g, std::min(caret.column, textLength));
    if (!scrollToCaret) return;
    scrollToCaret = false;
    const double w = textRect.width;
    if (textWidth > w) {
        const double v = textOffsetX + caretX;
        if (v < 0.0) {
            scrollFraction = -caretX / (w - textWidth);
            offsetsDirty = true;
        } else if (v > w) {
            scrollFraction = (w - caretX) / (w - textWidth);
            offsetsDirty = true;
        }
    }
}

// Full brightness for the first 600000 units of Now() after input, then |cos| scaled into 0.33 to
// 0.99.
double GUITextField::CaretBrightness(int64_t t) {
    if (t < 600000) return 1.0;
    return std::fabs(std::cos(static_cast<double>(t - 600000) * 0.0000045)) * 0.66 + 0.33;
}

void GUITextField::DrawContent(Graphics2D& g) {
    // Order matters: new metrics invalidate every piece width, widths give textWidth, textWidth
    // feeds the offsets, and the offsets place the caret.
    if (metricsDirty) {
        lineHeight = g.GetFontLineHeight(fontSize, fontId);
        fontAscender = g.GetFontAscender(fontSize, fontId);
        metricsDirty = false;
        for (Piece& p : pieces) p.width = -1.0f;
        measureDirty = offsetsDirty = caretDirty = true;
    }
    if (measureDirty) {
        MeasurePieces(g);
        textWidth = 0.0;
        for (const Piece& p : pieces) textWidth += p.width;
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
    // Time since the last key or pointer input, so input restarts the blink at full brightness.
    if (focused && caretBlink) f = CaretBrightness((Now() - lastInputTime));

    // The placeholder shows only for an unfocused, empty field.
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
        // What lies beyond the text rectangle is left out: the whole of a long selection would
        // reach past float's precision.
        const double left = -textRect.width, right = 2.0 * textRect.width;
        const double s0 = std::max(left, textOffsetX + XOfColumn(g, sel.start.column));
        const double s1 = std::min(right, textOffsetX + XOfColumn(g, sel.end.column));
        if (s1 > s0)
            g.FillRect(Rectangle<float>(textRect.x + static_cast<float>(s0), textRect.y + textOffsetY,
                                        static_cast<float>(s1 - s0), lineHeight),
                       selectionColor);
    }
    if (placeholderShown) {
        const Color c(textColor.r, textColor.g, textColor.b, textColor.a * 0.33f);
        // The placeholder is the owner's text, drawn without markup.
        g.DrawTextInRect(textRect, fontSize, c, textAlignment.horizontal, textAlignment.vertical, Clean(placeholder),
                         fontId, 0);
    }
    // A disabled field draws its text at half opacity.
    const Color tc = HasFlag(Enabled) ? textColor : Color(textColor.r, textColor.g, textColor.b, textColor.a * 0.5f);
    // Only the pieces in view are laid out.
    MeasurePieces(g);
    double x = 0.0;
    size_t byte = 0, piece = 0;
    // Skips the pieces that end left of the rectangle, keeping their width and bytes to know where
    // drawing starts.
    while (piece < pieces.size() && textOffsetX + x + pieces[piece].width < 0.0) {
        x += pieces[piece].width;
        byte += pieces[piece].bytes;
        ++piece;
    }
    size_t bytes = 0;
    // Adds pieces while their start is still within the rectangle, so a piece straddling the right
    // edge is included.
    for (double end = x; piece < pieces.size() && textOffsetX + end <= textRect.width; ++piece) {
        end += pieces[piece].width;
        bytes += pieces[piece].bytes;
    }
    // When every piece is in view the whole text is passed without making a substring.
    if (bytes > 0)
        g.DrawText(Graphics2DPoint{textRect.x + static_cast<float>(textOffsetX + x), textRect.y + textOffsetY + fontAscender},
                   fontSize, tc, byte == 0 && bytes == text.size() ? text : text.substr(byte, bytes), fontId, 0.0f, 0);
    if (clip) g.PopClipRect();

    if (focused && editable) {
        const double cx = textOffsetX + caretX;
        // Far outside the frame it stays outside, within float's precision.
        const float x = textRect.x + static_cast<float>(std::max(-1e6, std::min(cx, 1e6)));
        const float y = textRect.y + textOffsetY;
        // The caret is drawn only when its top-left point lies within the frame.
        if (frame.x <= x && x <= frame.x + frame.width && frame.y <= y && y <= frame.y + frame.height) {
            const float ff = static_cast<float>(f);
            // At least one pixel wide, wider at larger scales.
            g.FillRect(Rectangle<float>(x, y, std::max(scale, 1.0f), lineHeight),
                       Color(cursorColor.r * ff, cursorColor.g * ff, cursorColor.b * ff, cursorColor.a * ff));
        }
    }
}

// ---- pointer input

uint64_t GUITextField::GetTextIndexAtX(float windowX) {
    // x is relative to the text rectangle's left edge; subtracting the offset or the alignment's
    // shift makes it relative to the text's start. Example: an overflowing text with offset -150
    // and x 20 looks up x 170.
    double x = windowX;
    if (textWidth > textRect.width)
        x -= textOffsetX;
    else if (textAlignment.horizontal == 2)
        x -= (textRect.width - textWidth) * 0.5;
    else if (textAlignment.horizontal == 3)
        x -= textRect.width - textWidth;
    Graphics2D* g = GUI::GraphicsOfCurrentDisplay();
    // Without graphics to measure with, or left of the text, the index is 0.
    if (!g || x <= 0.0) return 0;
    MeasurePieces(*g);
    // The piece under x, then the code point in it.
    double start = 0.0;
    size_t byte = 0;
    uint64_t column = 0;
    for (const Piece& p : pieces) {
        if (x < start + p.width)
            return column + g->GetTextIndexAtX(fontSize, text.substr(byte, p.bytes), fontId, static_cast<float>(x - start));
        start += p.width;
        byte += p.bytes;
        column += p.codePoints;
    }
    // Right of all the text, the caret goes to the end.
    return textLength;
}

uint64_t GUITextField::HitIndex(float wx, float wy) {
    const GUIPoint p = ConvertPointFromWindow(GUIPoint(wx, wy));
    // Converts window coordinates to the field's and subtracts the frame origin and left inset,
    // giving an x relative to the text rectangle.
    return GetTextIndexAtX(p.x - frame.x - insetLeft);
}

void GUITextField::HandlePointers(const std::vector<Pointer>& pointers) {
    // Pointer input is ignored during composition.
    if (!markedText.empty() || pointers.empty()) return;
    lastInputTime = Now();
    GUIView::HandlePointers(pointers);
    const Pointer& first = pointers.front();
    if (first.phase != PointerPhase::UP) return;
    // On release, a double tap selects the word around the caret and a triple tap selects the
    // whole line.
    if (first.tapCount == 2) {
        SelectWord();
    } else if (first.tapCount == 3) {
        MoveToBeginningOfLine(false);
        MoveToEndOfLineAndModifySelection(false);
    }
}

void GUITextField::OnPointerDown(int, float x, float y, int) {
    Display* d = Display::GetCurrent();
    // Shift counts as held when either shift key reports state 2.
    const bool shift = d && (d->GetKeyState(kKeyLeftShift) == 2 || d->GetKeyState(kKeyRightShift) == 2);
    const uint64_t i = HitIndex(x, y);
    if (shift) {
        if (!selectionEmpty) {
            const GUITextSelection sel = GetSelection();
            const uint64_t s = sel.start.column, e = sel.end.column;
            // The anchor becomes the selection end farther from the click. Example: selection 10
            // to 20 and a click at 12 keep 20 as anchor, selecting 12 to 20; a click at 5 selects
            // 5 to 20.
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
        // A plain press collapses the selection at the hit column, which OnPointerDrag then
        // extends from.
        anchor = caret;
    }
    selectionEmpty = anchor == caret;
}

void GUITextField::OnPointerDrag(int, float x, float y, int) {
    // The anchor stays where the press put it while the caret follows the pointer.
    SetCaretPosition(GUITextPosition(HitIndex(x, y), caret.row), true);
    selectionEmpty = anchor.column == caret.column;
}

void GUITextField::OnPointerEnter() {
    // Each enter pushes a cursor that the matching leave pops.
    if (Display* d = Display::GetCurrent()) d->PushCursor(kCursorText);
}

void GUITextField::OnPointerLeave() {
    if (Display* d = Display::GetCurrent()) d->PopCursor();
}

// ---- keys and focus

void GUITextField::Commit() {
    // commitEvent fires only when the text differs from the last committed one, set at SetText,
    // focus gain and each commit.
    if (text == committedText) return;
    committedText = text;
    ReleaseSpareCapacity(committedText);
    commitEvent.Notify(this, VoidEventArg());
}

bool GUITextField::OnKeyDown(const Display::KeyEventData& k) {
    // Always reports the key as handled; read-only fields and composition ignore keys but still
    // consume them.
    if (!editable || !markedText.empty()) return true;
    lastInputTime = Now();
    // Only key state 2 acts; other states just refresh the input time.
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
    // The text at focus gain is the baseline that Commit compares against.
    committedText = text;
    ReleaseSpareCapacity(committedText);
    if (selectAllOnFocus) SelectAll();
    focusGainedEvent.Notify(this, VoidEventArg());
}

void GUITextField::OnFocusLost() {
    focused = false;
    offsetsDirty = true;
    // Leaving the focus drops the selection and returns the caret to the start.
    SetCaretPosition(GUITextPosition(0, 0), false);
    anchor = caret;
    selectionEmpty = true;
    // Commit runs before focusLostEvent, so a changed text raises commitEvent first.
    Commit();
    focusLostEvent.Notify(this, VoidEventArg());
}

V_GUI_VIEW_FACTORY(textField, GUITextField)

void LinkGUITextFieldUnit() {}

} // namespace v
