// Runs in the process binary: the application object needs a display.
// The MIDI tab over the MIDI service with a fake device set: settings into the widget, the enable
// switch and the virtual input "Moniquor".
#include "log_lines.h"
#include "midi_fake.h"

#include "MQConfigKeys.h"
#include "MQMIDILogView.h"
#include "Moniquor.h"

#include "v/native/v_MIDI_JUCE.h"
#include "v/v_Config.h"
#include "v/v_GUIMIDILogView.h"
#include "v/v_Notification.h"

#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <iterator>

#include <memory>

namespace {
using Lines = std::vector<std::string>;
}

TEST(MIDITab, EnableCreatesTheVirtualInputAndSettingsReachTheWidget) {
    v::MIDI::settings.clear();
    mqtest::FakeMIDI fake;
    fake.PlugInput("Keys", "hw:1");
    auto* app = new Moniquor();
    g_moniquor = app;
    v::EventQueue* queue = app->GetEventQueue();
    {
        v::PdrMIDI midi(fake.MakeLayer(), queue, false);
        v::MIDI::SetInstance(&midi);
        v::Config& config = app->GetConfig();
        MQSetConfigDefaults(config);
        config.SetNotificationsEnabled(true);
        config.Set<int>(MQConfigKeys::kMidiDisplayNoteMiddlec, 9);
        auto* tab = new MQMIDILogView(-1);
        v::GUIMIDILogView* w = tab->GetWidget();
        mqtest::LogReader reader(w->logView);
        EXPECT_EQ(w->middleC, 4);
        EXPECT_FALSE(w->IsActive());

        config.Set<bool>(MQConfigKeys::kMidiInputCreate, true);
        config.Set<bool>(MQConfigKeys::kMidiMessagesClock, false);
        config.Set<int>(MQConfigKeys::kMidiDisplayNoteMiddlec, -2);
        tab->SetEnabled(true);
        app->GetNotificationQueue()->Dispatch();
        queue->Dispatch();
        EXPECT_TRUE(w->IsActive());
        EXPECT_EQ(w->middleC, 3);
        EXPECT_NE(midi.FindInput("Moniquor"), nullptr);
        EXPECT_TRUE(fake.IsInputOpen("VIRTUAL:Moniquor"));
        EXPECT_EQ(reader.Take(), (Lines{"CONNECT    | ENDPOINT(Keys)", "CONNECT    | ENDPOINT(Moniquor)"}));
        ASSERT_TRUE(fake.Receive("VIRTUAL:Moniquor", {0xF8}));
        ASSERT_TRUE(fake.Receive("VIRTUAL:Moniquor", {0xFA}));
        queue->Dispatch();
        EXPECT_EQ(reader.Take(), Lines{"RECEIVE    | ENDPOINT(Moniquor) TYPE(START)"});

        // Switching the key while enabled destroys the port at once; disabling destroys it anyway.
        config.Set<bool>(MQConfigKeys::kMidiInputCreate, false);
        app->GetNotificationQueue()->Dispatch();
        queue->Dispatch();
        EXPECT_EQ(midi.FindInput("Moniquor"), nullptr);
        tab->SetEnabled(false);
        app->GetNotificationQueue()->Dispatch();
        queue->Dispatch();
        EXPECT_FALSE(w->IsActive());
        Lines lines = reader.Take();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "DISCONNECT | ENDPOINT(Keys)");
        tab->release();
        v::MIDI::SetInstance(nullptr);
    }
    g_moniquor = nullptr;
    delete app;
    v::MIDI::settings.clear();
}

// The saved device set-up reaches the MIDI settings before the service is made; at exit an
// unreadable saved set-up is kept aside before "midi.cfg" is written anew.
TEST(MIDITab, DeviceSetupFileIsReadAndAMalformedOneKeptAside) {
    v::MIDI::settings.clear();
    mqtest::FakeMIDI fake;
    const std::string dir = Poco::TemporaryFile::tempName();
    Poco::File(dir).createDirectories();
    const std::string cfg = dir + "/midi.cfg";
    const std::string broken = "<deviceSetup><input name=\"Keys\" enabled=";
    {
        Poco::FileOutputStream out(cfg);
        out << broken;
    }
    auto* app = new Moniquor();
    g_moniquor = app;
    app->SetSetting("confPath", dir);
    {
        EXPECT_EQ(app->GetMIDI(false), nullptr);
        v::PdrMIDI midi(fake.MakeLayer(), app->GetEventQueue(), false);
        v::MIDI::SetInstance(&midi);
        ASSERT_EQ(app->GetMIDI(true), &midi);
        EXPECT_EQ(app->GetMIDI(false), &midi);
        EXPECT_EQ(v::MIDI::settings["deviceSetup"].convert<std::string>(), broken);
        app->SaveMIDISetup();
        std::string kept, written;
        {
            Poco::FileInputStream in(cfg + ".bad");
            kept.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            Poco::FileInputStream in2(cfg);
            written.assign(std::istreambuf_iterator<char>(in2), std::istreambuf_iterator<char>());
        }
        EXPECT_EQ(kept, broken);
        EXPECT_EQ(written, midi.GetDeviceSetupXML());
        v::MIDI::SetInstance(nullptr);
    }
    g_moniquor = nullptr;
    delete app;
    v::MIDI::settings.clear();
    Poco::File(dir).remove(true);
}
