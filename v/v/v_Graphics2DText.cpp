/*
 * Lays out UTF-8 text as textured glyph quads and draws them. MeasureText, GetTextIndexAtX and
 * FitText walk the code points and skip markup spans between pairs of escape characters. They sum
 * glyph advances scaled back by 1/scale. LayoutText turns the text into four vertices per glyph in
 * one of four run directions, applying italic, size and colour markup. DrawText and the in-rect
 * variants place that layout at a rounded origin and pass it to CopyGlyphQuads, which appends it
 * to the locked vertex and index buffers as batches. The shared glyphQuads member holds each
 * layout between LayoutText and the copies, so the shadowed variants copy the same quads twice,
 * shadow first.
 */
#include "v/v_Graphics2D.h"

#include "v/v_Buffer.h"
#include "v/v_FallbackFontIds.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_UTF8.h"

#include <utf8.h>

#include <cmath>
#include <cstring>

namespace v {

namespace {

// tan(10 degrees): the shear of italic glyphs.
const float kItalicShear = 0.17633049f;

// Fills position, colour and texture coordinates of one vertex; color must point at four bytes in
// R, G, B, A order.
void PutVertex(Graphics2DVertex& v, float x, float y, const uint8_t* color, float u, float tv) {
    v.x = x;
    v.y = y;
    v.r = color[0];
    v.g = color[1];
    v.b = color[2];
    v.a = color[3];
    v.u = u;
    v.v = tv;
}

} // namespace

// Tries the requested font first, then each fallback font the store knows, then '?' in the
// requested font. It returns false only when all of these fail.
bool Graphics2D::LookupGlyph(Graphics2DFont* font, int pixelSize, uint32_t codePoint, Graphics2DGlyph& out) {
    Graphics2DGlyph* glyph = fontStore->GetGlyph(font, pixelSize, codePoint);
    if (glyph == nullptr) {
        for (int id : FallbackFontIds) {
            // Skips the fallback entry that is the requested font, which has already failed.
            if (id == font->GetId()) continue;
            Graphics2DFont* fallback = fontStore->FindFont(id);
            if (fallback == nullptr) continue;
            glyph = fontStore->GetGlyph(fallback, pixelSize, codePoint);
            if (glyph != nullptr) break;
        }
    }
    if (glyph == nullptr) glyph = fontStore->GetGlyph(font, pixelSize, '?');
    if (glyph == nullptr) return false;
    // Copied at once: a later lookup may clear the glyph cache.
    out = *glyph;
    return true;
}

// Returns the total advance in unscaled units. Characters between two escapes, the escapes
// included, add nothing, and so do glyphs LookupGlyph cannot find. Invalid UTF-8 gives 0 rather
// than a partial width. Example: with scale 2 and size 12 the glyphs come at 24 pixels, and an
// advance of 20 pixels adds 10.
float Graphics2D::MeasureText(int size, const std::string& text, int font) {
    if (text.empty()) return 0.0f;
    Graphics2DFont* f = fontStore->FindFont(font);
    if (f == nullptr) return 0.0f;
    // Truncates toward zero: size 11 at scale 1.5 gives 16.5, and so 16.
    const int pixelSize = static_cast<int>(static_cast<float>(size) * scale);
    const float s = 1.0f / scale;
    float width = 0.0f;
    bool inMarkup = false;
    try {
        for (UTF8ConstIterator it = UTF8Begin(text), end = UTF8End(text); it != end; ++it) {
            const uint32_t c = *it;
            if (c == kTextMarkupEscape) {
                inMarkup = !inMarkup;
                continue;
            }
            if (inMarkup) continue;
            Graphics2DGlyph glyph;
            if (LookupGlyph(f, pixelSize, c, glyph)) width += s * glyph.advanceX;
        }
    } catch (const utf8::exception&) {
        return 0.0f;
    }
    return width;
}

// Returns a code-point index, not a byte offset. A glyph is the answer once x falls at or before
// 49% of its advance. Example: with advances of 10 and x = 14, the first glyph tests 4.9 >= 14 and
// fails, so position becomes 10. The second tests 14.9 >= 14 and succeeds, so the result is 1. An
// x past the end gives the count of all code points.
size_t Graphics2D::GetTextIndexAtX(int size, const std::string& text, int font, float x) {
    if (text.empty() || x <= 0.0f) return 0;
    Graphics2DFont* f = fontStore->FindFont(font);
    if (f == nullptr) return 0;
    const int pixelSize = static_cast<int>(static_cast<float>(size) * scale);
    const float s = 1.0f / scale;
    size_t index = 0;
    float position = 0.0f;
    bool inMarkup = false;
    try {
        for (UTF8ConstIterator it = UTF8Begin(text), end = UTF8End(text); it != end; ++it) {
            const uint32_t c = *it;
            if (c == kTextMarkupEscape) {
                inMarkup = !inMarkup;
            } else if (!inMarkup) {
                Graphics2DGlyph glyph;
                if (LookupGlyph(f, pixelSize, c, glyph)) {
                    const float a = s * glyph.advanceX;
                    if (position + 0.49f * a >= x) return index;
                    position += a;
                }
            }
            // Escapes, markup characters and glyphs that cannot be found are counted too, so the
            // index keeps matching code-point positions in the text.
            ++index;
        }
    } catch (const utf8::exception&) {
        return 0;
    }
    return index;
}

// Counts how many visible glyphs fit in maxWidth. Mode 0 keeps only glyphs that fit wholly. Mode 1
// also keeps the glyph that reaches or crosses the limit. Mode 2 keeps the crossing glyph when
// more of it lies inside the limit than beyond it. Any other mode counts nothing. cut is set when
// the walk stops at the limit.
void Graphics2D::FitText(int size, const std::string& text, size_t& count, float& width, bool& cut, float maxWidth,
                         int mode, int font) {
    // Outputs are reset first, so every early return before the loop reports nothing fitted. On
    // invalid UTF-8, the count and width reached so far stay in place.
    count = 0;
    width = 0.0f;
    cut = false;
    if (text.empty()) return;
    Graphics2DFont* f = fontStore->FindFont(font);
    if (f == nullptr) return;
    const int pixelSize = static_cast<int>(static_cast<float>(size) * scale);
    const float s = 1.0f / scale;
    bool inMarkup = false;
    try {
        for (UTF8ConstIterator it = UTF8Begin(text), end = UTF8End(text); it != end; ++it) {
            const uint32_t c = *it;
            if (c == kTextMarkupEscape) {
                inMarkup = !inMarkup;
                continue;
            }
            if (inMarkup) continue;
            Graphics2DGlyph glyph;
            if (!LookupGlyph(f, pixelSize, c, glyph)) continue;
            const float a = s * glyph.advanceX;
            const float w = width + a;
            // The unsigned cast sends negative modes to the default case.
            switch (static_cast<unsigned>(mode)) {
            case 0:
                if (w > maxWidth) {
                    cut = true;
                    return;
                }
                ++count;
                width = w;
                break;
            case 1:
                ++count;
                width = w;
                if (w >= maxWidth) {
                    cut = true;
                    return;
                }
                break;
            case 2:
                if (w < maxWidth) {
                    ++count;
                    width = w;
                    break;
                }
                // Example: width 90, maxWidth 100, advance 15 gives w 105. Then 10 inside exceeds
                // 5 beyond, so the glyph is kept with width 105.
                if (maxWidth - width > w - maxWidth) {
                    ++count;
                    width = w;
                }
                cut = true;
                return;
            default:
                break;
            }
        }
    } catch (const utf8::exception&) {
        return;
    }
}

// Appends to vertices without clearing them. width is set to the total advance of the emitted
// glyphs, but it is left untouched when the text is empty or the font is unknown. Layout stops at
// the first glyph that would pass a positive maxWidth, or at an unclosed markup escape, and keeps
// the quads already emitted.
void Graphics2D::LayoutText(std::vector<Graphics2DVertex>& vertices, float& width, int size, const Color& color,
                            const std::string& text, float maxWidth, int font, int direction) {
    // Invalid text raises the UTF-8 library's exception here, before anything is emitted
    // (UTF8Length answers 0 for it; walking the text raises).
    const size_t codePoints = UTF8Length(text);
    if (codePoints == 0 && !text.empty()) utf8::distance(text.begin(), text.end());
    Graphics2DFont* f = fontStore->FindFont(font);
    if (codePoints == 0 || f == nullptr) return;

    // Four vertices per code point is an upper bound, since markup and missing glyphs emit none.
    vertices.reserve(vertices.size() + 4 * codePoints);
    width = 0.0f;
    const float s = 1.0f / scale;
    Graphics2DTextMarkup base;
    ColorToRGBA8(base.color, color);
    base.pixelSize = static_cast<int>(static_cast<float>(size) * scale);
    // markup starts as a copy of base, and the bare 's' and 'c' commands restore base's values.
    Graphics2DTextMarkup markup = base;
    const int maxPixelSize = fontStore->GetMaxTextPixelSize();
    float px = 0.0f, py = 0.0f;

    UTF8ConstIterator it = UTF8Begin(text);
    const UTF8ConstIterator end = UTF8End(text);
    while (it != end) {
        const uint32_t c = *it;
        ++it;
        if (c == kTextMarkupEscape) {
            std::string command;
            bool closed = false;
            while (it != end) {
                const uint32_t d = *it;
                ++it;
                if (d == kTextMarkupEscape) {
                    closed = true;
                    break;
                }
                // Only the low byte of each command code point is kept.
                command.push_back(static_cast<char>(d & 0xFF));
            }
            // An unclosed command ends layout, and the glyphs before it stay.
            if (!closed) return;
            ApplyTextMarkupCommand(command, markup, base.color, base.pixelSize);
            continue;
        }

        Graphics2DGlyph g;
        // Clamped for each glyph, so markup cannot push the size below 1, or below the base size
        // when that is smaller. It also cannot push the size above the store's maximum, or above
        // the base size when that is larger.
        const int pixelSize = EffectiveTextPixelSize(markup.pixelSize, base.pixelSize, maxPixelSize);
        if (!LookupGlyph(f, pixelSize, c, g)) continue;

        const float a = s * g.advanceX;
        // The limit is checked against the advance at the effective size.
        if (maxWidth > 0.0f && width + a > maxWidth) return;
        width += a;

        // The shear moves the two vertices at the glyph's top edge by height times tan(10°),
        // slanting the glyph along the run direction.
        const float d = markup.italic ? static_cast<float>(g.height) * s * kItalicShear : 0.0f;
        const float bx = static_cast<float>(g.bearingX), by = static_cast<float>(g.bearingY);
        const float w = static_cast<float>(g.width), h = static_cast<float>(g.height);
        const uint8_t* col = markup.color;
        const size_t first = vertices.size();
        // The vector is resized before taking q, because resizing may reallocate.
        vertices.resize(first + 4);
        Graphics2DVertex* q = &vertices[first];
        // Direction 0 runs along +x with the baseline at py, 1 runs along +y, 2 along -x, and 3
        // along -y, each rotated a further quarter turn. In direction 0, q[0..3] are top-left,
        // top-right, bottom-left and bottom-right. An unknown direction yields degenerate quads at
        // the origin and leaves the pen where it is.
        switch (direction) {
        case 0:
            PutVertex(q[0], px + bx * s + d, py - by * s, col, g.uMin, g.vMin);
            PutVertex(q[1], px + (bx + w) * s + d, py - by * s, col, g.uMax, g.vMin);
            PutVertex(q[2], px + bx * s, py + (h - by) * s, col, g.uMin, g.vMax);
            PutVertex(q[3], px + (bx + w) * s, py + (h - by) * s, col, g.uMax, g.vMax);
            px += g.advanceX * s;
            py += g.advanceY * s;
            break;
        case 1:
            PutVertex(q[0], px + by * s, py + bx * s + d, col, g.uMin, g.vMin);
            PutVertex(q[1], px - (h - by) * s, py + bx * s, col, g.uMin, g.vMax);
            PutVertex(q[2], px + by * s, py + (bx + w) * s + d, col, g.uMax, g.vMin);
            PutVertex(q[3], px - (h - by) * s, py + (bx + w) * s, col, g.uMax, g.vMax);
            px += g.advanceY * s;
            py += g.advanceX * s;
            break;
        case 2:
            PutVertex(q[0], px - bx * s - d, py + by * s, col, g.uMin, g.vMin);
            PutVertex(q[1], px - (bx + w) * s - d, py + by * s, col, g.uMax, g.vMin);
            PutVertex(q[2], px - bx * s, py - (h - by) * s, col, g.uMin, g.vMax);
            PutVertex(q[3], px - (bx + w) * s, py - (h - by) * s, col, g.uMax, g.vMax);
            px -= g.advanceX * s;
            py -= g.advanceY * s;
            break;
        case 3:
            PutVertex(q[0], px - by * s, py - bx * s - d, col, g.uMin, g.vMin);
            PutVertex(q[1], px + (h - by) * s, py - bx * s, col, g.uMin, g.vMax);
            PutVertex(q[2], px - by * s, py - (bx + w) * s - d, col, g.uMax, g.vMin);
            PutVertex(q[3], px + (h - by) * s, py - (bx + w) * s, col, g.uMax, g.vMax);
            px -= g.advanceY * s;
            py -= g.advanceX * s;
            break;
        default:
            for (int i = 0; i < 4; ++i) PutVertex(q[i], 0.0f, 0.0f, col, 0.0f, 0.0f);
            break;
        }
    }
}

// Copies laid-out quads into the locked buffers, offset by the origin and optionally recoloured.
// Indices 0,1,2,2,1,3 are written relative to each quad's first vertex. quads holds four vertices
// per glyph. With skipLeftOfClip, a quad is dropped when its src[1] x plus skipOriginX lies left
// of clipRect.x. src[1] is the top-right corner in direction 0.
void Graphics2D::CopyGlyphQuads(const std::vector<Graphics2DVertex>& quads, float originX, float originY,
                                bool skipLeftOfClip, float skipOriginX, const uint8_t* colorOverride) {
    const uint64_t n = quads.size() / 4;
    // Flushes first when the whole layout would not fit after the pending vertices and indices.
    if (vertexCount + 4 * n >= maxVertices || indexCount + 6 * n >= maxIndices) Flush();

    static const uint16_t kOrder[6] = {0, 1, 2, 2, 1, 3};
    auto* vb = reinterpret_cast<Graphics2DVertex*>(vertexBuffer->Lock(BufferLockMode::Write));
    auto* ib = reinterpret_cast<uint16_t*>(indexBuffer->Lock(BufferLockMode::Write));
    uint32_t copied = 0;
    for (uint64_t q = 0; q < n; ++q) {
        const Graphics2DVertex* src = &quads[static_cast<size_t>(q * 4)];
        if (skipLeftOfClip && src[1].x + skipOriginX < static_cast<float>(clipRect.x)) continue;
        // A line longer than the buffers goes out in chunks, flushing whenever the next quad
        // would not fit.
        if (vertexCount + 4 * (copied + 1) >= maxVertices || indexCount + 6 * (copied + 1) >= maxIndices) {
            vertexBuffer->Unlock();
            indexBuffer->Unlock();
            // The quads copied so far are recorded as a batch before the flush. copied restarts at
            // zero, so later offsets are taken from vertexCount after the flush.
            if (copied > 0) AddBatch(4 * copied, 6 * copied, nullptr, nullptr);
            Flush();
            copied = 0;
            vb = reinterpret_cast<Graphics2DVertex*>(vertexBuffer->Lock(BufferLockMode::Write));
            ib = reinterpret_cast<uint16_t*>(indexBuffer->Lock(BufferLockMode::Write));
        }
        const uint32_t base = vertexCount + 4 * copied;
        Graphics2DVertex* dst = vb + base;
        for (int i = 0; i < 4; ++i) {
            dst[i] = src[i];
            dst[i].x += originX;
            dst[i].y += originY;
            if (colorOverride != nullptr) {
                dst[i].r = colorOverride[0];
                dst[i].g = colorOverride[1];
                dst[i].b = colorOverride[2];
                dst[i].a = colorOverride[3];
            }
        }
        uint16_t* idx = ib + indexCount + 6 * copied;
        for (int k = 0; k < 6; ++k) idx[k] = static_cast<uint16_t>(base + kOrder[k]);
        ++copied;
    }
    vertexBuffer->Unlock();
    indexBuffer->Unlock();
    // Records the last batch; it is called even when every quad was skipped.
    AddBatch(4 * copied, 6 * copied, nullptr, nullptr);
}

// Returns the number of glyph quads laid out, including any that CopyGlyphQuads drops left of the
// clip rectangle. The origin is rounded to whole pixels.
int Graphics2D::DrawText(const Graphics2DPoint& position, int size, const Color& color, const std::string& text,
                         int font, float maxWidth, int direction) {
    glyphQuads.clear();
    float width = 0.0f;
    LayoutText(glyphQuads, width, size, color, text, maxWidth, font, direction);
    if (glyphQuads.empty()) return 0;
    const float ox = std::roundf(position.x + translation.x);
    const float oy = std::roundf(position.y + translation.y);
    // Skipping by the clip's left edge is only asked for in direction 0 with clipping on.
    CopyGlyphQuads(glyphQuads, ox, oy, direction == 0 && clipping, ox, nullptr);
    return static_cast<int>(glyphQuads.size() / 4);
}

// The shadow is copied first so the text lands on top of it.
int Graphics2D::DrawTextShadowed(const Graphics2DPoint& position, int size, const Color& color,
                                 const std::string& text, int font, float maxWidth, int direction,
                                 const Graphics2DPoint& shadowOffset, const Color& shadowColor) {
    glyphQuads.clear();
    float width = 0.0f;
    LayoutText(glyphQuads, width, size, color, text, maxWidth, font, direction);
    if (glyphQuads.empty()) return 0;
    const float ox = std::roundf(position.x + translation.x);
    const float oy = std::roundf(position.y + translation.y);
    uint8_t shadow[4];
    ColorToRGBA8(shadow, shadowColor);
    const bool skip = direction == 0 && clipping;
    // Both copies test the clip against the unshadowed ox, so both drop the same quads.
    CopyGlyphQuads(glyphQuads, ox + shadowOffset.x, oy + shadowOffset.y, skip, ox, shadow);
    CopyGlyphQuads(glyphQuads, ox, oy, skip, ox, nullptr);
    return static_cast<int>(glyphQuads.size() / 4);
}

// Computes the pen origin that aligns the text in rect. It returns false when clipping is on and
// the translated rect misses the clip rectangle, or when nothing was laid out. W is the run's
// total advance, A the ascender and L the line height, all in unscaled units. A and L are 0 when
// the store has no metrics. Align value 2 centres and 3 moves to the end; other values keep the
// start.
bool Graphics2D::LayoutTextInRect(const Rectangle<float>& rect, int size, const Color& color, int alignAlong,
                                  int alignAcross, const std::string& text, int font, int direction,
                                  float& originX, float& originY) {
    if (clipping) {
        const float x = rect.x + translation.x, y = rect.y + translation.y;
        const float cx = static_cast<float>(clipRect.x), cy = static_cast<float>(clipRect.y);
        const float cr = cx + static_cast<float>(clipRect.width), cb = cy + static_cast<float>(clipRect.height);
        // Edges that only touch count as outside.
        if (x >= cr || x + rect.width <= cx || y >= cb || y + rect.height <= cy) return false;
    }
    glyphQuads.clear();
    float W = 0.0f;
    // Layout uses no width limit, so W is the full run.
    LayoutText(glyphQuads, W, size, color, text, 0.0f, font, direction);
    if (glyphQuads.empty()) return false;

    const float s = 1.0f / scale;
    const Graphics2DFontSize* metrics =
        fontStore->GetFontSize(fontStore->FindFont(font), static_cast<int>(static_cast<float>(size) * scale));
    const float A = metrics != nullptr ? metrics->ascender * s : 0.0f;
    const float L = metrics != nullptr ? metrics->lineHeight * s : 0.0f;

    float x = std::roundf(rect.x + translation.x);
    float y = std::roundf(rect.y + translation.y);
    const float rw = rect.width, rh = rect.height;
    const bool alongCentre = alignAlong == 2, alongEnd = alignAlong == 3;
    const bool acrossCentre = alignAcross == 2, acrossEnd = alignAcross == 3;
    // The baseline sits A inside the rect's leading edge across the run. Example for direction 0:
    // y 10, height 30, A 12, L 16, centred across, gives y = 10 + 12 + 7 = 29. Direction 1 starts
    // at the right edge running down, 2 at the bottom-right running left, and 3 at the bottom-left
    // running up.
    switch (direction) {
    case 0:
        y += A;
        if (alongCentre) x += (rw - W) / 2;
        else if (alongEnd) x += rw - W;
        if (acrossCentre) y += (rh - L) / 2;
        else if (acrossEnd) y += rh - L;
        break;
    case 1:
        x += rw - A;
        if (alongCentre) y += (rh - W) / 2;
        else if (alongEnd) y += rh - W;
        if (acrossCentre) x -= (rw - L) / 2;
        else if (acrossEnd) x -= rw - L;
        break;
    case 2:
        x += rw;
        y += rh - A;
        if (alongCentre) x -= (rw - W) / 2;
        else if (alongEnd) x -= rw - W;
        if (acrossCentre) y -= (rh - L) / 2;
        else if (acrossEnd) y -= rh - L;
        break;
    case 3:
        x += A;
        y += rh;
        if (alongCentre) y -= (rh - W) / 2;
        else if (alongEnd) y -= rh - W;
        if (acrossCentre) x += (rw - L) / 2;
        else if (acrossEnd) x += rw - L;
        break;
    default:
        break;
    }
    // Rounded again, because centring can add half pixels.
    originX = std::roundf(x);
    originY = std::roundf(y);
    return true;
}

void Graphics2D::DrawTextInRect(const Rectangle<float>& rect, int size, const Color& color, int alignAlong,
                                int alignAcross, const std::string& text, int font, int direction) {
    float ox = 0.0f, oy = 0.0f;
    if (!LayoutTextInRect(rect, size, color, alignAlong, alignAcross, text, font, direction, ox, oy)) return;
    // No left-of-clip skipping is used for text in a rect.
    CopyGlyphQuads(glyphQuads, ox, oy, false, 0.0f, nullptr);
}

void Graphics2D::DrawTextInRectShadowed(const Rectangle<float>& rect, int size, const Color& color,
                                        int alignAlong, int alignAcross, const std::string& text, int font,
                                        int direction, const Graphics2DPoint& shadowOffset,
                                        const Color& shadowColor) {
    float ox = 0.0f, oy = 0.0f;
    if (!LayoutTextInRect(rect, size, color, alignAlong, alignAcross, text, font, direction, ox, oy)) return;
    uint8_t shadow[4];
    ColorToRGBA8(shadow, shadowColor);
    // The shadow is copied before the text, so the text covers it.
    CopyGlyphQuads(glyphQuads, ox + shadowOffset.x, oy + shadowOffset.y, false, 0.0f, shadow);
    CopyGlyphQuads(glyphQuads, ox, oy, false, 0.0f, nullptr);
}

} // namespace v
