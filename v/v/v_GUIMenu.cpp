/*
 * Builds pop-up menus and a menubar. GUIMenu keeps a vector of Item records, each pointing at a
 * row in a vertical list view: either a row holding a mark icon, label, shortcut label and arrow
 * icon, or a bare separator row. Index setters check InRange and skip separators wherever a row
 * has no labels. Pointer events go through Track, which maps a y to an item, moves the highlight,
 * scrolls it into view and opens submenus through the current GUI's ShowPopup; a release fires
 * selectEvent and closes all pop-ups. GUIMenubar places its titles itself, moves those that don't
 * fit into an overflow menu it rebuilds when the shown count changes, and opens the menu under a
 * pressed title.
 */
#include "v/v_GUIMenu.h"

#include "v/v_App.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIFactory.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIScrollbar.h"
#include "v/v_GUIStandardIcon.h"
#include "v/v_GUITheme.h"
#include "v/v_Graphics2D.h"

#include <algorithm>
#include <cmath>

namespace v {

namespace {

// Transparent background for rows and their children, so only the highlight colour shows behind an
// item.
const Color kClear(0, 0, 0, 0);

// Null without a current display; callers then skip pop-up work.
GUI* CurrentGUI() {
    Display* d = Display::GetCurrent();
    return d ? d->GetGUI() : nullptr;
}

// Space between an item's text and its shortcut, or the right edge when it has none.
constexpr float kTextGap = 12.0f;

// Frame width plus left and right margins, the space a view takes in a horizontal row.
float OuterWidth(const GUIView* v) {
    const GUIMargins& m = v->GetMargins();
    return m.left + v->GetFrame().width + m.right;
}

// Half alpha, used for shortcut text.
Color Halved(Color c) {
    c.a *= 0.5f;
    return c;
}

} // namespace

GUIMenu::GUIMenu() : font(DefaultFont::id), fontSize(GUIDefaultFontSize) {
    GUITheme* theme = GUITheme::GetInstance();
    highlightBackground = theme->GetColor("menu.item.background.on");
    highlightTextColor = theme->GetColor("menu.item.text.on");
    textColor = theme->GetColor("menu.item.text.off");
    disabledTextColor = theme->GetColor("menu.item.text.disabled");
    separatorColor = theme->GetColor("menu.item.separator");

    SetFlag(PointerTarget, true);
    SetFlag(Outline, true);
    SetFlag(Rounded, true);
    SetFlag(Gloss, true);
    backgroundColor = theme->GetColor("menu.background");
    outlineColor = Color(0.5f, 0.5f, 0.5f, 0.5f);
    SetScrollbarModes(0, 2);
    SetSizing(GUILayoutSizing{0, 3, 1, 1});
    container->SetSizing(GUILayoutSizing{2, 3, 1, 1});
    // Starting width; FitWidth only widens from the current width, up to the GUI's width.
    SetWidth(150);

    // Content view holding the rows; items and their rows are added in the same order, so an item
    // index matches its row's position among items.
    list = new GUIView();
    list->SetSizing(GUILayoutSizing{2, 3, 1, 1});
    auto* column = new GUILayoutVertical();
    column->SetSizing(GUILayoutSizing{2, 0, 1, 1});
    list->SetLayout(column);
    SetContentView(list);
    list->release();
}

GUIMenu::~GUIMenu() = default;

// ---- building

void GUIMenu::AddItem(const std::string& text, GUIMenu* submenu, const std::string& id) {
    Item item;
    item.hasSubmenu = submenu != nullptr;
    item.submenu = submenu;

    GUIView* row = new GUIView();
    auto* rowLayout = new GUILayoutHorizontal();
    rowLayout->SetSizing(GUILayoutSizing{0, 2, 1, 1});
    row->SetLayout(rowLayout);
    // Rows get the item height current at creation; SetItemHeight and SetFontSize later resize
    // every non-separator row.
    row->SetHeight(itemHeight);
    row->backgroundColor = kClear;
    row->SetFlag(HoverTarget, true);
    row->hoverColor = highlightBackground;
    // The id lives in the row's name; IndexOfItem returns the first row with a matching name.
    row->name = id;

    // IsItemChecked treats a mark kind of 0 as unchecked; SetItemChecked sets the kind.
    auto* mark = new GUIStandardIcon(0);
    mark->name = "dot";
    mark->SetSize(5, 5);
    mark->SetMargins(10, 10, 7, 5);
    mark->foregroundColor = textColor;
    mark->backgroundColor = kClear;

    auto* label = new GUILabel(text, fontSize, GUILayoutAlignment{1, 2});
    label->name = "label";
    label->SetFont(font);
    label->SetSizing(GUILayoutSizing{2, 0, 1, 1});
    label->foregroundColor = textColor;
    label->backgroundColor = kClear;

    // Starts empty at a fixed width of 5 with text two sizes smaller; SetItemShortcutText switches
    // it to an automatic width.
    auto* shortcut = new GUILabel(std::string(), fontSize - 2, GUILayoutAlignment{3, 2});
    shortcut->name = "shortcut";
    shortcut->SetFont(font);
    shortcut->SetWidth(5);
    shortcut->foregroundColor = Halved(textColor);
    shortcut->backgroundColor = kClear;
    shortcut->insetTop = 0;
    shortcut->insetBottom = 0;
    shortcut->insetLeft = 2;
    shortcut->insetRight = 4;

    // Only a submenu item shows the arrow, and GetRowsWidth counts the arrow only when it is
    // visible.
    auto* arrow = new GUIStandardIcon(submenu ? GUIStandardIcon::TRIANGLE_RIGHT : 0);
    arrow->name = "arrow";
    arrow->SetSize(4, 4);
    arrow->SetMargins(10, 10, 7, 7);
    arrow->foregroundColor = textColor;
    arrow->backgroundColor = kClear;
    arrow->SetVisible(submenu != nullptr);

    for (GUIView* child : {static_cast<GUIView*>(mark), static_cast<GUIView*>(label), static_cast<GUIView*>(shortcut),
                           static_cast<GUIView*>(arrow)}) {
        row->AddView(child);
        // Each child is released after AddView, so the row holds the references and the Item keeps
        // plain pointers.
        child->release();
    }
    list->AddView(row);
    row->release();

    item.row = row;
    item.mark = mark;
    item.text = label;
    item.shortcut = shortcut;
    item.arrow = arrow;
    items.push_back(item);
}

void GUIMenu::AddItemWithShortcut(const std::string& text, const std::string& shortcutText, const std::string& id) {
    AddItem(text, nullptr, id);
    // GetItemCount() - 1 is the index AddItem just appended.
    SetItemShortcutText(GetItemCount() - 1, shortcutText);
}

void GUIMenu::AddSeparator(const std::string& id) {
    Item item;
    item.separator = true;
    GUIView* row = new GUIView();
    row->name = id;
    // A separator has only a row; its mark, text, shortcut and arrow pointers are never set, which
    // is why the label accessors check `separator` first.
    row->SetHeight(separatorHeight);
    row->backgroundColor = separatorColor;
    list->AddView(row);
    row->release();
    item.row = row;
    items.push_back(item);
}

void GUIMenu::AddCustomView(GUIView* view) {
    // Custom views are not in `items`, so no index reaches them and RemoveAllItems leaves them.
    if (view) list->AddView(view);
}

void GUIMenu::RemoveItem(int index) {
    // The highlight is cleared first, so `highlighted` becomes -1 and the decrement below does not
    // apply. Example: highlight on 3, remove 1: highlight moves to 2.
    if (index == highlighted) ClearHighlight();
    if (!InRange(index)) return;
    GUIView* row = items[static_cast<size_t>(index)].row;
    items.erase(items.begin() + index);
    list->RemoveView(row);
    // The highlight stays on its item: indexes after the removed one move up.
    if (highlighted > index) --highlighted;
}

void GUIMenu::RemoveAllItems() {
    ClearHighlight();
    // Rows are removed from the list back to front.
    for (size_t i = items.size(); i-- > 0;) list->RemoveView(items[i].row);
    items.clear();
}

// ---- queries

int GUIMenu::IndexOfItem(const std::string& id) const {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].row->name == id) return static_cast<int>(i);
    return -1;
}

int GUIMenu::IndexOfItemWithText(const std::string& text) const {
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].separator && items[i].text->GetText() == text) return static_cast<int>(i);
    return -1;
}

std::string GUIMenu::GetItemId(int index) const {
    return InRange(index) ? items[static_cast<size_t>(index)].row->name : std::string();
}

std::string GUIMenu::GetItemText(int index) const {
    if (!InRange(index) || items[static_cast<size_t>(index)].separator) return std::string();
    return items[static_cast<size_t>(index)].text->GetText();
}

std::string GUIMenu::GetItemShortcutText(int index) const {
    if (!InRange(index) || items[static_cast<size_t>(index)].separator) return std::string();
    return items[static_cast<size_t>(index)].shortcut->GetText();
}

// Points into the row's map; valid while the item exists.
std::unordered_map<std::string, Poco::Dynamic::Var>* GUIMenu::GetItemProperties(int index) {
    return InRange(index) ? &items[static_cast<size_t>(index)].row->properties : nullptr;
}

bool GUIMenu::IsItemEnabled(int index) const {
    return InRange(index) && !items[static_cast<size_t>(index)].separator && items[static_cast<size_t>(index)].enabled;
}

bool GUIMenu::IsItemChecked(int index) const {
    return InRange(index) && !items[static_cast<size_t>(index)].separator &&
           items[static_cast<size_t>(index)].mark->kind != 0;
}

bool GUIMenu::IsItemVisible(int index) const {
    return InRange(index) && items[static_cast<size_t>(index)].row->HasFlag(Visible);
}

// Takes y relative to the menu's top and adds up visible row heights from the list's offset, which
// is negative when scrolled. Example: list at -10, rows of 25, y = 30: bottoms 15, then 40 > 30,
// so index 1. Hitting a disabled item or a separator gives -1 rather than searching on.
int GUIMenu::ItemIndexAtY(float y) const {
    float bottom = list->GetFrame().y;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (!item.row->HasFlag(Visible)) continue;
        bottom += item.row->GetFrame().height;
        if (bottom > y) return (item.enabled && !item.separator) ? static_cast<int>(i) : -1;
    }
    return -1;
}

// ---- changing items

void GUIMenu::SetItemId(int index, const std::string& id) {
    if (InRange(index)) items[static_cast<size_t>(index)].row->name = id;
}

void GUIMenu::SetItemText(int index, const std::string& text) {
    if (InRange(index) && !items[static_cast<size_t>(index)].separator)
        items[static_cast<size_t>(index)].text->SetText(text);
}

void GUIMenu::SetItemShortcutText(int index, const std::string& text) {
    if (!InRange(index) || items[static_cast<size_t>(index)].separator) return;
    GUILabel* shortcut = items[static_cast<size_t>(index)].shortcut;
    shortcut->SetText(text);
    // An empty shortcut falls back to a fixed width of 5; text turns on automatic width and asks
    // for it to be recomputed.
    if (text.empty()) {
        shortcut->automaticWidth = false;
        shortcut->SetWidth(5);
    } else {
        shortcut->automaticWidth = true;
        shortcut->widthUpdatePending = true;
    }
}

void GUIMenu::ApplyItemColor(Item& item, const Color& c, bool halfShortcut) {
    item.mark->foregroundColor = c;
    item.text->foregroundColor = c;
    item.arrow->foregroundColor = c;
    item.shortcut->foregroundColor = halfShortcut ? Halved(c) : c;
}

void GUIMenu::SetItemEnabled(int index, bool enabled) {
    if (!InRange(index)) return;
    // A disabled item cannot stay highlighted.
    if (!enabled && index == highlighted) ClearHighlight();
    Item& item = items[static_cast<size_t>(index)];
    if (item.separator) return;
    item.enabled = enabled;
    // Disabled rows lose hover, and ItemIndexAtY returns -1 for them.
    item.row->SetFlag(HoverTarget, enabled);
    // Passing true keeps the shortcut at half alpha of the chosen colour.
    ApplyItemColor(item, enabled ? textColor : disabledTextColor, true);
}

void GUIMenu::SetItemEnabled(const std::string& id, bool enabled) {
    const int index = IndexOfItem(id);
    if (index >= 0) SetItemEnabled(index, enabled);
}

void GUIMenu::SetItemChecked(int index, bool checked, int iconKind) {
    if (!InRange(index) || items[static_cast<size_t>(index)].separator) return;
    items[static_cast<size_t>(index)].mark->kind = checked ? iconKind : 0;
}

void GUIMenu::SetItemVisible(int index, bool visible) {
    if (!InRange(index)) return;
    if (!visible && index == highlighted) ClearHighlight();
    items[static_cast<size_t>(index)].row->SetVisible(visible);
}

void GUIMenu::SetItemVisible(const std::string& id, bool visible) {
    const int index = IndexOfItem(id);
    if (index >= 0) SetItemVisible(index, visible);
}

// ---- highlight

void GUIMenu::Highlight(int index, bool on) {
    if (!InRange(index)) return;
    Item& item = items[static_cast<size_t>(index)];
    if (item.separator) return;
    // Only the row background and label colour change; mark, shortcut and arrow keep theirs.
    item.row->backgroundColor = on ? highlightBackground : kClear;
    item.text->foregroundColor = on ? highlightTextColor : textColor;
}

void GUIMenu::ClearHighlight() {
    // Highlight ignores -1, so this also works with nothing highlighted.
    Highlight(highlighted, false);
    highlighted = -1;
}

void GUIMenu::ScrollIntoView(int index) {
    // Uses the list's height minus the container's as the scroll range and moves the bar position
    // by the overflow over that range. Example: list 500, container 200, range 300; a row top at
    // -50 moves the position by -50/300; top 180 with height 25 in a 200-high menu moves it by
    // +5/300.
    if (!scrollable || !verticalBar->HasFlag(Visible) || !InRange(index)) return;
    const GUIView* row = items[static_cast<size_t>(index)].row;
    const float range = list->GetFrame().height - container->GetFrame().height;
    if (range <= 0.0f) return;
    const float top = row->GetFrame().y + list->GetFrame().y;
    const float h = row->GetFrame().height;
    if (top < 0.0f)
        verticalBar->SetPosition(verticalBar->position + top / range);
    else if (top + h > frame.height)
        verticalBar->SetPosition(verticalBar->position + (top + h - frame.height) / range);
    else
        return;
    // Runs the scrollbar-change handler after moving the bar in code.
    OnScrollbarChanged(verticalBar, nullptr);
}

void GUIMenu::SetHighlightedIndex(int index) {
    // Indexes past the end are ignored; a negative index only clears the highlight.
    if (index == highlighted || index >= GetItemCount()) return;
    Highlight(highlighted, false);
    highlighted = index;
    if (index < 0) return;
    Highlight(index, true);
    ScrollIntoView(index);
}

// ---- pointer

void GUIMenu::Track(float x, float y) {
    const GUIPoint p = ConvertPointFromWindow(GUIPoint(x, y));
    // The window point is converted into the menu's coordinates, then made relative to its top as
    // ItemIndexAtY expects.
    const int hit = ItemIndexAtY(p.y - frame.y);
    if (hit < 0) {
        if (highlighted >= 0) ClearHighlight();
        return;
    }
    if (hit != highlighted) {
        Highlight(highlighted, false);
        highlighted = hit;
        Highlight(hit, true);
        ScrollIntoView(hit);
    }
    // The submenu is shown again on every track over its row, drags included.
    if (items[static_cast<size_t>(hit)].hasSubmenu) OpenSubmenu(hit);
}

void GUIMenu::OpenSubmenu(int index) {
    const Item& item = items[static_cast<size_t>(index)];
    if (!item.submenu) return;
    GUI* gui = CurrentGUI();
    if (!gui) return;
    // Anchors the submenu at the row's window position, as wide as the menu and one item high.
    const GUIPoint topLeft = ConvertPointToWindow(
        GUIPoint(frame.x, frame.y + list->GetFrame().y + item.row->GetFrame().y));
    gui->ShowPopup(item.submenu, this, Rectangle<float>(topLeft.x, topLeft.y, frame.width, itemHeight), 0, false);
}

void GUIMenu::OnPointerDown(int, float x, float y, int) { Track(x, y); }

void GUIMenu::OnPointerDrag(int, float x, float y, int) { Track(x, y); }

void GUIMenu::OnPointerUp(int, float, float, int) {
    // A release with no highlighted item does nothing.
    if (!InRange(highlighted)) return;
    if (items[static_cast<size_t>(highlighted)].hasSubmenu) {
        OpenSubmenu(highlighted);
        return;
    }
    Highlight(highlighted, false);
    // Handlers may close or release this menu: keep it alive until the pop-ups are closed.
    duplicate();
    // `highlighted` stays set through the notification; only its colours were reset.
    selectEvent.Notify(this, VoidEventArg());
    // The pick's command, posted to a notification queue, acts before the input after the click.
    if (App* app = App::GetInstance())
        if (EventQueue* queue = app->GetEventQueue()) queue->EndInputDrain();
    if (GUI* gui = CurrentGUI()) gui->CloseAllPopups();
    // Balances duplicate() and may free the menu, so nothing after it may touch members.
    release();
}

void GUIMenu::OnPointerCancel(int, float, float, int) { ClearHighlight(); }

// ---- width

float GUIMenu::GetRowsWidth() const {
    Graphics2D* g = GUI::GraphicsOfCurrentDisplay();
    // Without graphics the width is 0 and FitWidth keeps the current width.
    if (!g) return 0.0f;
    float widest = 0.0f;
    for (const Item& item : items) {
        if (item.separator || !item.row->HasFlag(Visible)) continue;
        // Mark outer width, label insets and measured text, and a gap scaled by `scale`. Example:
        // mark 25, text 60, no insets, gap 12 at scale 1, empty shortcut 5, no arrow: 102.
        float w = OuterWidth(item.mark) + item.text->insetLeft +
                  g->MeasureText(item.text->GetFontSize(), item.text->GetText(), item.text->GetFont()) +
                  item.text->insetRight + kTextGap * scale;
        const std::string& shortcut = item.shortcut->GetText();
        if (shortcut.empty())
            w += OuterWidth(item.shortcut);
        else
            w += item.shortcut->insetLeft +
                 g->MeasureText(item.shortcut->GetFontSize(), shortcut, item.shortcut->GetFont()) +
                 item.shortcut->insetRight;
        if (item.arrow->HasFlag(Visible)) w += OuterWidth(item.arrow);
        widest = std::max(widest, w);
    }
    // Rounded up so text is not clipped by a fraction.
    return std::ceil(widest);
}

void GUIMenu::FitWidth() {
    float width = frame.width;
    const float rows = GetRowsWidth();
    if (rows > 0.0f) {
        // The vertical bar lies over the rows' right end.
        const float bar = verticalBar->HasFlag(Visible) ? verticalBar->GetFrame().width : 0.0f;
        // The menu only grows to fit its rows, never shrinks here.
        width = std::max(width, rows + bar);
    }
    // Never wider than the GUI.
    if (GUI* gui = CurrentGUI()) width = std::min(width, gui->GetFrame().width);
    if (width != frame.width) SetWidth(width);
}

void GUIMenu::OnAddedToParent() { FitWidth(); }

void GUIMenu::OnLayout() { FitWidth(); }

// ---- settings

void GUIMenu::SetScrollable(bool value) {
    if (value == scrollable) return;
    scrollable = value;
    const int mode = value ? 1 : 3;
    // Keeps the horizontal sizing of the menu and its container, changes only the vertical modes,
    // then lays out again.
    SetSizing(GUILayoutSizing{sizing.horizontalMode, mode, sizing.horizontalWeight, sizing.verticalWeight});
    const GUILayoutSizing& cs = container->GetSizing();
    container->SetSizing(GUILayoutSizing{cs.horizontalMode, value ? 2 : 3, cs.horizontalWeight, cs.verticalWeight});
    LayoutIfNeededRecursive();
}

void GUIMenu::SetFont(int fontId) {
    if (fontId == font) return;
    font = fontId;
    for (Item& item : items) {
        if (item.separator) continue;
        item.text->SetFont(fontId);
        item.shortcut->SetFont(fontId);
    }
}

void GUIMenu::SetFontSize(int size) {
    if (size == fontSize) return;
    fontSize = size;
    for (Item& item : items) {
        if (item.separator) continue;
        item.text->SetFontSize(size);
        // The shortcut stays two sizes below the label.
        item.shortcut->SetFontSize(size - 2);
    }
    // The row height scales with the font: the default size gives 25, and 1.2 times the default
    // gives 30.
    const float height = static_cast<float>(size) / static_cast<float>(GUIDefaultFontSize) * 25.0f;
    if (height != itemHeight) {
        itemHeight = height;
        for (Item& item : items)
            if (!item.separator) item.row->SetHeight(height);
    }
}

void GUIMenu::SetItemHeight(float height) {
    if (height == itemHeight) return;
    itemHeight = height;
    for (Item& item : items)
        if (!item.separator) item.row->SetHeight(height);
}

void GUIMenu::SetItemTextColor(const Color& c) {
    if (c == textColor) return;
    textColor = c;
    // Only enabled items take the new colour, with full alpha on the shortcut; disabled ones keep
    // theirs.
    for (Item& item : items)
        if (!item.separator && item.enabled) ApplyItemColor(item, c, false);
}

void GUIMenu::SetItemDisabledTextColor(const Color& c) {
    if (c == disabledTextColor) return;
    disabledTextColor = c;
    for (Item& item : items)
        if (!item.separator && !item.enabled) ApplyItemColor(item, c, false);
}

void GUIMenu::SetSeparatorColor(const Color& c) {
    if (c == separatorColor) return;
    separatorColor = c;
    for (Item& item : items)
        if (item.separator) item.row->backgroundColor = c;
}

// ---- menubar

// Places the menubar's children: the bar arranges them itself.
class GUIMenubarLayout : public GUILayout {
public:
    // Hands all placement to the menubar's Arrange.
    void Layout(GUIView* view) override { static_cast<GUIMenubar*>(view)->Arrange(); }
};

namespace {

// Titles size themselves to their text with 20 units of inset on each side.
GUILabel* NewTitle(const std::string& text) {
    auto* label = new GUILabel(text);
    label->automaticWidth = true;
    label->widthUpdatePending = true;
    label->backgroundColor = kClear;
    label->insetTop = 0;
    label->insetBottom = 0;
    label->insetLeft = 20;
    label->insetRight = 20;
    return label;
}

} // namespace

GUIMenubar::GUIMenubar() {
    GUITheme* theme = GUITheme::GetInstance();
    SetFlag(PointerTarget, true);
    // A press on the bar leaves the focus where it was: the menus' commands act on that view.
    SetFlag(Focusable, false);
    backgroundColor = theme->GetColor("menubar.background");
    foregroundColor = theme->GetColor("menubar.foreground");
    SetSizing(GUILayoutSizing{2, 1, 1, 1});
    SetHeight(25);
    SetLayout(new GUIMenubarLayout());

    // Added first, so titles inserted at indexes 0..n-1 keep it after them.
    overflowTitle = NewTitle("\xC2\xBB");
    overflowTitle->name = "overflow";
    overflowTitle->SetVisible(false);
    AddView(overflowTitle);
    overflowTitle->release();
    // Not in the view tree; the bar owns it and releases it in the destructor.
    overflowMenu = new GUIMenu();
}

GUIMenubar::~GUIMenubar() { overflowMenu->release(); }

void GUIMenubar::AddMenu(const std::string& title, GUIMenu* menu) {
    GUILabel* label = NewTitle(title);
    // Titles come first, in the order they are added.
    InsertView(entries.size(), label);
    label->release();
    entries.emplace_back(label, menu);
    // -1 forces the overflow menu to be rebuilt on the next Arrange.
    overflowFor = -1;
}

float GUIMenubar::TitleWidth(GUILabel* title) {
    GUI* gui = GetGUI();
    // Prefers the graphics of the bar's own GUI, then the current display's.
    Graphics2D* g = gui ? gui->GetGraphics() : GUI::GraphicsOfCurrentDisplay();
    // Without a renderer the label's own width from its last drawing.
    if (!g) return title->GetFrame().width;
    return title->insetLeft + g->MeasureText(title->GetFontSize(), title->GetText(), title->GetFont()) +
           title->insetRight;
}

// Example: width 300, titles 80, 100 and 90, fixed views 50: 320 > 300.5, so the overflow title
// (say 40) is reserved; 80 and 100 fit (x = 180), and 180 + 90 + 40 + 50 = 360 does not, so 2 are
// shown, the third moves into the overflow menu, and the spare width is 300 - 180 - 40 - 50 = 30.
void GUIMenubar::Arrange() {
    const float W = frame.width;
    const float H = frame.height;
    const size_t n = entries.size();
    // A title is any entry label or the overflow title; all other children are laid out as extra
    // views.
    auto isTitle = [this](const GUIView* v) {
        for (const auto& e : entries)
            if (e.first == v) return true;
        return v == overflowTitle;
    };

    std::vector<float> widths(n);
    float titles = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        widths[i] = TitleWidth(entries[i].first);
        titles += widths[i];
    }
    // The other views keep their widths at the right end; stretching ones share what is left.
    float fixed = 0.0f;
    float weights = 0.0f;
    for (GUIView* c : children) {
        if (!c->HasFlag(Visible) || isTitle(c)) continue;
        if (c->GetSizing().horizontalMode == 2)
            weights += c->GetSizing().horizontalWeight;
        else
            fixed += OuterWidth(c);
    }
    size_t shown = n;
    float overflowWidth = 0.0f;
    // Half a unit of tolerance keeps rounding from pushing a title into the overflow menu.
    if (titles + fixed > W + 0.5f) {
        overflowWidth = TitleWidth(overflowTitle);
        float x = 0.0f;
        shown = 0;
        while (shown < n && x + widths[shown] + overflowWidth + fixed <= W + 0.5f) x += widths[shown++];
    }
    for (size_t i = 0; i < n; ++i) entries[i].first->SetVisible(i < shown);
    overflowTitle->SetVisible(shown < n);
    // The overflow menu is rebuilt only when the shown count changes; each item uses the title
    // text as its id and the entry's menu as its submenu.
    if (static_cast<int>(shown) != overflowFor) {
        // A menu open while its rows change would show stale rows.
        if (overflowMenu->GetParent())
            if (GUI* gui = GetGUI()) gui->CloseAllPopups();
        overflowMenu->RemoveAllItems();
        for (size_t i = shown; i < n; ++i)
            overflowMenu->AddItem(entries[i].first->GetText(), entries[i].second, entries[i].first->GetText());
        overflowFor = static_cast<int>(shown);
    }

    float x = 0.0f;
    for (size_t i = 0; i < shown; ++i) {
        entries[i].first->SetFrame(Rectangle<float>(x, 0.0f, widths[i], H));
        x += widths[i];
    }
    const float spare = std::max(0.0f, W - x - overflowWidth - fixed);
    auto place = [&](GUIView* c, float width) {
        const GUIMargins& m = c->GetMargins();
        const int vertical = c->GetSizing().verticalMode;
        // Vertical modes 0 and 2 fill the bar height less margins; other modes keep their height
        // and are centred.
        const float h = vertical == 0 || vertical == 2 ? H - m.top - m.bottom : c->GetFrame().height;
        const float y = vertical == 0 || vertical == 2 ? m.top : std::round((H - h) / 2.0f);
        c->SetFrame(Rectangle<float>(x + m.left, y, width, h));
        x += m.left + width + m.right;
    };
    // Stretching views, then the overflow title, then the fixed views: the title sits at the
    // right end before them; without a stretching view the free space goes before it.
    for (GUIView* c : children)
        if (c->HasFlag(Visible) && !isTitle(c) && c->GetSizing().horizontalMode == 2) {
            const GUIMargins& m = c->GetMargins();
            // Each stretching view takes its weight's share of the spare width, less margins.
            // Example: weights 1 and 3 with spare 40 give 10 and 30.
            place(c, std::max(0.0f, std::round(c->GetSizing().horizontalWeight / weights * spare) - m.left - m.right));
        }
    if (weights <= 0.0f) x += spare;
    if (shown < n) place(overflowTitle, overflowWidth);
    for (GUIView* c : children)
        if (c->HasFlag(Visible) && !isTitle(c) && c->GetSizing().horizontalMode != 2) place(c, c->GetFrame().width);
}

// x is in the parent's coordinates, since the bar's own x is added; hidden titles are skipped.
int GUIMenubar::TitleIndexAt(float x) const {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].first->HasFlag(Visible)) continue;
        const Rectangle<float>& f = entries[i].first->GetFrame();
        const float left = frame.x + f.x;
        if (x >= left && x <= left + f.width) return static_cast<int>(i);
    }
    return -1;
}

void GUIMenubar::Open(float x, float y) {
    if (entries.empty()) return;
    const GUIPoint p = ConvertPointFromWindow(GUIPoint(x, y));
    // Points outside the bar open nothing.
    if (p.x < frame.x || p.x > frame.x + frame.width || p.y < frame.y || p.y > frame.y + frame.height) return;
    GUILabel* title = nullptr;
    GUIMenu* menu = nullptr;
    const int index = TitleIndexAt(p.x);
    if (index >= 0) {
        title = entries[static_cast<size_t>(index)].first;
        menu = entries[static_cast<size_t>(index)].second;
    } else if (overflowTitle->HasFlag(Visible)) {
        const Rectangle<float>& f = overflowTitle->GetFrame();
        if (p.x >= frame.x + f.x && p.x <= frame.x + f.x + f.width) {
            title = overflowTitle;
            menu = overflowMenu;
        }
    }
    if (!title) return;
    GUI* gui = CurrentGUI();
    if (!gui) return;
    const Rectangle<float>& f = title->GetFrame();
    const GUIPoint topLeft = ConvertPointToWindow(GUIPoint(frame.x + f.x, frame.y));
    // Other pop-ups close first, so one menu is open at a time; every drag over a title shows its
    // menu again.
    gui->CloseAllPopups();
    gui->ShowPopup(menu, this, Rectangle<float>(topLeft.x, topLeft.y, f.width, frame.height), 1, true);
}

void GUIMenubar::OnPointerDown(int, float x, float y, int) { Open(x, y); }

void GUIMenubar::OnPointerDrag(int, float x, float y, int) { Open(x, y); }

V_GUI_VIEW_FACTORY(menu, GUIMenu)
V_GUI_VIEW_FACTORY(menubar, GUIMenubar)

void LinkGUIMenuUnit() {}

} // namespace v
