/*
 * A plain value holding a rectangle's top-left origin and its size, all zero by default; two
 * rectangles are equal only when all four members compare equal.
 */
#pragma once

namespace v {

// An axis-aligned rectangle: origin and size.
template <class T>
struct Rectangle {
    T x = T(0);
    T y = T(0);
    T width = T(0);
    T height = T(0);

    constexpr Rectangle() = default;
    constexpr Rectangle(T x_, T y_, T w_, T h_) : x(x_), y(y_), width(w_), height(h_) {}

    bool operator==(const Rectangle& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const Rectangle& o) const { return !(*this == o); }
};

} // namespace v
