// The audio object on a real device: JACK's dummy back end, started by the test under a server
// name of its own.

#include "scratch_dir.h"
#include "wait_until.h"

#include "v/v_Audio.h"

#include <gtest/gtest.h>

#include <Poco/Environment.h>
#include <Poco/File.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>
#include <Poco/Thread.h>

#include <stdlib.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// Looks only in /usr/bin and /usr/local/bin, so a tool installed anywhere else counts as missing
// and the test is skipped instead of failing.
bool HasProgram(const std::string& name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/"})
        if (Poco::File(std::string(dir) + name).exists()) return true;
    return false;
}

// Sends stdout and stderr into one pipe and reads it to the end before waiting on the child. It
// returns the exit code and, when out is given, the combined output.
int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* out = nullptr) {
    Poco::Pipe outPipe;
    Poco::ProcessHandle handle = Poco::Process::launch(program, args, nullptr, &outPipe, &outPipe);
    Poco::PipeInputStream stream(outPipe);
    std::string text;
    Poco::StreamCopier::copyToString(stream, text);
    if (out) *out = text;
    return handle.wait();
}

class JackServer {
public:
    // The environment is set before jackd starts so that clients launched afterwards from this
    // process connect to this named server. That includes jack_lsp, jack_rec and the audio object.
    // The dummy driver at 48000 Hz with 512-frame periods needs no sound hardware, and
    // --no-realtime runs the server without real-time scheduling.
    explicit JackServer(const std::string& name) : name(name) {
        Poco::Environment::set("JACK_DEFAULT_SERVER", name);
        Poco::Environment::set("JACK_NO_AUDIO_RESERVATION", "1");
        handle.reset(new Poco::ProcessHandle(Poco::Process::launch(
            "jackd", {"-n", name, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "512"}, nullptr, &sink, &sink)));
        // The server counts as ready once jack_lsp, a client, exits with 0 against it. The test
        // asserts on ready rather than proceeding against a server that never answered within 60
        // seconds.
        ready = mqtest::WaitUntil([] { return RunProgram("jack_lsp", {}) == 0; }, std::chrono::seconds(60));
    }
    // Terminates and reaps jackd only if it was launched, then drops the server name so later
    // clients in this process stop targeting it; JACK_NO_AUDIO_RESERVATION stays set.
    ~JackServer() {
        if (handle) {
            Poco::Process::requestTermination(handle->id());
            handle->wait();
        }
        ::unsetenv("JACK_DEFAULT_SERVER");
    }
    std::string name;
    bool ready = false;

private:
    Poco::Pipe sink;
    std::unique_ptr<Poco::ProcessHandle> handle;
};

TEST(AudioJack, DeviceOpensAndEveryBlockItPlaysIsSilent) {
    if (!HasProgram("jackd") || !HasProgram("jack_rec") || !HasProgram("jack_lsp")) GTEST_SKIP() << "JACK tools missing";
    // Any existing instance is deleted first so the GetInstance below builds a new object whose
    // device opens under this server's environment and these settings.
    v::Audio::DeleteInstance();
    // The process id in the name keeps concurrent test processes from sharing one server.
    JackServer server("mq-audio-test-" + std::to_string(Poco::Process::id()));
    ASSERT_TRUE(server.ready);

    // Settings are filled before GetInstance because the channel counts are taken when the object
    // is built: no inputs, two outputs.
    v::Audio::settings.clear();
    v::Audio::settings["inputChannels"] = 0;
    v::Audio::settings["outputChannels"] = 2;
    v::Audio* audio = v::Audio::GetInstance();
    ASSERT_NE(audio, nullptr);
    juce::AudioIODevice* device = audio->GetDeviceManager().getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getTypeName(), "JACK");
    EXPECT_TRUE(device->isPlaying());

    struct Counter {
        int calls = 0;
        bool On(void*, v::VoidEventArg*) {
            ++calls;
            return false;
        }
    } counter;
    audio->DeviceChanged.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&counter, &Counter::On));
    // Runs the message loop for 200 ms so pending messages are delivered before the ports are
    // listed.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);

    std::string ports;
    ASSERT_EQ(RunProgram("jack_lsp", {}, &ports), 0);
    std::vector<std::string> ours;
    std::istringstream lines(ports);
    // Keeps only the ports whose line starts with the audio object's client prefix; an empty list
    // means it registered no ports with the server.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Moniquor", 0) == 0) ours.push_back(line);
    ASSERT_FALSE(ours.empty()) << ports;

    ScratchDir dir;
    const std::string wav = dir.File("out.wav");
    // jack_rec writes the listed ports to the WAV file for one second (-d 1), which at 48000 Hz is
    // about 48000 frames.
    std::vector<std::string> args = {"-f", wav, "-d", "1"};
    args.insert(args.end(), ours.begin(), ours.end());
    std::string recorderOutput;
    ASSERT_EQ(RunProgram("jack_rec", args, &recorderOutput), 0) << recorderOutput;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(juce::File(wav)));
    ASSERT_TRUE(reader);
    // Requires more than 10000 frames, well short of the 48000 expected, so a short recording
    // still passes while an empty or truncated one fails.
    ASSERT_GT(reader->lengthInSamples, 10000);
    juce::AudioBuffer<float> recorded(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&recorded, 0, static_cast<int>(reader->lengthInSamples), 0, true, true);
    // A magnitude of exactly zero over all channels means every sample the device delivered was
    // zero while no file was playing.
    EXPECT_EQ(recorded.getMagnitude(0, recorded.getNumSamples()), 0.0f);

    // Closing the device is a change the event reports.
    audio->CloseDevice();
    // Pumps the message loop in 5 ms slices until the handler has run at least once, since the
    // change is delivered through the message loop.
    EXPECT_TRUE(mqtest::WaitUntil([&] {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        return counter.calls >= 1;
    }));
    // Deletes the instance and clears the settings so later tests start from scratch.
    v::Audio::DeleteInstance();
    v::Audio::settings.clear();
}

} // namespace

}  // namespace MQ_TEST_FILE
