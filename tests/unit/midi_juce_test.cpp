// The JUCE port layer on a machine without a MIDI sequencer: empty lists, nothing opens, no port
// of the program's own, and a service that works all the same.

#include "capture_channel.h"

#include "v/native/v_MIDI_JUCE.h"
#include "v/v_Audio.h"
#include "v/v_Log.h"

#include <gtest/gtest.h>

namespace MQ_TEST_FILE {

namespace {

using Lines = std::vector<std::string>;

TEST(MIDIJUCE, LayerWithoutDevicesListsAndOpensNothing) {
    std::unique_ptr<v::MIDIDeviceLayer> layer = v::CreateJUCEMIDIDeviceLayer();
    if (!layer->GetInputDevices().empty() || !layer->GetOutputDevices().empty())
        GTEST_SKIP() << "this machine has MIDI ports";
    struct Receiver : v::MIDIInputReceiver {
        void HandleIncomingMidiBytes(const void*, const uint8_t*, size_t) override {}
    } receiver;
    EXPECT_EQ(layer->OpenInput("no-such-port", &receiver), nullptr);
    EXPECT_EQ(layer->OpenOutput("no-such-port"), nullptr);
    EXPECT_EQ(layer->CreateInput("Moniquor", &receiver), nullptr);
    EXPECT_EQ(layer->CreateOutput("Moniquor"), nullptr);
}

TEST(MIDIJUCE, ServiceWithoutDevicesRunsAndKeepsItsOwnPortListed) {
    if (!v::CreateJUCEMIDIDeviceLayer()->GetInputDevices().empty()) GTEST_SKIP() << "this machine has MIDI ports";
    v::MIDI::settings.clear();
    v::Audio::settings["inputChannels"] = 0;
    v::Audio::settings["outputChannels"] = 0;
    v::EventQueue queue;
    mqtest::ScopedCapture capture(v::GetLogger("v.juce.PdrMIDI"), 7);
    {
        v::PdrMIDI midi(v::CreateJUCEMIDIDeviceLayer(), &queue, true);
        ASSERT_NE(v::Audio::GetExisting(), nullptr);
        EXPECT_TRUE(midi.GetInputs().empty());
        EXPECT_TRUE(midi.GetOutputs().empty());
        const std::string slashes(80, '/');
        EXPECT_EQ(capture->Lines(), (Lines{slashes, slashes}));

        // The program's own input cannot be created here: it is not listed.
        capture->Clear();
        midi.CreateInput("Moniquor");
        EXPECT_EQ(capture->Lines(), (Lines{"CreateInput: 'Moniquor'...", "CreateInput: 'Moniquor'... FAILED!"}));
        EXPECT_EQ(midi.FindInput("Moniquor"), nullptr);

        // A device change of the audio object refreshes the ports.
        v::Audio::GetExisting()->GetDeviceManager().sendSynchronousChangeMessage();
        midi.DestroyInput("Moniquor");
        queue.Dispatch();
        queue.Dispatch();
        EXPECT_TRUE(midi.GetInputs().empty());
        EXPECT_EQ(midi.GetDeviceSetupXML(),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<DEVICESETUP>\n</DEVICESETUP>");
    }
    // The service is gone: a later device change reaches no handler of it.
    v::Audio::GetExisting()->GetDeviceManager().sendSynchronousChangeMessage();
    v::Audio::DeleteInstance();
    v::Audio::settings.clear();
}

} // namespace

}  // namespace MQ_TEST_FILE
