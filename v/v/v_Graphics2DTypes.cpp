/*
 * Converts float colours to RGBA bytes, interprets the text markup commands that LayoutText
 * collects, and bounds the pixel size used for glyph lookups.
 */
#include "v/v_Graphics2DTypes.h"

#include <Poco/NumberParser.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace v {

namespace {

uint8_t ChannelToByte(float c) {
    float r = std::roundf(255.0f * c);
    if (!std::isfinite(r)) return 0;
    // Low eight bits of the rounded value, also for values beyond the int range.
    r = std::fmod(r, 256.0f);
    return static_cast<uint8_t>(static_cast<int>(r) & 0xFF);
}

} // namespace

uint8_t* ColorToRGBA8(uint8_t* out, const Color& color) {
    out[0] = ChannelToByte(color.r);
    out[1] = ChannelToByte(color.g);
    out[2] = ChannelToByte(color.b);
    out[3] = ChannelToByte(color.a);
    return out;
}

// 'i' toggles italic. 's' alone restores the base size, and 's' with a number adds it, where ','
// may separate thousands and an unparsable number is ignored. 'c' alone restores the base colour,
// and 'c' with eight characters is read by Color::FromHex; other lengths are ignored.
void ApplyTextMarkupCommand(const std::string& command, Graphics2DTextMarkup& state,
                            const uint8_t baseColor[4], int basePixelSize) {
    if (command.empty()) return;
    switch (command[0]) {
    case 'i':
        state.italic = !state.italic;
        break;
    case 's':
        if (command.size() == 1) {
            state.pixelSize = basePixelSize;
        } else {
            int delta = 0;
            if (Poco::NumberParser::tryParse(command.substr(1), delta, ',')) {
                // Kept in a wide range so that repeated commands cannot overflow.
                const long long sum = static_cast<long long>(state.pixelSize) + delta;
                state.pixelSize = static_cast<int>(std::clamp<long long>(sum, -(1 << 24), 1 << 24));
            }
        }
        break;
    case 'c':
        if (command.size() == 1) {
            std::memcpy(state.color, baseColor, 4);
        } else if (command.size() == 9) {
            ColorToRGBA8(state.color, Color::FromHex(command.substr(1)));
        }
        break;
    default:
        break;
    }
}

// Example: a markup size of 0 with base 24 and maximum 64 gives 1. A base size outside the range
// still passes unchanged.
int EffectiveTextPixelSize(int markupPixelSize, int basePixelSize, int maxPixelSize) {
    const int lo = std::min(1, basePixelSize);
    const int hi = std::max(maxPixelSize, basePixelSize);
    return std::clamp(markupPixelSize, lo, hi);
}

} // namespace v
