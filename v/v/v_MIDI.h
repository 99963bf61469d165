#pragma once

#include "v/v_Event.h"
#include "v/v_MIDIMessage.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Mutex.h>
#include <Poco/SharedPtr.h>
#include <Poco/Timestamp.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

// One MIDI port, owned by the MIDI service.
class MIDIEndpoint {
public:
    // What may wait for the main thread on each event: beyond it the oldest values are dropped
    // (and counted).
    static const std::size_t kMaxPendingMessages = 100000;
    static const std::size_t kMaxPendingBytes = 8 * 1024 * 1024;

    // Both events are bound to the queue (the application's queue when null and an application
    // exists).
    MIDIEndpoint(int direction, const std::string& name, const std::string& identifier, bool isVirtual,
                 EventQueue* queue = nullptr);
    MIDIEndpoint(const MIDIEndpoint&) = delete;
    MIDIEndpoint& operator=(const MIDIEndpoint&) = delete;

    // MIDI input thread: queues the message and, when RPN detection is on, every parameter
    // change it completes.
    void DeliverMessage(Poco::SharedPtr<MIDIMessage> message);

    Event<Poco::SharedPtr<MIDIMessage>> messageEvent;
    Event<MIDIRPNMessage> rpnEvent;
    const int direction;
    const std::string name;
    const std::string identifier;
    const bool isVirtual;
    std::atomic<bool> enabled{true};
    std::atomic<bool> rpnEnabled{false};
    juce::MidiRPNDetector rpnDetector;
};

// The process-wide MIDI service: the port lists, their events and the device set-up.
class MIDI {
public:
    virtual ~MIDI();

    static MIDI* GetInstance();
    // Puts another service in place of the process-wide one until called with null; the caller
    // keeps ownership. Main thread, before any user of GetInstance runs.
    static void SetInstance(MIDI* midi);

    virtual void CreateInput(const std::string& name);
    virtual void DestroyInput(const std::string& name);
    virtual void CreateOutput(const std::string& name);
    virtual void DestroyOutput(const std::string& name);
    virtual void Send(MIDIEndpoint* endpoint, const MIDIMessage& message) = 0;

    std::vector<MIDIEndpoint*> GetInputs();
    std::vector<MIDIEndpoint*> GetOutputs();
    MIDIEndpoint* GetInput(size_t index);
    MIDIEndpoint* GetOutput(size_t index);
    MIDIEndpoint* FindInput(const std::string& name);
    MIDIEndpoint* FindOutput(const std::string& name);

    // The disabled ports as the "midi.cfg" text. A name XML cannot carry is left out and logged.
    std::string GetDeviceSetupXML();

    void AnnounceEndpoints();

    void Send(MIDIEndpoint* endpoint, const std::vector<MIDIMessage>& messages);
    void Send(MIDIEndpoint* endpoint, const MIDIRPNMessage& rpn);
    void SendToAll(const MIDIMessage& message);
    void SendToAll(const std::vector<MIDIMessage>& messages);
    void SendToAll(const MIDIRPNMessage& rpn);

    // Read by the constructor: "deviceSetup", the "midi.cfg" text.
    static std::unordered_map<std::string, Poco::Dynamic::Var> settings;

    Event<MIDIEndpoint*> endpointAddedEvent;
    Event<MIDIEndpoint*> endpointRemovedEvent;
    Event<MIDIEndpoint*> endpointChangedEvent;

protected:
    // Binds the events to the queue (the application's queue when null and an application exists)
    // and reads the device set-up from settings.
    explicit MIDI(EventQueue* queue = nullptr);

    EventQueue* eventQueue = nullptr;
    Poco::Mutex mutex;
    std::vector<MIDIEndpoint*> inputs;
    std::vector<MIDIEndpoint*> virtualInputs;
    std::list<std::string> disabledInputs;
    std::vector<MIDIEndpoint*> outputs;
    std::vector<MIDIEndpoint*> virtualOutputs;
    std::list<std::string> disabledOutputs;
};

// A port name made safe for one log line: invalid UTF-8 becomes U+FFFD, control characters
// become \xNN.
std::string MIDILogName(const std::string& name);

} // namespace v
