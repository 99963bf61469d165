#pragma once

#include <string>

namespace v {

// A colour: four channels from 0 to 1, alpha 1 is opaque.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color& o) const { return !(*this == o); }

    // Reads "#GG", "#GGAA", "#RRGGBB" or "#RRGGBBAA" (the sign is optional). Anything else gives
    // transparent black.
    static Color FromHex(const std::string& text);

    // Eight upper-case digits RRGGBBAA, no sign.
    static std::string ToHex(const Color& color);

    // Transparent black, the result of every failed parse.
    static const Color Zero;
};

} // namespace v
