/*
 * Carries MIDI from ports to the main thread and holds the process-wide MIDI service. Each
 * endpoint queues every received message on its event and, when RPN detection is on, also queues
 * each parameter change that a run of control changes completes. The service keeps the port lists
 * under its mutex. Lookups, announcements and sends work on copies of those lists, so Send runs
 * without the lock held. The device set-up is read from the static settings when the service is
 * built and written back from the ports disabled now plus the saved disabled names.
 */
#include "v/v_MIDI.h"

#include "v/v_App.h"
#include "v/v_Log.h"
#include "v/v_MIDIDeviceSetup.h"
#include "v/v_UTF8.h"
#include "v/native/v_MIDI_JUCE.h"

#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace v {

// ---------------------------------------------------------------------------------------------
// MIDIEndpoint

namespace {
// Returns the given queue, else the application's queue, else null when no application exists.
EventQueue* QueueOrApp(EventQueue* queue) {
    if (queue) return queue;
    App* app = App::GetInstance();
    return app ? app->GetEventQueue() : nullptr;
}
} // namespace

MIDIEndpoint::MIDIEndpoint(int direction, const std::string& name, const std::string& identifier,
                           bool isVirtual, EventQueue* queue)
    : direction(direction), name(name), identifier(identifier), isVirtual(isVirtual) {
    EventQueue* q = QueueOrApp(queue);
    messageEvent.SetEventQueue(q);
    rpnEvent.SetEventQueue(q);
    // Past 100000 waiting values or 8 MiB, the oldest are dropped and counted under these kinds.
    messageEvent.SetPendingLimit(kMaxPendingMessages, kMaxPendingBytes, "MIDI messages");
    rpnEvent.SetPendingLimit(kMaxPendingMessages, kMaxPendingBytes, "MIDI parameter changes");
    // Starts with no parameter number half-received on any channel.
    rpnDetector.reset();
}

void MIDIEndpoint::DeliverMessage(Poco::SharedPtr<MIDIMessage> message) {
    // A null message is ignored and queues nothing.
    if (!message) return;
    // The message object beside its system-exclusive bytes.
    messageEvent.Notify(this, message, message->sysex.size() + 128);
    // The message itself has already been queued. Only control changes (status 0xB0) can carry
    // parts of an RPN or NRPN, and only while detection is on.
    if (!rpnEnabled.load() || message->type != 0xB0) return;
    // The detector indexes its state by channel and keeps the numbers in bytes: only data
    // bytes may reach it.
    if (message->channel < 0 || message->channel > 15 || message->data1 < 0 || message->data1 > 127 ||
        message->data2 < 0 || message->data2 > 127)
        return;
    juce::MidiRPNMessage found{};
    // JUCE numbers channels 1 to 16, so channel 0 goes in as 1 and comes back as 0 at the next
    // lines. It returns true only when this controller completes a parameter change.
    if (rpnDetector.parseControllerMessage(message->channel + 1, message->data1, message->data2, found)) {
        MIDIRPNMessage rpn;
        rpn.channel = found.channel - 1;
        rpn.parameterNumber = found.parameterNumber;
        rpn.value = found.value;
        rpn.isNRPN = found.isNRPN;
        rpnEvent.Notify(this, rpn);
    }
}

// ---------------------------------------------------------------------------------------------
// MIDI

std::unordered_map<std::string, Poco::Dynamic::Var> MIDI::settings;

namespace {
// Kept atomic so that GetInstance can read it on any thread without the creation lock.
std::atomic<MIDI*> g_replacement{nullptr};
} // namespace

void MIDI::SetInstance(MIDI* midi) { g_replacement.store(midi); }

MIDI* MIDI::GetInstance() {
    // A replacement wins over the built instance, which stays alive for the rest of the process.
    if (MIDI* replacement = g_replacement.load()) return replacement;
    static Poco::FastMutex creation;
    static std::unique_ptr<MIDI> instance;
    // The lock lets only one thread build the instance. The static owner deletes it at exit.
    Poco::ScopedLock<Poco::FastMutex> lock(creation);
    if (!instance) instance.reset(new PdrMIDI());
    return instance.get();
}

MIDI::MIDI(EventQueue* queue) : eventQueue(QueueOrApp(queue)) {
    endpointAddedEvent.SetEventQueue(eventQueue);
    endpointRemovedEvent.SetEventQueue(eventQueue);
    endpointChangedEvent.SetEventQueue(eventQueue);

    std::string text;
    auto it = settings.find("deviceSetup");
    // A missing or empty setting leaves both disabled lists empty.
    if (it != settings.end() && !it->second.isEmpty()) {
        try {
            text = it->second.convert<std::string>();
        } catch (const Poco::Exception&) {
            // A value that cannot become text counts as no set-up.
            text.clear();
        }
    }
    if (text.empty()) return;
    std::string error;
    // The lists are extended only on success, so a parse failure leaves both empty.
    if (!ParseMIDIDeviceSetup(text, disabledInputs, disabledOutputs, error)) {
        // Every saved choice is lost with this text: say so where it is seen by default.
        V_LOG_WARNING(GetFrameworkLogger(), Poco::format("MIDI: Failed to parse deviceSetup XML: '%s'", error));
    }
}

MIDI::~MIDI() = default;

// Port creation and removal do nothing here; subclasses may override them.
void MIDI::CreateInput(const std::string&) {}
void MIDI::DestroyInput(const std::string&) {}
void MIDI::CreateOutput(const std::string&) {}
void MIDI::DestroyOutput(const std::string&) {}

// Returns a copy, so callers iterate without holding the mutex.
std::vector<MIDIEndpoint*> MIDI::GetInputs() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    return inputs;
}

std::vector<MIDIEndpoint*> MIDI::GetOutputs() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    return outputs;
}

// An index past the end gives null. The index refers to a snapshot, so it can name another port on
// a later call.
MIDIEndpoint* MIDI::GetInput(size_t index) {
    const std::vector<MIDIEndpoint*> copy = GetInputs();
    return index < copy.size() ? copy[index] : nullptr;
}

MIDIEndpoint* MIDI::GetOutput(size_t index) {
    const std::vector<MIDIEndpoint*> copy = GetOutputs();
    return index < copy.size() ? copy[index] : nullptr;
}

// Compares names byte for byte; with duplicate names the first port in the list wins.
MIDIEndpoint* MIDI::FindInput(const std::string& name) {
    for (MIDIEndpoint* e : GetInputs())
        if (e->name == name) return e;
    return nullptr;
}

MIDIEndpoint* MIDI::FindOutput(const std::string& name) {
    for (MIDIEndpoint* e : GetOutputs())
        if (e->name == name) return e;
    return nullptr;
}

std::string MIDI::GetDeviceSetupXML() {
    // Held throughout, because the loops below read the member lists directly.
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    std::string text = kMIDIDeviceSetupHeader;
    auto add = [&text](int direction, const std::string& name) {
        if (!AppendMIDIDeviceSetupLine(text, direction, name)) {
            // The name is left out of the text. Logging it happens while the mutex is held.
            V_LOG_WARNING(GetFrameworkLogger(),
                          Poco::format("MIDI: Port name cannot be kept in the device set-up: '%s'", MIDILogName(name)));
        }
    };
    // Direction 0 writes input elements, 1 writes output elements. Ports present but disabled come
    // first, then the names kept from the saved set-up.
    for (MIDIEndpoint* e : inputs)
        if (!e->enabled.load()) add(0, e->name);
    for (const std::string& name : disabledInputs) add(0, name);
    for (MIDIEndpoint* e : outputs)
        if (!e->enabled.load()) add(1, e->name);
    for (const std::string& name : disabledOutputs) add(1, name);
    text += kMIDIDeviceSetupFooter;
    return text;
}

void MIDI::AnnounceEndpoints() {
    // Inputs are announced before outputs, each from its own snapshot.
    for (MIDIEndpoint* e : GetInputs()) endpointAddedEvent.Notify(this, e);
    for (MIDIEndpoint* e : GetOutputs()) endpointAddedEvent.Notify(this, e);
}

void MIDI::Send(MIDIEndpoint* endpoint, const std::vector<MIDIMessage>& messages) {
    for (const MIDIMessage& m : messages) Send(endpoint, m);
}

// The parameter change becomes its sequence of messages, sent in order.
void MIDI::Send(MIDIEndpoint* endpoint, const MIDIRPNMessage& rpn) { Send(endpoint, rpn.ToMessages()); }

void MIDI::SendToAll(const MIDIMessage& message) {
    for (MIDIEndpoint* e : GetOutputs()) Send(e, message);
}

void MIDI::SendToAll(const std::vector<MIDIMessage>& messages) {
    // Each message goes to every output before the next message, and the output list is read again
    // for each message.
    for (const MIDIMessage& m : messages)
        for (MIDIEndpoint* e : GetOutputs()) Send(e, m);
}

void MIDI::SendToAll(const MIDIRPNMessage& rpn) {
    const std::vector<MIDIMessage> messages = rpn.ToMessages();
    // Unlike the vector overload, each output gets the whole sequence before the next output.
    for (MIDIEndpoint* e : GetOutputs()) Send(e, messages);
}

// Invalid UTF-8 is repaired first. After that only ASCII control bytes are escaped: a tab in
// "A<tab>B" gives "A\x09B".
std::string MIDILogName(const std::string& name) {
    const std::string valid = UTF8ReplaceInvalid(name);
    std::string out;
    out.reserve(valid.size());
    for (unsigned char c : valid) {
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += Poco::NumberFormatter::formatHex(static_cast<unsigned>(c), 2);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace v
