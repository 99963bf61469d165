/*
 * Keeps count values clamped to 0..1 in a buffer and draws each one as a bar whose height is that
 * fraction of the frame. OnLayout splits the width into equal cells, each followed by spacing, and
 * reruns whenever the count changes.
 */
#include "v/v_GUIMultiSlider.h"

#include "v/v_GUIFactory.h"
#include "v/v_GUITheme.h"
#include "v/v_Graphics2D.h"

#include <algorithm>

namespace v {

GUIMultiSlider::GUIMultiSlider() : values(10) {
    GUITheme* theme = GUITheme::GetInstance();
    valueColor = theme->GetColor("multiSlider.value");
    backgroundColor = theme->GetColor("multiSlider.background");
    SetFlag(PointerTarget, true);
    std::fill(values.begin(), values.end(), 0.0f);
    OnLayout();
}

void GUIMultiSlider::SetCount(unsigned n) {
    if (n == count) return;
    const unsigned old = count;
    // Passing true keeps the first min(old, n) values across the resize.
    values.resize(n, true);
    // New storage is uninitialised: entries added here start at 0.
    if (n > old) std::fill(values.begin() + old, values.begin() + n, 0.0f);
    count = n;
    OnLayout();
}

void GUIMultiSlider::SetValue(unsigned index, float value) {
    if (index >= count) return;
    // Written so that NaN ends at 0 as well.
    values[index] = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

float GUIMultiSlider::GetValue(unsigned index) const { return index < count ? values[index] : 0.0f; }

void GUIMultiSlider::OnLayout() {
    // Example: width 100, spacing 1 and count 10 give (100 - 10) / 10 = 9, so the bars start at x
    // 0, 10, 20 and so on.
    cellWidth = count == 0 ? 0.0f : (frame.width - spacing * static_cast<float>(count)) / static_cast<float>(count);
}

void GUIMultiSlider::DrawContent(Graphics2D& g) {
    if (count == 0) return;
    float x = frame.x;
    for (unsigned i = 0; i < count; ++i) {
        const float h = values[i] * frame.height;
        const float y = fromTop ? frame.y : frame.y + frame.height - h;
        g.FillRect(Rectangle<float>(x, y, cellWidth, h), valueColor);
        x += cellWidth + spacing;
    }
}

V_GUI_VIEW_FACTORY(multiSlider, GUIMultiSlider)

void LinkGUIMultiSliderUnit() {}

} // namespace v
