/*
 * Pairs a label showing the selected item's text and a down-arrow icon with a GUIMenu that is not
 * a child view. A press opens that menu as a pop-up at the selector's window position; the menu's
 * select event returns to OnMenuSelect, which applies the pick and fires changeEvent. Apply keeps
 * the selected index, the menu's check mark and the label text in step.
 */
#include "v/v_GUIPopup.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIFactory.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUIStandardIcon.h"
#include "v/v_GUITheme.h"

namespace v {

namespace {
using Handler = EventHandler<GUIPopup, VoidEventArg>;
} // namespace

GUIPopup::GUIPopup() {
    GUITheme* theme = GUITheme::GetInstance();
    flags |= (1u << Gloss) | (1u << PointerTarget) | (1u << HoverTarget);
    backgroundColor = theme->GetColor("popup.background");
    auto* row = new GUILayoutHorizontal();
    row->SetAlignment(GUILayoutAlignment{0, 2});
    row->SetPadding(0, 0, 0, 4);
    row->SetSpacing(4, 0);
    SetLayout(row);

    label = new GUILabel();
    label->SetSizing(GUILayoutSizing{2, 2, 1, 1});
    label->backgroundColor = Color(0, 0, 0, 0);
    label->foregroundColor = theme->GetColor("popup.text");
    label->SetFontSize(GUIDefaultFontSize);
    AddView(label);
    // The view tree holds the label and the arrow after AddView; the menu stays owned here until
    // the destructor releases it.
    label->release();

    arrow = new GUIStandardIcon(GUIStandardIcon::TRIANGLE_DOWN);
    arrow->SetSizing(GUILayoutSizing{1, 1, 1, 1});
    arrow->SetSize(4, 3);
    arrow->foregroundColor = label->foregroundColor;
    AddView(arrow);
    arrow->release();

    menu = new GUIMenu();
    menu->SetFontSize(GUIDefaultFontSize);
    menu->selectEvent.AddHandler(Handler(this, &GUIPopup::OnMenuSelect));
    // The menu's width follows the selector's; OnLayout and OnPointerDown keep it so.
    menu->SetWidth(frame.width);
}

GUIPopup::~GUIPopup() {
    // The menu may outlive the selector in the pop-up layer: it must not reach it any more.
    menu->selectEvent.RemoveHandler(Handler(this, &GUIPopup::OnMenuSelect));
    menu->release();
}

void GUIPopup::AddItem(const std::string& text, const std::string& id) { menu->AddItemWithShortcut(text, "", id); }

void GUIPopup::RemoveAllItems() {
    menu->RemoveAllItems();
    selected = -1;
    label->SetText(std::string());
}

std::string GUIPopup::GetSelectedText() const { return selected < 0 ? std::string() : menu->GetItemText(selected); }

std::string GUIPopup::GetSelectedId() const { return selected < 0 ? std::string() : menu->GetItemId(selected); }

void GUIPopup::Apply(int index) {
    // The old item loses its mark and the label empties before the new index is checked, so an
    // out-of-range index leaves nothing selected: Apply(-1) deselects.
    if (selected >= 0) {
        menu->SetItemChecked(selected, false, checkIcon);
        label->SetText(std::string());
    }
    if (index < 0 || index >= menu->GetItemCount()) {
        selected = -1;
        return;
    }
    selected = index;
    menu->SetItemChecked(index, true, checkIcon);
    label->SetText(menu->GetItemText(index));
}

void GUIPopup::SetSelectedIndex(int index) { Apply(index); }

void GUIPopup::SelectItemWithText(const std::string& text) {
    const int index = menu->IndexOfItemWithText(text);
    // A text with no match keeps the current selection.
    if (index >= 0) SetSelectedIndex(index);
}

void GUIPopup::SelectItemWithId(const std::string& id) {
    const int index = menu->IndexOfItem(id);
    if (index >= 0) SetSelectedIndex(index);
}

void GUIPopup::SetCheckIcon(int iconKind) {
    if (iconKind == checkIcon) return;
    checkIcon = iconKind;
    // The selected item is checked again so that its mark takes the new icon kind.
    if (selected >= 0) menu->SetItemChecked(selected, true, checkIcon);
}

void GUIPopup::SetFontSize(int size) {
    label->SetFontSize(size);
    menu->SetFontSize(size);
}

void GUIPopup::SetTextColor(const Color& c) {
    label->foregroundColor = c;
    arrow->foregroundColor = c;
}

Color GUIPopup::GetTextColor() const { return label->foregroundColor; }

void GUIPopup::OnPointerDown(int, float, float, int) {
    // An empty menu never opens; otherwise the pop-up is given the selector's rectangle in window
    // coordinates.
    if (menu->GetItemCount() == 0) return;
    menu->SetWidth(frame.width);
    Display* d = Display::GetCurrent();
    GUI* gui = d ? d->GetGUI() : nullptr;
    if (!gui) return;
    const GUIPoint origin = ConvertPointToWindow(GUIPoint(frame.x, frame.y));
    gui->ShowPopup(menu, this, Rectangle<float>(origin.x, origin.y, frame.width, frame.height), 1, false);
}

void GUIPopup::OnLayout() { menu->SetWidth(frame.width); }

void GUIPopup::SetScale(float s) {
    GUIView::SetScale(s);
    menu->SetScale(scale);
}

bool GUIPopup::OnMenuSelect(void* sender, VoidEventArg*) {
    // Only this selector's own menu is handled. Picking the item that is already selected changes
    // nothing and fires no changeEvent, yet true is returned all the same.
    if (sender != menu) return false;
    const int picked = menu->GetHighlightedIndex();
    if (picked != selected) {
        Apply(picked);
        changeEvent.Notify(this, VoidEventArg());
    }
    return true;
}

V_GUI_VIEW_FACTORY(popup, GUIPopup)

void LinkGUIPopupUnit() {}

} // namespace v
