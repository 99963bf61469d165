#include "MQOptionsPageParts.h"

#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_GUI.h"
#include "v/v_GUILayout.h"
#include "v/v_GUIScrollPanel.h"
#include "v/v_GUIStepper.h"
#include "v/v_GUITextArea.h"
#include "v/v_GUITextField.h"
#include "v/v_Graphics2D.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace mqoptions {

namespace {

const v::Color kClear(0, 0, 0, 0);
const v::Color kSeparatorColor(0.4f, 0.4f, 0.4f, 1);

template <class V>
V* Adopt(v::GUIView* parent, V* view) {
    parent->AddView(view);
    view->release();
    return view;
}

v::GUIButton* AddFlatButton(v::GUIView* parent, const std::string& title) {
    auto* button = new v::GUIButton();
    button->label->SetText(title);
    button->SetBackgroundColorOff(kClear);
    button->SetBackgroundColorOn(kClear);
    button->SetFlag(v::GUIView::Gloss, false);
    button->SetFlag(v::GUIView::HoverTarget, false);
    button->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    return Adopt(parent, button);
}

// Tags the right-aligned labels that start labelled rows: a page gives them one width.
const char* const kCaption = "mq.caption";
// The narrowest a field that stretches gets, in units.
constexpr float kFieldMinimum = 100.0f;

bool Shown(const v::GUIView* view) { return view->HasFlag(v::GUIView::Visible); }

// The child's horizontal sizing mode, the layout's default where the child has none.
int HorizontalMode(const v::GUIView* child, const v::GUILayout* layout) {
    const int mode = child->GetSizing().horizontalMode;
    return mode != 0 || !layout ? mode : layout->sizing.horizontalMode;
}

// Width a label or check box needs to show its whole text; 0 for other views.
float TextNeed(v::GUIView* view, v::Graphics2D& g) {
    if (auto* label = dynamic_cast<v::GUILabel*>(view)) {
        if (label->GetText().empty()) return 0.0f;
        return std::ceil(label->insetLeft + g.MeasureText(label->GetFontSize(), label->GetText(), label->GetFont()) +
                         label->insetRight);
    }
    if (auto* box = dynamic_cast<v::GUICheckbox*>(view)) {
        if (box->text.empty()) return 0.0f;
        // The box is as wide as it is high; the title follows after a gap of 5.
        return std::ceil(view->GetFrame().height + 5.0f * view->GetScale() +
                         g.MeasureText(box->fontSize, box->text, box->fontId));
    }
    return 0.0f;
}

void CollectCaptionNeed(v::GUIView* view, v::Graphics2D& g, float& need) {
    if (!Shown(view) || dynamic_cast<v::GUIScrollPanel*>(view)) return;
    if (view->properties.count(kCaption)) need = std::max(need, TextNeed(view, g));
    for (v::GUIView* child : view->GetChildren()) CollectCaptionNeed(child, g, need);
}

// Labels and check boxes of a fixed width grow to their text; captions all take the widest.
// Lists that scroll by themselves (port lists) keep their own widths.
void FitFixedTexts(v::GUIView* view, const v::GUILayout* placer, v::Graphics2D& g, float captions) {
    if (!Shown(view) || dynamic_cast<v::GUIScrollPanel*>(view)) return;
    const bool sized = dynamic_cast<v::GUILabel*>(view) || dynamic_cast<v::GUICheckbox*>(view);
    auto* label = dynamic_cast<v::GUILabel*>(view);
    if (sized && HorizontalMode(view, placer) == 1 && !(label && label->automaticWidth)) {
        float width = std::max(view->GetFrame().width, TextNeed(view, g));
        if (view->properties.count(kCaption)) width = std::max(width, captions);
        if (width != view->GetFrame().width) view->SetWidth(width);
    }
    for (v::GUIView* child : view->GetChildren()) FitFixedTexts(child, view->GetLayout(), g, captions);
}

float MinimumWidth(v::GUIView* view, int mode, v::Graphics2D* g);

// A labelled row: the caption, then the controls in a line after it. Controls that do not fit
// beside the caption move to further lines under the first control and the row grows; controls
// that stretch share what a line leaves. A control with a negative left margin is attached to the
// one before it and moves with it.
class CaptionRowLayout : public v::GUILayout {
public:
    explicit CaptionRowLayout(float lineHeight) : lineHeight(lineHeight) {}

    // Controls that stay together, each with the least width it can take.
    using Group = std::vector<std::pair<v::GUIView*, float>>;

    // How far the controls start from the row's left edge.
    float Indent(const v::GUIView* row) const {
        for (v::GUIView* child : row->GetChildren())
            if (Shown(child)) return paddingLeft + Outer(child, child->GetFrame().width) + spacingX;
        return paddingLeft;
    }

    std::vector<Group> Groups(const v::GUIView* row, v::Graphics2D* g) const {
        std::vector<Group> groups;
        bool caption = true;
        for (v::GUIView* child : row->GetChildren()) {
            if (!Shown(child) || std::exchange(caption, false)) continue;
            if (groups.empty() || child->GetMargins().left >= 0) groups.emplace_back();
            groups.back().emplace_back(child, MinimumWidth(child, HorizontalMode(child, this), g));
        }
        return groups;
    }

    float Width(const Group& group) const {
        float w = -spacingX;
        for (const auto& placed : group) w += spacingX + Outer(placed.first, placed.second);
        return w;
    }

    void Layout(v::GUIView* row) override {
        std::vector<v::GUIView*> shown;
        for (v::GUIView* child : row->GetChildren())
            if (Shown(child)) shown.push_back(child);
        if (shown.empty()) return;
        const float right = row->GetFrame().width - paddingRight;
        const float indent = Indent(row);
        std::vector<Group> lines(1);
        float x = indent;
        for (const Group& group : Groups(row, v::GUI::GraphicsOfCurrentDisplay())) {
            if (!lines.back().empty() && x + Width(group) > right) {
                lines.emplace_back();
                x = indent;
            }
            lines.back().insert(lines.back().end(), group.begin(), group.end());
            x += Width(group) + spacingX;
        }
        for (Group& line : lines) {
            int stretching = 0;
            for (const auto& placed : line)
                if (HorizontalMode(placed.first, this) == 2) ++stretching;
            const float share =
                stretching > 0 ? std::max(0.0f, right - indent - Width(line)) / static_cast<float>(stretching) : 0.0f;
            for (auto& placed : line)
                placed.second = HorizontalMode(placed.first, this) == 2 ? std::round(placed.second + share)
                                                                         : placed.first->GetFrame().width;
        }
        // Every line is as high as the row's line, or its tallest child that does not stretch down.
        float line = lineHeight * row->GetScale();
        for (v::GUIView* child : shown)
            if (VerticalMode(child) != 2) line = std::max(line, child->GetFrame().height);
        auto place = [&](v::GUIView* child, float left, float width, size_t index) {
            const v::GUIMargins& m = child->GetMargins();
            const float top = paddingTop + static_cast<float>(index) * (line + spacingY);
            float h = child->GetFrame().height;
            float y = top + (line - h) * 0.5f;
            if (VerticalMode(child) == 2) {
                h = line - m.top - m.bottom;
                y = top + m.top;
            }
            child->SetFrame(v::Rectangle<float>(left + m.left, y, width, h));
        };
        place(shown[0], paddingLeft, shown[0]->GetFrame().width, 0);
        for (size_t index = 0; index < lines.size(); ++index) {
            float left = indent;
            for (const auto& placed : lines[index]) {
                place(placed.first, left, placed.second, index);
                left += Outer(placed.first, placed.second) + spacingX;
            }
        }
        const float height = paddingTop + static_cast<float>(lines.size()) * line +
                             static_cast<float>(lines.size() - 1) * spacingY + paddingBottom;
        if (height != row->GetFrame().height) row->SetHeight(height);
    }

private:
    static float Outer(const v::GUIView* view, float width) {
        return view->GetMargins().left + width + view->GetMargins().right;
    }
    int VerticalMode(const v::GUIView* child) const {
        const int mode = child->GetSizing().verticalMode;
        return mode != 0 ? mode : sizing.verticalMode;
    }

    float lineHeight;
};

// The narrowest the view can be without cutting text or squeezing fields, for the horizontal
// sizing mode its parent's layout gives it.
float MinimumWidth(v::GUIView* view, int mode, v::Graphics2D* g) {
    const float width = view->GetFrame().width;
    if (dynamic_cast<v::GUIScrollPanel*>(view) || dynamic_cast<v::GUITextArea*>(view)) return mode == 1 ? width : 0.0f;
    if (dynamic_cast<v::GUILabel*>(view) || dynamic_cast<v::GUICheckbox*>(view)) {
        const float need = g ? TextNeed(view, *g) : 0.0f;
        return mode == 1 ? std::max(width, need) : need;
    }
    if (dynamic_cast<v::GUITextField*>(view)) return mode == 1 ? width : kFieldMinimum * view->GetScale();
    if (mode != 2 && mode != 3) return width;
    const v::GUILayout* layout = view->GetLayout();
    if (const auto* captioned = dynamic_cast<const CaptionRowLayout*>(layout)) {
        // The caption, then its widest group of controls.
        float widest = 0.0f;
        for (const auto& group : captioned->Groups(view, g)) widest = std::max(widest, captioned->Width(group));
        return captioned->Indent(view) + widest + layout->paddingRight;
    }
    const bool row = dynamic_cast<const v::GUILayoutHorizontal*>(layout) != nullptr;
    const bool wraps = dynamic_cast<const v::GUILayoutRows*>(layout) != nullptr;
    float sum = 0.0f;
    float widest = 0.0f;
    int shown = 0;
    for (v::GUIView* child : view->GetChildren()) {
        if (!Shown(child)) continue;
        const v::GUIMargins& m = child->GetMargins();
        const float w = m.left + m.right +
                        (wraps ? child->GetFrame().width : MinimumWidth(child, HorizontalMode(child, layout), g));
        sum += w;
        widest = std::max(widest, w);
        ++shown;
    }
    const float padding = layout ? layout->paddingLeft + layout->paddingRight : 0.0f;
    if (row) return sum + (shown > 1 ? static_cast<float>(shown - 1) * layout->spacingX : 0.0f) + padding;
    return widest + padding;
}

// The page's column. The page is as wide as the area that shows it, and never narrower than its
// content needs: the scroll panel around it then scrolls across.
class PageLayout : public v::GUILayoutVertical {
public:
    void Layout(v::GUIView* page) override {
        v::Graphics2D* g = v::GUI::GraphicsOfCurrentDisplay();
        if (g) {
            float captions = 0.0f;
            CollectCaptionNeed(page, *g, captions);
            for (v::GUIView* child : page->GetChildren()) FitFixedTexts(child, this, *g, captions);
        }
        const v::GUIView* area = page->GetParent();
        float width = MinimumWidth(page, 2, g);
        width = std::max(width, area ? area->GetFrame().width : page->GetFrame().width);
        if (width != page->GetFrame().width) page->SetWidth(width);
        v::GUILayoutVertical::Layout(page);
    }
};

} // namespace

void SetUpPage(v::GUIView* page) {
    page->SetSizing(v::GUILayoutSizing{1, 3, 1.0f, 1.0f});
    auto* column = new PageLayout();
    column->SetSpacing(0, 15);
    column->SetPadding(10, 20, 20, 20);
    column->SetSizing(v::GUILayoutSizing{2, 0, 1.0f, 1.0f});
    page->SetLayout(column);
}

v::GUISection* AddSection(v::GUIView* parent, const std::string& title, bool fixedRows) {
    auto* section = new v::GUISection();
    if (title.empty())
        section->header->SetVisible(false);
    else
        section->title->SetText(title);
    if (fixedRows) section->content->GetLayout()->SetSizing(v::GUILayoutSizing{2, 1, 1.0f, 1.0f});
    return Adopt(parent, section);
}

v::GUICheckbox* AddCheckbox(v::GUIView* parent, const std::string& text) {
    auto* box = new v::GUICheckbox();
    box->text = text;
    box->SetHeight(18);
    return Adopt(parent, box);
}

v::GUIView* AddSeparator(v::GUIView* parent, bool vertical) {
    auto* line = new v::GUIView();
    line->backgroundColor = kSeparatorColor;
    if (vertical) {
        line->SetWidth(1);
        line->SetSizing(v::GUILayoutSizing{1, 2, 1.0f, 1.0f});
    } else {
        line->SetHeight(1);
        line->SetSizing(v::GUILayoutSizing{2, 1, 1.0f, 1.0f});
    }
    return Adopt(parent, line);
}

v::GUILabel* AddLabel(v::GUIView* parent, const std::string& text, float width, float height, int horizontal) {
    auto* label = new v::GUILabel(text);
    label->SetSize(width, height);
    label->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    label->horizontalAlignment = horizontal;
    label->verticalAlignment = 2;
    label->backgroundColor = kClear;
    return Adopt(parent, label);
}

v::GUIView* AddRow(v::GUIView* parent, float spacing, bool alignStartCentred) {
    auto* row = new v::GUIView();
    row->SetSizing(v::GUILayoutSizing{2, 3, 1.0f, 1.0f});
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing(spacing, 0);
    if (alignStartCentred) layout->SetAlignment(v::GUILayoutAlignment{1, 2});
    row->SetLayout(layout);
    return Adopt(parent, row);
}

v::GUIView* AddCaptionRow(v::GUIView* parent, const std::string& text, float labelWidth) {
    v::GUIView* row = AddRow(parent, 10, true);
    AddLabel(row, text, labelWidth, 20, 3)->properties[kCaption] = true;
    return row;
}

v::GUIView* AddLabelledRow(v::GUIView* parent, const std::string& label, const std::string& name) {
    auto* row = new v::GUIView();
    row->name = name;
    row->backgroundColor = kClear;
    row->SetHeight(23);
    row->SetSizing(v::GUILayoutSizing{2, 1, 1.0f, 1.0f});
    auto* layout = new CaptionRowLayout(23);
    layout->SetSpacing(10, 5);
    row->SetLayout(layout);
    Adopt(parent, row);
    auto* text = new v::GUILabel(label);
    text->backgroundColor = kClear;
    text->horizontalAlignment = 3;
    text->verticalAlignment = 2;
    text->SetWidth(100);
    text->SetSizing(v::GUILayoutSizing{1, 2, 1.0f, 1.0f});
    text->properties[kCaption] = true;
    Adopt(row, text);
    return row;
}

v::GUICheckbox* AddCheckboxRow(v::GUIView* parent, const std::string& title, bool filler) {
    auto* row = new v::GUIView();
    row->backgroundColor = kClear;
    row->SetHeight(23);
    row->SetSizing(v::GUILayoutSizing{2, 1, 1.0f, 1.0f});
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing(10, 0);
    layout->SetSizing(v::GUILayoutSizing{1, 2, 1.0f, 1.0f});
    layout->SetAlignment(v::GUILayoutAlignment{1, 2});
    row->SetLayout(layout);
    Adopt(parent, row);
    auto* box = new v::GUICheckbox();
    box->text = title;
    box->SetSize(100, 18);
    box->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    Adopt(row, box);
    if (filler) {
        auto* space = new v::GUIView();
        space->backgroundColor = kClear;
        space->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
        Adopt(row, space);
    }
    return box;
}

v::GUITextField* AddField(v::GUIView* row, float width) {
    auto* field = new v::GUITextField();
    if (width > 0) {
        field->SetWidth(width);
        field->SetSizing(v::GUILayoutSizing{1, 2, 1.0f, 1.0f});
    } else {
        field->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    }
    field->SetFlag(v::GUIView::Rounded, true);
    return Adopt(row, field);
}

v::GUIButton* AddInfoButton(v::GUIView* row) {
    auto* button = new v::GUIButton();
    button->name = "net_info";
    button->SetWidth(25);
    button->SetSizing(v::GUILayoutSizing{1, 2, 1.0f, 1.0f});
    button->SetMargins(0, 0, -7, 0);
    button->SetFlag(v::GUIView::Gloss, false);
    button->SetFlag(v::GUIView::HoverTarget, false);
    button->GetLayout()->SetPadding(0, 0, 0, 0);
    if (g_moniquor && g_moniquor->GetIconFontId() != -1) button->label->SetFont(g_moniquor->GetIconFontId());
    button->label->SetText("\xEE\xA8\x8C"); // U+EA0C
    button->SetBackgroundColorOff(kClear);
    button->SetBackgroundColorOn(kClear);
    button->SetForegroundColorOff(v::Color(181 / 255.0f, 181 / 255.0f, 181 / 255.0f, 1));
    button->SetForegroundColorOn(v::Color(0.25f, 0.25f, 0.25f, 1));
    return Adopt(row, button);
}

v::GUIStepper<int>* AddTimeoutRow(v::GUIView* parent, bool alignStartCentred) {
    v::GUIView* row = AddRow(parent, 5, alignStartCentred);
    auto* stepper = new v::GUIStepper<int>();
    stepper->minimum = 1;
    stepper->maximum = 300;
    stepper->SetSize(85, 22);
    stepper->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    stepper->SetFlag(v::GUIView::Rounded, true);
    stepper->SetMargins(0, 0, 25, 0);
    Adopt(row, stepper);
    AddLabel(row, "seconds", 90, 20, 1);
    return stepper;
}

void AddEnableButtonRow(v::GUIView* parent, v::GUIButton*& enableAll, v::GUIButton*& disableAll) {
    auto* row = new v::GUIView();
    row->SetHeight(20);
    row->SetSizing(v::GUILayoutSizing{2, 1, 1.0f, 1.0f});
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing(10, 0);
    layout->SetSizing(v::GUILayoutSizing{1, 2, 1.0f, 1.0f});
    row->SetLayout(layout);
    Adopt(parent, row);
    enableAll = AddFlatButton(row, "Enable All");
    AddSeparator(row, true);
    disableAll = AddFlatButton(row, "Disable All");
}

void FinishKeyedCheckbox(v::GUICheckbox* box, const std::string& key, bool checked) {
    box->name = key;
    box->SetFlag(v::GUIView::Rounded, true);
    box->SetHeight(18);
    box->SetChecked(checked);
}

void FinishKeyedCheckbox(v::GUICheckbox* box, const std::string& key) { FinishKeyedCheckbox(box, key, ReadBool(key)); }

bool ReadBool(const std::string& key) {
    if (!g_moniquor) return false;
    try {
        return g_moniquor->GetConfig().Get<bool>(key, false);
    } catch (const Poco::Exception&) {
        return false;
    }
}

int ReadInt(const std::string& key, int fallback) {
    if (!g_moniquor) return fallback;
    try {
        return g_moniquor->GetConfig().Get<int>(key, fallback);
    } catch (const Poco::Exception&) {
        return fallback;
    }
}

} // namespace mqoptions
