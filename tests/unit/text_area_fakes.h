#pragma once

// A fake measurer for the text area: every code point is 10 units wide, the blank 5, inline
// markup (between ESC characters) none. Rows are 12 units high (line height 10, gap 2).

#include "v/v_GUIScrollbar.h"
#include "v/v_GUITextArea.h"
#include "v/v_UTF8.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace tafakes {

class FakeMeasurer : public v::GUITextMeasurer {
public:
    static std::vector<float> Advances(const std::string& text) {
        std::vector<float> out;
        bool markup = false;
        for (auto it = v::UTF8Begin(text), end = v::UTF8End(text); it != end; ++it) {
            const uint32_t c = *it;
            if (c == 27) {
                markup = !markup;
                continue;
            }
            if (markup) continue;
            out.push_back(c == ' ' ? 5.0f : 10.0f);
        }
        return out;
    }
    float MeasureText(int, const std::string& text, int) override {
        ++measureCalls;
        float w = 0;
        for (float a : Advances(text)) w += a;
        return w;
    }
    void FitText(int, const std::string& text, size_t& count, float& width, bool& cut, float maxWidth, int mode,
                 int) override {
        count = 0;
        width = 0;
        cut = false;
        for (float a : Advances(text)) {
            const float w = width + a;
            if (mode == 2) {
                if (w < maxWidth) {
                    ++count;
                    width = w;
                    continue;
                }
                if (maxWidth - width > w - maxWidth) {
                    ++count;
                    width = w;
                }
                cut = true;
                return;
            }
            if (w > maxWidth) {
                cut = true;
                return;
            }
            ++count;
            width = w;
        }
    }
    size_t GetTextIndexAtX(int, const std::string& text, int, float x) override {
        float position = 0;
        size_t index = 0;
        for (float a : Advances(text)) {
            if (position + 0.49f * a >= x) return index;
            position += a;
            ++index;
        }
        return index;
    }
    float GetFontLineHeight(int, int) override { return 10; }
    float GetFontLineGap(int, int) override { return 2; }
    float GetFontAscender(int, int) override { return 8; }
    float GetFontDescender(int, int) override { return -2; }
    bool IsFontMonospaced(int) override { return false; }

    int measureCalls = 0;
};

// Rows as text: ">" after a row that continues, "/" after one that ends a logical line.
inline std::string Dump(const v::GUITextArea& area) {
    std::string out;
    for (const auto& row : area.GetRows()) out += row.text + (row.continues ? ">" : "/");
    return out;
}

// The area's update steps until nothing is left to serve (the frames of a steady view).
inline void Settle(v::GUITextArea& area, v::GUITextMeasurer& m) {
    for (int i = 0; i < 6; ++i) {
        if (!area.metricsDirty && !area.rowsDirty && !area.scrollDirty && !area.caretDirty && !area.scrollToCaret &&
            !area.updatePreferredX)
            return;
        area.UpdateLayoutState(m);
    }
}

// A new area whose text rectangle is width x height units, measured by m.
inline v::GUITextArea* MakeArea(v::GUITextMeasurer& m, float width, float height = 1000) {
    auto* area = new v::GUITextArea();
    area->SetFrame(v::Rectangle<float>(0, 0, width + 8, height + 8));
    area->OnLayout();
    area->SetMeasurer(&m);
    Settle(*area, m);
    return area;
}

} // namespace tafakes
