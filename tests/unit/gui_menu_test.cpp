/*
 * Tests the v GUI's menus, its menubar and its pop-up selectors on an 800x600 test display,
 * feeding single pointer samples straight to the GUI. Open menus are checked through the GUI's
 * popup stack, and picks are counted by recorders on the select and change events. Most tests
 * start from a shared four-row menu whose rows are 25 high, with a separator 1 high. A menu shown
 * through ShowPopup is placed below its anchor rectangle. The coordinates in the tests are derived
 * from that placement and from these row heights.
 */
#include "graphics2d_fakes.h"
#include "gui_widget_helpers.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUIPopup.h"
#include "v/v_GUIScrollbar.h"
#include "v/v_GUIStandardIcon.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using R = v::Rectangle<float>;
using widgettest::Recorder;
namespace PointerPhase = v::PointerPhase;

// Overrides RecreateRenderContext with a no-op so a display can be built without any render
// context.
class TestDisplay : public v::Display {
public:
    TestDisplay(int w, int h) : v::Display(w, h) {}
    void RecreateRenderContext() override {}
};

// Builds a single pointer sample; tapCount is fixed at 1 and the button defaults to 0.
v::Pointer Sample(int phase, float x, float y, int button = 0) {
    v::Pointer p;
    p.x = x;
    p.y = y;
    p.phase = phase;
    p.button = button;
    p.tapCount = 1;
    return p;
}

class MenuTest : public g2dfakes::Graphics2DFixture {
protected:
    void SetUp() override {
        g2dfakes::Graphics2DFixture::SetUp();
        display = std::make_unique<TestDisplay>(800, 600);
        v::Display::SetCurrent(display.get());
        gui = display->GetGUI();
    }
    void TearDown() override {
        // The hovered view is a static setting, so it is cleared here to keep a view from this
        // test out of the next one.
        v::GUIView::SetHoveredView(nullptr);
        v::Display::SetCurrent(nullptr);
        display.reset();
        g2dfakes::Graphics2DFixture::TearDown();
    }
    void Send(int phase, float x, float y, int button = 0) {
        std::vector<v::Pointer> samples{Sample(phase, x, y, button)};
        gui->OnDisplayPointers(display.get(), &samples);
    }
    void Click(float x, float y) {
        Send(PointerPhase::DOWN, x, y);
        Send(PointerPhase::UP, x, y);
    }
    // One, Two, a separator and Three.
    v::GUIMenu* FourRowMenu() {
        auto* menu = new v::GUIMenu();
        menu->AddItem("One", nullptr, "one");
        menu->AddItem("Two", nullptr, "two");
        menu->AddSeparator("sep");
        menu->AddItem("Three", nullptr, "three");
        menu->LayoutIfNeededRecursive();
        return menu;
    }

    std::unique_ptr<TestDisplay> display;
    v::GUI* gui = nullptr;
};

} // namespace

TEST_F(MenuTest, RowGeometryAndQueries) {
    v::GUIMenu* menu = FourRowMenu();
    // 150 wide, and 25 + 25 + 1 + 25 = 76 high.
    EXPECT_EQ(menu->GetFrame().width, 150);
    EXPECT_EQ(menu->GetFrame().height, 76);
    const float ys[] = {0, 25, 50, 51};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(menu->GetItems()[static_cast<size_t>(i)].row->GetFrame().y, ys[i]) << i;
    // A separator has no text but keeps its id.
    EXPECT_EQ(menu->GetItemText(2), "");
    EXPECT_EQ(menu->GetItemId(2), "sep");
    EXPECT_EQ(menu->IndexOfItem("nope"), -1);
    EXPECT_EQ(menu->IndexOfItemWithText("Three"), 3);
    EXPECT_EQ(menu->ItemIndexAtY(10), 0);
    // A y of 50.5 falls on the separator, and a y of 76 is just past the last row; both give -1.
    EXPECT_EQ(menu->ItemIndexAtY(50.5f), -1);  // the separator
    EXPECT_EQ(menu->ItemIndexAtY(76), -1);
    EXPECT_TRUE(menu->IsMenu());

    menu->SetItemChecked(1, true, 8);
    EXPECT_TRUE(menu->IsItemChecked(1));
    menu->SetItemChecked(1, false, 8);
    EXPECT_FALSE(menu->IsItemChecked(1));
    // Checking a separator is ignored.
    menu->SetItemChecked(2, true, 8);
    EXPECT_FALSE(menu->IsItemChecked(2));

    menu->AddItemWithShortcut("Four", "Ctrl+4", "four");
    // After SetFontSize(15), item text uses 15 while the shortcut label stays at 13. Item rows,
    // including ones added later, become 31.25 high, and the separator stays 1.
    menu->SetFontSize(15);
    EXPECT_EQ(menu->GetItems()[0].text->GetFontSize(), 15);
    EXPECT_EQ(menu->GetItems()[4].shortcut->GetFontSize(), 13);
    EXPECT_EQ(menu->GetItems()[4].row->GetFrame().height, 31.25f);
    EXPECT_EQ(menu->GetItems()[2].row->GetFrame().height, 1.0f);
    menu->AddItem("Five", nullptr, "five");
    EXPECT_EQ(menu->GetItems()[5].row->GetFrame().height, 31.25f);
    menu->release();
}

TEST_F(MenuTest, PressReleasePicksOnceAndClosesEveryPopup) {
    v::GUIMenu* menu = FourRowMenu();
    Recorder<v::VoidEventArg> picks;
    picks.Listen(menu->selectEvent);
    // The anchor (100, 100, 10, 10) puts the menu at its bottom-left corner, (100, 110).
    gui->ShowPopup(menu, nullptr, R(100, 100, 10, 10), 1, false);
    EXPECT_EQ(menu->GetFrame().x, 100);
    EXPECT_EQ(menu->GetFrame().y, 110);
    // Three is at 51..76 inside the menu.
    Click(150, 110 + 60);
    ASSERT_EQ(picks.Count(), 1u);
    EXPECT_EQ(picks.senders[0], menu);
    EXPECT_EQ(menu->GetHighlightedIndex(), 3);
    EXPECT_TRUE(gui->GetPopupStack().empty());
    menu->release();
}

// Dragging while pressed moves the highlight and recolours only the highlighted row. Releasing
// over a separator picks nothing and leaves the menu open, and a later click on a row still picks
// it.
TEST_F(MenuTest, DragPicksTheLastItemAndSeparatorsPickNothing) {
    v::GUIMenu* menu = FourRowMenu();
    Recorder<v::VoidEventArg> picks;
    picks.Listen(menu->selectEvent);
    gui->ShowPopup(menu, nullptr, R(100, 100, 10, 10), 1, false);
    Send(PointerPhase::DOWN, 150, 110 + 5);
    EXPECT_EQ(menu->GetHighlightedIndex(), 0);
    Send(PointerPhase::MOVED, 150, 110 + 30);
    EXPECT_EQ(menu->GetHighlightedIndex(), 1);
    EXPECT_EQ(menu->GetItems()[1].row->backgroundColor, menu->highlightBackground);
    EXPECT_EQ(menu->GetItems()[0].row->backgroundColor, v::Color(0, 0, 0, 0));
    Send(PointerPhase::MOVED, 150, 110 + 50.5f);
    EXPECT_EQ(menu->GetHighlightedIndex(), -1);
    Send(PointerPhase::UP, 150, 110 + 50.5f);
    EXPECT_EQ(picks.Count(), 0u);
    EXPECT_EQ(gui->GetPopupStack().size(), 1u);
    Send(PointerPhase::DOWN, 150, 110 + 30);
    Send(PointerPhase::UP, 150, 110 + 30);
    EXPECT_EQ(picks.Count(), 1u);
    EXPECT_EQ(menu->GetHighlightedIndex(), 1);
    menu->release();
}

// An item with a submenu shows its arrow. Clicking it opens the submenu without firing the
// parent's select event.
TEST_F(MenuTest, SubmenuOpensBesideItsItemAndPickClosesBoth) {
    auto* sub = new v::GUIMenu();
    sub->AddItem("Deep", nullptr, "deep");
    sub->LayoutIfNeededRecursive();
    auto* menu = new v::GUIMenu();
    menu->AddItem("One", nullptr, "one");
    menu->AddItem("More", sub, "more");
    menu->LayoutIfNeededRecursive();
    EXPECT_TRUE(menu->GetItems()[1].arrow->HasFlag(v::GUIView::Visible));
    EXPECT_FALSE(menu->GetItems()[0].arrow->HasFlag(v::GUIView::Visible));
    Recorder<v::VoidEventArg> parentPicks, subPicks;
    parentPicks.Listen(menu->selectEvent);
    subPicks.Listen(sub->selectEvent);

    gui->ShowPopup(menu, nullptr, R(100, 100, 10, 10), 1, false);
    Click(150, 110 + 30);
    ASSERT_EQ(gui->GetPopupStack().size(), 2u);
    EXPECT_EQ(gui->GetPopupStack().back(), sub);
    // The submenu opens to the right of the parent (100 + 150 = 250), level with the More row (110
    // + 25 = 135).
    EXPECT_EQ(sub->GetFrame().x, 250);  // beside the item
    EXPECT_EQ(sub->GetFrame().y, 135);
    EXPECT_EQ(parentPicks.Count(), 0u);
    // (260, 140) lies inside Deep. The pick fires only the submenu's event and closes both menus.
    Click(260, 140);
    EXPECT_EQ(subPicks.Count(), 1u);
    EXPECT_EQ(parentPicks.Count(), 0u);
    EXPECT_TRUE(gui->GetPopupStack().empty());
    menu->release();
    sub->release();
}

// The highlight tracks its item. Removing row 0 moves Three from 3 to 2, and removing the
// highlighted row clears the highlight to -1.
TEST_F(MenuTest, HighlightFollowsItsItemThroughRemovalAndDisabling) {
    v::GUIMenu* menu = FourRowMenu();
    menu->SetHighlightedIndex(3);
    menu->RemoveItem(0);
    // Still on Three, now at index 2: a release picks Three, not the next item.
    EXPECT_EQ(menu->GetHighlightedIndex(), 2);
    EXPECT_EQ(menu->GetItemText(menu->GetHighlightedIndex()), "Three");
    EXPECT_EQ(menu->GetItems()[2].row->backgroundColor, menu->highlightBackground);
    menu->RemoveItem(2);
    EXPECT_EQ(menu->GetHighlightedIndex(), -1);

    // Disabling the highlighted item clears the highlight, greys its text and stops it being a
    // hover target. Enabling it again restores the text colour but not the highlight.
    menu->SetHighlightedIndex(0);
    menu->SetItemEnabled(0, false);
    EXPECT_EQ(menu->GetHighlightedIndex(), -1);
    EXPECT_EQ(menu->GetItems()[0].text->foregroundColor, menu->disabledTextColor);
    EXPECT_FALSE(menu->GetItems()[0].row->HasFlag(v::GUIView::HoverTarget));
    menu->SetItemEnabled(0, true);
    EXPECT_EQ(menu->GetItems()[0].text->foregroundColor, menu->textColor);
    EXPECT_EQ(menu->GetHighlightedIndex(), -1);
    // An index equal to the item count is out of range and gives -1.
    menu->SetHighlightedIndex(menu->GetItemCount());
    EXPECT_EQ(menu->GetHighlightedIndex(), -1);
    menu->release();
}

// 40 rows of 25 make a menu 1000 high. Once shown, it is cut to the 600-high window and moved to y
// 0.
TEST_F(MenuTest, TallMenuScrollsAndHighlightScrollsIntoView) {
    auto* menu = new v::GUIMenu();
    for (int i = 0; i < 40; ++i) menu->AddItem("Item " + std::to_string(i), nullptr, std::to_string(i));
    menu->LayoutIfNeededRecursive();
    EXPECT_EQ(menu->GetFrame().height, 1000);
    gui->ShowPopup(menu, nullptr, R(0, 0, 60, 25), 1, false);
    EXPECT_TRUE(menu->IsScrollable());
    EXPECT_EQ(menu->GetFrame().height, 600);
    EXPECT_EQ(menu->GetFrame().y, 0);
    menu->LayoutIfNeededRecursive();
    ASSERT_TRUE(menu->verticalBar->HasFlag(v::GUIView::Visible));
    // Highlighting row 39 scrolls the list so the bottom of that row reaches 600. Highlighting row
    // 0 scrolls the list back to the top.
    menu->SetHighlightedIndex(39);
    const v::GUIView* last = menu->GetItems()[39].row;
    EXPECT_NEAR(last->GetFrame().y + last->GetFrame().height + menu->GetList()->GetFrame().y, 600, 1.0);
    menu->SetHighlightedIndex(0);
    EXPECT_NEAR(menu->GetList()->GetFrame().y, 0, 1.0);
    menu->release();
}

TEST_F(MenuTest, MenubarOpensTitlesBelowThemselves) {
    auto* bar = new v::GUIMenubar();
    gui->AddView(bar);
    bar->release();
    bar->SetWidth(800);
    v::GUIMenu* file = FourRowMenu();
    v::GUIMenu* edit = FourRowMenu();
    bar->AddMenu("File", file);
    bar->AddMenu("Edit", edit);
    // Titles take their width at the first draw, then the layout places them.
    g->Reset();
    gui->Render();
    gui->LayoutIfNeededRecursive();
    const v::GUILabel* editTitle = bar->GetEntries()[1].first;
    // A title is its text measured at size 12 plus 40 wide, and 25 high.
    EXPECT_NEAR(editTitle->GetFrame().width, g->MeasureText(12, "Edit", 1) + 40, 0.01);
    EXPECT_EQ(editTitle->GetFrame().height, 25);
    const float editX = editTitle->GetFrame().x + 2;
    EXPECT_EQ(bar->TitleIndexAt(editX), 1);

    // A press on a title opens its menu below it, at the title's x and at y 25, the bar's height.
    Send(PointerPhase::DOWN, editX, 10);
    ASSERT_EQ(gui->GetPopupStack().size(), 1u);
    EXPECT_EQ(gui->GetPopupStack()[0], edit);
    EXPECT_EQ(edit->GetFrame().x, editTitle->GetFrame().x);
    EXPECT_EQ(edit->GetFrame().y, 25);
    // Dragging along the bar switches to the other title's menu.
    Send(PointerPhase::MOVED, 5, 10);
    ASSERT_EQ(gui->GetPopupStack().size(), 1u);
    EXPECT_EQ(gui->GetPopupStack()[0], file);
    Recorder<v::VoidEventArg> picks;
    picks.Listen(file->selectEvent);
    // y 55 is 30 into the File menu, which falls in Two (25..50), so the release picks index 1 and
    // closes the menu.
    Send(PointerPhase::MOVED, 20, 25 + 30);
    Send(PointerPhase::UP, 20, 25 + 30);
    EXPECT_EQ(picks.Count(), 1u);
    EXPECT_EQ(file->GetHighlightedIndex(), 1);
    EXPECT_TRUE(gui->GetPopupStack().empty());
    file->release();
    edit->release();
}

// Presses on the bar, with or without a menu open, a drag from a menu back onto the bar, and a
// drag that passes over the window before it picks an item leave the focus with the view that had
// it: the menus' commands act on that view.
TEST_F(MenuTest, MenubarLeavesTheFocusWhereItWas) {
    auto* bar = new v::GUIMenubar();
    gui->AddView(bar);
    bar->release();
    bar->SetWidth(800);
    auto* field = new v::GUIView(R(0, 400, 200, 25), v::Color(1, 1, 1, 1));
    gui->AddView(field);
    field->release();
    v::GUIMenu* file = FourRowMenu();
    v::GUIMenu* edit = FourRowMenu();
    bar->AddMenu("File", file);
    bar->AddMenu("Edit", edit);
    g->Reset();
    gui->Render();
    gui->LayoutIfNeededRecursive();
    const float editX = bar->GetEntries()[1].first->GetFrame().x + 2;
    Recorder<v::VoidEventArg> picks;
    picks.Listen(edit->selectEvent);
    gui->SetFocus(field);
    ASSERT_EQ(gui->GetFocusedView(), field);

    struct Step {
        const char* name;
        int phase;
        float x, y;
        size_t popups;
    };
    // A press beside the titles at x 700 closes the open menu. A drag that leaves the menu and
    // comes back still picks the row under the release.
    const Step steps[] = {
        {"press on Edit", PointerPhase::DOWN, editX, 10, 1},   {"release", PointerPhase::UP, editX, 10, 1},
        {"press on File", PointerPhase::DOWN, 5, 10, 1},       {"release", PointerPhase::UP, 5, 10, 1},
        {"press beside the titles", PointerPhase::DOWN, 700, 10, 0}, {"release", PointerPhase::UP, 700, 10, 0},
        {"press on Edit", PointerPhase::DOWN, editX, 10, 1},   {"release", PointerPhase::UP, editX, 10, 1},
        {"press on a row", PointerPhase::DOWN, editX + 10, 25 + 30, 1},
        {"drag onto the bar", PointerPhase::MOVED, editX, 10, 1},
        {"drag over the field", PointerPhase::MOVED, 100, 410, 1},
        {"drag over the empty window", PointerPhase::MOVED, 600, 500, 1},
        {"drag back onto the row", PointerPhase::MOVED, editX + 10, 25 + 30, 1},
        {"release on the row picks it", PointerPhase::UP, editX + 10, 25 + 30, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Send(step.phase, step.x, step.y);
        EXPECT_EQ(gui->GetPopupStack().size(), step.popups);
        EXPECT_EQ(gui->GetFocusedView(), field);
    }
    EXPECT_EQ(picks.Count(), 1u);
    // Closes any menu left open before the menus are released.
    gui->CloseAllPopups();
    file->release();
    edit->release();
}

// ---- pop-up selectors

TEST_F(MenuTest, SelectorSelectionFiresOnlyForUserPicks) {
    auto* popup = new v::GUIPopup();
    gui->AddView(popup);
    popup->release();
    popup->SetFrame(R(50, 50, 200, 24));
    popup->AddItem("One", "one");
    popup->AddItem("Two", "two");
    Recorder<v::VoidEventArg> changes;
    changes.Listen(popup->changeEvent);
    EXPECT_EQ(popup->GetSelectedIndex(), -1);
    EXPECT_EQ(popup->GetSelectedId(), "");
    EXPECT_EQ(popup->label->GetText(), "");

    // Selecting by id updates the label and the check mark but fires no change event.
    popup->SelectItemWithId("two");
    EXPECT_EQ(popup->GetSelectedId(), "two");
    EXPECT_EQ(popup->label->GetText(), "Two");
    EXPECT_TRUE(popup->GetMenu()->IsItemChecked(1));
    EXPECT_EQ(changes.Count(), 0u);

    // Open and pick One.
    Click(60, 60);
    ASSERT_EQ(gui->GetPopupStack().size(), 1u);
    v::GUIMenu* menu = popup->GetMenu();
    EXPECT_EQ(menu->GetFrame().width, 200);
    EXPECT_EQ(menu->GetFrame().y, 74);
    Click(60, 74 + 10);
    EXPECT_EQ(changes.Count(), 1u);
    EXPECT_EQ(popup->GetSelectedText(), "One");
    EXPECT_TRUE(menu->IsItemChecked(0));
    EXPECT_FALSE(menu->IsItemChecked(1));
    EXPECT_TRUE(gui->GetPopupStack().empty());

    // Picking the selected one fires nothing.
    Click(60, 60);
    Click(60, 74 + 10);
    EXPECT_EQ(changes.Count(), 1u);

    // The check icon kind is passed on to the menu's item marks.
    popup->SetCheckIcon(9);
    EXPECT_EQ(menu->GetItems()[0].mark->kind, 9);
    // Index 5 is out of range, so the selection, the label and the check are cleared, and no event
    // fires.
    popup->SetSelectedIndex(5);
    EXPECT_EQ(popup->GetSelectedIndex(), -1);
    EXPECT_EQ(popup->label->GetText(), "");
    EXPECT_FALSE(menu->IsItemChecked(0));
    EXPECT_EQ(changes.Count(), 1u);

    // With no items, clicking the selector opens no menu.
    popup->RemoveAllItems();
    Click(60, 60);
    EXPECT_TRUE(gui->GetPopupStack().empty());
}

// The selector is removed and released while its menu is open, and only the popup layer still
// holds the menu.
TEST_F(MenuTest, DestroyedSelectorIsNotReachedByItsOpenMenu) {
    auto* popup = new v::GUIPopup();
    gui->AddView(popup);
    popup->SetFrame(R(50, 50, 200, 24));
    popup->AddItem("One", "one");
    popup->AddItem("Two", "two");
    Click(60, 60);
    ASSERT_EQ(gui->GetPopupStack().size(), 1u);
    v::GUIMenu* menu = popup->GetMenu();
    Recorder<v::VoidEventArg> picks;
    picks.Listen(menu->selectEvent);
    gui->RemoveView(popup);
    popup->release();  // gone; the pop-up layer still holds the menu
    // y 104 is 30 into the menu, which is Two. The menu's own select event still fires, and the
    // menu closes.
    Click(60, 74 + 30);
    EXPECT_EQ(picks.Count(), 1u);  // the menu still works, the selector is not reached (ASan)
    EXPECT_TRUE(gui->GetPopupStack().empty());
}

}  // namespace MQ_TEST_FILE
