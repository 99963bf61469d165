#include "MQOptionsPageParts.h"

#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_GUILayout.h"

#include <Poco/Exception.h>

namespace mqoptions {

namespace {
const v::Color kSeparatorColor(0.4f, 0.4f, 0.4f, 1);
}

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
    parent->AddView(section);
    section->release();
    return section;
}

v::GUICheckbox* AddCheckbox(v::GUIView* parent, const std::string& text) {
    auto* box = new v::GUICheckbox();
    box->text = text;
    box->SetHeight(18);
    parent->AddView(box);
    box->release();
    return box;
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
    parent->AddView(line);
    line->release();
    return line;
}

v::GUILabel* AddLabel(v::GUIView* parent, const std::string& text, float width, float height, int horizontal) {
    auto* label = new v::GUILabel(text);
    label->SetSize(width, height);
    label->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    label->horizontalAlignment = horizontal;
    label->verticalAlignment = 2;
    label->backgroundColor = v::Color(0, 0, 0, 0);
    parent->AddView(label);
    label->release();
    return label;
}

v::GUIView* AddRow(v::GUIView* parent, float spacing, bool alignStartCentred) {
    auto* row = new v::GUIView();
    row->SetSizing(v::GUILayoutSizing{2, 3, 1.0f, 1.0f});
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing(spacing, 0);
    if (alignStartCentred) layout->SetAlignment(v::GUILayoutAlignment{1, 2});
    row->SetLayout(layout);
    parent->AddView(row);
    row->release();
    return row;
}

namespace {
v::GUIButton* AddFlatButton(v::GUIView* parent, const std::string& title) {
    auto* button = new v::GUIButton();
    button->label->SetText(title);
    button->SetBackgroundColorOff(v::Color(0, 0, 0, 0));
    button->SetBackgroundColorOn(v::Color(0, 0, 0, 0));
    button->UpdateColors();
    button->SetFlag(v::GUIView::Gloss, false);
    button->SetFlag(v::GUIView::HoverTarget, false);
    button->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    parent->AddView(button);
    button->release();
    return button;
}
} // namespace

void AddEnableButtonRow(v::GUIView* parent, v::GUIButton*& enableAll, v::GUIButton*& disableAll) {
    auto* row = new v::GUIView();
    row->SetHeight(20);
    row->SetSizing(v::GUILayoutSizing{2, 1, 1.0f, 1.0f});
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing(10, 0);
    layout->SetSizing(v::GUILayoutSizing{1, 2, 1.0f, 1.0f});
    row->SetLayout(layout);
    parent->AddView(row);
    row->release();
    enableAll = AddFlatButton(row, "Enable All");
    AddSeparator(row, true);
    disableAll = AddFlatButton(row, "Disable All");
}

void FinishKeyedCheckbox(v::GUICheckbox* box, const std::string& key) {
    box->name = key;
    box->SetFlag(v::GUIView::Rounded, true);
    box->SetHeight(18);
    box->SetChecked(ReadBool(key));
}

bool ReadBool(const std::string& key) {
    if (!g_moniquor) return false;
    try {
        return g_moniquor->GetConfig().Get<bool>(key, false);
    } catch (const Poco::Exception&) {
        return false;
    }
}

} // namespace mqoptions
