/*
 * FakeMIDI keeps all shared state behind one mutex: the plugged device lists, the identifiers that
 * refuse to open, the map of open inputs, the record of sent bytes and an open count. FakeLayer,
 * made by MakeLayer, serves the MIDI code from that state. Each Input or Output it hands out keeps
 * a reference back to the FakeMIDI, so the FakeMIDI must outlive every layer and device. An Input
 * enters the open map when it is opened or created and leaves it in its destructor. MIDIRecorder
 * subscribes to a v::MIDI service's endpoint events and appends one text line per event to its
 * log.
 */
#pragma once

// A fake MIDI device layer: ports that tests plug in and pull out, inputs that receive bytes on
// the caller's thread, outputs that record what was sent. Closing an input waits for a callback
// that is running for it, as JUCE's devices do.

#include "v/native/v_MIDI_JUCE.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mqtest {

class FakeMIDI {
public:
    class Input;

    // Adds a device that later GetInputDevices calls list; plugging the same identifier twice
    // lists it twice, and each unplug call removes only one entry.
    void PlugInput(const std::string& name, const std::string& id) {
        std::lock_guard<std::mutex> lock(mutex);
        inputs.push_back({name, id});
    }
    void PlugOutput(const std::string& name, const std::string& id) {
        std::lock_guard<std::mutex> lock(mutex);
        outputs.push_back({name, id});
    }
    void UnplugInput(const std::string& id) { Unplug(inputs, id); }
    void UnplugOutput(const std::string& id) { Unplug(outputs, id); }
    // A refusing identifier makes OpenInput and OpenOutput return null; it has no effect on
    // CreateInput, CreateOutput or ports that are already open.
    void SetFailing(const std::string& id, bool failing) {
        std::lock_guard<std::mutex> lock(mutex);
        if (failing) refusing.insert(id); else refusing.erase(id);
    }
    // While set, CreateInput and CreateOutput return null; opening plugged ports is unaffected.
    void SetCreateFails(bool fails) {
        std::lock_guard<std::mutex> lock(mutex);
        createFails = fails;
    }

    // Plays bytes into the open input with this identifier ("VIRTUAL:name" for a created port),
    // on the calling thread. False when no started input is open.
    bool Receive(const std::string& id, const std::vector<uint8_t>& bytes);

    // True from a successful OpenInput or CreateInput until that Input is destroyed, whether or
    // not it was started.
    bool IsInputOpen(const std::string& id) {
        std::lock_guard<std::mutex> lock(mutex);
        return open.count(id) != 0;
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> Sent() {
        std::lock_guard<std::mutex> lock(mutex);
        return sent;
    }
    // Counts successful OpenInput and OpenOutput calls only; created virtual ports are not
    // counted.
    int Opens() {
        std::lock_guard<std::mutex> lock(mutex);
        return opens;
    }

    std::unique_ptr<v::MIDIDeviceLayer> MakeLayer();

    // Guards every field below. Input's callback mutex is taken either while this one is held (in
    // Receive) or after it is released (in the Input destructor), so the two are always locked in
    // the same order.
    std::mutex mutex;
    std::vector<v::MIDIDeviceInfo> inputs;
    std::vector<v::MIDIDeviceInfo> outputs;
    std::set<std::string> refusing;
    bool createFails = false;
    // Non-owning pointers to live inputs, keyed by identifier; OpenInput refuses an identifier
    // that is already here.
    std::map<std::string, Input*> open;
    // Every SendNow in call order, paired with the identifier of the output that sent it.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> sent;
    int opens = 0;

    class Input : public v::MIDIInputDevice {
    public:
        Input(FakeMIDI& fake, std::string id, v::MIDIInputReceiver* receiver)
            : fake(fake), id(std::move(id)), receiver(receiver) {}
        // Erasing first stops any later Receive from finding this input. Taking the callback mutex
        // afterwards blocks until a Receive that is already delivering lets go, so the receiver is
        // never called on a destroyed input.
        ~Input() override {
            {
                std::lock_guard<std::mutex> lock(fake.mutex);
                fake.open.erase(id);
            }
            // Wait for a callback in progress.
            std::lock_guard<std::mutex> lock(callback);
        }
        // Until Start, Receive ignores the input and returns false, even though IsInputOpen
        // already reports it.
        void Start() override { started.store(true); }
        // The input itself is the source, the same pointer that Receive passes to
        // HandleIncomingMidiBytes.
        const void* GetSource() const override { return this; }

        FakeMIDI& fake;
        std::string id;
        v::MIDIInputReceiver* receiver;
        // Held by Receive for the whole delivery to the receiver.
        std::mutex callback;
        std::atomic<bool> started{false};
    };

    class Output : public v::MIDIOutputDevice {
    public:
        Output(FakeMIDI& fake, std::string id) : fake(fake), id(std::move(id)) {}
        // Copies the bytes under the shared mutex; their content is not checked.
        void SendNow(const uint8_t* data, size_t size) override {
            std::lock_guard<std::mutex> lock(fake.mutex);
            fake.sent.emplace_back(id, std::vector<uint8_t>(data, data + size));
        }
        FakeMIDI& fake;
        std::string id;
    };

private:
    // Removes only the first entry with the identifier; a device already opened under it stays
    // open.
    void Unplug(std::vector<v::MIDIDeviceInfo>& list, const std::string& id) {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->identifier == id) {
                list.erase(it);
                return;
            }
        }
    }
};

inline bool FakeMIDI::Receive(const std::string& id, const std::vector<uint8_t>& bytes) {
    std::unique_lock<std::mutex> lock(mutex);
    auto it = open.find(id);
    // An identifier that is not open, or an input that has not been started, delivers nothing.
    if (it == open.end() || !it->second->started.load()) return false;
    Input* input = it->second;
    // The callback lock is taken before the shared mutex is released, so the Input's destructor
    // cannot complete between the lookup and the delivery.
    std::unique_lock<std::mutex> running(input->callback);
    // The shared mutex is released before the callback, so a receiver that sends through an Output
    // (which takes the same mutex) does not deadlock.
    lock.unlock();
    input->receiver->HandleIncomingMidiBytes(input, bytes.data(), bytes.size());
    return true;
}

class FakeLayer : public v::MIDIDeviceLayer {
public:
    explicit FakeLayer(FakeMIDI& fake) : fake(fake) {}
    std::vector<v::MIDIDeviceInfo> GetInputDevices() override {
        std::lock_guard<std::mutex> lock(fake.mutex);
        return fake.inputs;
    }
    std::vector<v::MIDIDeviceInfo> GetOutputDevices() override {
        std::lock_guard<std::mutex> lock(fake.mutex);
        return fake.outputs;
    }
    std::unique_ptr<v::MIDIInputDevice> OpenInput(const std::string& id, v::MIDIInputReceiver* receiver) override {
        std::lock_guard<std::mutex> lock(fake.mutex);
        // The identifier does not have to be in the plugged list; only refusing identifiers and
        // identifiers that are already open are turned away.
        if (fake.refusing.count(id) || fake.open.count(id)) return nullptr;
        auto input = std::make_unique<FakeMIDI::Input>(fake, id, receiver);
        fake.open[id] = input.get();
        ++fake.opens;
        return input;
    }
    std::unique_ptr<v::MIDIOutputDevice> OpenOutput(const std::string& id) override {
        std::lock_guard<std::mutex> lock(fake.mutex);
        // Outputs are not tracked, so the same identifier can be opened any number of times.
        if (fake.refusing.count(id)) return nullptr;
        ++fake.opens;
        return std::make_unique<FakeMIDI::Output>(fake, id);
    }
    std::unique_ptr<v::MIDIInputDevice> CreateInput(const std::string& name, v::MIDIInputReceiver* receiver) override {
        std::lock_guard<std::mutex> lock(fake.mutex);
        if (fake.createFails) return nullptr;
        // A virtual input is keyed as VIRTUAL: plus its name, which is the identifier Receive
        // expects for it.
        const std::string id = "VIRTUAL:" + name;
        auto input = std::make_unique<FakeMIDI::Input>(fake, id, receiver);
        fake.open[id] = input.get();
        return input;
    }
    std::unique_ptr<v::MIDIOutputDevice> CreateOutput(const std::string& name) override {
        std::lock_guard<std::mutex> lock(fake.mutex);
        if (fake.createFails) return nullptr;
        return std::make_unique<FakeMIDI::Output>(fake, "VIRTUAL:" + name);
    }

private:
    FakeMIDI& fake;
};

inline std::unique_ptr<v::MIDIDeviceLayer> FakeMIDI::MakeLayer() { return std::make_unique<FakeLayer>(*this); }

// Records what the MIDI service's events deliver, on the thread that drains the queue.
class MIDIRecorder {
public:
    // Keeps a reference to the service and unsubscribes from it in the destructor, so the service
    // must outlive the recorder.
    explicit MIDIRecorder(v::MIDI& midi) : midi(midi) {
        midi.endpointAddedEvent.AddHandler(v::EventHandler<MIDIRecorder, v::MIDIEndpoint*>(this, &MIDIRecorder::OnAdded));
        midi.endpointRemovedEvent.AddHandler(v::EventHandler<MIDIRecorder, v::MIDIEndpoint*>(this, &MIDIRecorder::OnRemoved));
        midi.endpointChangedEvent.AddHandler(v::EventHandler<MIDIRecorder, v::MIDIEndpoint*>(this, &MIDIRecorder::OnChanged));
    }
    ~MIDIRecorder() {
        midi.endpointAddedEvent.RemoveHandler(v::EventHandler<MIDIRecorder, v::MIDIEndpoint*>(this, &MIDIRecorder::OnAdded));
        midi.endpointRemovedEvent.RemoveHandler(v::EventHandler<MIDIRecorder, v::MIDIEndpoint*>(this, &MIDIRecorder::OnRemoved));
        midi.endpointChangedEvent.RemoveHandler(v::EventHandler<MIDIRecorder, v::MIDIEndpoint*>(this, &MIDIRecorder::OnChanged));
    }
    // Subscribes to an endpoint's message and RPN events (the endpoint must outlive the
    // subscription or be removed through the service).
    void Listen(v::MIDIEndpoint* e, bool rpn) {
        e->messageEvent.AddHandler(v::EventHandler<MIDIRecorder, Poco::SharedPtr<v::MIDIMessage>>(this, &MIDIRecorder::OnMessage));
        if (rpn) {
            e->rpnEvent.AddHandler(v::EventHandler<MIDIRecorder, v::MIDIRPNMessage>(this, &MIDIRecorder::OnRPN));
            // The flag is only ever switched on here, never off.
            e->rpnEnabled.store(true);
        }
    }

    bool OnAdded(void*, v::MIDIEndpoint** e) {
        log.push_back("added " + Describe(*e));
        // Direction 0 counts as an input, matching Describe's "in"; each new input gets both
        // message and RPN subscriptions.
        if (listenToNewInputs && (*e)->direction == 0) Listen(*e, true);
        return false;
    }
    // Reads the endpoint: a dangling pointer here is caught by the address sanitizer.
    bool OnRemoved(void*, v::MIDIEndpoint** e) { log.push_back("removed " + Describe(*e)); return false; }
    bool OnChanged(void*, v::MIDIEndpoint** e) {
        log.push_back(std::string("changed ") + Describe(*e) + ((*e)->enabled.load() ? " on" : " off"));
        return false;
    }
    // The sender is taken to be the endpoint; the message is copied out of the shared pointer, so
    // the record does not depend on it.
    bool OnMessage(void* sender, Poco::SharedPtr<v::MIDIMessage>* m) {
        auto* e = static_cast<v::MIDIEndpoint*>(sender);
        messages.push_back({e->name, **m});
        log.push_back("msg " + e->name);
        return false;
    }
    bool OnRPN(void* sender, v::MIDIRPNMessage* m) {
        auto* e = static_cast<v::MIDIEndpoint*>(sender);
        rpns.push_back({e->name, *m});
        log.push_back("rpn " + e->name);
        return false;
    }

    static std::string Describe(const v::MIDIEndpoint* e) {
        return std::string(e->direction == 0 ? "in " : "out ") + e->name;
    }

    v::MIDI& midi;
    // Subscribes to every input as it is announced, as the MIDI log does.
    bool listenToNewInputs = false;
    std::vector<std::string> log;
    std::vector<std::pair<std::string, v::MIDIMessage>> messages;
    std::vector<std::pair<std::string, v::MIDIRPNMessage>> rpns;
};

} // namespace mqtest
