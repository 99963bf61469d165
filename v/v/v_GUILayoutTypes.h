#pragma once

namespace v {

// How a parent's layout sizes a view. Modes: 0 take the layout's default, 1 fixed, 2 stretch
// (free space shared by weight), 3 fit to content.
struct GUILayoutSizing {
    int horizontalMode = 0;
    int verticalMode = 0;
    float horizontalWeight = 1.0f;
    float verticalWeight = 1.0f;

    bool operator==(const GUILayoutSizing& o) const {
        return horizontalMode == o.horizontalMode && verticalMode == o.verticalMode &&
               horizontalWeight == o.horizontalWeight && verticalWeight == o.verticalWeight;
    }
    bool operator!=(const GUILayoutSizing& o) const { return !(*this == o); }
};

// How a parent's layout aligns a view: 0 take the layout's default, 1 start (left or top),
// 2 centre, 3 end (right or bottom).
struct GUILayoutAlignment {
    int horizontal = 0;
    int vertical = 0;

    bool operator==(const GUILayoutAlignment& o) const {
        return horizontal == o.horizontal && vertical == o.vertical;
    }
    bool operator!=(const GUILayoutAlignment& o) const { return !(*this == o); }
};

} // namespace v
