#pragma once

#include "v/v_Color.h"

#include <cstdint>
#include <string>

namespace v {

// A point or offset of the 2D renderer, in UI units.
struct Graphics2DPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// One vertex of the 2D renderer's vertex buffer: 20 bytes, no padding.
struct Graphics2DVertex {
    float x = 0.0f;
    float y = 0.0f;
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(Graphics2DVertex) == 20, "Graphics2DVertex must be 20 bytes");

// Each channel as 255 x c rounded half away from zero, kept as its low eight bits (no clamping).
uint8_t* ColorToRGBA8(uint8_t* out, const Color& color);

// The code point that opens and closes an inline command in drawn text.
constexpr uint32_t kTextMarkupEscape = 27;

// The state that inline commands change while a line is laid out.
struct Graphics2DTextMarkup {
    uint8_t color[4] = {0, 0, 0, 0};
    int pixelSize = 0;
    bool italic = false;
};

// Applies one command (the text between two ESC characters, one byte per code point): "i"
// toggles italic; "s" restores the base pixel size, "s<n>" adds n pixels; "c" restores the base
// colour, "c" and eight characters sets RRGGBBAA; anything else is ignored.
void ApplyTextMarkupCommand(const std::string& command, Graphics2DTextMarkup& state,
                            const uint8_t baseColor[4], int basePixelSize);

// The pixel size glyphs are fetched at: the markup's size kept between 1 (or the base when that
// is smaller) and maxPixelSize (or the base when that is larger), so that size commands can neither
// reach zero nor ask for glyphs the atlas cannot hold. Without size commands it is the base.
int EffectiveTextPixelSize(int markupPixelSize, int basePixelSize, int maxPixelSize);

} // namespace v
