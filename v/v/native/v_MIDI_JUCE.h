#pragma once

#include "v/v_MIDI.h"

#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>
#include <Poco/Timestamp.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace v {

class Audio;

// The device layer under the MIDI service: the few calls the service makes of the system's MIDI
// service. JUCE's layer is the real one; tests put a fake in its place.
struct MIDIDeviceInfo {
    std::string name;
    std::string identifier;
};

// Receives the raw bytes of one incoming message on the layer's input thread. source is the
// value GetSource of the receiving device returns.
class MIDIInputReceiver {
public:
    virtual void HandleIncomingMidiBytes(const void* source, const uint8_t* data, size_t size) = 0;

protected:
    ~MIDIInputReceiver() = default;
};

// An open input device; deleting it closes it, and no call for it reaches the receiver after.
class MIDIInputDevice {
public:
    virtual ~MIDIInputDevice() = default;
    virtual void Start() = 0;
    virtual const void* GetSource() const = 0;
};

// An open output device; deleting it closes it.
class MIDIOutputDevice {
public:
    virtual ~MIDIOutputDevice() = default;
    virtual void SendNow(const uint8_t* data, size_t size) = 0;
};

class MIDIDeviceLayer {
public:
    virtual ~MIDIDeviceLayer() = default;
    virtual std::vector<MIDIDeviceInfo> GetInputDevices() = 0;
    virtual std::vector<MIDIDeviceInfo> GetOutputDevices() = 0;
    // Null when the device cannot be opened or created.
    virtual std::unique_ptr<MIDIInputDevice> OpenInput(const std::string& identifier, MIDIInputReceiver* receiver) = 0;
    virtual std::unique_ptr<MIDIOutputDevice> OpenOutput(const std::string& identifier) = 0;
    virtual std::unique_ptr<MIDIInputDevice> CreateInput(const std::string& name, MIDIInputReceiver* receiver) = 0;
    virtual std::unique_ptr<MIDIOutputDevice> CreateOutput(const std::string& name) = 0;
};

// The layer over JUCE's MidiInput and MidiOutput.
std::unique_ptr<MIDIDeviceLayer> CreateJUCEMIDIDeviceLayer();

// The MIDI service on the system's MIDI ports: keeps the endpoint lists in step with the ports
// on a polling thread, opens enabled and closes disabled ports, creates ports of its own,
// decodes incoming messages and sends.
class PdrMIDI : public MIDI, public Poco::Runnable, public MIDIInputReceiver {
public:
    // JUCE's ports, the application's event queue and the audio object's device changes.
    PdrMIDI();
    // The given layer and queue (the application's when null); the audio object only when asked.
    PdrMIDI(std::unique_ptr<MIDIDeviceLayer> layer, EventQueue* queue, bool useAudio);
    ~PdrMIDI() override;

    void CreateInput(const std::string& name) override;
    void DestroyInput(const std::string& name) override;
    void CreateOutput(const std::string& name) override;
    void DestroyOutput(const std::string& name) override;
    using MIDI::Send;
    void Send(MIDIEndpoint* endpoint, const MIDIMessage& message) override;

    void RefreshDevices();
    void run() override;
    void HandleIncomingMidiBytes(const void* source, const uint8_t* data, size_t size) override;

    // No lock of their own: callers hold mutex.
    MIDIEndpoint* FindVirtualInput(const std::string& name);
    MIDIEndpoint* FindVirtualOutput(const std::string& name);

    bool OnDeleteEndpoint(void* sender, MIDIEndpoint** endpoint);
    bool OnAudioDeviceChanged(void* sender, VoidEventArg* arg);

    // Whether an input or output endpoint has an open device (tests and diagnostics).
    bool IsOpen(MIDIEndpoint* endpoint);

private:
    void Construct(bool useAudio);
    void CloseInput(MIDIEndpoint* endpoint);
    void CloseOutput(MIDIEndpoint* endpoint);
    bool OpenInputDevice(MIDIEndpoint* endpoint);
    bool OpenOutputDevice(MIDIEndpoint* endpoint);
    void Retire(MIDIEndpoint* endpoint);
    template <class Device>
    void RefreshList(int direction, const std::vector<MIDIDeviceInfo>& available,
                     std::unordered_map<MIDIEndpoint*, std::unique_ptr<Device>>& devices);

    std::unique_ptr<MIDIDeviceLayer> layer;
    std::unordered_map<MIDIEndpoint*, std::unique_ptr<MIDIInputDevice>> inputDevices;
    std::unordered_map<MIDIEndpoint*, std::unique_ptr<MIDIOutputDevice>> outputDevices;
    Poco::Thread thread;
    std::atomic<int> running{1};
    Poco::Timestamp lastRefresh;
    Poco::Timestamp::TimeDiff refreshInterval = 0;
    Event<MIDIEndpoint*> deleteEndpointEvent;
    Poco::Logger* logger = nullptr;
    Audio* audio = nullptr;

    // The input thread's view of the open inputs. Taken only for a lookup or a count, never while
    // a device is closed, so a callback never waits for a refresh that closes its device.
    Poco::FastMutex sourceMutex;
    std::unordered_map<const void*, MIDIEndpoint*> sources;
    std::unordered_map<MIDIEndpoint*, int> delivering;

    // Removed endpoints waiting for deletion on the main thread; guarded by mutex.
    std::unordered_set<MIDIEndpoint*> retired;
};

} // namespace v
