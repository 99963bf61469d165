/*
 * The constructor builds the section's fixed view tree. A vertical column holds a header row
 * carrying the title label, then a rounded grey content box. The content box lays out vertically
 * with 10 units of padding and spacing. Each child is released right after being added to its
 * parent, while header, title and content keep pointing at it for callers.
 */
#include "v/v_GUISection.h"

#include "v/v_GUIFactory.h"
#include "v/v_GUILabel.h"

namespace v {

GUISection::GUISection() {
    SetSizing(GUILayoutSizing{0, 3, 1.0f, 1.0f});
    auto* column = new GUILayoutVertical();
    column->SetSpacing(0, 3);
    SetLayout(column);

    header = new GUIView();
    header->SetSizing(GUILayoutSizing{2, 3, 1.0f, 1.0f});
    auto* row = new GUILayoutHorizontal();
    row->SetAlignment(GUILayoutAlignment{1, 2});
    row->SetPadding(0, 0, 10, 0);
    row->SetSpacing(5, 0);
    header->SetLayout(row);
    AddView(header);
    header->release();

    title = new GUILabel();
    // A transparent background lets the header show behind the title text.
    title->backgroundColor = Color(0, 0, 0, 0);
    title->shadow = true;
    title->SetHeight(20);
    title->SetText("Section");
    title->SetSizing(GUILayoutSizing{2, 1, 1.0f, 1.0f});
    title->horizontalAlignment = 1;
    title->verticalAlignment = 2;
    header->AddView(title);
    title->release();

    content = new GUIView();
    content->backgroundColor = Color(0.33f, 0.33f, 0.33f, 1);
    // The outline matches the fill, so the rounded box shows no distinct border.
    content->outlineColor = content->backgroundColor;
    content->SetSizing(GUILayoutSizing{2, 3, 1.0f, 1.0f});
    content->SetFlag(Rounded, true);
    auto* box = new GUILayoutVertical();
    box->SetSizing(GUILayoutSizing{0, 0, 1.0f, 1.0f});
    box->SetPadding(10, 10, 10, 10);
    box->SetSpacing(0, 10);
    content->SetLayout(box);
    AddView(content);
    content->release();
}

V_GUI_VIEW_FACTORY(section, GUISection)

void LinkGUISectionUnit() {}

} // namespace v
