#pragma once

// Helpers shared by the shape and stroke files of the 2D renderer.

#include "v/v_Graphics2DTypes.h"

#include <cstdint>

namespace v {
namespace g2d {

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kTwoPi = 6.2831855f;
// Counts computed from floats never go beyond this before they are fitted to the buffers.
constexpr int kCountCap = 1 << 24;

// A float count truncated toward zero: 0 for NaN and values up to 0, kCountCap at most.
int ToCount(float value);

// The first rim direction of a start quadrant: 1 right, 2 bottom, 3 left, others top.
void StartDirection(int quadrant, float& c, float& s);

inline void Put(Graphics2DVertex& v, float x, float y, const uint8_t* color, uint8_t alpha, float u, float tv) {
    v.x = x;
    v.y = y;
    v.r = color[0];
    v.g = color[1];
    v.b = color[2];
    v.a = alpha;
    v.u = u;
    v.v = tv;
}

// Turns the direction (c, s) by the angle whose cosine and sine are given.
inline void Rotate(float& c, float& s, float cs, float sn) {
    const float nc = c * cs - s * sn;
    s = s * cs + c * sn;
    c = nc;
}

// Writes one triangle of shape-local vertex numbers and advances the output.
inline void Tri(uint16_t*& out, uint16_t base, int a, int b, int c) {
    *out++ = static_cast<uint16_t>(base + a);
    *out++ = static_cast<uint16_t>(base + b);
    *out++ = static_cast<uint16_t>(base + c);
}

} // namespace g2d
} // namespace v
