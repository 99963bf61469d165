/*
 * Declares the drop-down selector, which owns a separate menu of choices and tracks one selected
 * index, -1 when none is selected.
 */
#pragma once

#include "v/v_Event.h"
#include "v/v_GUIView.h"

#include <string>

namespace v {

class GUILabel;
class GUIMenu;
class GUIStandardIcon;

// A drop-down selector: shows the selected choice and opens a menu of the choices below itself.
class GUIPopup : public GUIView {
public:
    GUIPopup();

    void AddItem(const std::string& text, const std::string& id);
    void RemoveAllItems();
    int GetSelectedIndex() const { return selected; }
    std::string GetSelectedText() const;
    std::string GetSelectedId() const;
    // An index outside 0..item count - 1 clears the selection.
    void SetSelectedIndex(int index);
    void SelectItemWithText(const std::string& text);
    void SelectItemWithId(const std::string& id);
    void SetCheckIcon(int iconKind);
    void SetFontSize(int size);
    void SetTextColor(const Color& c);
    Color GetTextColor() const;
    GUIMenu* GetMenu() const { return menu; }

    void OnPointerDown(int id, float x, float y, int button) override;
    void OnLayout() override;
    void SetScale(float scale) override;

    // Handler for the menu's selectEvent; applies the highlighted item and fires changeEvent when
    // it differs from the current selection.
    bool OnMenuSelect(void* sender, VoidEventArg* value);

    Event<VoidEventArg> changeEvent;
    GUILabel* label = nullptr;
    GUIStandardIcon* arrow = nullptr;

protected:
    ~GUIPopup() override;

private:
    void Apply(int index);
    int selected = -1;
    // Icon kind passed to GUIMenu::SetItemChecked for the selected item's mark.
    int checkIcon = 8;
    GUIMenu* menu = nullptr;
};

} // namespace v
