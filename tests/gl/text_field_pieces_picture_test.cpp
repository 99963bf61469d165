// A text field holding a text of several pieces (a thousand code points of narrow, wide and
// multi-byte letters) on a real GL3 context. After an edit inside a middle piece it draws its
// text, caret and selection as a field given the final text at once does, and a click at either
// half of a glyph in any piece finds the column that the renderer's own measures of the text's
// prefixes give. Home brings a caret already at the start into view. Keeps the pictures under the
// build folder.

#include "gl_test_support.h"
#include "picture_fixture.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUITextField.h"
#include "v/v_Graphics2D.h"

#include <Poco/Timestamp.h>
#include <gtest/gtest.h>
#include <utf8.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

using R = v::Rectangle<float>;
constexpr int kWidth = 640;
constexpr int kHeight = 120;
// The edited field and the one given the final text; each is drawn while it has the focus.
const R kEditedFrame(10, 10, 620, 24);
const R kReferenceFrame(10, 60, 620, 24);
// Pieces of the field's text hold this many code points.
constexpr uint64_t kPiece = 256;

std::string Utf8(const std::u32string& s) {
    std::string out;
    utf8::utf32to8(s.begin(), s.end(), std::back_inserter(out));
    return out;
}

// n code points of narrow, wide, two- and three-byte letters in an irregular order, so that no
// two pieces measure the same.
std::u32string MixedText(size_t n) {
    const std::u32string words[] = {U"iii", U"W", U"caf\u00e9", U"\u20ac", U"WW", U"il", U" ", U"m\u00e9", U"Wi"};
    std::u32string s;
    unsigned seed = 11;
    while (s.size() < n) {
        seed = seed * 1103515245u + 12345u;
        s += words[(seed >> 8) % 9];
    }
    s.resize(n);
    return s;
}

// The rows of a rectangle of the window's pixels.
std::vector<uint8_t> Crop(const std::vector<uint8_t>& pixels, const R& r) {
    std::vector<uint8_t> out;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y) {
        const auto row = pixels.begin() + (y * kWidth + static_cast<int>(r.x)) * 4;
        out.insert(out.end(), row, row + static_cast<int>(r.width) * 4);
    }
    return out;
}

// Pixels of two crops of the same size that differ, and the column of the first.
int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int& firstX) {
    int n = 0;
    firstX = -1;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        if (!std::equal(a.begin() + static_cast<std::ptrdiff_t>(i), a.begin() + static_cast<std::ptrdiff_t>(i) + 3,
                        b.begin() + static_cast<std::ptrdiff_t>(i))) {
            if (n++ == 0) firstX = static_cast<int>(i / 4) % width;
        }
    return n;
}

class TextFieldPiecesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.Open(kWidth, kHeight));
        window.gui->backgroundColor = v::Color(0.12f, 0.12f, 0.14f, 1);
    }

    v::GUITextField* NewField(const R& frame) {
        auto* f = gltest::Add(window.gui, new v::GUITextField());
        f->SetFrame(frame);
        f->selectAllOnFocus = false;
        // The caret at full brightness in every picture.
        f->clock = [] { return Poco::Timestamp(0); };
        f->lastInputTime = Poco::Timestamp(0);
        return f;
    }

    // x of column c from the start of the text, as the renderer measures the prefix before it.
    double PrefixWidth(const v::GUITextField* f, const std::u32string& text, uint64_t c) {
        return window.gui->GetGraphics()->MeasureText(f->fontSize, Utf8(text.substr(0, c)), f->fontId);
    }

    // Focuses the field, scrolls it to its start and then to column `to` (which ends at the right
    // edge), selects from `from` to there when asked, and draws. The pixels of the window.
    std::vector<uint8_t> Show(v::GUITextField* f, uint64_t to, int64_t from = -1) {
        window.gui->SetFocus(f);
        f->SetCaretIndex(0, true);
        window.Draw(2);
        f->SetCaretIndex(to, true);
        window.Draw(2);
        if (from >= 0) f->Select(static_cast<uint64_t>(from), to - static_cast<uint64_t>(from));
        return window.Draw(2);
    }

    gltest::PictureWindow window;
};

// An edit inside a middle piece changes that piece's width: the text after it, the caret, the
// selection and the scroll position all follow from the widths of the pieces, so the field
// must show exactly what a field given the final text shows.
TEST_F(TextFieldPiecesTest, EditInAMiddlePieceShowsAsTheWholeTextSetAtOnce) {
    const std::u32string start = MixedText(1000);
    struct Edit {
        const char* name;
        uint64_t at;
        uint64_t replaced; // code points selected and replaced
        std::u32string inserted;
    } edits[] = {
        {"wide", 300, 0, U"WWW\u00e9W\u20acWW"},
        {"narrow_third_piece", 600, 0, U"iiiiiiiiii"},
        {"replaced", 280, 12, U"\u20acW"},
        {"deleted", 330, 25, U""},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        std::u32string final = start;
        final.replace(e.at, e.replaced, e.inserted);
        auto* edited = NewField(kEditedFrame);
        auto* reference = NewField(kReferenceFrame);
        edited->SetText(Utf8(start));
        reference->SetText(Utf8(final));
        // The edit made as a user makes it, with the field drawn before it: its pieces measured.
        Show(edited, e.at + e.replaced, static_cast<int64_t>(e.at));
        if (e.inserted.empty())
            edited->DeleteBackward();
        else
            edited->InsertText(Utf8(e.inserted));
        ASSERT_TRUE(edited->GetText() == Utf8(final));

        // The piece after the edited one starts here in the edited field.
        const uint64_t next = (e.at / kPiece + 1) * kPiece + e.inserted.size() - e.replaced;
        struct View {
            const char* name;
            uint64_t caret;
            int64_t from;
        } views[] = {
            {"caret after the edit", e.at + e.inserted.size(), -1},
            {"caret in the next piece", next + 40, -1},
            {"selection across the next piece's start", next + 30, static_cast<int64_t>(next) - 30},
            {"caret at the end", final.size(), -1},
        };
        std::vector<uint8_t> sheet;
        const R editedText(kEditedFrame.x - 2, kEditedFrame.y - 2, kEditedFrame.width + 4, kEditedFrame.height + 4);
        const R referenceText(kReferenceFrame.x - 2, kReferenceFrame.y - 2, kReferenceFrame.width + 4,
                              kReferenceFrame.height + 4);
        for (const View& view : views) {
            SCOPED_TRACE(view.name);
            const std::vector<uint8_t> a = Crop(Show(edited, view.caret, view.from), editedText);
            const double caretX = edited->caretX, textWidth = edited->textWidth;
            const std::vector<uint8_t> b = Crop(Show(reference, view.caret, view.from), referenceText);
            int firstX = 0;
            EXPECT_EQ(Differing(a, b, static_cast<int>(editedText.width), firstX), 0) << "first at x " << firstX;
            const uint64_t column = view.from >= 0 ? static_cast<uint64_t>(view.from) : view.caret;
            EXPECT_EQ(caretX, reference->caretX);
            EXPECT_EQ(caretX, PrefixWidth(edited, final, column));
            EXPECT_EQ(textWidth, reference->textWidth);
            EXPECT_EQ(textWidth, PrefixWidth(edited, final, final.size()));
            // Each view's edited field above the field given the final text.
            sheet.insert(sheet.end(), a.begin(), a.end());
            sheet.insert(sheet.end(), b.begin(), b.end());
            sheet.insert(sheet.end(), static_cast<size_t>(editedText.width) * 4 * 4, 0);
        }
        const int sheetWidth = static_cast<int>(editedText.width);
        gltest::WritePicture(std::string("text_field_pieces_edit_") + e.name + ".png", sheetWidth,
                             static_cast<int>(sheet.size() / 4 / static_cast<size_t>(sheetWidth)), sheet);
        window.gui->SetFocus(nullptr);
        window.gui->RemoveView(edited);
        window.gui->RemoveView(reference);
    }
}

// A point at the left quarter of a glyph gives the glyph's column, one at its right quarter the
// next column, in every piece of a text given at once and of one edited inside a middle piece:
// through GetTextIndexAtX for glyphs anywhere along the text, and through a click on the glyphs
// scrolled into view.
TEST_F(TextFieldPiecesTest, ClickFindsTheColumnTheRendererMeasuresInEveryPiece) {
    const std::u32string start = MixedText(1000);
    std::u32string edited = start;
    const std::u32string inserted = U"WW\u00e9W\u20ac";
    edited.insert(300, inserted);
    struct Case {
        const char* name;
        std::u32string text;
        bool edit;
    } cases[] = {{"set at once", start, false}, {"edited in the second piece", edited, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* f = NewField(kEditedFrame);
        f->SetText(Utf8(c.edit ? start : c.text));
        Show(f, 320);
        if (c.edit) {
            f->SetCaretIndex(300, true);
            f->InsertText(Utf8(inserted));
            window.Draw(2);
        }
        ASSERT_TRUE(f->GetText() == Utf8(c.text));
        // Glyphs in the first piece, at the ends of the second, third and fourth and inside them.
        const uint64_t columns[] = {3, 255, 256, 257, 301, 400, 511, 512, 513, 530, 640, 767, 768, 769, 900, 998};
        const float quarters[] = {0.25f, 0.75f};
        int clicks = 0;
        for (uint64_t column : columns) {
            const double left = PrefixWidth(f, c.text, column), right = PrefixWidth(f, c.text, column + 1);
            ASSERT_GT(right, left) << column;
            for (float q : quarters) {
                const uint64_t expected = column + (q > 0.5f ? 1 : 0);
                const double x = left + q * (right - left);
                EXPECT_EQ(f->GetTextIndexAtX(static_cast<float>(f->textOffsetX + x)), expected)
                    << "column " << column << " at " << q;
                // The glyph in view, ten code points left of the right edge, then a click on it.
                Show(f, std::min<uint64_t>(column + 10, c.text.size()));
                const v::GUIPoint origin = f->ConvertPointToWindow(v::GUIPoint(f->textRect.x, f->textRect.y));
                const float wx = origin.x + static_cast<float>(f->textOffsetX + x);
                ASSERT_GT(wx, origin.x);
                ASSERT_LT(wx, origin.x + f->textRect.width);
                window.Click(v::GUIPoint(wx, origin.y + f->textRect.height * 0.5f));
                EXPECT_EQ(f->GetCaretIndex(), expected) << "click on column " << column << " at " << q;
                EXPECT_FALSE(f->HasSelection());
                ++clicks;
            }
        }
        EXPECT_EQ(clicks, 32);
        // The caret where the last click put it, near the end.
        window.Picture(std::string("text_field_pieces_click_") + (c.edit ? "edited" : "set") + ".png", 2);
        window.gui->SetFocus(nullptr);
        window.gui->RemoveView(f);
    }
}

// A field scrolled to the end of its text and then given another long text keeps its scroll
// while the caret goes to the start, out of view: Home (the caret already there) brings the
// start into view, as a fresh field shows it.
TEST_F(TextFieldPiecesTest, HomeShowsTheCaretWhereItAlreadyIs) {
    const std::u32string first = MixedText(600), second = MixedText(900);
    auto* fresh = NewField(kReferenceFrame);
    fresh->SetText(Utf8(second));
    const std::vector<uint8_t> start = Crop(Show(fresh, 0), kReferenceFrame);
    EXPECT_EQ(fresh->textOffsetX, 0.0);

    auto* f = NewField(kEditedFrame);
    f->SetText(Utf8(first));
    Show(f, first.size());
    ASSERT_LT(f->textOffsetX, 0.0);
    f->SetText(Utf8(second));
    window.Draw(2);
    ASSERT_EQ(f->GetCaretIndex(), 0u);
    EXPECT_LT(f->textOffsetX + f->caretX, 0.0); // the caret out of view
    v::Display::KeyEventData home;
    home.key = 268;
    home.state = 2;
    f->OnKeyDown(home);
    const std::vector<uint8_t> pixels = window.Picture("text_field_home_after_set_text.png", 2);
    EXPECT_EQ(f->textOffsetX, 0.0);
    int firstX = 0;
    EXPECT_EQ(Differing(Crop(pixels, kEditedFrame), start, static_cast<int>(kEditedFrame.width), firstX), 0)
        << "first at x " << firstX;
}

} // namespace
