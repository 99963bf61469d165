/*
 * Exercises the window-free part of the display by calling its entry points directly: a subclass
 * records each cursor it is asked to apply, and recorder handlers copy the key, shortcut, focus
 * and resize data the display raises. Every recorder handler returns false, so none of them keeps
 * later handlers from being called. The last cases check shortcut code arithmetic, modifier and
 * key names, and the search for the monitor area that holds a point.
 */
#include "v/v_Display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// A display without a window: the platform-neutral state and entry points.
class BareDisplay : public v::Display {
public:
    BareDisplay(int w, int h) : v::Display(w, h) {}
    // Records the cursor that is current at each apply, so a test sees both how many applies
    // happened and in what order.
    void UpdateCursor() override { applied.push_back(currentCursor); }
    // Sets the inherited flag directly, so window reports can arrive as if fullscreen while no
    // real window exists.
    void SetFullscreenFlag(bool value) { fullscreen = value; }
    std::vector<int> applied;
};

struct Recorder {
    std::vector<v::Display::KeyEventData> keys;
    std::vector<v::Shortcut> shortcuts;
    std::vector<bool> focus;
    std::vector<v::Display::ResizeEventData> resizes;

    bool OnKey(void*, v::Display::KeyEventData* e) {
        keys.push_back(*e);
        return false;
    }
    bool OnShortcut(void*, v::Shortcut* s) {
        shortcuts.push_back(*s);
        return false;
    }
    bool OnOtherShortcut(void*, v::Shortcut*) { return false; }
    bool OnFocus(void*, bool* f) {
        focus.push_back(*f);
        return false;
    }
    bool OnResize(void*, v::Display::ResizeEventData* r) {
        resizes.push_back(*r);
        return false;
    }
};

} // namespace

TEST(DisplayState, NewDisplayDefaults) {
    BareDisplay d(1024, 768);
    int x, y, w, h;
    d.GetWindowedRect(x, y, w, h);
    // A new display starts with its windowed rectangle at 100,100 and the size it was built with.
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({100, 100, 1024, 768}));
    EXPECT_EQ(d.GetX(), 100);
    EXPECT_EQ(d.GetWidth(), 1024);
    d.GetMinimumSize(w, h);
    EXPECT_EQ(std::vector<int>({w, h}), std::vector<int>({0, 0}));
    d.GetMaximumSize(w, h);
    EXPECT_EQ(std::vector<int>({w, h}), std::vector<int>({20000, 20000}));
    EXPECT_EQ(d.GetTitle(), "");
    EXPECT_EQ(d.GetCurrentCursor(), v::DisplayCursor::ARROW);
    EXPECT_TRUE(d.GetCursorStack().empty());
    EXPECT_TRUE(d.IsCloseEnabled());
    EXPECT_FALSE(d.IsFullscreen());
    EXPECT_EQ(d.GetScale(), 1.0f);
}

TEST(DisplayState, CursorStack) {
    BareDisplay d(10, 10);
    d.PushCursor(v::DisplayCursor::IBEAM);
    d.PushCursor(v::DisplayCursor::HAND);
    d.PopCursor();
    EXPECT_EQ(d.GetCurrentCursor(), v::DisplayCursor::IBEAM);
    d.PopCursor();
    EXPECT_EQ(d.GetCurrentCursor(), v::DisplayCursor::ARROW);
    EXPECT_TRUE(d.GetCursorStack().empty());
    d.PopCursor(); // empty: no cursor update at all
    // Each push or pop that changes the stack applies once, so four changes give four entries; the
    // pop on the empty stack adds none.
    EXPECT_EQ(d.applied, std::vector<int>({3, 6, 3, 1}));

    d.applied.clear();
    d.PushCursor(v::DisplayCursor::CROSSHAIR);
    d.PushCursor(v::DisplayCursor::HIDDEN);
    d.PopCursor();
    EXPECT_EQ(d.GetCurrentCursor(), v::DisplayCursor::CROSSHAIR);
    d.PushCursor(v::DisplayCursor::RESIZE_EW);
    d.ClearCursors(); // pops one at a time, applying each
    // Two pushes, a pop and a push give four entries; ClearCursors then pops the two left one by
    // one, applying the cursor under each until the default is current.
    EXPECT_EQ(d.applied, std::vector<int>({2, 0, 2, 7, 2, 1}));
}

TEST(DisplayState, KeyStatesIgnoreCodesWithoutEntry) {
    BareDisplay d(10, 10);
    Recorder r;
    d.keyEvent.AddHandler(v::EventHandler<Recorder, v::Display::KeyEventData>(&r, &Recorder::OnKey));
    // Codes below zero or past the key state table: the display neither stores a state nor raises
    // an event for them.
    for (int key : {-1, 348, 1000}) {
        d.OnKeyDown(key, 0);
        d.OnKeyUp(key);
        EXPECT_EQ(d.GetKeyState(key), 0) << key;
    }
    EXPECT_TRUE(r.keys.empty());
    d.OnKeyDown(v::Key::A, v::KeyModifier::SHIFT);
    d.OnKeyDown(v::Key::RIGHT_SUPER, 0);
    // A pressed key reads 2 and a released one reads 0.
    EXPECT_EQ(d.GetKeyState(v::Key::A), 2);
    EXPECT_EQ(d.GetKeyState(v::Key::RIGHT_SUPER), 2);
    d.OnKeyUp(v::Key::A);
    EXPECT_EQ(d.GetKeyState(v::Key::A), 0);
    // Two downs and one up; the ignored codes above raised nothing.
    ASSERT_EQ(r.keys.size(), 3u);
    // Shift arrives as bit 1 of the modifiers.
    EXPECT_EQ(r.keys[0].modifiers, 1);
    EXPECT_EQ(r.keys[2].state, 0);
    EXPECT_EQ(r.keys[2].modifiers, 0);
    EXPECT_EQ(r.keys[2].reserved, 0);
    EXPECT_GE(r.keys[2].time, r.keys[0].time);
    d.ResetKeyStates();
    EXPECT_EQ(d.GetKeyState(v::Key::RIGHT_SUPER), 0);
}

TEST(DisplayState, ShortcutsFireForCommandModifiersAndFunctionKeys) {
    BareDisplay d(10, 10);
    Recorder r;
    const v::EventHandler<Recorder, v::Shortcut> handler(&r, &Recorder::OnShortcut);
    // The four-argument form takes ctrl, alt, shift and the key; the five-argument form below puts
    // cmd second.
    const v::Shortcut ctrlA(true, false, false, v::Key::A);
    const v::Shortcut shiftA(false, false, true, v::Key::A);
    const v::Shortcut f5(false, false, false, v::Key::F5);
    const v::Shortcut cmdAltUp(false, true, true, false, v::Key::UP);
    for (const v::Shortcut& s : {ctrlA, shiftA, f5, cmdAltUp}) d.AddShortcutHandler(s, handler);

    d.OnKeyDown(v::Key::A, v::KeyModifier::CONTROL);
    d.OnKeyDown(v::Key::A, v::KeyModifier::SHIFT); // Shift alone makes no shortcut
    d.OnKeyDown(v::Key::F5, 0);
    d.OnKeyDown(v::Key::UP, v::KeyModifier::COMMAND | v::KeyModifier::ALT);
    d.OnKeyDown(v::Key::A, v::KeyModifier::CONTROL); // a repeat repeats the shortcut
    ASSERT_EQ(r.shortcuts.size(), 4u);
    EXPECT_EQ(r.shortcuts[0], ctrlA);
    EXPECT_EQ(r.shortcuts[1], f5);
    // A shortcut code is the key times 16 with the modifier bits below it, so F5 with no modifiers
    // is exactly F5 * 16.
    EXPECT_EQ(r.shortcuts[1].code, v::Key::F5 * 16);
    EXPECT_EQ(r.shortcuts[2], cmdAltUp);
    EXPECT_EQ(r.shortcuts[3], ctrlA);
}

TEST(DisplayState, ShortcutTableEntriesLiveWhileTheyHaveHandlers) {
    BareDisplay d(10, 10);
    Recorder r;
    const v::EventHandler<Recorder, v::Shortcut> handler(&r, &Recorder::OnShortcut);
    const v::EventHandler<Recorder, v::Shortcut> other(&r, &Recorder::OnOtherShortcut);
    const v::Shortcut s(true, false, false, v::Key::N);

    d.RemoveShortcutHandler(s, handler); // no entry: nothing
    d.AddShortcutHandler(s, handler);
    // After the duplicate, the table holds one event for this code, and it stays the same object
    // while any handler remains.
    d.AddShortcutHandler(s, handler); // stored once
    v::Event<v::Shortcut>* first = d.GetShortcutEvent(s.code);
    ASSERT_NE(first, nullptr);
    d.AddShortcutHandler(s, other);
    d.RemoveShortcutHandler(s, handler);
    EXPECT_EQ(d.GetShortcutEvent(s.code), first); // one handler left
    d.OnKeyDown(v::Key::N, v::KeyModifier::CONTROL);
    EXPECT_TRUE(r.shortcuts.empty()); // the removed handler is not called
    d.RemoveShortcutHandler(s, other);
    // Removing the last handler drops the entry; the next add below makes a new one.
    EXPECT_EQ(d.GetShortcutEvent(s.code), nullptr);
    d.AddShortcutHandler(s, handler);
    ASSERT_NE(d.GetShortcutEvent(s.code), nullptr);
    d.OnKeyDown(v::Key::N, v::KeyModifier::CONTROL);
    EXPECT_EQ(r.shortcuts.size(), 1u);
}

TEST(DisplayState, FocusLossClearsCursorsOnceAndNotifies) {
    BareDisplay d(10, 10);
    Recorder r;
    d.focusEvent.AddHandler(v::EventHandler<Recorder, bool>(&r, &Recorder::OnFocus));
    // A display starts unfocused, so a false report equal to that flag raises nothing.
    d.OnFocus(false); // equal to the stored flag: nothing
    EXPECT_TRUE(r.focus.empty());
    d.OnFocus(true);
    d.PushCursor(v::DisplayCursor::IBEAM);
    d.PushCursor(v::DisplayCursor::HIDDEN);
    // The first loss empties the cursor stack and notifies; the repeat equals the stored flag and
    // does neither.
    d.OnFocus(false);
    d.OnFocus(false);
    EXPECT_EQ(r.focus, std::vector<bool>({true, false}));
    EXPECT_FALSE(d.IsFocused());
    EXPECT_EQ(d.GetCurrentCursor(), v::DisplayCursor::ARROW);
    EXPECT_TRUE(d.GetCursorStack().empty());
}

TEST(DisplayState, WindowedFrameFollowsReportsOnlyWhileWindowed) {
    BareDisplay d(300, 200);
    Recorder r;
    d.resizeEvent.AddHandler(v::EventHandler<Recorder, v::Display::ResizeEventData>(&r, &Recorder::OnResize));
    d.OnWindowPosition(10, 20);
    d.OnWindowSize(640, 480);
    // From here reports still change the current size but no longer the windowed rectangle, which
    // keeps the last windowed frame.
    d.SetFullscreenFlag(true);
    d.OnWindowPosition(0, 0);
    d.OnWindowSize(1280, 1024);
    int x, y, w, h;
    d.GetWindowedRect(x, y, w, h);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({10, 20, 640, 480}));
    EXPECT_EQ(d.GetWidth(), 1280);
    // Every report raises a resize, windowed or not, and each carries position and size together,
    // so the size report at index 1 still shows x 10.
    ASSERT_EQ(r.resizes.size(), 4u);
    EXPECT_EQ(r.resizes[1].x, 10);
    EXPECT_EQ(r.resizes[1].width, 640);
    EXPECT_EQ(r.resizes[3].y, 0);
    EXPECT_EQ(r.resizes[3].height, 1024);
}

TEST(DisplayState, MonitorAreaForFullScreen) {
    // Areas are x, y, width and height; a point is inside when x <= px < x + width and likewise
    // for y, so a right or bottom edge belongs to the next area.
    const std::vector<v::MonitorArea> areas = {{0, 0, 1024, 768}, {1024, 0, 1280, 1024}, {-800, 0, 0, 0}};
    struct Case {
        int x, y, expected;
    } cases[] = {
        {612, 484, 0}, {1023, 767, 0}, {1024, 0, 1}, {1024, 768, 1}, {2303, 1023, 1},
        {2304, 0, -1}, {0, 1024, -1}, {-1, 0, -1}, {-800, 0, -1}, // a monitor without a video mode holds nothing
    };
    // For example 1023,767 is the last pixel of area 0, while 2304,0 lies one past area 1's right
    // edge at 1024 + 1280.
    for (const Case& c : cases) EXPECT_EQ(v::FindMonitorArea(areas, c.x, c.y), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(v::FindMonitorArea({}, 0, 0), -1);
}

TEST(Shortcut, CodesAndText) {
    // Ctrl is bit 2 and alt bit 4, so ctrl and alt with key 65 give 6 + 1040 = 1046.
    EXPECT_EQ(v::Shortcut(true, true, false, 65).code, 2 + 4 + 65 * 16);
    // The two constructor forms meet in one code whenever they set the same modifiers.
    EXPECT_EQ(v::Shortcut(true, true, false, 65), v::Shortcut(true, false, true, false, 65));
    // Cmd is bit 8.
    EXPECT_EQ(v::Shortcut(false, true, false, false, 65).code, 8 + 65 * 16);
    EXPECT_EQ(v::Shortcut(false, false, true, 300).GetKey(), 300);
    // Text is the modifier names joined by plus signs, then the key name; going by these cases,
    // 292 names F3, 300 F11 and 314 F25.
    EXPECT_EQ(v::Shortcut(true, false, true, 292).ToString(), "Shift+Ctrl+F3");
    EXPECT_EQ(v::Shortcut(false, false, false, 300).ToString(), "F11");
    EXPECT_EQ(v::Shortcut(false, false, false, 314).ToString(), "F25");
    // A key without a name leaves only the modifier prefix, and with no modifiers the text is
    // empty.
    EXPECT_EQ(v::Shortcut(true, false, false, v::Key::ESCAPE).ToString(), "Ctrl+");
    EXPECT_EQ(v::Shortcut(false, false, false, v::Key::ESCAPE).ToString(), "");
    // Names come in the order shift, alt, ctrl, cmd rather than by bit value; bit 16 has no name
    // and is left out.
    EXPECT_EQ(v::GetModifierNames(15), "Shift|Alt|Ctrl|Cmd");
    EXPECT_EQ(v::GetModifierNames(2 | 8 | 16), "Ctrl|Cmd");
    EXPECT_EQ(v::GetModifierNames(0), "");
    // These codes sit on either side of the run that the F-key names above cover, so neither has a
    // name.
    EXPECT_EQ(v::GetKeyName(289), "");
    EXPECT_EQ(v::GetKeyName(315), "");
}

}  // namespace MQ_TEST_FILE
