#pragma once

// A check of laid-out views against the renderer's font, shared by the tests of dialogs and pages.

#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUILayout.h"
#include "v/v_GUIStepper.h"
#include "v/v_GUITextField.h"
#include "v/v_GUIView.h"
#include "v/v_Graphics2D.h"

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

namespace gltest {

// What does not fit on a laid-out page, one line per fault: text wider than its view (measured
// with the renderer's font) that neither wraps nor ends with "…", wrapped lines without the
// height they need, neighbours that overlap, views that stick out of the row or column that
// places them, fields too narrow to use. Texts cut with "…" are listed apart.
class FitCheck {
public:
    FitCheck(v::Graphics2D& g, float scale) : g(g), scale(scale) {}

    void Walk(v::GUIView* view, const std::string& path) {
        if (!view->HasFlag(v::GUIView::Visible)) return;
        const std::string here = path + "/" + Name(view);
        const v::Rectangle<float>& f = view->GetFrame();
        if (auto* label = dynamic_cast<v::GUILabel*>(view)) {
            const float room = f.width - label->insetLeft - label->insetRight;
            const float need = Measure(label->GetFontSize(), label->GetText(), label->GetFont());
            if (!label->GetText().empty() && need > room + kSlack) {
                if (label->wrap && label->orientation == 0) {
                    const std::vector<std::string> lines = v::WrapText(g, label->GetFontSize(), label->GetFont(),
                                                                       label->GetText(), room);
                    Lines(here, label->GetText(), lines, room, label->GetFontSize(), label->GetFont(),
                          label->insetTop + label->insetBottom + static_cast<float>(lines.size()) *
                                                                     g.GetFontLineHeight(label->GetFontSize(), label->GetFont()),
                          f.height);
                } else if (label->elide && label->orientation == 0) {
                    elided.push_back(here + ": " + label->ElidedText(g, room));
                } else {
                    Fault(here, "text \"" + label->GetText() + "\" needs " + Num(need) + ", has " + Num(room));
                }
            }
        } else if (auto* box = dynamic_cast<v::GUICheckbox*>(view)) {
            const float room = f.width - box->BoxSide() - 5.0f * scale;
            const float need = Measure(box->fontSize, box->text, box->fontId);
            if (!box->text.empty() && need > room + kSlack) {
                if (box->wrap) {
                    const std::vector<std::string> lines = v::WrapText(g, box->fontSize, box->fontId, box->text, room);
                    Lines(here, box->text, lines, room, box->fontSize, box->fontId,
                          box->BoxSide() + static_cast<float>(lines.size() - 1) * g.GetFontLineHeight(box->fontSize, box->fontId),
                          f.height);
                } else {
                    elided.push_back(here + ": " + v::ElideText(g, box->fontSize, box->fontId, box->text, room));
                }
            }
        } else if (auto* field = dynamic_cast<v::GUITextField*>(view)) {
            const v::GUIView* owner = view->GetParent();
            const bool stepper = dynamic_cast<const v::GUIStepper<int>*>(owner) ||
                                 dynamic_cast<const v::GUIStepper<unsigned int>*>(owner) ||
                                 dynamic_cast<const v::GUIStepper<double>*>(owner);
            // A stepper shows its whole number; other fields keep room to type.
            const float need = Measure(field->fontSize, field->GetText(), field->fontId);
            if (stepper && need > field->textRect.width + kSlack)
                Fault(here, "number \"" + field->GetText() + "\" needs " + Num(need) + ", has " +
                                Num(field->textRect.width));
            if (!stepper && field->textRect.width < kFieldMinimum * scale)
                Fault(here, "field only " + Num(field->textRect.width) + " wide");
        }
        const bool placed = dynamic_cast<v::GUILayoutHorizontal*>(view->GetLayout()) ||
                            dynamic_cast<v::GUILayoutVertical*>(view->GetLayout()) ||
                            dynamic_cast<v::GUILayoutRows*>(view->GetLayout());
        std::vector<v::GUIView*> shown;
        for (v::GUIView* child : view->GetChildren())
            if (child->HasFlag(v::GUIView::Visible)) shown.push_back(child);
        if (placed) {
            for (size_t i = 0; i < shown.size(); ++i) {
                const v::Rectangle<float>& a = shown[i]->GetFrame();
                // Stretched widths are rounded each: a row may end a unit past its parent.
                if (a.x < -kSlack || a.y < -kSlack || a.x + a.width > f.width + 1 + kSlack ||
                    a.y + a.height > f.height + 1 + kSlack)
                    Fault(here + "/" + Name(shown[i]), "sticks out: " + Rect(a) + " in " + Num(f.width) + " x " +
                                                           Num(f.height));
                for (size_t j = i + 1; j < shown.size(); ++j) {
                    const v::Rectangle<float>& b = shown[j]->GetFrame();
                    if (a.x + kSlack < b.x + b.width && b.x + kSlack < a.x + a.width && a.y + kSlack < b.y + b.height &&
                        b.y + kSlack < a.y + a.height)
                        Fault(here, Name(shown[i]) + " " + Rect(a) + " overlaps " + Name(shown[j]) + " " + Rect(b));
                }
            }
        }
        for (v::GUIView* child : shown) Walk(child, here);
    }

    std::vector<std::string> faults;
    // Texts shown cut with "…": where they are and what shows.
    std::vector<std::string> elided;

private:
    // Lines of a wrapped text: each inside the room, all inside the height the view has. A line
    // that ends with "…" holds a word longer than a line.
    void Lines(const std::string& where, const std::string& text, const std::vector<std::string>& lines, float room,
               int size, int font, float need, float height) {
        if (need > height + kSlack)
            Fault(where, "text \"" + text + "\" takes " + std::to_string(lines.size()) + " lines, " + Num(need) +
                             " high, has " + Num(height));
        for (const std::string& line : lines) {
            if (Measure(size, line, font) > room + kSlack) Fault(where, "line \"" + line + "\" wider than " + Num(room));
            if (line.find("\xE2\x80\xA6") != std::string::npos) elided.push_back(where + ": " + line);
        }
    }

    static constexpr float kSlack = 0.5f;
    static constexpr float kFieldMinimum = 40.0f;

    float Measure(int size, const std::string& text, int font) { return g.MeasureText(size, text, font); }
    static std::string Num(float x) { return std::to_string(static_cast<int>(std::lround(x))); }
    static std::string Rect(const v::Rectangle<float>& r) {
        return "(" + Num(r.x) + "," + Num(r.y) + " " + Num(r.width) + "x" + Num(r.height) + ")";
    }
    static std::string Name(v::GUIView* view) {
        std::string n = typeid(*view).name();
        if (!view->name.empty()) n += "'" + view->name + "'";
        return n;
    }
    void Fault(const std::string& where, const std::string& what) { faults.push_back(where + ": " + what); }

    v::Graphics2D& g;
    float scale;
};

} // namespace gltest
