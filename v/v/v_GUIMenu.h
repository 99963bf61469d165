#pragma once

#include "v/v_Event.h"
#include "v/v_GUIDefaultFont.h"
#include "v/v_GUIScrollPanel.h"

#include <Poco/Dynamic/Var.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace v {

class GUILabel;
class GUIStandardIcon;

// A pop-up column of command rows with separators, marks, shortcut texts and submenus.
class GUIMenu : public GUIScrollPanel {
public:
    struct Item {
        bool enabled = true;
        bool hasSubmenu = false;
        bool separator = false;
        GUIView* row = nullptr;
        GUIStandardIcon* mark = nullptr;
        GUILabel* text = nullptr;
        GUILabel* shortcut = nullptr;
        GUIStandardIcon* arrow = nullptr;
        GUIMenu* submenu = nullptr;
    };

    GUIMenu();

    void AddItem(const std::string& text, GUIMenu* submenu, const std::string& id);
    void AddItemWithShortcut(const std::string& text, const std::string& shortcutText, const std::string& id);
    void AddSeparator(const std::string& id);
    void AddCustomView(GUIView* view);
    void RemoveItem(int index);
    void RemoveAllItems();

    int GetItemCount() const { return static_cast<int>(items.size()); }
    int GetHighlightedIndex() const { return highlighted; }
    int GetFontSize() const { return fontSize; }
    int IndexOfItem(const std::string& id) const;
    int IndexOfItemWithText(const std::string& text) const;
    bool ContainsItemWithText(const std::string& text) const { return IndexOfItemWithText(text) >= 0; }
    std::string GetItemId(int index) const;
    std::string GetItemText(int index) const;
    std::string GetItemShortcutText(int index) const;
    std::unordered_map<std::string, Poco::Dynamic::Var>* GetItemProperties(int index);
    bool IsItemEnabled(int index) const;
    bool IsItemChecked(int index) const;
    bool IsItemVisible(int index) const;
    int ItemIndexAtY(float y) const;
    const std::vector<Item>& GetItems() const { return items; }
    GUIView* GetList() const { return list; }
    bool IsScrollable() const { return scrollable; }

    void SetItemId(int index, const std::string& id);
    void SetItemText(int index, const std::string& text);
    void SetItemShortcutText(int index, const std::string& text);
    void SetItemEnabled(int index, bool enabled);
    void SetItemEnabled(const std::string& id, bool enabled);
    void SetItemChecked(int index, bool checked, int iconKind);
    void SetItemVisible(int index, bool visible);
    void SetItemVisible(const std::string& id, bool visible);
    void SetHighlightedIndex(int index);

    void SetScrollable(bool scrollable);
    void SetFont(int fontId);
    void SetFontSize(int size);
    void SetItemHeight(float height);
    void SetItemTextColor(const Color& c);
    void SetItemDisabledTextColor(const Color& c);
    void SetSeparatorColor(const Color& c);
    // Width of the widest visible row (mark, text, gap, shortcut, arrow) with the renderer's font;
    // 0 without a renderer.
    float GetRowsWidth() const;

    bool IsMenu() const override { return true; }
    void OnPointerDown(int id, float x, float y, int button) override;
    void OnPointerDrag(int id, float x, float y, int button) override;
    void OnPointerUp(int id, float x, float y, int button) override;
    void OnPointerCancel(int id, float x, float y, int button) override;
    void OnAddedToParent() override;
    void OnLayout() override;

    Event<VoidEventArg> selectEvent;
    Color highlightBackground;
    Color highlightTextColor;
    Color textColor;
    Color disabledTextColor;
    Color separatorColor;

protected:
    ~GUIMenu() override;

private:
    bool InRange(int index) const { return index >= 0 && index < static_cast<int>(items.size()); }
    void Highlight(int index, bool on);
    void ClearHighlight();
    void ScrollIntoView(int index);
    void Track(float x, float y);
    void OpenSubmenu(int index);
    void ApplyItemColor(Item& item, const Color& c, bool halfShortcut);
    // At least as wide as the widest row, at most as wide as the window.
    void FitWidth();

    GUIView* list = nullptr;
    bool scrollable = false;
    int highlighted = -1;
    float itemHeight = 25.0f;
    float separatorHeight = 1.0f;
    int font = 1;
    int fontSize = GUIDefaultFontSize;
    std::vector<Item> items;
};

// The bar of menu titles at the top of a window; a press or drag on a title opens its menu.
// Titles that do not fit go, in their order, into one overflow menu under a "»" title at
// the right end, before the bar's other views.
class GUIMenubar : public GUIView {
public:
    GUIMenubar();

    void AddMenu(const std::string& title, GUIMenu* menu);
    int TitleIndexAt(float x) const;
    const std::vector<std::pair<GUILabel*, GUIMenu*>>& GetEntries() const { return entries; }
    // Titles shown in the bar itself, from the first; the rest are in the overflow menu.
    int GetShownTitleCount() const { return shownTitles; }
    GUILabel* GetOverflowTitle() const { return overflowTitle; }
    GUIMenu* GetOverflowMenu() const { return overflowMenu; }

    void OnPointerDown(int id, float x, float y, int button) override;
    void OnPointerDrag(int id, float x, float y, int button) override;

protected:
    ~GUIMenubar() override;

private:
    friend class GUIMenubarLayout;
    // Sizes the titles, decides which fit and places every child.
    void Arrange();
    float TitleWidth(GUILabel* title);
    void Open(float x, float y);

    std::vector<std::pair<GUILabel*, GUIMenu*>> entries;
    GUILabel* overflowTitle = nullptr;
    GUIMenu* overflowMenu = nullptr;
    int shownTitles = 0;
    int overflowFor = -1;
};

} // namespace v
