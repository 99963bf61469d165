#pragma once

#include "v/v_Event.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/FIFOBuffer.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

// The audio object: a JUCE audio device manager with a file-playback chain and an optional
// 512-point spectrum of the outgoing blocks. Device changes are announced through DeviceChanged.
class Audio : public juce::ChangeListener, public juce::AudioSource {
public:
    ~Audio() override;

    static Audio* GetInstance();
    // The object when it exists; never creates one.
    static Audio* GetExisting();
    static void DeleteInstance();

    // Read once by the constructor: "deviceSetup" (text), "inputChannels", "outputChannels" (int).
    static std::unordered_map<std::string, Poco::Dynamic::Var> settings;

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override;

    bool PlayFile(const std::string& path);
    void StopFile();
    void CloseDevice();
    void RestartDevice();
    void SetLooping(bool looping);
    void SetSpectrumEnabled(bool enabled);

    juce::AudioDeviceManager& GetDeviceManager() { return *deviceManager; }
    // A copy of the spectrum, taken under the FIFO's lock.
    std::vector<float> GetSpectrum();
    size_t GetFIFOCapacity();
    size_t GetFIFOUsed();

    Event<VoidEventArg> DeviceChanged;

    static constexpr int kFFTOrder = 9;
    static constexpr int kFFTSize = 1 << kFFTOrder;

private:
    Audio();

    bool looping = false;
    std::atomic<bool> spectrumEnabled{false};
    std::unique_ptr<juce::AudioDeviceManager> deviceManager;
    juce::AudioFormatManager formatManager;
    juce::MixerAudioSource mixer;
    juce::dsp::FFT fft{kFFTOrder};
    Poco::BasicFIFOBuffer<float> fifo{3 * kFFTSize};
    Poco::FastMutex fifoMutex;
    std::vector<float> work;
    std::vector<float> spectrum;
    float spectrumScale = 2.0f / kFFTSize;
    std::unique_ptr<juce::AudioFormatReaderSource> fileSource;
    juce::AudioSourcePlayer player;
    juce::AudioTransportSource transport;
    std::unique_ptr<juce::TimeSliceThread> bufferingThread;
    Poco::Logger& logger;
};

} // namespace v
