/*
 * Layout helpers that each create one view, set its size, sizing and colours, add it to a parent
 * and return it. Adopt is the shared last step: after AddView the parent holds the view and the
 * creation reference is dropped, so the returned pointer stays valid while the parent keeps the
 * child. Rows combine a horizontal layout with a label, check box, stepper or filler.
 * FinishKeyedCheckbox is applied to a box afterwards and stores its configuration key as its name.
 */
#include "MQOptionsNetRows.h"

#include "Moniquor.h"

#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUILayout.h"
#include "v/v_GUISection.h"
#include "v/v_GUIStepper.h"

namespace MQOptionsNetRows {

namespace {

const v::Color kClear(0, 0, 0, 0);

// The parent must not be null and the view must be freshly created and not yet added; the same
// pointer is returned for chaining.
template <class V>
V* Adopt(v::GUIView* parent, V* view) {
    parent->AddView(view);
    view->release();
    return view;
}

// A transparent label with a fixed width, the given horizontal alignment and vertical alignment 2.
v::GUILabel* MakeLabel(const std::string& text, float width, int horizontalAlignment) {
    auto* label = new v::GUILabel(text);
    label->backgroundColor = kClear;
    label->horizontalAlignment = horizontalAlignment;
    label->verticalAlignment = 2;
    label->SetWidth(width);
    return label;
}

} // namespace

// Children are stacked 15 apart, with padding 10 on one side and 20 on the other three.
void SetUpPage(v::GUIView* page) {
    page->SetSizing(v::GUILayoutSizing{2, 3, 1.0f, 1.0f});
    auto* column = new v::GUILayoutVertical();
    column->SetSpacing(0, 15);
    column->SetPadding(10, 20, 20, 20);
    column->SetSizing(v::GUILayoutSizing{2, 0, 1.0f, 1.0f});
    page->SetLayout(column);
}

v::GUISection* AddSection(v::GUIView* page, const std::string& title) {
    // The section is adopted by the page before its title and content layout are set.
    auto* section = Adopt(page, new v::GUISection());
    section->title->SetText(title);
    section->content->GetLayout()->SetSizing(v::GUILayoutSizing{2, 1, 1.0f, 1.0f});
    return section;
}

v::GUIView* AddLabelledRow(v::GUIView* parent, const std::string& label, const std::string& name) {
    auto* row = new v::GUIView();
    // The optional name lets callers find the row later; it defaults to empty.
    row->name = name;
    row->backgroundColor = kClear;
    row->SetHeight(23);
    row->SetSizing(v::GUILayoutSizing{2, 1, 1.0f, 1.0f});
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing(10, 0);
    row->SetLayout(layout);
    Adopt(parent, row);
    // The label is the row's first child, so anything the caller adds later follows it.
    v::GUILabel* text = MakeLabel(label, 100, 3);
    text->SetSizing(v::GUILayoutSizing{1, 2, 1.0f, 1.0f});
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
    // Without the filler the row holds only the box.
    if (filler) {
        auto* space = new v::GUIView();
        space->backgroundColor = kClear;
        space->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
        Adopt(row, space);
    }
    return box;
}

v::GUICheckbox* AddCheckbox(v::GUIView* parent, const std::string& title) {
    auto* box = new v::GUICheckbox();
    box->text = title;
    box->SetHeight(18);
    return Adopt(parent, box);
}

v::GUIView* AddSeparator(v::GUIView* parent, bool vertical) {
    auto* line = new v::GUIView();
    line->backgroundColor = v::Color(0.4f, 0.4f, 0.4f, 1);
    if (vertical) {
        line->SetWidth(1);
        line->SetSizing(v::GUILayoutSizing{1, 2, 1.0f, 1.0f});
    } else {
        line->SetHeight(1);
        line->SetSizing(v::GUILayoutSizing{2, 1, 1.0f, 1.0f});
    }
    return Adopt(parent, line);
}

v::GUIButton* AddInfoButton(v::GUIView* row) {
    auto* button = new v::GUIButton();
    // The fixed name lets a click handler tell this button apart from others.
    button->name = "net_info";
    button->SetWidth(25);
    button->SetSizing(v::GUILayoutSizing{1, 2, 1.0f, 1.0f});
    button->SetMargins(0, 0, -7, 0);
    button->SetFlag(v::GUIView::Gloss, false);
    button->SetFlag(v::GUIView::HoverTarget, false);
    button->GetLayout()->SetPadding(0, 0, 0, 0);
    // Keeps the label's current font when there is no application object or the icon font id is
    // -1.
    if (g_moniquor && g_moniquor->GetIconFontId() != -1) button->label->SetFont(g_moniquor->GetIconFontId());
    button->label->SetText("\xEE\xA8\x8C"); // U+EA0C
    button->SetBackgroundColorOff(kClear);
    button->SetBackgroundColorOn(kClear);
    button->SetForegroundColorOff(v::Color(181 / 255.0f, 181 / 255.0f, 181 / 255.0f, 1));
    button->SetForegroundColorOn(v::Color(0.25f, 0.25f, 0.25f, 1));
    return Adopt(row, button);
}

v::GUIStepper<int>* AddTimeoutRow(v::GUIView* parent) {
    auto* row = new v::GUIView();
    row->backgroundColor = kClear;
    row->SetSizing(v::GUILayoutSizing{2, 3, 1.0f, 1.0f});
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing(5, 0);
    layout->SetAlignment(v::GUILayoutAlignment{1, 2});
    row->SetLayout(layout);
    Adopt(parent, row);
    auto* stepper = new v::GUIStepper<int>();
    // Stepper values are kept between 1 and 300 seconds.
    stepper->minimum = 1;
    stepper->maximum = 300;
    stepper->SetSize(85, 22);
    stepper->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    stepper->SetFlag(v::GUIView::Rounded, true);
    stepper->SetMargins(0, 0, 25, 0);
    Adopt(row, stepper);
    v::GUILabel* seconds = MakeLabel("seconds", 90, 1);
    seconds->SetHeight(20);
    seconds->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    Adopt(row, seconds);
    return stepper;
}

// The key becomes the box's name, which a change handler can read back as the configuration key to
// write; the checked state comes from the caller's stored value and is set last.
void FinishKeyedCheckbox(v::GUICheckbox* box, const std::string& key, bool checked) {
    box->name = key;
    box->SetFlag(v::GUIView::Rounded, true);
    box->SetHeight(18);
    box->SetChecked(checked);
}

} // namespace MQOptionsNetRows
