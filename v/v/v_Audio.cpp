/*
 * Runs the program's single audio object: a JUCE device manager calls an AudioSourcePlayer, whose
 * source is this object, which pulls from a mixer over a transport that plays one file at a time,
 * reading ahead on a buffering thread. GetInstance builds the object lazily under a mutex and
 * publishes it through an atomic pointer; GetExisting only reads that pointer. Each device block's
 * first channel can be queued in a FIFO, and when 512 samples are waiting the newest 512 become a
 * 256-bin spectrum, which GetSpectrum copies out under the same lock. Device changes reach
 * DeviceChanged through the change-listener callback.
 */
#include "v/v_Audio.h"

#include "v/v_App.h"
#include "v/v_Log.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>

#include <algorithm>

namespace v {

namespace {
std::atomic<Audio*> g_audio{nullptr};
// Set while the constructor runs; Poco::Mutex is recursive, so a nested GetInstance on the same
// thread gets past the lock and sees this flag, returning null rather than building a second
// object.
bool g_creating = false;

// Allocated once and never deleted, so the mutex stays valid even after other statics are
// destroyed.
Poco::Mutex& InstanceMutex() {
    static Poco::Mutex* m = new Poco::Mutex();
    return *m;
}

const std::string kSlashes(80, '/');
} // namespace

std::unordered_map<std::string, Poco::Dynamic::Var> Audio::settings;

Audio* Audio::GetInstance() {
    // Fast path with no lock; the second load below repeats the check because another thread may
    // have finished creating the object while this one waited.
    if (Audio* a = g_audio.load(std::memory_order_acquire)) return a;
    Poco::ScopedLock<Poco::Mutex> lock(InstanceMutex());
    if (Audio* a = g_audio.load(std::memory_order_acquire)) return a;
    if (g_creating) return nullptr;
    g_creating = true;
    Audio* created = nullptr;
    try {
        created = new Audio();
    } catch (...) {
        // Clearing the flag before rethrowing lets a later call try again.
        g_creating = false;
        throw;
    }
    // The release store pairs with the acquire loads, so a thread that sees the pointer also sees
    // a fully built object.
    g_audio.store(created, std::memory_order_release);
    g_creating = false;
    return created;
}

Audio* Audio::GetExisting() { return g_audio.load(std::memory_order_acquire); }

void Audio::DeleteInstance() {
    if (!g_audio.load()) return;
    Poco::ScopedLock<Poco::Mutex> lock(InstanceMutex());
    // The pointer is swapped to null before the delete, so GetExisting stops returning the object
    // being destroyed.
    delete g_audio.exchange(nullptr);
}

namespace {
template <typename T>
T Setting(const std::string& key, const T& def) {
    auto it = Audio::settings.find(key);
    if (it == Audio::settings.end() || it->second.isEmpty()) return def;
    try {
        return it->second.convert<T>();
    } catch (const Poco::Exception&) {
        return def;
    }
}
} // namespace

Audio::Audio()
    : work(2 * kFFTSize, 0.0f), spectrum(kFFTSize / 2, 0.0f), logger(GetLogger("v.Audio")) {
    V_LOG_NOTICE(logger, kSlashes);
    V_LOG_NOTICE(logger, "Init...");

    App* app = App::GetInstance();
    DeviceChanged.SetEventQueue(app ? app->GetEventQueue() : nullptr);

    std::fill(spectrum.begin(), spectrum.end(), 0.0f);
    // 2/512: a full-scale sine centred on a bin gives a magnitude of about 256, which this scales
    // to 1.0.
    spectrumScale = 2.0f / kFFTSize;

    deviceManager = std::make_unique<juce::AudioDeviceManager>();
    // The lock below waits forever for a message manager that does not exist.
    juce::MessageManager::getInstance();
    {
        const juce::MessageManagerLock lock;
        deviceManager->addChangeListener(this);
    }

    const std::string deviceSetup = Setting<std::string>("deviceSetup", "");
    const int inputChannels = Setting<int>("inputChannels", 2);
    const int outputChannels = Setting<int>("outputChannels", 2);
    V_LOG_INFO(logger, Poco::format("Initializing audio device with i/o (%s, %s) ...",
                                    Poco::NumberFormatter::format(inputChannels),
                                    Poco::NumberFormatter::format(outputChannels)));
    std::unique_ptr<juce::XmlElement> state;
    if (!deviceSetup.empty()) state = juce::parseXML(juce::String::fromUTF8(deviceSetup.data(), static_cast<int>(deviceSetup.size())));
    // With no saved state, JUCE opens its default device; false stops it from falling back to the
    // default when the saved setup fails.
    deviceManager->initialise(inputChannels, outputChannels, state.get(), false, juce::String(), nullptr);
    V_LOG_INFO(logger, "Initializing audio device... DONE!");

    const juce::OwnedArray<juce::AudioIODeviceType>& types = deviceManager->getAvailableDeviceTypes();
    for (int i = 0; i < types.size(); ++i) {
        juce::AudioIODeviceType* type = types[i];
        V_LOG_INFO(logger, Poco::format("[%?d] %s", i, type->getTypeName().toStdString()));
        const juce::StringArray outputsNames = type->getDeviceNames(false);
        V_LOG_INFO(logger, Poco::format(" + OUTPUTS (%?d)", outputsNames.size()));
        for (int j = 0; j < outputsNames.size(); ++j)
            V_LOG_INFO(logger, Poco::format(" (%?d) %s", j, outputsNames[j].toStdString()));
        const juce::StringArray inputNames = type->getDeviceNames(true);
        V_LOG_INFO(logger, Poco::format(" + INPUTS (%?d)", inputNames.size()));
        for (int j = 0; j < inputNames.size(); ++j)
            V_LOG_INFO(logger, Poco::format(" (%?d) %s", j, inputNames[j].toStdString()));
    }

    formatManager.registerBasicFormats();
    std::string formats;
    for (int i = 0; i < formatManager.getNumKnownFormats(); ++i) {
        if (i > 0) formats += ", ";
        formats += formatManager.getKnownFormat(i)->getFormatName().toStdString();
    }
    V_LOG_INFO(logger, "Supported formats: " + formats);

    // Chain: the device calls player, player pulls from this object, and this object pulls from
    // mixer, which pulls from transport. false leaves ownership of transport with this object.
    deviceManager->addAudioCallback(&player);
    player.setSource(this);
    mixer.addInputSource(&transport, false);

    bufferingThread = std::make_unique<juce::TimeSliceThread>("Audio Buffering Thread");

    V_LOG_NOTICE(logger, "Init... DONE!");
    V_LOG_NOTICE(logger, kSlashes);
}

// Teardown runs in order: the device callback is detached first so the audio thread stops calling
// into sources that are about to go away, and the transport drops its pointer before fileSource is
// destroyed.
Audio::~Audio() {
    deviceManager->removeAudioCallback(&player);
    player.setSource(nullptr);
    transport.stop();
    transport.setSource(nullptr);
    fileSource.reset();
    if (bufferingThread->isThreadRunning()) bufferingThread->stopThread(5000);
    mixer.removeAllInputs();
    {
        const juce::MessageManagerLock lock;
        deviceManager->removeChangeListener(this);
    }
    bufferingThread.reset();
    deviceManager.reset();
}

void Audio::changeListenerCallback(juce::ChangeBroadcaster* source) {
    // Only broadcasts from this object's own device manager are forwarded.
    if (source == deviceManager.get()) DeviceChanged.Notify(this, VoidEventArg());
}

void Audio::prepareToPlay(int samplesPerBlockExpected, double sampleRate) {
    mixer.prepareToPlay(samplesPerBlockExpected, sampleRate);
}

void Audio::releaseResources() { mixer.releaseResources(); }

void Audio::getNextAudioBlock(const juce::AudioSourceChannelInfo& info) {
    const bool playing = transport.isPlaying();
    if (playing) mixer.getNextAudioBlock(info);

    if (spectrumEnabled.load() && info.buffer && info.buffer->getNumChannels() > 0 && info.numSamples > 0) {
        Poco::ScopedLock<Poco::FastMutex> lock(fifoMutex);
        const size_t count = static_cast<size_t>(info.numSamples);
        // Doubles capacity when free space is short: capacity 1536, 1200 used and a 512-sample
        // block give 336 free, so it grows to 3072. The write below is still capped at the free
        // space.
        if (fifo.size() - fifo.used() < count) fifo.resize(fifo.size() * 2, true);
        fifo.write(info.buffer->getReadPointer(0, info.startSample), std::min(count, fifo.size() - fifo.used()));
        if (fifo.used() >= static_cast<size_t>(kFFTSize)) {
            while (fifo.used() >= static_cast<size_t>(kFFTSize)) fifo.read(work.data(), kFFTSize);
            float mean = 0.0f;
            for (int i = 0; i < kFFTSize; ++i) mean += work[i];
            mean /= kFFTSize;
            // Removing the mean keeps a DC offset from filling bin 0.
            for (int i = 0; i < kFFTSize; ++i) work[i] -= mean;
            // The upper half is the transform's scratch space and must start at zero.
            std::fill(work.begin() + kFFTSize, work.end(), 0.0f);
            fft.performFrequencyOnlyForwardTransform(work.data(), false);
            for (size_t j = 0; j < spectrum.size(); ++j)
                spectrum[j] = std::clamp(spectrumScale * work[j], 0.0f, 1.0f);
        }
    }

    // While stopped, the mixer is skipped and the block is silenced after the spectrum has read
    // it.
    if (!playing && info.buffer) info.buffer->clear(info.startSample, info.numSamples);
}

bool Audio::PlayFile(const std::string& path) {
    // Any previous file is stopped first, so at most one file plays.
    StopFile();
    bool readable = false;
    try {
        Poco::File file(path);
        readable = file.exists() && file.isFile() && file.canRead();
    } catch (const Poco::Exception&) {
        readable = false;
    }
    if (!readable) {
        V_LOG_ERROR(logger, "Can't play file: '" + path + "'. Can't read or does not exist.");
        return false;
    }
    juce::AudioFormatReader* reader = formatManager.createReaderFor(juce::File(juce::String::fromUTF8(path.data(), static_cast<int>(path.size()))));
    if (!reader) {
        V_LOG_ERROR(logger, "Can't play file: '" + path + "'. Unsupported format.");
        return false;
    }
    const double rate = reader->sampleRate;
    // true hands the reader to the source, which deletes it.
    fileSource = std::make_unique<juce::AudioFormatReaderSource>(reader, true);
    fileSource->setLooping(looping);
    if (!bufferingThread->isThreadRunning()) bufferingThread->startThread();
    // 65536 samples of read-ahead on the buffering thread; passing the file's rate lets the
    // transport resample to the device rate, with at most 2 channels.
    transport.setSource(fileSource.get(), 65536, bufferingThread.get(), rate, 2);
    transport.start();
    return true;
}

void Audio::StopFile() {
    transport.stop();
    transport.setSource(nullptr);
    fileSource.reset();
    if (bufferingThread->isThreadRunning()) bufferingThread->stopThread(5000);
}

void Audio::CloseDevice() {
    // Playback is stopped before the device closes; RestartDevice reopens the last device.
    StopFile();
    deviceManager->closeAudioDevice();
}

void Audio::RestartDevice() { deviceManager->restartLastAudioDevice(); }

void Audio::SetLooping(bool flag) {
    if (flag == looping) return;
    looping = flag;
    // looping is also kept for the next PlayFile.
    if (fileSource) fileSource->setLooping(flag);
}

void Audio::SetSpectrumEnabled(bool flag) {
    if (flag == spectrumEnabled.load()) return;
    spectrumEnabled.store(flag);
    // Disabling clears the spectrum and empties the FIFO, so the next enable starts with no stale
    // samples; enabling only sets the flag.
    if (!flag) {
        Poco::ScopedLock<Poco::FastMutex> lock(fifoMutex);
        std::fill(spectrum.begin(), spectrum.end(), 0.0f);
        fifo.drain();
    }
}

std::vector<float> Audio::GetSpectrum() {
    Poco::ScopedLock<Poco::FastMutex> lock(fifoMutex);
    return spectrum;
}

// Capacity only grows, by doubling in getNextAudioBlock.
size_t Audio::GetFIFOCapacity() {
    Poco::ScopedLock<Poco::FastMutex> lock(fifoMutex);
    return fifo.size();
}

size_t Audio::GetFIFOUsed() {
    Poco::ScopedLock<Poco::FastMutex> lock(fifoMutex);
    return fifo.used();
}

} // namespace v
