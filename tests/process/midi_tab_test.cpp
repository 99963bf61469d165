// Runs in the process binary: the application object needs a display.
// The MIDI tab over the MIDI service with a fake device set: settings into the widget, the enable
// switch and the virtual input "Moniquor".
#include "capture_channel.h"
#include "log_lines.h"
#include "midi_fake.h"
#include "tab_app.h"

#include "MQConfigKeys.h"
#include "MQMIDILogView.h"
#include "Moniquor.h"

#include "v/native/v_MIDI_JUCE.h"
#include "v/v_Config.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIMIDILogView.h"
#include "v/v_GUIMenu.h"
#include "v/v_Log.h"
#include "v/v_Notification.h"
#include "fresh_directory.h"

#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/TemporaryFile.h>
#include <Poco/Timestamp.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstdint>
#include <iterator>

#include <memory>

namespace MQ_TEST_FILE {

namespace {
using Lines = std::vector<std::string>;
}

namespace {

// The application object with its defaults and notifications on, over a MIDI service on the fake
// device set with one input "Keys".
struct FakeServiceApp {
    // Clears the shared MIDI settings first, so no value from an earlier test reaches this
    // service. The defaults are written before notifications are switched on, so setting them
    // posts no notifications to handle. The test further down shows that sets made with
    // notifications off post nothing.
    FakeServiceApp() {
        v::MIDI::settings.clear();
        fake.PlugInput("Keys", "hw:1");
        app = new Moniquor();
        g_moniquor = app;
        queue = app->GetEventQueue();
        // The service runs over the fake's layer and posts to the application's event queue. Tests
        // must drain that queue, or the service's events never reach a tab.
        midi.reset(new v::PdrMIDI(fake.MakeLayer(), queue, false));
        v::MIDI::SetInstance(midi.get());
        MQSetConfigDefaults(app->GetConfig());
        app->GetConfig().SetNotificationsEnabled(true);
    }
    // Takes things down in the reverse order of the constructor. The instance is unset before the
    // service is destroyed, so nothing reaches a freed service through it. The global pointer is
    // cleared before the application is deleted.
    ~FakeServiceApp() {
        v::MIDI::SetInstance(nullptr);
        midi.reset();
        g_moniquor = nullptr;
        delete app;
        v::MIDI::settings.clear();
    }
    FakeServiceApp(const FakeServiceApp&) = delete;
    FakeServiceApp& operator=(const FakeServiceApp&) = delete;

    // Declared first, so it is destroyed last and outlives the service built on its layer. The
    // destructor also resets the service explicitly before anything else.
    mqtest::FakeMIDI fake;
    Moniquor* app = nullptr;
    // Borrowed from the application and not owned; it is valid only while the application lives.
    v::EventQueue* queue = nullptr;
    std::unique_ptr<v::PdrMIDI> midi;
};

} // namespace

TEST(MIDITab, EnableCreatesTheVirtualInputAndSettingsReachTheWidget) {
    FakeServiceApp f;
    v::EventQueue* queue = f.queue;
    v::Config& config = f.app->GetConfig();
    // Set before the tab exists. The widget then shows 4, and after -2 below it shows 3, so the
    // widget does not hold the key's number as it stands.
    config.Set<int>(MQConfigKeys::kMidiDisplayNoteMiddlec, 9);
    auto* tab = new MQMIDILogView(-1);
    v::GUIMIDILogView* w = tab->GetWidget();
    mqtest::LogReader reader(w->logView);
    EXPECT_EQ(w->middleC, 4);
    EXPECT_FALSE(w->IsActive());

    // The keys are set before enabling, so the enable acts on the new values once the
    // notifications are handled.
    config.Set<bool>(MQConfigKeys::kMidiInputCreate, true);
    config.Set<bool>(MQConfigKeys::kMidiMessagesClock, false);
    config.Set<int>(MQConfigKeys::kMidiDisplayNoteMiddlec, -2);
    tab->SetEnabled(true);
    // The notifications are dispatched first, so the tab takes the new keys. The event queue is
    // dispatched next, so the events posted by the service become log lines.
    f.app->GetNotificationQueue()->Dispatch();
    queue->Dispatch();
    EXPECT_TRUE(w->IsActive());
    EXPECT_EQ(w->middleC, 3);
    EXPECT_NE(f.midi->FindInput("Moniquor"), nullptr);
    EXPECT_TRUE(f.fake.IsInputOpen("VIRTUAL:Moniquor"));
    // One CONNECT line for the plugged input "Keys" and one for the virtual input the enable
    // created.
    EXPECT_EQ(reader.Take(), (Lines{"CONNECT    | ENDPOINT(Keys)", "CONNECT    | ENDPOINT(Moniquor)"}));
    // 0xF8 is a MIDI clock and 0xFA a start. The clock key was switched off above, so only the
    // START line may appear.
    ASSERT_TRUE(f.fake.Receive("VIRTUAL:Moniquor", {0xF8}));
    ASSERT_TRUE(f.fake.Receive("VIRTUAL:Moniquor", {0xFA}));
    queue->Dispatch();
    EXPECT_EQ(reader.Take(), Lines{"RECEIVE    | ENDPOINT(Moniquor) TYPE(START)"});

    // Switching the key while enabled destroys the port at once; disabling destroys it anyway.
    config.Set<bool>(MQConfigKeys::kMidiInputCreate, false);
    // Only the notification is needed for the key to take effect: the tab stays enabled, yet the
    // virtual input is gone.
    f.app->GetNotificationQueue()->Dispatch();
    queue->Dispatch();
    EXPECT_EQ(f.midi->FindInput("Moniquor"), nullptr);
    tab->SetEnabled(false);
    f.app->GetNotificationQueue()->Dispatch();
    queue->Dispatch();
    EXPECT_FALSE(w->IsActive());
    // The test checks only the last line, because earlier lines of the disable are not fixed here.
    Lines lines = reader.Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "DISCONNECT | ENDPOINT(Keys)");
    tab->release();
}

// The saved device set-up reaches the MIDI settings before the service is made; at exit an
// unreadable saved set-up is kept aside before "midi.cfg" is written anew.
TEST(MIDITab, DeviceSetupFileIsReadAndAMalformedOneKeptAside) {
    // Cleared so that the device set-up found below can only have come from the file.
    v::MIDI::settings.clear();
    mqtest::FakeMIDI fake;
    const std::string dir = mqtest::FreshDirectory();
    const std::string cfg = dir + "/midi.cfg";
    // A cut-off element: text that cannot be read as a set-up.
    const std::string broken = "<deviceSetup><input name=\"Keys\" enabled=";
    {
        Poco::FileOutputStream out(cfg);
        out << broken;
    }
    auto* app = new Moniquor();
    g_moniquor = app;
    // Points the application at the fresh directory, where it looks for "midi.cfg".
    app->SetSetting("confPath", dir);
    {
        // No service is made while none is asked for. After the call with true, the file's raw
        // text sits in the settings unparsed.
        EXPECT_EQ(app->GetMIDI(false), nullptr);
        v::PdrMIDI midi(fake.MakeLayer(), app->GetEventQueue(), false);
        v::MIDI::SetInstance(&midi);
        ASSERT_EQ(app->GetMIDI(true), &midi);
        EXPECT_EQ(app->GetMIDI(false), &midi);
        EXPECT_EQ(v::MIDI::settings["deviceSetup"].convert<std::string>(), broken);
        // The set-up is replaced whole: a new file takes the old one's place, with its mode.
        ASSERT_EQ(chmod(cfg.c_str(), 0640), 0);
        struct stat before, after;
        ASSERT_EQ(stat(cfg.c_str(), &before), 0);
        app->SaveMIDISetup();
        ASSERT_EQ(stat(cfg.c_str(), &after), 0);
        // A different inode shows that a new file took the old one's place rather than the old
        // file being rewritten in place.
        EXPECT_NE(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        // Exactly two entries: no temporary file is left next to the set-up and its kept copy.
        std::vector<std::string> files;
        Poco::File(dir).list(files);
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"midi.cfg", "midi.cfg.bad"}));
        std::string kept, written;
        {
            Poco::FileInputStream in(cfg + ".bad");
            kept.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            Poco::FileInputStream in2(cfg);
            written.assign(std::istreambuf_iterator<char>(in2), std::istreambuf_iterator<char>());
        }
        EXPECT_EQ(kept, broken);
        EXPECT_EQ(written, midi.GetDeviceSetupXML());
        // The instance is unset before the service on the stack goes out of scope at the brace.
        v::MIDI::SetInstance(nullptr);
    }
    g_moniquor = nullptr;
    delete app;
    v::MIDI::settings.clear();
    // A recursive remove, because the directory still holds the set-up and its copy.
    Poco::File(dir).remove(true);
}

// The unreadable set-up is kept as a new file at the first free name, with the file's mode: a link
// or a folder at a name is passed over, never written through; with ten earlier copies the
// oldest is replaced; with no name free, or a read-only set-up, it is not saved over, and the log
// says so once.
TEST(MIDITab, KeptSetUpNeverWritesThroughALink) {
    // One layout of the directory. "kept" names the copy that must appear. "notSaved" is the log
    // text counted when no copy is made, and "notSavedLines" is how often it must appear over the
    // two saves.
    struct Case {
        const char* name;
        mode_t mode;
        std::function<void(const std::string&)> setUp;
        std::string kept;  // empty: no copy, midi.cfg left alone
        std::string notSaved = "; MIDI port choices are not saved this run.";
        bool replacesOldest = false;
        long notSavedLines = 1;  // of the two saves
    };
    // A file outside the test directory. The first case links to it, and the final check shows
    // that no save wrote through the link.
    const std::string victim = Poco::TemporaryFile::tempName();
    { Poco::FileOutputStream(victim) << "the victim's own text"; }
    // name(0) gives "/midi.cfg.bad" and any other n gives a numbered one, for example name(3)
    // gives "/midi.cfg.bad.3".
    auto name = [](int n) { return n == 0 ? std::string("/midi.cfg.bad") : "/midi.cfg.bad." + std::to_string(n); };
    const std::vector<Case> cases = {
        {"a link to a file elsewhere", 0644,
         [&](const std::string& d) { ASSERT_EQ(symlink(victim.c_str(), (d + "/midi.cfg.bad").c_str()), 0); }, "midi.cfg.bad.1"},
        {"a private file", 0600, [](const std::string&) {}, "midi.cfg.bad"},
        {"a folder", 0644, [](const std::string& d) { Poco::File(d + "/midi.cfg.bad").createDirectories(); }, "midi.cfg.bad.1"},
        {"ten earlier copies, the last the oldest", 0644,
         [&](const std::string& d) {
             // Ten regular copies fill every name. Copy 9 gets the earliest time and the others
             // later, rising times, so copy 9 is the oldest and must be the one replaced.
             for (int n = 0; n <= 9; ++n) {
                 Poco::FileOutputStream(d + name(n)) << "earlier";
                 Poco::File(d + name(n)).setLastModified(Poco::Timestamp::fromEpochTime(n == 9 ? 1000000000 : 1100000000 + n));
             }
         },
         "midi.cfg.bad.9", "", true},
        {"ten taken names", 0644,
         [&](const std::string& d) {
             // Ten folders take every name, and none is a file that may be replaced, so no copy
             // can be made.
             for (int n = 0; n <= 9; ++n) Poco::File(d + name(n)).createDirectories();
         },
         ""},
        {"a read-only set-up", 0444, [](const std::string&) {}, "", "Cannot save the MIDI set-up: Access to file denied: ", false, 2},
    };
    const std::string broken = "<deviceSetup><input name=\"Keys\" enabled=";
    auto read = [](const std::string& path) {
        Poco::FileInputStream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Each case gets its own directory, fake device set and cleared settings, so no case sees
    // another's files.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::MIDI::settings.clear();
        mqtest::FakeMIDI fake;
        const std::string dir = mqtest::FreshDirectory();
        const std::string cfg = dir + "/midi.cfg";
        { Poco::FileOutputStream(cfg) << broken; }
        // Applied before setUp. This mode is the one the kept copy must carry (checked below).
        ASSERT_EQ(chmod(cfg.c_str(), c.mode), 0);
        c.setUp(dir);
        auto* app = new Moniquor();
        g_moniquor = app;
        app->SetSetting("confPath", dir);
        {
            v::PdrMIDI midi(fake.MakeLayer(), app->GetEventQueue(), false);
            v::MIDI::SetInstance(&midi);
            ASSERT_EQ(app->GetMIDI(true), &midi);
            // Created after the service is fetched, so only lines logged by the two saves are
            // counted.
            mqtest::ScopedCapture capture(v::GetLogger("mq"), Poco::Message::PRIO_INFORMATION);
            // A second save must neither keep a further copy nor repeat the "kept as" line: that
            // line is counted once over both saves.
            app->SaveMIDISetup();
            app->SaveMIDISetup();
            const Lines log = capture->Lines();
            auto count = [&](const std::string& part) {
                return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
            };
            // With no copy made, midi.cfg must still hold the unreadable text.
            if (c.kept.empty()) {
                EXPECT_EQ(read(cfg), broken);
                EXPECT_EQ(count(c.notSaved), c.notSavedLines);
                EXPECT_EQ(count("was kept as"), 0);
            } else {
                EXPECT_EQ(count("The unreadable MIDI set-up was kept as '" + dir + "/" + c.kept + "'" +
                                (c.replacesOldest ? ", in place of the oldest earlier copy." : ".")),
                          1);
                // The other earlier copies stay.
                for (int n = 0; n <= 9 && c.replacesOldest; ++n) {
                    if (dir + name(n) != dir + "/" + c.kept) {
                        EXPECT_EQ(read(dir + name(n)), "earlier");
                    }
                }
                struct stat st;
                const std::string kept = dir + "/" + c.kept;
                // lstat rather than stat, so a link at the kept name shows as a link and fails the
                // regular-file check.
                ASSERT_EQ(lstat(kept.c_str(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(st.st_mode & 07777, c.mode);
                EXPECT_EQ(read(kept), broken);
                // The set-up file itself now holds the service's own set-up.
                EXPECT_EQ(read(cfg), midi.GetDeviceSetupXML());
            }
            v::MIDI::SetInstance(nullptr);
        }
        g_moniquor = nullptr;
        delete app;
        v::MIDI::settings.clear();
        Poco::File(dir).remove(true);
    }
    // The linked file still has its own text, so nothing was written through the link.
    EXPECT_EQ(read(victim), "the victim's own text");
    Poco::File(victim).remove();
}

namespace {

using MIDITabApp = mqtest::TabApp<MQMIDILogView>;
using mqtest::MenuChecks;
using mqtest::MenuTexts;

// The filter holds 256 bits in four 64-bit words, one bit per status byte. For example, type 144
// reads word 2, bit 16.
bool TypeBit(const v::GUIMIDILogView* w, unsigned type) { return (w->messageFilter[type / 64] >> (type % 64)) & 1u; }

struct TypeRow {
    const char* text;
    const char* key;
    unsigned type;
};
// MIDI status bytes: channel messages at channel 0 from 128 up, system messages from 240 up. The
// rows follow the Messages menu from item 3 in the same order.
const TypeRow kTypeRows[] = {
    {"NOTE_OFF", "midi.messages.note_off", 128},
    {"NOTE_ON", "midi.messages.note_on", 144},
    {"POLYPRESSURE", "midi.messages.polypressure", 160},
    {"CONTROLCHANGE", "midi.messages.controlchange", 176},
    {"PROGRAMCHANGE", "midi.messages.programchange", 192},
    {"CHANNELPRESSURE", "midi.messages.channelpressure", 208},
    {"PITCHBEND", "midi.messages.pitchbend", 224},
    {"SYSTEMEXCLUSIVE", "midi.messages.systemexclusive", 240},
    {"QUARTERFRAME", "midi.messages.quarterframe", 241},
    {"SONGPOSITION", "midi.messages.songposition", 242},
    {"SONGSELECT", "midi.messages.songselect", 243},
    {"TUNEREQUEST", "midi.messages.tunerequest", 246},
    {"CLOCK", "midi.messages.clock", 248},
    {"START", "midi.messages.start", 250},
    {"CONTINUE", "midi.messages.continue", 251},
    {"STOP", "midi.messages.stop", 252},
    {"ACTIVESENSING", "midi.messages.activesensing", 254},
    {"SYSTEMRESET", "midi.messages.systemreset", 255},
};

} // namespace

TEST(MIDITab, OptionsMenuHoldsMessagesAndChannels) {
    MIDITabApp t;
    v::GUIMenu* options = t.tab->GetOptionsMenu();
    EXPECT_EQ(MenuTexts(options), (std::vector<std::string>{"Display", "Events", "Messages", "Channels", "More..."}));
    EXPECT_EQ(options->GetItems()[2].submenu, t.tab->GetMessagesMenu());
    EXPECT_EQ(options->GetItems()[3].submenu, t.tab->GetChannelsMenu());
    // The Messages entry only holds a submenu and carries no key id.
    EXPECT_EQ(options->GetItemId(2), "");
    EXPECT_EQ(options->GetItemId(4), "more");

    // Twenty-four items: the two commands, a separator, the eighteen types, a separator, RPN and
    // NRPN. That puts the separators at 2 and 21.
    std::vector<std::string> messages{"Enable All", "Disable All", ""};
    for (const TypeRow& r : kTypeRows) messages.push_back(r.text);
    for (const char* s : {"", "RPN", "NRPN"}) messages.push_back(s);
    v::GUIMenu* menu = t.tab->GetMessagesMenu();
    EXPECT_EQ(MenuTexts(menu), messages);
    EXPECT_TRUE(menu->GetItems()[2].separator);
    EXPECT_TRUE(menu->GetItems()[21].separator);
    EXPECT_EQ(menu->GetItemId(0), "enable_all");
    EXPECT_EQ(menu->GetItemId(1), "disable_all");
    EXPECT_EQ(menu->GetItemId(22), "midi.messages.rpn");
    EXPECT_EQ(menu->GetItemId(23), "midi.messages.nrpn");

    std::vector<std::string> channels{"Enable All", "Disable All", ""};
    // The texts count from 1 and the ids from 0, so item "1" at index 3 carries "midi.channels.0".
    for (int c = 1; c <= 16; ++c) channels.push_back(std::to_string(c));
    v::GUIMenu* chan = t.tab->GetChannelsMenu();
    EXPECT_EQ(MenuTexts(chan), channels);
    for (int c = 0; c < 16; ++c) EXPECT_EQ(chan->GetItemId(3 + c), "midi.channels." + std::to_string(c));
    // The defaults turn every filter on, and the marks show it.
    std::vector<bool> marks(24, true);
    // The two commands and both separators carry no mark.
    marks[0] = marks[1] = marks[2] = marks[21] = false;
    EXPECT_EQ(MenuChecks(menu), marks);
}

TEST(MIDITab, EachMessageItemTogglesItsKeyAndOnlyItsTypeBit) {
    MIDITabApp t;
    v::GUIMenu* menu = t.tab->GetMessagesMenu();
    v::GUIMIDILogView* w = t.tab->GetWidget();
    for (size_t i = 0; i < std::size(kTypeRows); ++i) {
        const TypeRow& r = kTypeRows[i];
        SCOPED_TRACE(r.text);
        const int index = 3 + static_cast<int>(i);
        ASSERT_EQ(menu->GetItemId(index), r.key);
        // A copy of the whole filter with only this row's bit cleared, so the check below also
        // proves that no other bit moved.
        uint64_t expected[4];
        std::copy(std::begin(w->messageFilter), std::end(w->messageFilter), expected);
        expected[r.type / 64] &= ~(uint64_t(1) << (r.type % 64));
        t.Choose(menu, index);
        EXPECT_FALSE(t.Config().Get<bool>(r.key, true));
        EXPECT_TRUE(menu->IsItemChecked(index));  // the mark follows only the notification
        t.Dispatch();
        EXPECT_FALSE(menu->IsItemChecked(index));
        EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(w->messageFilter)));
        t.Choose(menu, index);
        t.Dispatch();
        EXPECT_TRUE(menu->IsItemChecked(index));
        EXPECT_TRUE(TypeBit(w, r.type));
    }
    // Index 22 is RPN: only its flag turns off, and NRPN stays on.
    t.Choose(menu, 22);
    t.Dispatch();
    EXPECT_FALSE(w->rpnFilter);
    EXPECT_TRUE(w->nrpnFilter);
    EXPECT_FALSE(menu->IsItemChecked(22));
    t.Choose(menu, 23);
    t.Dispatch();
    EXPECT_FALSE(w->nrpnFilter);
    EXPECT_FALSE(t.Config().Get<bool>(MQConfigKeys::kMidiMessagesNrpn, true));

    // One key alone re-reads every type bit and refreshes every mark of the menu.
    t.Config().SetNotificationsEnabled(false);
    t.Config().Set<bool>(MQConfigKeys::kMidiMessagesStart, false);
    t.Config().Set<bool>(MQConfigKeys::kMidiMessagesRpn, true);
    t.Config().SetNotificationsEnabled(true);
    t.Config().Set<bool>(MQConfigKeys::kMidiMessagesClock, false);
    t.Dispatch();
    EXPECT_FALSE(TypeBit(w, 248));
    EXPECT_FALSE(TypeBit(w, 250));
    EXPECT_TRUE(w->rpnFilter);
    EXPECT_FALSE(menu->IsItemChecked(menu->IndexOfItem("midi.messages.start")));
    EXPECT_TRUE(menu->IsItemChecked(22));

    // "Disable All" and "Enable All": the eighteen types, RPN and NRPN; the commands are no keys.
    t.Choose(menu, 1);
    t.Dispatch();
    EXPECT_EQ(MenuChecks(menu), std::vector<bool>(24, false));
    for (const TypeRow& r : kTypeRows) EXPECT_FALSE(TypeBit(w, r.type)) << r.text;
    // Type 0 has no menu item, so no command changes its bit.
    EXPECT_TRUE(TypeBit(w, 0));  // a type of no item stays let through
    EXPECT_FALSE(w->rpnFilter || w->nrpnFilter);
    EXPECT_FALSE(t.Config().Has("enable_all"));
    EXPECT_FALSE(t.Config().Has("disable_all"));
    EXPECT_TRUE(t.Config().Get<bool>(MQConfigKeys::kMidiChannels0, false));
    t.Choose(menu, 0);
    t.Dispatch();
    for (const TypeRow& r : kTypeRows) EXPECT_TRUE(TypeBit(w, r.type)) << r.text;
    EXPECT_TRUE(w->rpnFilter && w->nrpnFilter);
}

TEST(MIDITab, ChannelItemsToggleTheirChannelBits) {
    MIDITabApp t;
    v::GUIMenu* menu = t.tab->GetChannelsMenu();
    v::GUIMIDILogView* w = t.tab->GetWidget();
    for (unsigned c = 0; c < 16; ++c) {
        SCOPED_TRACE(c + 1);
        const int index = 3 + static_cast<int>(c);
        t.Choose(menu, index);
        t.Dispatch();
        EXPECT_FALSE(t.Config().Get<bool>("midi.channels." + std::to_string(c), true));
        EXPECT_FALSE(menu->IsItemChecked(index));
        EXPECT_EQ(w->channelFilter, 0xFFFFu & ~(1u << c));
        t.Choose(menu, index);
        t.Dispatch();
        EXPECT_EQ(w->channelFilter, 0xFFFFu);
    }
    // "Disable All" clears all sixteen channel bits. All nineteen marks go off, and the messages
    // keys are left alone.
    t.Choose(menu, 1);
    t.Dispatch();
    EXPECT_EQ(w->channelFilter, 0u);
    EXPECT_EQ(MenuChecks(menu), std::vector<bool>(19, false));
    EXPECT_TRUE(t.Config().Get<bool>(MQConfigKeys::kMidiMessagesClock, false));
    t.Choose(menu, 0);
    t.Dispatch();
    EXPECT_EQ(w->channelFilter, 0xFFFFu);
}

TEST(MIDITab, DisplayEventsAndAutoMarkerKeys) {
    MIDITabApp t;
    v::GUIMIDILogView* w = t.tab->GetWidget();
    struct Row {
        v::GUIMenu* menu;
        int index;
        const char* key;
        // Values 0 to 3 are bits of the event filter, in the order of the Events menu items.
        unsigned eventBit;  // 4: the time stamps
    };
    const Row rows[] = {
        {t.tab->GetEventsMenu(), 0, "midi.events.connect", 0},
        {t.tab->GetEventsMenu(), 1, "midi.events.disconnect", 1},
        {t.tab->GetEventsMenu(), 2, "midi.events.receive", 2},
        {t.tab->GetEventsMenu(), 3, "midi.events.send", 3},
        {t.tab->GetDisplayMenu(), 0, "midi.display.timestamp", 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        EXPECT_EQ(r.menu->GetItemId(r.index), r.key);
        // Read before choosing, so each row checks a flip from whatever state it starts in.
        const bool was = t.Config().Get<bool>(r.key, false);
        t.Choose(r.menu, r.index);
        t.Dispatch();
        EXPECT_EQ(r.menu->IsItemChecked(r.index), !was);
        if (r.eventBit < 4)
            EXPECT_EQ(((w->eventFilter >> r.eventBit) & 1u) != 0, !was);
        else
            EXPECT_EQ(w->GetLogView()->showTimestamp, !was);
    }
    t.Config().Set<bool>(MQConfigKeys::kMidiAutoMarker, true);
    t.Config().Set<int>(MQConfigKeys::kMidiAutoTimeout, 7);
    t.Config().Set<bool>(MQConfigKeys::kMidiDisplayDataFormat, true);
    t.Config().Set<bool>(MQConfigKeys::kMidiDisplayNoteFormat, true);
    t.Dispatch();
    EXPECT_TRUE(t.tab->autoMarker);
    // The key's 7 becomes 7000.0 on the tab, a factor of 1000.
    EXPECT_EQ(t.tab->autoMarkerTimeout, 7000.0);
    EXPECT_TRUE(w->hexData);
    EXPECT_TRUE(w->noteNames);
    t.Config().Set<bool>(MQConfigKeys::kMidiAutoMarker, false);
    t.Dispatch();
    EXPECT_FALSE(t.tab->autoMarker);
}

// Messages an input dropped while the main thread fell behind still count in the rate label.
TEST(MIDITab, RateCountsMessagesDroppedBeforeTheLog) {
    FakeServiceApp f;
    auto* tab = new MQMIDILogView(-1);
    tab->SetEnabled(true);
    f.app->GetNotificationQueue()->Dispatch();
    f.queue->Dispatch();
    f.queue->Dispatch();
    v::MIDIEndpoint* keys = f.midi->FindInput("Keys");
    ASSERT_NE(keys, nullptr);
    // A limit of 10, so of the 50 messages below 40 must be dropped before they reach the log.
    keys->messageEvent.SetPendingLimit(10, 0, "MIDI messages");
    // Taken after an update, so the difference below counts only this burst.
    tab->Update();
    const uint64_t before = tab->rateCount;
    // Note-on messages on channel 1 with note i and velocity 100, sent from the device "Keys" was
    // plugged in as.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(f.fake.Receive("hw:1", {0x90, static_cast<uint8_t>(i), 100}));
    EXPECT_EQ(keys->messageEvent.GetDroppedCount(), 40u);
    f.queue->Dispatch();  // the kept messages become lines
    f.queue->Dispatch();  // the lines reach the rate count
    tab->Update();
    // All fifty count, the forty dropped included.
    EXPECT_EQ(tab->rateCount - before, 50u);
    tab->release();
}

}  // namespace MQ_TEST_FILE
