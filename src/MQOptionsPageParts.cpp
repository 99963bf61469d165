#include "MQOptionsPageParts.h"

#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_GUILayout.h"
#include "v/v_GUIStepper.h"
#include "v/v_GUITextField.h"

#include <Poco/Exception.h>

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

} // namespace

void SetUpPage(v::GUIView* page) {
    page->SetSizing(v::GUILayoutSizing{2, 3, 1.0f, 1.0f});
    auto* column = new v::GUILayoutVertical();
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
    AddLabel(row, text, labelWidth, 20, 3);
    return row;
}

v::GUIView* AddLabelledRow(v::GUIView* parent, const std::string& label, const std::string& name) {
    auto* row = new v::GUIView();
    row->name = name;
    row->backgroundColor = kClear;
    row->SetHeight(23);
    row->SetSizing(v::GUILayoutSizing{2, 1, 1.0f, 1.0f});
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing(10, 0);
    row->SetLayout(layout);
    Adopt(parent, row);
    auto* text = new v::GUILabel(label);
    text->backgroundColor = kClear;
    text->horizontalAlignment = 3;
    text->verticalAlignment = 2;
    text->SetWidth(100);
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
