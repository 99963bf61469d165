/*
 * Tests the v::Audio singleton without sound hardware: the log its construction writes,
 * DeviceChanged forwarding, the block callback that silences output and feeds the spectrum FIFO,
 * and file playback. The fixture deletes the instance and clears the settings both before and
 * after each test. As a result, each GetInstance builds a new object from the settings that test
 * wrote. Log output is captured through ScopedCapture and compared line by line.
 */
#include "capture_channel.h"
#include "scratch_dir.h"
#include "wait_until.h"

#include "v/v_Audio.h"
#include "v/v_Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using Lines = std::vector<std::string>;

class AudioTest : public testing::Test {
protected:
    // Clearing in both SetUp and TearDown keeps an instance or settings left by another test from
    // leaking into this one.
    void SetUp() override {
        v::Audio::DeleteInstance();
        v::Audio::settings.clear();
    }
    void TearDown() override {
        v::Audio::DeleteInstance();
        v::Audio::settings.clear();
    }
};

// Without sound hardware the device manager opens nothing; the object is built all the same.
TEST_F(AudioTest, ConstructionLogsTheChannelCountsDevicesAndFormats) {
    struct Case {
        bool set;
        std::string line;
    };
    // With empty settings the log reports i/o (2, 2); explicit zeros for both counts make it
    // report (0, 0).
    for (const Case& c : {Case{false, "Initializing audio device with i/o (2, 2) ..."},
                          Case{true, "Initializing audio device with i/o (0, 0) ..."}}) {
        v::Audio::settings.clear();
        if (c.set) {
            v::Audio::settings["inputChannels"] = 0;
            v::Audio::settings["outputChannels"] = 0;
        }
        mqtest::ScopedCapture capture(v::GetLogger("v.Audio"), 7);
        v::Audio* audio = v::Audio::GetInstance();
        ASSERT_NE(audio, nullptr);
        // A second call returns the same object instead of building another.
        EXPECT_EQ(v::Audio::GetInstance(), audio);
        const Lines lines = capture->Lines();
        const std::string slashes(80, '/');
        // The entries at 4 and 5 are checked by prefix only, and the last three lines are indexed
        // from the end because the number of lines between them is not fixed.
        ASSERT_GE(lines.size(), 8u);
        EXPECT_EQ(lines[0], slashes);
        EXPECT_EQ(lines[1], "Init...");
        EXPECT_EQ(lines[2], c.line);
        EXPECT_EQ(lines[3], "Initializing audio device... DONE!");
        EXPECT_EQ(lines[4].rfind("[0] ", 0), 0u) << lines[4];
        EXPECT_EQ(lines[5].rfind(" + OUTPUTS (", 0), 0u) << lines[5];
        EXPECT_EQ(lines[lines.size() - 3].rfind("Supported formats: ", 0), 0u);
        EXPECT_NE(lines[lines.size() - 3].find("WAV"), std::string::npos);
        EXPECT_EQ(lines[lines.size() - 2], "Init... DONE!");
        EXPECT_EQ(lines.back(), slashes);
        // The instance is deleted inside the loop so the next case builds a new one from its own
        // settings. GetExisting, unlike GetInstance, does not create one, so it returns null here.
        v::Audio::DeleteInstance();
        EXPECT_EQ(v::Audio::GetExisting(), nullptr);
    }
}

TEST_F(AudioTest, DeviceChangesReachTheEventOnceAndOnlyFromItsOwnManager) {
    v::Audio* audio = v::Audio::GetInstance();
    struct Counter {
        int calls = 0;
        void* sender = nullptr;
        bool On(void* s, v::VoidEventArg*) {
            ++calls;
            sender = s;
            return false;
        }
    } counter;
    audio->DeviceChanged.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&counter, &Counter::On));
    v::EventQueue queue;
    // Once a queue is set, firing the event only queues the call, so the handler runs on Dispatch
    // and not before.
    audio->DeviceChanged.SetEventQueue(&queue);

    // JUCE calls change listeners synchronously on this thread, so by the next line the audio
    // object has already fired DeviceChanged into the queue.
    audio->GetDeviceManager().sendSynchronousChangeMessage();
    EXPECT_EQ(counter.calls, 0);
    queue.Dispatch();
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(counter.sender, audio);

    juce::AudioDeviceManager other;
    // Changes reported by another manager or with a null source are ignored, so the count stays at
    // 1 after dispatch.
    audio->changeListenerCallback(&other);
    audio->changeListenerCallback(nullptr);
    queue.Dispatch();
    EXPECT_EQ(counter.calls, 1);
    // The queue is detached before the local queue goes out of scope, so the event is not left
    // holding its address.
    audio->DeviceChanged.SetEventQueue(nullptr);
}

TEST_F(AudioTest, BlocksAreSilentAndTheSpectrumFollowsItsSwitch) {
    v::Audio* audio = v::Audio::GetInstance();
    juce::AudioBuffer<float> buffer(2, 2048);
    // A sine of 32 cycles per 512 samples lands in bin 32 of a 512-point spectrum (256 bins). The
    // 0.25 offset puts energy in bin 0 unless the mean is removed.
    auto fill = [&buffer] {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(ch, i, 0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 32.0f * i / 512.0f) + 0.25f);
    };
    fill();
    // The block covers samples 16 to 215 only. Samples 15 and 217 keep their nonzero input,
    // showing the callback clears just the requested region.
    audio->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 16, 200));
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_NE(buffer.getSample(ch, 15), 0.0f);
        for (int i = 16; i < 216; ++i) ASSERT_EQ(buffer.getSample(ch, i), 0.0f) << i;
        EXPECT_NE(buffer.getSample(ch, 217), 0.0f);
    }

    audio->SetSpectrumEnabled(true);
    // Enabling the spectrum sizes the FIFO at 1536 samples (three 512-sample windows) before any
    // block arrives.
    EXPECT_EQ(audio->GetFIFOCapacity(), 1536u);
    fill();
    audio->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 2048));
    // The 2048-sample block is larger than the 1536 capacity, after which the capacity reads 3072.
    EXPECT_EQ(audio->GetFIFOCapacity(), 3072u);
    // 2048 is four whole windows, so fewer than 512 samples remaining shows complete windows were
    // consumed into the spectrum.
    EXPECT_LT(audio->GetFIFOUsed(), 512u);
    std::vector<float> spectrum = audio->GetSpectrum();
    ASSERT_EQ(spectrum.size(), 256u);
    // The sine's bin stands out; the offset was removed with the mean.
    EXPECT_GT(spectrum[32], 0.4f);
    // Bin 0 stays near zero despite the 0.25 offset, and bin 100 is far from the sine.
    EXPECT_LT(spectrum[0], 0.01f);
    EXPECT_LT(spectrum[100], 0.01f);
    // The output is still cleared while the spectrum is being fed.
    EXPECT_EQ(buffer.getMagnitude(0, 2048), 0.0f);

    // Half a window keeps the spectrum; the next half completes a window.
    fill();
    // 300 samples are less than one 512-sample window, so they wait in the FIFO and no new
    // spectrum is computed.
    audio->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 300));
    EXPECT_EQ(audio->GetFIFOUsed(), 300u);

    // Enabling an already enabled spectrum keeps the buffered samples; disabling empties the FIFO
    // and zeroes every bin.
    audio->SetSpectrumEnabled(true);
    EXPECT_EQ(audio->GetFIFOUsed(), 300u);
    audio->SetSpectrumEnabled(false);
    EXPECT_EQ(audio->GetFIFOUsed(), 0u);
    for (float value : audio->GetSpectrum()) ASSERT_EQ(value, 0.0f);
}

TEST_F(AudioTest, PlayFileRefusesMissingAndUnknownFiles) {
    v::Audio* audio = v::Audio::GetInstance();
    ScratchDir dir;
    const std::string text = dir.File("notes.txt");
    std::ofstream(text) << "not audio";
    mqtest::ScopedCapture capture(v::GetLogger("v.Audio"), 7);
    EXPECT_FALSE(audio->PlayFile(dir.File("missing.wav")));
    // A directory is refused with the same "can't read or does not exist" message as a missing
    // file.
    EXPECT_FALSE(audio->PlayFile(dir.Path()));
    // The file exists and is readable, so the refusal comes from no known format recognising its
    // contents.
    EXPECT_FALSE(audio->PlayFile(text));
    EXPECT_EQ(capture->Lines(), (Lines{"Can't play file: '" + dir.File("missing.wav") + "'. Can't read or does not exist.",
                                       "Can't play file: '" + dir.Path() + "'. Can't read or does not exist.",
                                       "Can't play file: '" + text + "'. Unsupported format."}));
    EXPECT_EQ(capture->Priorities(), (std::vector<int>(3, Poco::Message::PRIO_ERROR)));

    // A WAV file plays through the chain; stopping brings back silence.
    const std::string wav = dir.File("tone.wav");
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::FileOutputStream> stream = juce::File(wav).createOutputStream();
        ASSERT_TRUE(stream);
        // 44100 Hz, one channel, 16 bits. On success the JUCE writer takes ownership of the
        // stream, so the unique_ptr releases it only after the writer exists.
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(stream.get(), 44100.0, 1, 16, {}, 0));
        ASSERT_TRUE(writer);
        stream.release();
        juce::AudioBuffer<float> tone(1, 44100);
        for (int i = 0; i < tone.getNumSamples(); ++i) tone.setSample(0, i, 0.5f);
        writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples());
    }
    // The object is prepared with the block size and sample rate before the file is started.
    audio->prepareToPlay(512, 44100.0);
    ASSERT_TRUE(audio->PlayFile(wav));
    juce::AudioBuffer<float> block(2, 512);
    float loudest = 0.0f;
    // Blocks stay silent until the file's reading thread has buffered the start.
    mqtest::WaitUntil([&] {
        block.clear();
        audio->getNextAudioBlock(juce::AudioSourceChannelInfo(&block, 0, 512));
        loudest = block.getMagnitude(0, 0, 512);
        return loudest != 0.0f;
    });
    // The file holds a constant 0.5; the bound checks that real signal comes through while leaving
    // room below that value.
    EXPECT_GT(loudest, 0.3f);
    audio->StopFile();
    block.clear();
    // The block is filled with 1.0 so that a zero magnitude afterwards proves the callback cleared
    // it, rather than merely leaving it untouched.
    for (int i = 0; i < 512; ++i) block.setSample(0, i, 1.0f);
    audio->getNextAudioBlock(juce::AudioSourceChannelInfo(&block, 0, 512));
    EXPECT_EQ(block.getMagnitude(0, 0, 512), 0.0f);
    // Pairs with the earlier prepareToPlay.
    audio->releaseResources();
}

} // namespace

}  // namespace MQ_TEST_FILE
