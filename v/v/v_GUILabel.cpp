/*
 * Draws text labels, clickable hyperlinks and images, and registers all three with the view
 * factory. Text that is too wide is either cut with an ellipsis or wrapped into lines.
 * ESC-delimited markup is kept whole in both cases, and the result is cached per width. Changing
 * the text, font, size or scale clears those caches and flags the metrics for recomputing at the
 * next draw.
 */
#include "v/v_GUILabel.h"

#include "v/v_Display.h"
#include "v/v_GUIFactory.h"
#include "v/v_GUITheme.h"
#include "v/v_Graphics2D.h"
#include "v/v_Platform.h"
#include "v/v_Texture.h"

#include <utf8.h>

#include <vector>

namespace v {

int DefaultFont::id = 1;
int GUIDefaultFontSize = 12;
// The size is a reference to GUIDefaultFontSize, so changing either one changes both.
int& DefaultFont::size = GUIDefaultFontSize;

// ---- label

GUILabel::GUILabel() : GUILabel(std::string()) {}

// Vertical alignment 2 is the value that DrawContent's wrap path centres.
GUILabel::GUILabel(const std::string& text) : GUILabel(text, GUIDefaultFontSize, GUILayoutAlignment{1, 2}) {}

GUILabel::GUILabel(const std::string& text_, int fontSize_, const GUILayoutAlignment& alignment_)
    : horizontalAlignment(alignment_.horizontal), verticalAlignment(alignment_.vertical), fontSize(fontSize_),
      fontId(DefaultFont::id), text(text_) {
    // The theme colours are read once, at construction.
    GUITheme* theme = GUITheme::GetInstance();
    foregroundColor = theme->GetColor("label.text");
    backgroundColor = theme->GetColor("label.background");
}

void GUILabel::SetText(const std::string& value) {
    text = value;
    // The line height and width are recomputed at the next draw, the frame is refitted when
    // automaticWidth is set, and the cached elided and wrapped shapes are dropped.
    metricsDirty = true;
    widthUpdatePending = true;
    ForgetShapes();
}

std::string ElideText(Graphics2D& g, int fontSize, int fontId, const std::string& text, float width) {
    if (g.MeasureText(fontSize, text, fontId) <= width) return text;
    static const std::string kEllipsis = "\xE2\x80\xA6";
    // Byte offsets where a cut keeps the markup whole: before each shown character.
    std::vector<size_t> cuts;
    bool inMarkup = false;
    try {
        for (auto it = text.begin(); it != text.end();) {
            const size_t at = static_cast<size_t>(it - text.begin());
            const uint32_t c = utf8::next(it, text.end());
            if (c == 0x1B) {
                inMarkup = !inMarkup;
                continue;
            }
            if (!inMarkup) cuts.push_back(at);
        }
    } catch (const utf8::exception&) {
        // Text that is not valid UTF-8 is returned uncut.
        return text;
    }
    // The longest head that fits with the ellipsis; the ellipsis alone when none does.
    size_t lo = 0;
    size_t hi = cuts.size();
    while (lo + 1 < hi) {
        const size_t mid = (lo + hi) / 2;
        if (g.MeasureText(fontSize, text.substr(0, cuts[mid]) + kEllipsis, fontId) <= width)
            lo = mid;
        else
            hi = mid;
    }
    // With no shown character at all, the result is just the ellipsis.
    return (cuts.empty() ? std::string() : text.substr(0, cuts[lo])) + kEllipsis;
}

std::vector<std::string> WrapText(Graphics2D& g, int fontSize, int fontId, const std::string& text, float width) {
    std::vector<std::string> lines;
    if (g.MeasureText(fontSize, text, fontId) <= width) {
        lines.push_back(text);
        return lines;
    }
    // Words: runs between blanks outside markup.
    std::vector<std::string> words(1);
    bool inMarkup = false;
    for (char c : text) {
        if (c == '\x1b') inMarkup = !inMarkup;
        if (c == ' ' && !inMarkup) {
            words.emplace_back();
            continue;
        }
        words.back() += c;
    }
    // Every command of the text before a line, so that the line starts in the state the text
    // reached there.
    std::string markup;
    // Collects only complete ESC…ESC pairs; an unpaired trailing ESC is dropped.
    auto markupOf = [](const std::string& part) {
        std::string commands;
        size_t at = 0;
        while ((at = part.find('\x1b', at)) != std::string::npos) {
            const size_t end = part.find('\x1b', at + 1);
            if (end == std::string::npos) break;
            commands += part.substr(at, end - at + 1);
            at = end + 1;
        }
        return commands;
    };
    std::string line;
    bool empty = true;
    auto finish = [&] {
        // A single word wider than the line is cut with an ellipsis rather than overflowing. The
        // markup prefix makes each line start in the style the text had reached at that point.
        const std::string shown = ElideText(g, fontSize, fontId, markup + line, width);
        lines.push_back(shown);
        markup += markupOf(line);
        line.clear();
        empty = true;
    };
    for (const std::string& word : words) {
        if (empty) {
            line = word;
            empty = false;
            continue;
        }
        const std::string longer = line + " " + word;
        // The width is measured with the prefix included, so markup of earlier lines takes part in
        // the fit. For "ab cd ef" where "ab cd" fits and "ab cd ef" does not, the lines are "ab
        // cd" and "ef".
        if (g.MeasureText(fontSize, markup + longer, fontId) <= width) {
            line = longer;
        } else {
            finish();
            line = word;
            empty = false;
        }
    }
    if (!empty) finish();
    return lines;
}

void GUILabel::ForgetShapes() {
    // -1 matches no width DrawContent passes, because it only draws with positive widths, so the
    // next request rebuilds the shape.
    elidedWidth = -1.0f;
    wrappedWidth = -1.0f;
}

std::string GUILabel::ElidedText(Graphics2D& g, float width) {
    // The caches are keyed by width alone; the text, font and size setters clear them through
    // ForgetShapes.
    if (width == elidedWidth) return elided;
    elidedWidth = width;
    elided = ElideText(g, fontSize, fontId, text, width);
    return elided;
}

const std::vector<std::string>& GUILabel::WrappedLines(Graphics2D& g, float width) {
    if (width != wrappedWidth) {
        wrappedWidth = width;
        wrapped = WrapText(g, fontSize, fontId, text, width);
    }
    return wrapped;
}

float GUILabel::WrappedHeight(Graphics2D& g, float width) {
    // Empty text still counts as one line. Insets are removed to match the rectangle DrawContent
    // wraps in: insets of 4 and 4, a line height of 16 and three lines give 4 + 48 + 4 = 56.
    const float lines = text.empty() ? 1.0f : static_cast<float>(WrappedLines(g, width - insetLeft - insetRight).size());
    return insetTop + lines * g.GetFontLineHeight(fontSize, fontId) + insetBottom;
}

void GUILabel::SetFontSize(int size) {
    fontSize = size;
    metricsDirty = true;
    widthUpdatePending = true;
    ForgetShapes();
}

void GUILabel::SetFont(int id) {
    fontId = id;
    metricsDirty = true;
    widthUpdatePending = true;
    ForgetShapes();
}

void GUILabel::DrawContent(Graphics2D& g) {
    if (text.empty() || fontSize == 0) return;
    if (metricsDirty) {
        metricsDirty = false;
        lineHeight = g.GetFontLineHeight(fontSize, fontId);
        textWidth = g.MeasureText(fontSize, text, fontId);
    }
    // The frame is refitted to the text plus insets once per change, not on every draw.
    if (automaticWidth && widthUpdatePending) {
        widthUpdatePending = false;
        SetWidth(insetLeft + textWidth + insetRight);
    }
    const Rectangle<float> r(frame.x + insetLeft, frame.y + insetTop, frame.width - insetLeft - insetRight,
                             frame.height - insetTop - insetBottom);
    if (r.width <= 0.0f || r.height <= 0.0f) return;
    // Wrapping applies only to orientation 0 and only when the text is wider than the inner
    // rectangle; everything else takes the single-line path below.
    if (wrap && orientation == 0 && textWidth > r.width) {
        Color color = foregroundColor;
        if (!HasFlag(Enabled)) color.a *= 0.5f;
        // The lines as a block placed by the vertical alignment, each placed by the horizontal.
        const std::vector<std::string>& lines = WrappedLines(g, r.width);
        const float block = static_cast<float>(lines.size()) * lineHeight;
        // The wrap path clips only when the block of lines is taller than the inner rectangle.
        const bool cutOff = clipToBounds && block > r.height;
        if (cutOff)
            g.PushClipRect(Rectangle<int>(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                                          static_cast<int>(r.height)));
        float y = r.y;
        if (verticalAlignment == 2)
            y += (r.height - block) * 0.5f;
        else if (verticalAlignment == 3)
            y += r.height - block;
        for (const std::string& line : lines) {
            const Rectangle<float> lr(r.x, y, r.width, lineHeight);
            if (shadow) {
                // The shadow offset is the scale capped at 1, so it shrinks with the label but
                // never grows past one unit.
                const float m = scale < 1.0f ? scale : 1.0f;
                g.DrawTextInRectShadowed(lr, fontSize, color, horizontalAlignment, 2, line, fontId, 0,
                                         Graphics2DPoint{m, m}, shadowColor);
            } else {
                g.DrawTextInRect(lr, fontSize, color, horizontalAlignment, 2, line, fontId, 0);
            }
            y += lineHeight;
        }
        if (cutOff) g.PopClipRect();
        return;
    }
    bool clip = false;
    if (clipToBounds) {
        // Orientations 1 and 3 swap width and height in this test; they are treated as the rotated
        // cases.
        if (orientation == 0 || orientation == 2)
            clip = textWidth > r.width || lineHeight > r.height;
        else if (orientation == 1 || orientation == 3)
            clip = textWidth > r.height || lineHeight > r.width;
    }
    if (clip)
        g.PushClipRect(Rectangle<int>(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                                      static_cast<int>(r.height)));
    Color color = foregroundColor;
    if (!HasFlag(Enabled)) color.a *= 0.5f;
    // Only orientations 0 and 2 are elided. A disabled label draws at half alpha.
    const bool cut = elide && (orientation == 0 || orientation == 2) && textWidth > r.width;
    const std::string& shown = cut ? ElidedText(g, r.width) : text;
    if (shadow) {
        const float m = scale < 1.0f ? scale : 1.0f;
        g.DrawTextInRectShadowed(r, fontSize, color, horizontalAlignment, verticalAlignment, shown, fontId,
                                 orientation, Graphics2DPoint{m, m}, shadowColor);
    } else {
        g.DrawTextInRect(r, fontSize, color, horizontalAlignment, verticalAlignment, shown, fontId, orientation);
    }
    if (clip) g.PopClipRect();
}

void GUILabel::SetScale(float newScale) {
    if (newScale != scale) {
        // This relies on the current scale being nonzero. The font size is truncated: size 13
        // scaled by 0.5 becomes 6, and scaling back by 2 gives 12.
        const float ratio = newScale / scale;
        insetTop *= ratio;
        insetBottom *= ratio;
        insetLeft *= ratio;
        insetRight *= ratio;
        fontSize = static_cast<int>(static_cast<float>(fontSize) * ratio);
        metricsDirty = true;
        widthUpdatePending = true;
        ForgetShapes();
    }
    GUIView::SetScale(newScale);
}

// ---- hyperlink

GUIHyperlink::GUIHyperlink() : GUILabel() { Init(); }

GUIHyperlink::GUIHyperlink(const std::string& text_, int fontSize_, const GUILayoutAlignment& alignment_)
    : GUILabel(text_, fontSize_, alignment_), url(text_) {
    Init();
}

void GUIHyperlink::Init() {
    // Automatic width makes the frame hug the text, so the hit test in OnPointerUp matches what is
    // drawn.
    automaticWidth = true;
    widthUpdatePending = true;
    flags |= (1u << PointerTarget) | (1u << HoverTarget);
    flags &= ~(1u << HoverHighlight);
}

void GUIHyperlink::OnPointerUp(int, float x, float y, int) {
    const GUIPoint p = ConvertPointFromWindow(GUIPoint(x, y));
    // Releases outside the frame are ignored; the frame's edges count as inside.
    if (p.x < frame.x || p.x > frame.x + frame.width || p.y < frame.y || p.y > frame.y + frame.height) return;
    // An empty URL opens nothing, but clickEvent still fires.
    if (!url.empty()) OpenURL(url);
    clickEvent.Notify(this, VoidEventArg());
}

void GUIHyperlink::OnPointerEnter() {
    // Pairs with the pop in OnPointerLeave, so the cursor stack stays balanced.
    if (Display* d = Display::GetCurrent()) d->PushCursor(DisplayCursor::HAND);
}

void GUIHyperlink::OnPointerLeave() {
    if (Display* d = Display::GetCurrent()) d->PopCursor();
}

// ---- image

GUIImage::GUIImage() = default;

// Clearing the target detaches the texture before the holder goes away.
GUIImage::~GUIImage() { texture.SetTarget(nullptr); }

void GUIImage::SetTexture(Texture* t) { texture.SetTarget(t); }

Texture* GUIImage::GetTexture() const { return texture.GetTarget(); }

void GUIImage::DrawContent(Graphics2D& g) {
    // Only 2D textures are drawn; any other texture leaves the image blank.
    auto* t = dynamic_cast<Texture2D*>(texture.GetTarget());
    if (!t) return;
    Color tint = foregroundColor;
    if (!HasFlag(Enabled)) tint.a *= 0.5f;
    g.DrawImage(frame, tint, t, (imageFlags & 1u) != 0, (imageFlags & 2u) != 0, scaleMode, Graphics2DPoint{0, 0},
                Graphics2DPoint{1, 1}, horizontalAlignment, verticalAlignment);
}

// Each macro defines one global factory whose constructor registers the class by name, so
// GUIViewFactories::Create("label") returns a new GUILabel that the caller owns.
V_GUI_VIEW_FACTORY(label, GUILabel)
V_GUI_VIEW_FACTORY(hyperlink, GUIHyperlink)
V_GUI_VIEW_FACTORY(image, GUIImage)

void LinkGUILabelUnit() {}

} // namespace v
