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

#include <gtest/gtest.h>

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
