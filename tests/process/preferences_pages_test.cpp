// The General, MIDI and game-pad pages of the preferences on the application's configuration:
// which widget writes which key, the Enable All / Disable All buttons, outside changes that move
// a widget without its event, and the MIDI port list over a fake device layer.
#include "midi_fake.h"

#include "MQConfigKeys.h"
#include "MQOptionsGamePadView.h"
#include "MQOptionsGeneralView.h"
#include "MQOptionsMIDIView.h"
#include "Moniquor.h"

#include "v/native/v_MIDI_JUCE.h"
#include "v/v_Config.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUIPopup.h"
#include "v/v_Notification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using Keys = std::vector<std::string>;

// Every key the configuration announces, in order.
class KeyLog {
public:
    // Registers On with the log's own queue. SetUp adds this queue as an observer of the
    // configuration, so each change posts a notification into it.
    KeyLog() { queue.AddHandler(v::NotificationHandler<KeyLog, v::ConfigNotification>(this, &KeyLog::On)); }
    // Dispatching delivers every queued notification to On, and the swap then empties the list.
    // Each call therefore returns only the keys announced since the previous call.
    Keys Take() {
        queue.Dispatch();
        Keys out;
        out.swap(keys);
        return out;
    }
    void On(v::ConfigNotification* n) { keys.push_back(n->GetKey()); }
    v::NotificationQueue queue;
    Keys keys;
};

// Counts what a widget's event fires.
struct EventCount {
    bool On(void*, v::VoidEventArg*) {
        ++count;
        return false;
    }
    int count = 0;
};

// Walks the tree depth first, adding a parent before its children.
void Collect(v::GUIView* view, std::vector<v::GUICheckbox*>& out) {
    if (auto* box = dynamic_cast<v::GUICheckbox*>(view)) out.push_back(box);
    for (v::GUIView* child : view->GetChildren()) Collect(child, out);
}

// Returns the first box, in Collect's order, whose text equals the title, or null when no box
// matches.
v::GUICheckbox* BoxTitled(v::GUIView* page, const std::string& title) {
    std::vector<v::GUICheckbox*> boxes;
    Collect(page, boxes);
    for (v::GUICheckbox* b : boxes)
        if (b->text == title) return b;
    return nullptr;
}

// What a user's click does: the box toggles, then its event fires.
void Click(v::GUICheckbox* box) {
    // The box toggles before the event fires, so a handler reads the new state.
    box->SetChecked(!box->checked);
    box->event.Notify(box, v::VoidEventArg());
}

// Sends a press and then a release. The Enable All test shows that a press alone writes nothing.
void Click(v::GUIButton* button) {
    bool down = true, up = false;
    button->event.Notify(button, down);
    button->event.Notify(button, up);
}

// Highlights the index first because the menu's select event acts on the highlighted item.
void Choose(v::GUIPopup* popup, int index) {
    popup->GetMenu()->SetHighlightedIndex(index);
    popup->GetMenu()->selectEvent.Notify(popup->GetMenu(), v::VoidEventArg());
}

template <class T>
void StepUp(v::GUIStepper<T>* stepper) {
    bool released = false;
    stepper->OnButton(stepper->buttonUp, &released);
}

class PreferencesPages : public ::testing::Test {
protected:
    // The MIDI settings are cleared here and again in TearDown, so no state carries over between
    // tests. Clearing the notification queue after the defaults are written keeps the default
    // writes out of every test.
    void SetUp() override {
        v::MIDI::settings.clear();
        app = new Moniquor();
        g_moniquor = app;
        MQSetConfigDefaults(app->GetConfig());
        app->GetConfig().SetNotificationsEnabled(true);
        app->GetNotificationQueue()->Clear();
        app->GetConfig().AddObserver(&log.queue);
        // The MIDI page asks for the MIDI service: a fake device set in place of the system's.
        midi = std::make_unique<v::PdrMIDI>(fake.MakeLayer(), app->GetEventQueue(), false);
        v::MIDI::SetInstance(midi.get());
    }
    // Pending events are dispatched while the MIDI service still exists. The service is
    // uninstalled before it is destroyed, and the log queue stops observing before the application
    // is deleted.
    void TearDown() override {
        app->GetEventQueue()->Dispatch();
        v::MIDI::SetInstance(nullptr);
        midi.reset();
        app->GetConfig().RemoveObserver(&log.queue);
        app->GetNotificationQueue()->Clear();
        g_moniquor = nullptr;
        delete app;
        v::MIDI::settings.clear();
    }
    v::Config& Config() { return app->GetConfig(); }
    // Dispatches only the application's notification queue. This is when the pages' widgets catch
    // up with configuration changes.
    void Dispatch() { app->GetNotificationQueue()->Dispatch(); }

    // For each box of the table: a click writes its key with the new state and nothing else;
    // the page holds no other keyed box.
    void CheckBoxTable(v::GUIView* page, const std::vector<std::pair<std::string, std::string>>& table) {
        std::set<std::string> expected;
        for (const auto& row : table) {
            SCOPED_TRACE(row.first);
            expected.insert(row.second);
            v::GUICheckbox* box = BoxTitled(page, row.first);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->name, row.second);
            // A missing key counts as false, so an unset key must show an unchecked box.
            EXPECT_EQ(box->checked, Config().Get<bool>(row.second, false));
            for (int i = 0; i < 2; ++i) {
                Click(box);
                EXPECT_EQ(log.Take(), Keys{row.second});
                // The default passed in is the opposite of the box's state, so the check fails
                // unless the click actually stored the key.
                EXPECT_EQ(Config().Get<bool>(row.second, !box->checked), box->checked);
            }
        }
        std::vector<v::GUICheckbox*> boxes;
        Collect(page, boxes);
        std::set<std::string> named;
        for (v::GUICheckbox* b : boxes)
            if (!b->name.empty()) named.insert(b->name);
        for (const auto& row : table) named.erase(row.second);
        // The boxes left over are keyed boxes absent from the table, and boxes with an empty name
        // are ignored. GoogleTest evaluates the streamed message only on failure, when the set is
        // not empty.
        EXPECT_TRUE(named.empty()) << *named.begin();
    }

    // An outside change of each key moves its box at the next dispatch and fires nothing.
    void CheckOutsideChanges(v::GUIView* page, const std::vector<std::pair<std::string, std::string>>& table) {
        for (const auto& row : table) {
            SCOPED_TRACE(row.second);
            v::GUICheckbox* box = BoxTitled(page, row.first);
            ASSERT_NE(box, nullptr);
            EventCount fired;
            box->event.AddHandler(v::EventHandler<EventCount, v::VoidEventArg>(&fired, &EventCount::On));
            const bool before = box->checked;
            Config().Set<bool>(row.second, !before);
            EXPECT_EQ(box->checked, before);
            Dispatch();
            EXPECT_EQ(box->checked, !before);
            EXPECT_EQ(fired.count, 0);
            // Only the outside write shows up, so the page wrote nothing back while it followed
            // the change.
            EXPECT_EQ(log.Take(), Keys{row.second});
            // Removes the handler before the counter, which lives on the stack, goes out of scope.
            box->event.RemoveHandler(v::EventHandler<EventCount, v::VoidEventArg>(&fired, &EventCount::On));
        }
    }

    Moniquor* app = nullptr;
    KeyLog log;
    mqtest::FakeMIDI fake;
    std::unique_ptr<v::PdrMIDI> midi;
};

// Maps each box title to its key. Mapped inputs are appended with a shared prefix, so
// "STICK_LEFT_X" maps to "gamepad.inputs.mapped.stick.left.x".
std::vector<std::pair<std::string, std::string>> GamePadTable() {
    std::vector<std::pair<std::string, std::string>> t = {
        {"Auto clear on enable", "gamepad.auto.clear.enable"},
        {"Auto insert marker after inactivity of", "gamepad.auto.marker"},
        {"Timestamp", "gamepad.display.timestamp"},
        {"CONNECT", "gamepad.events.connect"},
        {"DISCONNECT", "gamepad.events.disconnect"},
        {"INPUT", "gamepad.events.input"},
        {"BUTTON", "gamepad.inputs.raw.button"},
        {"AXIS", "gamepad.inputs.raw.axis"},
    };
    const char* mapped[][2] = {
        {"STICK_LEFT_X", "stick.left.x"}, {"STICK_LEFT_Y", "stick.left.y"}, {"STICK_RIGHT_X", "stick.right.x"},
        {"STICK_RIGHT_Y", "stick.right.y"}, {"TRIGGER_LEFT", "trigger.left"}, {"TRIGGER_RIGHT", "trigger.right"},
        {"BUTTON_UP", "button.up"}, {"BUTTON_DOWN", "button.down"}, {"BUTTON_LEFT", "button.left"},
        {"BUTTON_RIGHT", "button.right"}, {"BUTTON_A", "button.a"}, {"BUTTON_B", "button.b"},
        {"BUTTON_X", "button.x"}, {"BUTTON_Y", "button.y"}, {"BUTTON_STICK_LEFT", "button.stick.left"},
        {"BUTTON_STICK_RIGHT", "button.stick.right"}, {"BUMPER_LEFT", "bumper.left"},
        {"BUMPER_RIGHT", "bumper.right"}, {"BUTTON_START", "button.start"}, {"BUTTON_SELECT", "button.select"},
        {"BUTTON_HOME", "button.home"}};
    for (const auto& m : mapped) t.emplace_back(m[0], std::string("gamepad.inputs.mapped.") + m[1]);
    return t;
}

// Message keys are the lowercased titles, so "NOTE_OFF" maps to "midi.messages.note_off". Channel
// titles count from 1 while their keys count from 0, so "16" maps to "midi.channels.15".
std::vector<std::pair<std::string, std::string>> MIDITable() {
    std::vector<std::pair<std::string, std::string>> t = {
        {"Create virtual MIDI input", "midi.input.create"},
        {"Auto clear on enable", "midi.auto.clear.enable"},
        {"Auto insert marker after inactivity of", "midi.auto.marker"},
        {"Timestamp", "midi.display.timestamp"},
        {"CONNECT", "midi.events.connect"},
        {"DISCONNECT", "midi.events.disconnect"},
        {"RECEIVE", "midi.events.receive"},
        {"SEND", "midi.events.send"},
        {"RPN", "midi.messages.rpn"},
        {"NRPN", "midi.messages.nrpn"},
    };
    for (const char* m : {"NOTE_OFF", "NOTE_ON", "POLYPRESSURE", "CONTROLCHANGE", "PROGRAMCHANGE", "CHANNELPRESSURE",
                          "PITCHBEND", "SYSTEMEXCLUSIVE", "QUARTERFRAME", "SONGPOSITION", "SONGSELECT", "TUNEREQUEST",
                          "CLOCK", "START", "CONTINUE", "STOP", "ACTIVESENSING", "SYSTEMRESET"}) {
        std::string key = "midi.messages.";
        // The cast to unsigned char keeps std::tolower defined for bytes above 127.
        for (const char* c = m; *c; ++c) key += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        t.emplace_back(m, key);
    }
    for (int n = 1; n <= 16; ++n) t.emplace_back(std::to_string(n), "midi.channels." + std::to_string(n - 1));
    return t;
}

// Joins the prefix to each suffix and keeps the given order.
Keys Prefixed(const std::string& prefix, std::initializer_list<const char*> rest) {
    Keys out;
    for (const char* r : rest) out.push_back(prefix + r);
    return out;
}

} // namespace

TEST_F(PreferencesPages, GamePadBoxesWriteTheirKeysAndFollowOutsideChanges) {
    auto* page = new MQOptionsGamePadView();
    CheckBoxTable(page, GamePadTable());
    CheckOutsideChanges(page, GamePadTable());
    page->release();
    // The page's handler is gone with the page.
    Config().Set<bool>("gamepad.events.input", !Config().Get<bool>("gamepad.events.input", false));
    Dispatch();
}

// Every mapped key starts false except button.a. Enable All must write only the keys that change,
// in table order, and leave the raw-input keys untouched.
TEST_F(PreferencesPages, GamePadEnableAllWritesTheMappedKeysInOrder) {
    const Keys mapped = Prefixed("gamepad.inputs.mapped.",
                                 {"stick.left.x", "stick.left.y", "stick.right.x", "stick.right.y", "trigger.left",
                                  "trigger.right", "button.up", "button.down", "button.left", "button.right", "button.a",
                                  "button.b", "button.x", "button.y", "button.stick.left", "button.stick.right",
                                  "bumper.left", "bumper.right", "button.start", "button.select", "button.home"});
    for (const std::string& k : mapped) Config().Set<bool>(k, false);
    Config().Set<bool>("gamepad.inputs.raw.button", false);
    Config().Set<bool>("gamepad.inputs.raw.axis", true);
    Config().Set<bool>("gamepad.inputs.mapped.button.a", true);
    auto* page = new MQOptionsGamePadView();
    // Discards the writes made while setting up, then dispatches so the page matches the stored
    // values.
    log.Take();
    Dispatch();

    Click(page->GetEnableAllButton());
    Keys expected = mapped;
    expected.erase(std::find(expected.begin(), expected.end(), "gamepad.inputs.mapped.button.a"));
    EXPECT_EQ(log.Take(), expected);
    // The boxes follow at the next dispatch, not before.
    EXPECT_FALSE(page->GetCheckbox("gamepad.inputs.mapped.stick.left.x")->checked);
    Dispatch();
    for (const std::string& k : mapped) EXPECT_TRUE(page->GetCheckbox(k)->checked) << k;
    EXPECT_FALSE(page->GetCheckbox("gamepad.inputs.raw.button")->checked);
    // Every mapped key is now true, so a second Enable All writes nothing.
    Click(page->GetEnableAllButton());
    EXPECT_EQ(log.Take(), Keys{});

    Click(page->GetDisableAllButton());
    // All 21 mapped keys were true, so Disable All writes every one of them in order, and the raw
    // axis key stays true.
    EXPECT_EQ(log.Take(), mapped);
    EXPECT_TRUE(Config().Get<bool>("gamepad.inputs.raw.axis", false));
    // A press alone writes nothing.
    bool down = true;
    page->GetEnableAllButton()->event.Notify(page->GetEnableAllButton(), down);
    EXPECT_EQ(log.Take(), Keys{});
    page->release();
}

// Both pages bound the shown timeout to 1..300 without writing the bound back. A stored 0 shows as
// 1 and 500 shows as 300, while 42 passes through. Only the stepper's own button writes, and a
// step from 42 stores 43.
TEST_F(PreferencesPages, TimeoutSteppersClampForShowAndWriteOnlyOnUse) {
    struct Case {
        const char* key;
        bool midi;
    };
    for (const Case& c : {Case{"gamepad.auto.timeout", false}, Case{"midi.auto.timeout", true}}) {
        SCOPED_TRACE(c.key);
        Config().Set<int>(c.key, 0);
        v::GUIView* page = nullptr;
        v::GUIStepper<int>* stepper = nullptr;
        if (c.midi) {
            auto* p = new MQOptionsMIDIView();
            stepper = p->GetTimeoutStepper();
            page = p;
        } else {
            auto* p = new MQOptionsGamePadView();
            stepper = p->GetTimeoutStepper();
            page = p;
        }
        log.Take();
        EXPECT_EQ(stepper->GetValue(), 1);
        EXPECT_EQ(Config().Get<int>(c.key, -1), 0);
        Config().Set<int>(c.key, 500);
        Dispatch();
        EXPECT_EQ(stepper->GetValue(), 300);
        Config().Set<int>(c.key, 42);
        Dispatch();
        EXPECT_EQ(stepper->GetValue(), 42);
        log.Take();
        StepUp(stepper);
        EXPECT_EQ(log.Take(), Keys{c.key});
        EXPECT_EQ(Config().Get<int>(c.key, -1), 43);
        page->release();
    }
}

TEST_F(PreferencesPages, MIDIBoxesWriteTheirKeysAndFollowOutsideChanges) {
    // Building the page creates the MIDI service, whatever "midi.enable" says.
    Config().Set<bool>("midi.enable", false);
    // GetMIDI(false) gives null before the page and the fake service after it, so building the
    // page is what creates the service.
    ASSERT_EQ(app->GetMIDI(false), nullptr);
    auto* page = new MQOptionsMIDIView();
    EXPECT_EQ(app->GetMIDI(false), midi.get());
    CheckBoxTable(page, MIDITable());
    CheckOutsideChanges(page, MIDITable());
    page->release();
}

// Every channel and message starts true. Each Disable All writes all of its keys in page order:
// channels 0 to 15, then the 18 message types followed by rpn and nrpn.
TEST_F(PreferencesPages, MIDIEnableAndDisableAllWriteTheirKeysInOrder) {
    Keys channels;
    for (int i = 0; i < 16; ++i) channels.push_back("midi.channels." + std::to_string(i));
    const Keys messages = Prefixed(
        "midi.messages.", {"note_off", "note_on", "polypressure", "controlchange", "programchange", "channelpressure",
                           "pitchbend", "systemexclusive", "quarterframe", "songposition", "songselect", "tunerequest",
                           "clock", "start", "continue", "stop", "activesensing", "systemreset", "rpn", "nrpn"});
    for (const std::string& k : channels) Config().Set<bool>(k, true);
    for (const std::string& k : messages) Config().Set<bool>(k, true);
    auto* page = new MQOptionsMIDIView();
    log.Take();

    Click(page->GetChannelsDisableAll());
    EXPECT_EQ(log.Take(), channels);
    Click(page->GetMessagesDisableAll());
    EXPECT_EQ(log.Take(), messages);
    // The write has happened, but the box still shows the old state until the dispatch.
    EXPECT_TRUE(page->GetCheckbox("midi.messages.rpn")->checked);
    Dispatch();
    EXPECT_FALSE(page->GetCheckbox("midi.messages.rpn")->checked);
    EXPECT_FALSE(page->GetCheckbox("midi.channels.15")->checked);
    Click(page->GetMessagesEnableAll());
    EXPECT_EQ(log.Take(), messages);
    Click(page->GetChannelsEnableAll());
    EXPECT_EQ(log.Take(), channels);
    // Every channel is already enabled, so the second click writes nothing.
    Click(page->GetChannelsEnableAll());
    EXPECT_EQ(log.Take(), Keys{});
    page->release();
}

// Stored values 2 and 3 show C3 and values 4 and 7 show C4; a missing key shows C3. Choosing item
// 1 stores 4 and item 0 stores 3.
TEST_F(PreferencesPages, MIDIPopupsMiddleCAndFormats) {
    struct Case {
        bool stored;
        int value;
        const char* shown;
    };
    for (const Case& c : {Case{false, 0, "C3"}, Case{true, 2, "C3"}, Case{true, 3, "C3"}, Case{true, 4, "C4"},
                          Case{true, 7, "C4"}}) {
        SCOPED_TRACE(c.value);
        if (c.stored)
            Config().Set<int>("midi.display.note_middlec", c.value);
        else
            Config().Remove("midi.display.note_middlec");
        auto* page = new MQOptionsMIDIView();
        EXPECT_EQ(page->GetMiddleCPopup()->GetSelectedText(), c.shown);
        page->release();
    }
    Config().Set<int>("midi.display.note_middlec", 3);
    Config().Set<bool>("midi.display.data.format", true);
    Config().Set<bool>("midi.display.note.format", false);
    auto* page = new MQOptionsMIDIView();
    // A true data format shows Hexadecimal and a false note format shows Number. Choosing items 0
    // and 1 of those pop-ups stores false and true.
    EXPECT_EQ(page->GetDataFormatPopup()->GetSelectedText(), "Hexadecimal");
    EXPECT_EQ(page->GetNoteFormatPopup()->GetSelectedText(), "Number");
    log.Take();
    Choose(page->GetMiddleCPopup(), 1);
    EXPECT_EQ(log.Take(), Keys{"midi.display.note_middlec"});
    EXPECT_EQ(Config().Get<int>("midi.display.note_middlec", 0), 4);
    Choose(page->GetMiddleCPopup(), 0);
    EXPECT_EQ(Config().Get<int>("midi.display.note_middlec", 0), 3);
    Choose(page->GetDataFormatPopup(), 0);
    EXPECT_FALSE(Config().Get<bool>("midi.display.data.format", true));
    Choose(page->GetNoteFormatPopup(), 1);
    EXPECT_TRUE(Config().Get<bool>("midi.display.note.format", false));
    EXPECT_EQ(log.Take(), (Keys{"midi.display.note_middlec", "midi.display.data.format", "midi.display.note.format"}));
    // An outside change moves a pop-up and writes nothing back.
    Config().Set<int>("midi.display.note_middlec", 9);
    Dispatch();
    EXPECT_EQ(page->GetMiddleCPopup()->GetSelectedText(), "C4");
    EXPECT_EQ(log.Take(), Keys{"midi.display.note_middlec"});
    // The pop-up shows C4 for 9, but the stored 9 is not replaced by the value behind the chosen
    // item.
    EXPECT_EQ(Config().Get<int>("midi.display.note_middlec", 0), 9);
    page->release();
}

// Port boxes change the MIDI service directly and never write a configuration key. The fake device
// layer opens, fails and removes the ports.
TEST_F(PreferencesPages, MIDIPortBoxesGoStraightToTheService) {
    fake.PlugInput("Keys", "hw:1");
    fake.PlugInput("Pads\x1b[31m\nred", "hw:2");
    fake.PlugOutput("Synth", "hw:3");
    v::EventQueue* events = app->GetEventQueue();
    {
        // This local reference hides the member of the same name inside the block.
        v::PdrMIDI& midi = *this->midi;
        // The fake ports exist only after a refresh, and the dispatch delivers the resulting
        // events before the page is built.
        midi.RefreshDevices();
        midi.CreateInput("Moniquor");
        events->Dispatch();
        auto* page = new MQOptionsMIDIView();
        log.Take();
        // Gives one entry per list child as title|name|on or off, and "?" for a child that is not
        // a checkbox.
        auto titles = [&](v::GUIView* list) {
            Keys out;
            for (v::GUIView* child : list->GetChildren()) {
                auto* box = dynamic_cast<v::GUICheckbox*>(child);
                out.push_back(box ? box->text + "|" + box->name + (box->checked ? "|on" : "|off") : "?");
            }
            return out;
        };
        // The program's own virtual input is not listed; a name's control characters are shown
        // escaped while the box keeps the real name.
        EXPECT_EQ(titles(page->GetInputList()),
                  (Keys{"Keys|Keys|on", v::MIDILogName("Pads\x1b[31m\nred") + "|Pads\x1b[31m\nred|on"}));
        EXPECT_EQ(titles(page->GetOutputList()), Keys{"Synth|Synth|on"});

        auto box = [&](const std::string& name) {
            for (v::GUIView* child : page->GetInputList()->GetChildren())
                if (child->name == name) return static_cast<v::GUICheckbox*>(child);
            return static_cast<v::GUICheckbox*>(nullptr);
        };
        ASSERT_TRUE(fake.IsInputOpen("hw:1"));
        Click(box("Keys"));
        // The click turns the service's input off at once, but the device closes only after the
        // next refresh and dispatch.
        EXPECT_FALSE(midi.FindInput("Keys")->enabled.load());
        EXPECT_EQ(log.Take(), Keys{});
        midi.RefreshDevices();
        events->Dispatch();
        EXPECT_FALSE(fake.IsInputOpen("hw:1"));
        EXPECT_FALSE(box("Keys")->checked);
        Click(box("Keys"));
        midi.RefreshDevices();
        events->Dispatch();
        EXPECT_TRUE(fake.IsInputOpen("hw:1"));
        EXPECT_TRUE(box("Keys")->checked);

        // A port that cannot be opened comes back unchecked.
        Click(box("Pads\x1b[31m\nred"));
        midi.RefreshDevices();
        events->Dispatch();
        // Port hw:2 was first turned off. Marking it as failing before it is turned back on makes
        // the reopen fail, so the box returns unchecked.
        fake.SetFailing("hw:2", true);
        Click(box("Pads\x1b[31m\nred"));
        midi.RefreshDevices();
        events->Dispatch();
        EXPECT_FALSE(box("Pads\x1b[31m\nred")->checked);

        // A box whose port has gone does nothing; the removal rebuilds the list.
        v::GUICheckbox* gone = box("Keys");
        // The extra reference keeps the box alive after the rebuilt list drops it, so the click
        // below can reach a box whose port is gone. The release then drops that reference.
        gone->duplicate();
        fake.UnplugInput("hw:1");
        midi.RefreshDevices();
        events->Dispatch();
        EXPECT_EQ(box("Keys"), nullptr);
        Click(gone);
        gone->release();
        // Only the Pads box remains after the rebuild.
        EXPECT_EQ(titles(page->GetInputList()).size(), 1u);
        EXPECT_EQ(log.Take(), Keys{});

        page->release();
    }
}

// Each action writes exactly one key, in the order of the actions. The channel pop-up is chosen
// twice, so its key appears twice in the log.
TEST_F(PreferencesPages, GeneralWidgetsWriteTheirKeys) {
    Config().Remove(MQConfigKeys::kGeneralLogFontSize);
    Config().Remove(MQConfigKeys::kGeneralUiScale);
    Config().Set<unsigned int>(MQConfigKeys::kGeneralLogMax, 1000u);
    Config().Set<int>(MQConfigKeys::kGeneralUiToolbarButtons, 7);
    Config().Set<bool>(MQConfigKeys::kGeneralUpdateBeta, true);
    auto* page = new MQOptionsGeneralView();
    log.Take();
    // Missing keys show the lower limits and stay missing until the user changes a stepper.
    EXPECT_EQ(page->fontSizeStepper->FormatNumber(), "8");
    EXPECT_EQ(page->scaleStepper->FormatNumber(), "1.00");
    EXPECT_FALSE(Config().Has(MQConfigKeys::kGeneralLogFontSize));
    // The stored 7 matches no item, so no toolbar entry is selected.
    EXPECT_EQ(page->toolbarPopup->GetSelectedIndex(), -1);
    EXPECT_EQ(page->channelPopup->GetSelectedText(), "Beta");
    EXPECT_EQ(page->logsLink->url, app->GetLogPath());
    EXPECT_TRUE(page->privacyLink->url.empty());

    // A step writes even when the key was missing, starting from the lower limit shown: 8 becomes
    // 9.
    StepUp(page->fontSizeStepper);
    EXPECT_EQ(Config().Get<unsigned int>(MQConfigKeys::kGeneralLogFontSize, 0u), 9u);
    StepUp(page->keepLinesStepper);
    EXPECT_EQ(Config().Get<unsigned int>(MQConfigKeys::kGeneralLogMax, 0u), 1001u);
    // The scale moves by 0.5 a step, from 1.00 to 1.50.
    StepUp(page->scaleStepper);
    EXPECT_EQ(Config().Get<double>(MQConfigKeys::kGeneralUiScale, 0.0), 1.5);
    EXPECT_EQ(page->scaleStepper->FormatNumber(), "1.50");
    Choose(page->toolbarPopup, 2);
    EXPECT_EQ(Config().Get<int>(MQConfigKeys::kGeneralUiToolbarButtons, 0), 2);
    Choose(page->channelPopup, 0);
    EXPECT_FALSE(Config().Get<bool>(MQConfigKeys::kGeneralUpdateBeta, true));
    Choose(page->channelPopup, 1);
    EXPECT_TRUE(Config().Get<bool>(MQConfigKeys::kGeneralUpdateBeta, false));
    const bool update = page->updateCheckbox->checked;
    Click(page->updateCheckbox);
    EXPECT_EQ(Config().Get<bool>(MQConfigKeys::kGeneralUpdate, update), !update);
    Click(page->usageCheckbox);
    EXPECT_EQ(Config().Get<bool>(MQConfigKeys::kGeneralUsage, false), page->usageCheckbox->checked);
    Click(page->debugCheckbox);
    EXPECT_TRUE(Config().Get<bool>(MQConfigKeys::kGeneralDebug, false));
    EXPECT_EQ(log.Take(), (Keys{"general.log.font.size", "general.log.max", "general.ui.scale",
                                "general.ui.toolbar.buttons", "general.update.beta", "general.update.beta",
                                "general.update", "general.usage", "general.debug"}));
    page->release();
}

TEST_F(PreferencesPages, GeneralWidgetsFollowOutsideChangesWithoutEvents) {
    auto* page = new MQOptionsGeneralView();
    EventCount fired;
    // One handler is added to all eight widgets, so the count is the total number of events they
    // fire.
    const v::EventHandler<EventCount, v::VoidEventArg> h(&fired, &EventCount::On);
    page->fontSizeStepper->changedEvent.AddHandler(h);
    page->keepLinesStepper->changedEvent.AddHandler(h);
    page->scaleStepper->changedEvent.AddHandler(h);
    page->toolbarPopup->changeEvent.AddHandler(h);
    page->channelPopup->changeEvent.AddHandler(h);
    page->updateCheckbox->event.AddHandler(h);
    page->usageCheckbox->event.AddHandler(h);
    page->debugCheckbox->event.AddHandler(h);
    log.Take();

    // Some values lie outside the widgets' ranges: a font size of 150 shows as 100, a line limit
    // of 0 shows as 1, and 2.5 passes through.
    Config().Set<unsigned int>(MQConfigKeys::kGeneralLogFontSize, 150u);
    Config().Set<unsigned int>(MQConfigKeys::kGeneralLogMax, 0u);
    Config().Set<double>(MQConfigKeys::kGeneralUiScale, 2.5);
    Config().Set<int>(MQConfigKeys::kGeneralUiToolbarButtons, 1);
    Config().Set<bool>(MQConfigKeys::kGeneralUpdateBeta, true);
    Config().Set<bool>(MQConfigKeys::kGeneralUpdate, true);
    Config().Set<bool>(MQConfigKeys::kGeneralUsage, true);
    Config().Set<bool>(MQConfigKeys::kGeneralDebug, true);
    // Discards the outside writes, so the check after the dispatch sees only writes the page made
    // back.
    log.Take();
    Dispatch();
    EXPECT_EQ(page->fontSizeStepper->GetValue(), 100u);
    EXPECT_EQ(page->keepLinesStepper->GetValue(), 1u);
    EXPECT_EQ(page->scaleStepper->FormatNumber(), "2.50");
    EXPECT_EQ(page->toolbarPopup->GetSelectedText(), "Icons Only");
    EXPECT_EQ(page->channelPopup->GetSelectedText(), "Beta");
    EXPECT_EQ(page->logsLink->url, app->GetLogPath());
    EXPECT_TRUE(page->privacyLink->url.empty());
    EXPECT_TRUE(page->updateCheckbox->checked);
    EXPECT_TRUE(page->usageCheckbox->checked);
    EXPECT_TRUE(page->debugCheckbox->checked);
    EXPECT_EQ(fired.count, 0);
    // Nothing was written back: the stored values stay as they were set.
    EXPECT_EQ(log.Take(), Keys{});
    EXPECT_EQ(Config().Get<unsigned int>(MQConfigKeys::kGeneralLogFontSize, 0u), 150u);

    // The menubar's bigger command moves the stepper by one.
    Config().Set<unsigned int>(MQConfigKeys::kGeneralLogFontSize, 20u);
    // Starting from 20, one step up gives 21, and the stepper shows it after the dispatch.
    app->IncreaseFontSize();
    Dispatch();
    EXPECT_EQ(page->fontSizeStepper->GetValue(), 21u);
    page->release();
}

}  // namespace MQ_TEST_FILE
