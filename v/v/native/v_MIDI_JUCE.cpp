/*
 * The MIDI service over JUCE. A thin device layer (JUCEDeviceLayer, JUCEInput, JUCEOutput) wraps
 * JUCE's ports behind MIDIDeviceLayer, so tests can pass another layer. PdrMIDI keeps endpoint
 * lists per direction and maps each endpoint to its open device under mutex; a thread refreshes
 * the lists about every three seconds and an audio device change refreshes them at once. Incoming
 * bytes arrive on JUCE's thread, are mapped back to their endpoint through sources under
 * sourceMutex, and delivered as MIDIMessage. A removed endpoint is retired, announced, and deleted
 * in OnDeleteEndpoint only once no delivery uses it and its queued events are drained.
 */
#include "v/native/v_MIDI_JUCE.h"

#include "v/v_Audio.h"
#include "v/v_Log.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <Poco/Format.h>

#include <algorithm>

namespace v {

// ---------------------------------------------------------------------------------------------
// The layer over JUCE

namespace {

// The length is passed explicitly, so the whole string is converted as UTF-8.
juce::String ToJUCE(const std::string& text) {
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

std::string FromJUCE(const juce::String& text) { return text.toStdString(); }

std::vector<MIDIDeviceInfo> FromJUCE(const juce::Array<juce::MidiDeviceInfo>& devices) {
    std::vector<MIDIDeviceInfo> out;
    // Endpoints are matched to devices by identifier; the name is what users see and what disabled
    // lists keep.
    for (const juce::MidiDeviceInfo& d : devices) out.push_back({FromJUCE(d.name), FromJUCE(d.identifier)});
    return out;
}

class JUCEInput : public MIDIInputDevice, private juce::MidiInputCallback {
public:
    explicit JUCEInput(MIDIInputReceiver* receiver) : receiver(receiver) {}
    // Destroying the MidiInput closes the port, so callbacks into this object end before the rest
    // of it goes.
    ~JUCEInput() override { device.reset(); }

    bool Open(const std::string& identifier) {
        device = juce::MidiInput::openDevice(ToJUCE(identifier), this);
        return device != nullptr;
    }
    bool Create(const std::string& name) {
        device = juce::MidiInput::createNewDevice(ToJUCE(name), this);
        return device != nullptr;
    }
    void Start() override {
        if (device) device->start();
    }
    // The MidiInput pointer identifies this port: JUCE passes the same pointer as source in each
    // callback, and PdrMIDI maps it to the endpoint.
    const void* GetSource() const override { return device.get(); }

private:
    // Runs on JUCE's MIDI thread; a negative size is clamped to 0.
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override {
        receiver->HandleIncomingMidiBytes(source, message.getRawData(),
                                          static_cast<size_t>(std::max(0, message.getRawDataSize())));
    }

    MIDIInputReceiver* receiver;
    std::unique_ptr<juce::MidiInput> device;
};

class JUCEOutput : public MIDIOutputDevice {
public:
    explicit JUCEOutput(std::unique_ptr<juce::MidiOutput> device) : device(std::move(device)) {}
    void SendNow(const uint8_t* data, size_t size) override {
        if (!device || size == 0) return;
        // Timestamp 0: the message goes out at once.
        device->sendMessageNow(juce::MidiMessage(data, static_cast<int>(size), 0.0));
    }

private:
    std::unique_ptr<juce::MidiOutput> device;
};

class JUCEDeviceLayer : public MIDIDeviceLayer {
public:
    std::vector<MIDIDeviceInfo> GetInputDevices() override { return FromJUCE(juce::MidiInput::getAvailableDevices()); }
    std::vector<MIDIDeviceInfo> GetOutputDevices() override { return FromJUCE(juce::MidiOutput::getAvailableDevices()); }

    std::unique_ptr<MIDIInputDevice> OpenInput(const std::string& identifier, MIDIInputReceiver* receiver) override {
        auto input = std::make_unique<JUCEInput>(receiver);
        if (!input->Open(identifier)) return nullptr;
        return input;
    }
    std::unique_ptr<MIDIOutputDevice> OpenOutput(const std::string& identifier) override {
        auto device = juce::MidiOutput::openDevice(ToJUCE(identifier));
        if (!device) return nullptr;
        return std::make_unique<JUCEOutput>(std::move(device));
    }
    std::unique_ptr<MIDIInputDevice> CreateInput(const std::string& name, MIDIInputReceiver* receiver) override {
        auto input = std::make_unique<JUCEInput>(receiver);
        if (!input->Create(name)) return nullptr;
        return input;
    }
    std::unique_ptr<MIDIOutputDevice> CreateOutput(const std::string& name) override {
        auto device = juce::MidiOutput::createNewDevice(ToJUCE(name));
        if (!device) return nullptr;
        return std::make_unique<JUCEOutput>(std::move(device));
    }
};

// Logged at the start and the end of construction to frame its log lines.
const char* const kSlashLine = "////////////////////////////////////////////////////////////////////////////////";

MIDIEndpoint* FindByName(const std::vector<MIDIEndpoint*>& list, const std::string& name) {
    for (MIDIEndpoint* e : list)
        if (e->name == name) return e;
    return nullptr;
}

void Erase(std::vector<MIDIEndpoint*>& list, MIDIEndpoint* endpoint) {
    list.erase(std::remove(list.begin(), list.end(), endpoint), list.end());
}

} // namespace

std::unique_ptr<MIDIDeviceLayer> CreateJUCEMIDIDeviceLayer() { return std::make_unique<JUCEDeviceLayer>(); }

// ---------------------------------------------------------------------------------------------
// PdrMIDI

PdrMIDI::PdrMIDI() : MIDI(nullptr), layer(CreateJUCEMIDIDeviceLayer()) { Construct(true); }

PdrMIDI::PdrMIDI(std::unique_ptr<MIDIDeviceLayer> deviceLayer, EventQueue* queue, bool useAudio)
    : MIDI(queue), layer(std::move(deviceLayer)) {
    Construct(useAudio);
}

void PdrMIDI::Construct(bool useAudio) {
    // The first RefreshDevices runs directly below; the interval is then set to 3 seconds, since
    // resolution() is the timestamp ticks per second.
    lastRefresh.update();
    refreshInterval = 0;
    logger = &GetLogger("v.juce.PdrMIDI");
    V_LOG_NOTICE(*logger, kSlashLine);

    deleteEndpointEvent.SetEventQueue(eventQueue);
    deleteEndpointEvent.AddHandler(EventHandler<PdrMIDI, MIDIEndpoint*>(this, &PdrMIDI::OnDeleteEndpoint));

    // Hooks the audio device change only when an Audio instance exists now.
    if (useAudio) {
        audio = Audio::GetInstance();
        if (audio)
            audio->DeviceChanged.AddHandler(EventHandler<PdrMIDI, VoidEventArg>(this, &PdrMIDI::OnAudioDeviceChanged));
    }

    RefreshDevices();
    refreshInterval = 3 * Poco::Timestamp::resolution();
    // Started after the first refresh, so run never overlaps construction.
    thread.start(*this);
    V_LOG_NOTICE(*logger, kSlashLine);
}

PdrMIDI::~PdrMIDI() {
    // The thread is stopped first, so no refresh runs during teardown; the audio handler is
    // removed only when the same Audio instance still exists.
    running.store(0);
    if (thread.isRunning()) thread.join();
    if (audio && Audio::GetExisting() == audio)
        audio->DeviceChanged.RemoveHandler(EventHandler<PdrMIDI, VoidEventArg>(this, &PdrMIDI::OnAudioDeviceChanged));

    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    outputDevices.clear();
    // Inputs are closed through CloseInput so their sources entries go too; endpoints still
    // retired are deleted here as well.
    for (MIDIEndpoint* e : inputs) CloseInput(e);
    inputDevices.clear();
    for (MIDIEndpoint* e : inputs) delete e;
    for (MIDIEndpoint* e : outputs) delete e;
    for (MIDIEndpoint* e : retired) delete e;
    inputs.clear();
    outputs.clear();
    virtualInputs.clear();
    virtualOutputs.clear();
    retired.clear();
}

void PdrMIDI::run() {
    while (running.load() != 0) {
        Poco::Timestamp now;
        // Example: with a 3-second interval the loop sleeps 30 ms at a time until more than 3
        // seconds have passed since the last refresh.
        if (now - lastRefresh > refreshInterval) {
            lastRefresh = now;
            RefreshDevices();
        } else {
            Poco::Thread::sleep(30);
        }
    }
}

MIDIEndpoint* PdrMIDI::FindVirtualInput(const std::string& name) { return FindByName(virtualInputs, name); }
MIDIEndpoint* PdrMIDI::FindVirtualOutput(const std::string& name) { return FindByName(virtualOutputs, name); }

bool PdrMIDI::IsOpen(MIDIEndpoint* endpoint) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    auto in = inputDevices.find(endpoint);
    if (in != inputDevices.end() && in->second) return true;
    auto out = outputDevices.find(endpoint);
    return out != outputDevices.end() && out->second;
}

void PdrMIDI::CloseInput(MIDIEndpoint* endpoint) {
    auto it = inputDevices.find(endpoint);
    if (it == inputDevices.end()) return;
    // The device leaves the map, then its sources entry is removed under sourceMutex, so a
    // callback arriving after that finds no endpoint; the port itself closes last.
    std::unique_ptr<MIDIInputDevice> device = std::move(it->second);
    inputDevices.erase(it);
    if (device) {
        Poco::ScopedLock<Poco::FastMutex> lock(sourceMutex);
        sources.erase(device->GetSource());
    }
    // Closed outside the input thread's lock: a callback running now finishes first.
    device.reset();
}

void PdrMIDI::CloseOutput(MIDIEndpoint* endpoint) { outputDevices.erase(endpoint); }

bool PdrMIDI::OpenInputDevice(MIDIEndpoint* endpoint) {
    std::unique_ptr<MIDIInputDevice> device = layer->OpenInput(endpoint->identifier, this);
    if (!device) return false;
    {
        Poco::ScopedLock<Poco::FastMutex> lock(sourceMutex);
        // Mapped before Start, so the first incoming message already finds its endpoint.
        sources[device->GetSource()] = endpoint;
    }
    device->Start();
    inputDevices[endpoint] = std::move(device);
    return true;
}

bool PdrMIDI::OpenOutputDevice(MIDIEndpoint* endpoint) {
    std::unique_ptr<MIDIOutputDevice> device = layer->OpenOutput(endpoint->identifier);
    if (!device) return false;
    outputDevices[endpoint] = std::move(device);
    return true;
}

// Kept in retired until OnDeleteEndpoint deletes it; the removal is announced before the deletion
// is queued.
void PdrMIDI::Retire(MIDIEndpoint* endpoint) {
    retired.insert(endpoint);
    endpointRemovedEvent.Notify(this, endpoint);
    deleteEndpointEvent.Notify(this, endpoint);
}

template <class Device>
void PdrMIDI::RefreshList(int direction, const std::vector<MIDIDeviceInfo>& available,
                          std::unordered_map<MIDIEndpoint*, std::unique_ptr<Device>>& devices) {
    // Direction 0 is input, 1 is output.
    const bool in = direction == 0;
    std::vector<MIDIEndpoint*>& list = in ? inputs : outputs;
    std::list<std::string>& disabled = in ? disabledInputs : disabledOutputs;
    const std::string word = in ? "input" : "output";

    // candidates starts as every known endpoint; those still available are taken out, and what
    // remains has gone.
    std::vector<MIDIEndpoint*> candidates = list;
    std::vector<MIDIEndpoint*> added;
    for (const MIDIDeviceInfo& device : available) {
        auto known = std::find_if(list.begin(), list.end(),
                                  [&](MIDIEndpoint* e) { return e->identifier == device.identifier; });
        if (known != list.end()) {
            Erase(candidates, *known);
            continue;
        }
        // A port of the program's own shows up in the other direction.
        if (in ? FindVirtualOutput(device.name) : FindVirtualInput(device.name)) continue;
        // Two devices with one identifier: the first one counts.
        if (std::find_if(added.begin(), added.end(),
                         [&](MIDIEndpoint* e) { return e->identifier == device.identifier; }) != added.end())
            continue;
        // Example: a device named Keys disabled and unplugged leaves Keys on the disabled list;
        // when it returns, its new endpoint starts disabled and the name is taken off the list.
        MIDIEndpoint* endpoint = new MIDIEndpoint(direction, device.name, device.identifier, false, eventQueue);
        auto name = std::find(disabled.begin(), disabled.end(), device.name);
        if (name != disabled.end()) {
            endpoint->enabled.store(false);
            disabled.erase(name);
        }
        added.push_back(endpoint);
    }

    for (MIDIEndpoint* gone : candidates) {
        // Virtual endpoints are never retired here; only DestroyInput and DestroyOutput remove
        // them.
        if (gone->isVirtual) continue;
        if (!gone->enabled.load()) disabled.push_back(gone->name);
        if (in) CloseInput(gone); else CloseOutput(gone);
        Erase(list, gone);
        Retire(gone);
    }

    for (MIDIEndpoint* endpoint : added) {
        list.push_back(endpoint);
        endpointAddedEvent.Notify(this, endpoint);
    }

    // Brings devices in line with enabled flags: an enabled endpoint without a device is opened
    // and a disabled one with a device is closed; an entry holding null counts as open.
    for (MIDIEndpoint* endpoint : std::vector<MIDIEndpoint*>(list)) {
        if (endpoint->isVirtual) continue;
        const bool open = devices.count(endpoint) != 0;
        const bool enabled = endpoint->enabled.load();
        if (enabled == open) continue;
        if (enabled) {
            V_LOG_DEBUG(*logger, Poco::format("Trying to open %s port: '%s'", word, MIDILogName(endpoint->name)));
            if (in ? OpenInputDevice(endpoint) : OpenOutputDevice(endpoint)) {
                V_LOG_DEBUG(*logger, "SUCCESS!");
            } else {
                // A failed open disables the endpoint, so it is not retried at each refresh.
                endpoint->enabled.store(false);
                V_LOG_DEBUG(*logger, "FAILED!");
            }
        } else {
            V_LOG_DEBUG(*logger, Poco::format("Closing %s port: '%s'", word, MIDILogName(endpoint->name)));
            if (in) CloseInput(endpoint); else CloseOutput(endpoint);
        }
        endpointChangedEvent.Notify(this, endpoint);
    }
}

void PdrMIDI::RefreshDevices() {
    // mutex is held across both directions; this runs from the thread, the constructor and the
    // audio change handler.
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    RefreshList(0, layer->GetInputDevices(), inputDevices);
    RefreshList(1, layer->GetOutputDevices(), outputDevices);
}

void PdrMIDI::CreateInput(const std::string& name) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    // A second virtual input of the same name is ignored.
    if (FindVirtualInput(name)) return;
    V_LOG_DEBUG(*logger, Poco::format("CreateInput: '%s'...", MIDILogName(name)));
    std::unique_ptr<MIDIInputDevice> device = layer->CreateInput(name, this);
    if (!device) {
        // No port was made: nothing is listed, so no log shows it as connected.
        V_LOG_WARNING(*logger, Poco::format("CreateInput: '%s'... FAILED!", MIDILogName(name)));
        return;
    }
    // Every virtual endpoint has the identifier VIRTUAL; they are found by name instead.
    MIDIEndpoint* endpoint = new MIDIEndpoint(0, name, "VIRTUAL", true, eventQueue);
    {
        Poco::ScopedLock<Poco::FastMutex> sourceLock(sourceMutex);
        sources[device->GetSource()] = endpoint;
    }
    device->Start();
    inputDevices[endpoint] = std::move(device);
    inputs.push_back(endpoint);
    endpointAddedEvent.Notify(this, endpoint);
    virtualInputs.push_back(endpoint);
    V_LOG_DEBUG(*logger, Poco::format("CreateInput: '%s'... DONE!", MIDILogName(name)));
}

void PdrMIDI::CreateOutput(const std::string& name) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    if (FindVirtualOutput(name)) return;
    V_LOG_DEBUG(*logger, Poco::format("CreateOutput: '%s'...", MIDILogName(name)));
    // The endpoint is listed even when the port could not be made; its map entry then holds null,
    // IsOpen reports false and Send returns without sending.
    MIDIEndpoint* endpoint = new MIDIEndpoint(1, name, "VIRTUAL", true, eventQueue);
    std::unique_ptr<MIDIOutputDevice> device = layer->CreateOutput(name);
    if (!device) V_LOG_WARNING(*logger, Poco::format("CreateOutput: '%s'... FAILED!", MIDILogName(name)));
    outputDevices[endpoint] = std::move(device);
    outputs.push_back(endpoint);
    endpointAddedEvent.Notify(this, endpoint);
    virtualOutputs.push_back(endpoint);
    V_LOG_DEBUG(*logger, Poco::format("CreateOutput: '%s'... DONE!", MIDILogName(name)));
}

void PdrMIDI::DestroyInput(const std::string& name) {
    V_LOG_DEBUG(*logger, Poco::format("DestroyInput: '%s'...", MIDILogName(name)));
    {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        if (MIDIEndpoint* endpoint = FindVirtualInput(name)) {
            CloseInput(endpoint);
            Erase(inputs, endpoint);
            Erase(virtualInputs, endpoint);
            Retire(endpoint);
        }
    }
    V_LOG_DEBUG(*logger, Poco::format("DestroyInput: '%s'... DONE!", MIDILogName(name)));
}

void PdrMIDI::DestroyOutput(const std::string& name) {
    V_LOG_DEBUG(*logger, Poco::format("DestroyOutput: '%s'...", MIDILogName(name)));
    {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        if (MIDIEndpoint* endpoint = FindVirtualOutput(name)) {
            CloseOutput(endpoint);
            Erase(outputs, endpoint);
            Erase(virtualOutputs, endpoint);
            Retire(endpoint);
        }
    }
    V_LOG_DEBUG(*logger, Poco::format("DestroyOutput: '%s'... DONE!", MIDILogName(name)));
}

void PdrMIDI::Send(MIDIEndpoint* endpoint, const MIDIMessage& message) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    // Refuses endpoints that are not outputs and types below 0x80, which are data bytes, not
    // statuses.
    if (!endpoint || outputs.empty() || endpoint->direction != 1 || (message.type & 0xFF) < 0x80) return;

    // The channel shares the status byte with the type: one outside 0..15 (or any channel on a
    // system message) would turn it into another message.
    if (message.channel < 0 || message.channel > (message.type < 0xF0 ? 15 : 0)) return;

    std::vector<uint8_t> bytes;
    const uint32_t packed = message.GetPacked();
    size_t count = 0;
    switch (message.type) {
    // Byte counts per MIDI: note off, note on, key pressure, control change, pitch bend and song
    // position carry two data bytes; program change, channel pressure, time code and song select
    // one; tune request and real-time messages none. System exclusive takes its bytes as stored;
    // other types are refused.
    case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: case 0xF2: count = 3; break;
    case 0xC0: case 0xD0: case 0xF1: case 0xF3: count = 2; break;
    case 0xF6: case 0xF8: case 0xFA: case 0xFB: case 0xFC: case 0xFE: case 0xFF: count = 1; break;
    case 0xF0: bytes.assign(message.sysex.begin(), message.sysex.end()); break;
    default: return;
    }
    // Bytes are taken from the packed value lowest first; the checks below require the first of
    // them to be a status byte.
    for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>((packed >> (8 * i)) & 0xFF));
    if (bytes.empty()) return;
    // Only whole messages go out: a status byte first, then data bytes only (a system-exclusive
    // message framed by 0xF0 and 0xF7). Anything else would corrupt the receiver's stream.
    if (message.type == 0xF0) {
        if (bytes.size() < 2 || bytes.front() != 0xF0 || bytes.back() != 0xF7) return;
    } else if (bytes.front() < 0x80) {
        return;
    }
    // Every byte after the first must be below 0x80; for system exclusive the final 0xF7 is
    // skipped. Example: F0 7E 01 F7 checks only 7E and 01.
    for (size_t i = 1; i + (message.type == 0xF0 ? 1 : 0) < bytes.size(); ++i)
        if (bytes[i] >= 0x80) return;

    auto it = outputDevices.find(endpoint);
    if (it == outputDevices.end() || !it->second) return;
    it->second->SendNow(bytes.data(), bytes.size());
}

// Runs on JUCE's thread. The delivering count, raised under sourceMutex in the same lookup, tells
// OnDeleteEndpoint a delivery is under way; the Done guard lowers it on every return path.
void PdrMIDI::HandleIncomingMidiBytes(const void* source, const uint8_t* data, size_t size) {
    MIDIEndpoint* endpoint = nullptr;
    {
        Poco::ScopedLock<Poco::FastMutex> lock(sourceMutex);
        auto it = sources.find(source);
        if (it == sources.end()) return;
        endpoint = it->second;
        ++delivering[endpoint];
    }
    struct Done {
        PdrMIDI& self;
        MIDIEndpoint* endpoint;
        ~Done() {
            Poco::ScopedLock<Poco::FastMutex> lock(self.sourceMutex);
            auto it = self.delivering.find(endpoint);
            if (it != self.delivering.end() && --it->second <= 0) self.delivering.erase(it);
        }
    } done{*this, endpoint};

    // Without handlers no message is built.
    if (!endpoint->messageEvent.HasHandlers()) return;
    Poco::SharedPtr<MIDIMessage> message(new MIDIMessage(data, size));
    if (message->type == 0) {
        V_LOG_DEBUG(*logger, "Received unknown/unimplemented message type");
        return;
    }
    endpoint->DeliverMessage(message);
}

// Runs from deleteEndpointEvent's queue for each retired endpoint.
bool PdrMIDI::OnDeleteEndpoint(void*, MIDIEndpoint** value) {
    MIDIEndpoint* endpoint = value ? *value : nullptr;
    if (!endpoint) return true;
    // A delivery that looked the endpoint up before its device closed finishes first.
    for (;;) {
        {
            Poco::ScopedLock<Poco::FastMutex> lock(sourceMutex);
            if (delivering.find(endpoint) == delivering.end()) break;
        }
        Poco::Thread::sleep(1);
    }
    // Values for the endpoint still queued (a removal announced during this drain, messages
    // that arrived before its device closed) are delivered before it goes: wait one more drain.
    if (endpointRemovedEvent.GetPendingCount() != 0 || endpointChangedEvent.GetPendingCount() != 0 ||
        endpointAddedEvent.GetPendingCount() != 0 || endpoint->messageEvent.GetPendingCount() != 0 ||
        endpoint->rpnEvent.GetPendingCount() != 0) {
        // Queues itself again, so deletion waits until another drain has delivered those values.
        deleteEndpointEvent.Notify(this, endpoint);
        *value = nullptr;
        return true;
    }
    {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        // Taken off retired under mutex, so the destructor does not delete it a second time.
        retired.erase(endpoint);
    }
    delete endpoint;
    *value = nullptr;
    return true;
}

// Refreshes at once rather than waiting for the thread's next interval.
bool PdrMIDI::OnAudioDeviceChanged(void*, VoidEventArg*) {
    RefreshDevices();
    return false;
}

} // namespace v
