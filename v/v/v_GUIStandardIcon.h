/*
 * Declares a view that draws one symbol chosen by its integer kind from the numbered Type values.
 * The default constructor gives kind 0, which is NONE. SetClock is static, so it is not tied to
 * one icon, and it replaces the millisecond clock used for SPINNER.
 */
#pragma once

#include "v/v_GUIView.h"

#include <functional>

namespace v {

// One of the built-in vector symbols, drawn in the foreground colour.
class GUIStandardIcon : public GUIView {
public:
    // Each value is written out because kind is a plain int compared against these numbers, so
    // renumbering one changes what any view holding that int draws.
    enum Type {
        NONE = 0,
        RECT = 1,
        RECT_FILLED = 2,
        CIRCLE = 3,
        CIRCLE_FILLED = 4,
        PLUS = 5,
        MINUS = 6,
        CROSS = 7,
        CHECK = 8,
        TRIANGLE_UP = 9,
        TRIANGLE_DOWN = 10,
        TRIANGLE_LEFT = 11,
        TRIANGLE_RIGHT = 12,
        BOX_PLUS = 13,
        BOX_MINUS = 14,
        REFRESH = 15,
        SPEAKER = 16,
        SPEAKER_1 = 17,
        SPEAKER_2 = 18,
        SPEAKER_3 = 19,
        WARNING = 20,
        DOCUMENT = 21,
        FOLDER = 22,
        SPINNER = 23,
        LOCK = 24,
        ROTATE_CCW = 25,
        ROTATE_CW = 26,
        SEARCH = 27,
        EYE = 28,
        MENU = 29,
        ALIGN_LEFT = 30,
        ALIGN_RIGHT = 31,
        CHEVRON_DOWN = 32,
        CHEVRON_UP = 33,
        CHEVRON_LEFT = 34,
        CHEVRON_RIGHT = 35,
        BLUETOOTH = 36,
    };

    GUIStandardIcon() : GUIStandardIcon(0) {}
    explicit GUIStandardIcon(int kind);

    void DrawContent(Graphics2D& g) override;

    // The spinner's clock in milliseconds; the framework clock unless replaced (tests).
    static void SetClock(std::function<double()> clock);

    int kind = 0;
    float insetTop = 0.0f;
    float insetBottom = 0.0f;
    float insetLeft = 0.0f;
    float insetRight = 0.0f;
};

} // namespace v
