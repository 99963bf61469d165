/*
 * Converts colours to and from hex text: FromHex strips an optional '#', chooses a grey or a
 * colour layout by the digit count and reads the pairs with ReadPairs, while ToHex joins four
 * Channel strings.
 */
#include "v/v_Color.h"

#include <Poco/Format.h>
#include <Poco/NumberParser.h>

#include <cmath>
#include <cstdint>

namespace v {

const Color Color::Zero{0.0f, 0.0f, 0.0f, 0.0f};

namespace {

// Reads count pairs into out, each scaled by 1/255 (so "FF" gives 1.0); one bad pair fails the
// whole read.
bool ReadPairs(const std::string& digits, float* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        unsigned value = 0;
        if (!Poco::NumberParser::tryParseHex(digits.substr(i * 2, 2), value)) return false;
        out[i] = static_cast<float>(value) / 255.0f;
    }
    return true;
}

std::string Channel(float c) {
    // Rounds to the nearest step, e.g. 0.5 gives 127.5, then 128, which prints as "80".
    long rounded = std::lround(static_cast<double>(c) * 255.0);
    return Poco::format("%02X", static_cast<unsigned>(static_cast<uint32_t>(rounded)));
}

} // namespace

Color Color::FromHex(const std::string& text) {
    std::string digits = (!text.empty() && text[0] == '#') ? text.substr(1) : text;
    // Alpha starts at 1, so six digits give an opaque colour.
    float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    switch (digits.size()) {
    case 2:
    case 4: {
        // "#80" gives 128/255 in all three channels with alpha 1.
        float ga[2] = {0.0f, 1.0f};
        if (!ReadPairs(digits, ga, digits.size() / 2)) return Zero;
        return Color(ga[0], ga[0], ga[0], ga[1]);
    }
    case 6:
    case 8:
        if (!ReadPairs(digits, v, digits.size() / 2)) return Zero;
        return Color(v[0], v[1], v[2], v[3]);
    default:
        return Zero;
    }
}

std::string Color::ToHex(const Color& color) {
    return Channel(color.r) + Channel(color.g) + Channel(color.b) + Channel(color.a);
}

} // namespace v
