#pragma once

#include "v/v_GUIView.h"

#include <Poco/Buffer.h>

namespace v {

// A row of vertical bars, one per value in 0..1, standing on the bottom edge (or hanging from
// the top). Every value, also one added by SetCount, starts at 0.
class GUIMultiSlider : public GUIView {
public:
    GUIMultiSlider();

    void SetCount(unsigned count);
    unsigned GetCount() const { return count; }
    void SetValue(unsigned index, float value);
    float GetValue(unsigned index) const;
    float GetCellWidth() const { return cellWidth; }

    void OnLayout() override;
    void DrawContent(Graphics2D& g) override;

    unsigned count = 10;
    Poco::Buffer<float> values;
    float cellWidth = 0.0f;
    float spacing = 1.0f;
    Color valueColor;
    bool fromTop = false;

protected:
    ~GUIMultiSlider() override = default;
};

} // namespace v
