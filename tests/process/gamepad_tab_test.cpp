// Runs in the process binary: the application object needs a display.
// The "GAMEPAD" tab: its lines through scripted joysticks in the application's own frames, and
// its filter menus (item texts, the keys they toggle, the marks and widget bits that follow).
#include "fake_joystick_source.h"
#include "log_lines.h"
#include "tab_app.h"

#include "MQConfigKeys.h"
#include "MQGamePadLogView.h"
#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_GUIButton.h"
#include "v/v_GUIGamePadLogView.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIMenu.h"
#include "v/v_GamePad.h"
#include "v/v_Notification.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using Lines = std::vector<std::string>;
using TabApp = mqtest::TabApp<MQGamePadLogView>;
using mqtest::MenuChecks;
using mqtest::MenuIds;
using mqtest::MenuTexts;

// Builds the log line expected for one input; the fixed-width "INPUT      |" column matches the
// other event names, and pad must already be in its shown (escaped) form.
std::string In(const std::string& pad, const std::string& type, const std::string& value) {
    return "INPUT      | ENDPOINT(" + pad + ") TYPE(" + type + ") VALUE(" + value + ")";
}

// The scripted scenario, in a process of its own: the game-pad service is made once per process
// and keeps the source it was made with. Every frame is the application's own update: the
// service polls, the tab's adapters update, then the queued notifications reach the tab.
void ScriptedPads() {
    // The shared source is used because the service keeps the first source it was made with; Reset
    // drops pads a previous use may have left plugged.
    mqtest::FakeJoystickSource& fake = mqtest::SharedJoystickSource();
    v::SetJoystickSource(&fake);
    fake.Reset();
    {
        // The tab and its application live only in this block, so they are gone before the source
        // is reset at the end.
        TabApp t;
        mqtest::LogReader reader(t.tab->GetLogView());
        // Each call runs exactly one application update and returns only the lines added since the
        // previous call.
        auto frame = [&] {
            t.app->Update();
            return reader.Take();
        };
        const std::string name = "Pad\\x1BOne";  // ESC in a device name shows escaped

        // A pad already plugged in, with a stick off centre and A held.
        mqtest::FakeJoystickSource::Pad& pad = fake.Plug(0, "Pad\x1BOne");
        pad.axes[GLFW_GAMEPAD_AXIS_LEFT_X] = 0.5f;
        pad.buttons[GLFW_GAMEPAD_BUTTON_A] = 1;
        pad.rawAxes = {0.5f, 0.0f};
        pad.rawButtons = {1, 0, 0, 0, 0, 0};
        // While the tab is off, a plugged pad with held inputs adds no lines and the widget stays
        // inactive.
        EXPECT_EQ(frame(), Lines{});
        EXPECT_FALSE(t.tab->GetWidget()->IsActive());

        t.tab->SetEnabled(true);
        EXPECT_EQ(frame(), Lines{});  // the notification switches the widget on after the updates
        EXPECT_TRUE(t.tab->GetWidget()->IsActive());
        EXPECT_TRUE(t.tab->GetEnabledBox()->checked);
        // The connect line comes one frame after enabling, followed by the mapped inputs already
        // away from rest: the stick at 0.5 and A held.
        EXPECT_EQ(frame(), (Lines{"CONNECT    | ENDPOINT(" + name + ")", In(name, "STICK_LEFT_X", "0.5"),
                                  In(name, "BUTTON_A", "1")}));
        // The raw values of those held inputs appear one frame after the connect line.
        EXPECT_EQ(frame(), (Lines{In(name, "AXIS 0", "0.5"), In(name, "BUTTON 0", "1")}));
        // Nothing changed, so nothing is logged: only changes produce lines.
        EXPECT_EQ(frame(), Lines{});

        // One frame: raw axes, raw buttons, then the mapped inputs.
        pad.rawAxes[1] = -1.0f;
        pad.rawButtons[0] = 0;
        pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = -1.0f;
        pad.buttons[GLFW_GAMEPAD_BUTTON_A] = 0;
        // Raw axis 0 kept its value, so it is absent; only the changed axis 1 and button 0 appear.
        EXPECT_EQ(frame(), (Lines{In(name, "AXIS 1", "-1"), In(name, "BUTTON 0", "0"), In(name, "STICK_LEFT_Y", "-1"),
                                  In(name, "BUTTON_A", "0")}));

        // The tab's keys reach the widget's filters.
        t.Config().Set<bool>(MQConfigKeys::kGamepadInputsRawAxis, false);
        t.Config().Set<bool>(MQConfigKeys::kGamepadInputsMappedButtonB, false);
        // Changing filter keys by themselves adds no lines.
        EXPECT_EQ(frame(), Lines{});
        pad.rawAxes[1] = 0.25f;
        pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = 0.25f;
        pad.buttons[GLFW_GAMEPAD_BUTTON_B] = 1;
        pad.buttons[GLFW_GAMEPAD_BUTTON_X] = 1;
        // Raw axis 1 and mapped B are now filtered out, so of the four changes only the left stick
        // Y and X lines remain.
        EXPECT_EQ(frame(), (Lines{In(name, "STICK_LEFT_Y", "0.25"), In(name, "BUTTON_X", "1")}));

        // A second pad without a controller mapping; then the first goes away.
        mqtest::FakeJoystickSource::Pad& generic = fake.Plug(1, "Generic Stick");
        // With isGamepad false the connect line carries a warning naming the GUID.
        generic.isGamepad = false;
        generic.guid = "03000000790000000600000010010000";
        EXPECT_EQ(frame(), Lines{"CONNECT    | ENDPOINT(Generic Stick) WARNING(No controller mapping found for GUID "
                                 "'03000000790000000600000010010000')"});
        // Marking the first pad absent yields its disconnect line in the next frame.
        pad.present = false;
        EXPECT_EQ(frame(), Lines{"DISCONNECT | ENDPOINT(" + name + ")"});

        // With connection lines off, switching the tab off still closes the present pad.
        t.Config().Set<bool>(MQConfigKeys::kGamepadEventsDisconnect, false);
        t.tab->SetEnabled(false);
        EXPECT_EQ(frame(), Lines{"DISCONNECT | ENDPOINT(Generic Stick)"});
        EXPECT_FALSE(t.tab->GetWidget()->IsActive());
        EXPECT_FALSE(t.tab->GetEnabledBox()->checked);
        // A raw button pressed while the tab is off adds nothing; it shows up again after the
        // reconnect below.
        generic.rawButtons[2] = 1;
        EXPECT_EQ(frame(), Lines{});

        // Switching on again with auto-clear empties the log, then the pad connects anew.
        t.Config().Set<bool>(MQConfigKeys::kGamepadAutoClearEnable, true);
        t.tab->SetEnabled(true);
        // This frame applies the auto-clear; its lines are not checked.
        frame();
        EXPECT_EQ(mqtest::LogLines(t.tab->GetLogView()), Lines{});
        // The log was emptied, so the reader's count of lines already taken starts again from
        // zero.
        reader.seen = 0;
        EXPECT_EQ(frame(), Lines{"CONNECT    | ENDPOINT(Generic Stick) WARNING(No controller mapping found for GUID "
                                 "'03000000790000000600000010010000')"});
        // The raw button pressed while the tab was off shows one frame after the reconnect, the
        // same delay as for the first pad.
        EXPECT_EQ(frame(), Lines{In("Generic Stick", "BUTTON 2", "1")});
        t.tab->SetEnabled(false);
        frame();
    }
    // Runs after the TabApp is destroyed, leaving the shared source without pads for anything
    // later in this process.
    fake.Reset();
}

// A death-test child forwards no results: its failures are collected and written to stderr,
// which the parent shows.
void ScriptedPadsChild() {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(&results);
        // Inside this scope every assertion failure is recorded into results instead of being
        // reported by the child.
        ScriptedPads();
    }
    int failed = 0;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& r = results.GetTestPartResult(i);
        if (!r.failed()) continue;
        ++failed;
        // A result without a file name prints "?" in its place.
        fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.message());
    }
    // _Exit skips destructors and exit handlers; exit code 3 on any failure makes the parent's
    // EXPECT_EXIT fail and show the printed failures.
    std::_Exit(failed ? 3 : 0);
}

} // namespace

TEST(GamePadTab, ScriptedPadsConnectInputAndDisconnectInTheLog) {
    // The threadsafe style runs the child by re-executing the test binary instead of forking a
    // process that already holds the application's state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ScriptedPadsChild(), ::testing::ExitedWithCode(0), "");
}

TEST(GamePadTab, MenusHoldTheirItemsInOrder) {
    TabApp t;
    v::GUIMenu* options = t.tab->GetOptionsMenu();
    // Only "More..." carries an id; the three submenu items have empty ids.
    EXPECT_EQ(MenuTexts(options), (std::vector<std::string>{"Display", "Events", "Inputs", "More..."}));
    EXPECT_EQ(MenuIds(options), (std::vector<std::string>{"", "", "", "more"}));
    // The third options item opens the inputs submenu.
    EXPECT_EQ(options->GetItems()[2].submenu, t.tab->GetInputsMenu());
    v::GUIMenu* inputs = t.tab->GetInputsMenu();
    EXPECT_EQ(MenuTexts(inputs), (std::vector<std::string>{"Mapped", "Raw"}));
    EXPECT_EQ(MenuIds(inputs), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(inputs->GetItems()[0].submenu, t.tab->GetMappedMenu());
    EXPECT_EQ(inputs->GetItems()[1].submenu, t.tab->GetRawMenu());
    EXPECT_EQ(MenuTexts(t.tab->GetDisplayMenu()), std::vector<std::string>{"Timestamp"});
    EXPECT_EQ(MenuIds(t.tab->GetEventsMenu()), (std::vector<std::string>{"gamepad.events.connect",
                                                                      "gamepad.events.disconnect", "gamepad.events.input"}));
    EXPECT_EQ(MenuTexts(t.tab->GetRawMenu()), (std::vector<std::string>{"BUTTON", "AXIS"}));
    EXPECT_EQ(MenuIds(t.tab->GetRawMenu()), (std::vector<std::string>{"gamepad.inputs.raw.button", "gamepad.inputs.raw.axis"}));
    v::GUIMenu* mapped = t.tab->GetMappedMenu();
    EXPECT_EQ(mapped->GetFrame().width, 160.0f);
    // 24 items: Enable All, Disable All, a separator, then the 21 mapped inputs.
    ASSERT_EQ(mapped->GetItemCount(), 24);
    EXPECT_EQ(MenuTexts(mapped)[0], "Enable All");
    EXPECT_EQ(MenuIds(mapped)[1], "disable_all");
    EXPECT_TRUE(mapped->GetItems()[2].separator);
    // Defaults: every filter key is on, and so is every mark.
    for (v::GUIMenu* menu : {t.tab->GetEventsMenu(), t.tab->GetRawMenu()})
        EXPECT_EQ(MenuChecks(menu), std::vector<bool>(static_cast<size_t>(menu->GetItemCount()), true));
    // The time stamp display is the one default that is off.
    EXPECT_FALSE(t.tab->GetDisplayMenu()->IsItemChecked(0));
}

TEST(GamePadTab, EachMappedItemTogglesItsKeyAndTheWidgetBitFollows) {
    struct Row {
        const char* text;
        const char* key;
    };
    // Bit order: the row index is the widget's bit.
    const Row rows[] = {
        {"STICK_LEFT_X", "gamepad.inputs.mapped.stick.left.x"},
        {"STICK_LEFT_Y", "gamepad.inputs.mapped.stick.left.y"},
        {"STICK_RIGHT_X", "gamepad.inputs.mapped.stick.right.x"},
        {"STICK_RIGHT_Y", "gamepad.inputs.mapped.stick.right.y"},
        {"TRIGGER_LEFT", "gamepad.inputs.mapped.trigger.left"},
        {"TRIGGER_RIGHT", "gamepad.inputs.mapped.trigger.right"},
        {"BUTTON_UP", "gamepad.inputs.mapped.button.up"},
        {"BUTTON_DOWN", "gamepad.inputs.mapped.button.down"},
        {"BUTTON_LEFT", "gamepad.inputs.mapped.button.left"},
        {"BUTTON_RIGHT", "gamepad.inputs.mapped.button.right"},
        {"BUTTON_A", "gamepad.inputs.mapped.button.a"},
        {"BUTTON_B", "gamepad.inputs.mapped.button.b"},
        {"BUTTON_X", "gamepad.inputs.mapped.button.x"},
        {"BUTTON_Y", "gamepad.inputs.mapped.button.y"},
        {"BUTTON_STICK_LEFT", "gamepad.inputs.mapped.button.stick.left"},
        {"BUTTON_STICK_RIGHT", "gamepad.inputs.mapped.button.stick.right"},
        {"BUMPER_LEFT", "gamepad.inputs.mapped.bumper.left"},
        {"BUMPER_RIGHT", "gamepad.inputs.mapped.bumper.right"},
        {"BUTTON_START", "gamepad.inputs.mapped.button.start"},
        {"BUTTON_SELECT", "gamepad.inputs.mapped.button.select"},
        {"BUTTON_HOME", "gamepad.inputs.mapped.button.home"},
    };
    TabApp t;
    v::GUIMenu* mapped = t.tab->GetMappedMenu();
    v::GUIGamePadLogView* w = t.tab->GetWidget();
    // The first three items are the two commands and the separator, so row bit sits at item 3 +
    // bit.
    ASSERT_EQ(mapped->GetItemCount(), 3 + static_cast<int>(std::size(rows)));
    for (size_t bit = 0; bit < std::size(rows); ++bit) {
        SCOPED_TRACE(rows[bit].text);
        const int index = 3 + static_cast<int>(bit);
        EXPECT_EQ(mapped->GetItemText(index), rows[bit].text);
        EXPECT_EQ(mapped->GetItemId(index), rows[bit].key);
        EXPECT_TRUE(mapped->IsItemChecked(index));
        const uint64_t before = w->mappedInputFilter;
        // Choosing the item flips its key at once, while the mark waits for the notification.
        t.Choose(mapped, index);
        EXPECT_FALSE(t.Config().Get<bool>(rows[bit].key, true));
        EXPECT_TRUE(mapped->IsItemChecked(index));  // marks follow only the notification
        t.Dispatch();
        EXPECT_FALSE(mapped->IsItemChecked(index));
        // Only this row's bit is cleared; for BUTTON_B (bit 11) that is 0x800.
        EXPECT_EQ(w->mappedInputFilter, before & ~(uint64_t(1) << bit));
        t.Choose(mapped, index);
        t.Dispatch();
        EXPECT_TRUE(mapped->IsItemChecked(index));
        EXPECT_EQ(w->mappedInputFilter, before);
    }
}

TEST(GamePadTab, CommandsRawDisplayAndEventItems) {
    TabApp t;
    v::GUIGamePadLogView* w = t.tab->GetWidget();
    v::GUIMenu* mapped = t.tab->GetMappedMenu();
    const std::vector<bool> allOff(24, false);

    // "Disable All" clears the 21 mapped keys only; the commands themselves are no keys.
    t.Choose(mapped, 1);
    t.Dispatch();
    EXPECT_EQ(MenuChecks(mapped), allOff);
    // 0x1FFFFF covers the low 21 bits, one per mapped input.
    EXPECT_EQ(w->mappedInputFilter & 0x1FFFFF, 0u);
    // Raw (both bits, 3) and event (three bits, 7) filters are untouched by the mapped commands.
    EXPECT_EQ(w->rawInputFilter, 3u);
    EXPECT_EQ(w->eventFilter, 7u);
    EXPECT_TRUE(t.Config().Get<bool>(MQConfigKeys::kGamepadInputsRawAxis, false));
    // The commands' ids are never written as configuration keys.
    EXPECT_FALSE(t.Config().Has("enable_all"));
    EXPECT_FALSE(t.Config().Has("disable_all"));
    // Item 0 is "Enable All"; item 23 is the last mapped input, BUTTON_HOME.
    t.Choose(mapped, 0);
    t.Dispatch();
    EXPECT_EQ(w->mappedInputFilter & 0x1FFFFF, 0x1FFFFFu);
    EXPECT_TRUE(mapped->IsItemChecked(23));

    struct Row {
        v::GUIMenu* menu;
        int index;
        const char* key;
        const uint64_t* bits;  // the widget filter the key drives (null: the time stamps)
        uint64_t mask;
    };
    const Row rows[] = {
        {t.tab->GetRawMenu(), 0, "gamepad.inputs.raw.button", &w->rawInputFilter, 1},
        {t.tab->GetRawMenu(), 1, "gamepad.inputs.raw.axis", &w->rawInputFilter, 2},
        {t.tab->GetEventsMenu(), 0, "gamepad.events.connect", &w->eventFilter, 1},
        {t.tab->GetEventsMenu(), 1, "gamepad.events.disconnect", &w->eventFilter, 2},
        {t.tab->GetEventsMenu(), 2, "gamepad.events.input", &w->eventFilter, 4},
        {t.tab->GetDisplayMenu(), 0, "gamepad.display.timestamp", nullptr, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        // The current value is read with default false; after the toggle it is read with the old
        // value as default, so a missing key cannot pass as changed.
        const bool was = t.Config().Get<bool>(r.key, false);
        EXPECT_EQ(r.menu->IsItemChecked(r.index), was);
        t.Choose(r.menu, r.index);
        t.Dispatch();
        EXPECT_EQ(t.Config().Get<bool>(r.key, was), !was);
        EXPECT_EQ(r.menu->IsItemChecked(r.index), !was);
        // Each key drives one bit of its widget filter; the time stamp row instead drives the log
        // view's showTimestamp.
        if (r.bits)
            EXPECT_EQ((*r.bits & r.mask) != 0, !was);
        else
            EXPECT_EQ(w->GetLogView()->showTimestamp, !was);
    }
    // The raw item's notification also refreshes the mapped marks.
    t.Config().SetNotificationsEnabled(false);
    t.Config().Set<bool>(MQConfigKeys::kGamepadInputsMappedButtonHome, false);
    t.Config().SetNotificationsEnabled(true);
    EXPECT_TRUE(mapped->IsItemChecked(23));
    // Toggling the raw axis dispatches a notification whose handling also refreshes the mapped
    // marks and bit 20 (BUTTON_HOME).
    t.Choose(t.tab->GetRawMenu(), 1);
    t.Dispatch();
    EXPECT_FALSE(mapped->IsItemChecked(23));
    EXPECT_EQ(w->mappedInputFilter & (uint64_t(1) << 20), 0u);
}

TEST(GamePadTab, AutoMarkerKeysAndMorePage) {
    TabApp t;
    t.Config().Set<bool>(MQConfigKeys::kGamepadAutoMarker, true);
    // The timeout is set as 3 and read back by the tab as 3000.0, so the tab scales the value by
    // 1000.
    t.Config().Set<int>(MQConfigKeys::kGamepadAutoTimeout, 3);
    t.Dispatch();
    EXPECT_TRUE(t.tab->autoMarker);
    EXPECT_EQ(t.tab->autoMarkerTimeout, 3000.0);

    struct PageCatcher {
        std::vector<std::string> pages;
        void OnPreferences(v::PreferencesNotification* n) { pages.push_back(n->GetPage()); }
    } catcher;
    using Handler = v::NotificationHandler<PageCatcher, v::PreferencesNotification>;
    // The handler exists only around this dispatch and is removed before the catcher goes out of
    // scope.
    t.app->GetNotificationQueue()->AddHandler(Handler(&catcher, &PageCatcher::OnPreferences));
    // Item 3, "More...", queues a preferences notification that names the gamepad page.
    t.Choose(t.tab->GetOptionsMenu(), 3);
    t.app->GetNotificationQueue()->Dispatch();
    t.app->GetNotificationQueue()->RemoveHandler(Handler(&catcher, &PageCatcher::OnPreferences));
    EXPECT_EQ(catcher.pages, std::vector<std::string>{"gamepad"});
}

}  // namespace MQ_TEST_FILE
