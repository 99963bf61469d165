#pragma once

#include "v/v_Event.h"
#include "v/v_GUIView.h"
#include "v/v_SyntaxHighlighting.h"

#include <Poco/SharedPtr.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace v {

class GUILogView;
class MIDIEndpoint;
class MIDIMessage;
class MIDIRPNMessage;

// The MIDI log's highlighter.
class SyntaxHighlightingMIDILog : public SyntaxHighlighting {
public:
    SyntaxHighlightingMIDILog();
    int Apply(std::string& row) override;
};

// The MIDI log widget: hosts one log view with the MIDI highlighter and, while active, writes one
// line per message and per assembled RPN/NRPN of every input port, and one per port connected or
// disconnected. Main thread only.
class GUIMIDILogView : public GUIView {
public:
    explicit GUIMIDILogView(bool useMIDIService);

    void SetShowTimestamp(bool on);
    // Sets or clears bit (modulo 64): 0 connect, 1 disconnect, 2 receive, 3 send.
    void SetEventFilter(unsigned bit, bool on);
    // Sets or clears the bit of a message type (0-255).
    void SetMessageFilter(unsigned type, bool on);
    // Sets or clears the bit of a channel (0-15); others are ignored.
    void SetChannelFilter(unsigned channel, bool on);
    void SetRPNFilter(bool on) { rpnFilter = on; }
    void SetNRPNFilter(bool on) { nrpnFilter = on; }
    // Subscribes to or unsubscribes from the MIDI service, then fires activeEvent.
    void SetActive(bool on);
    bool IsActive() const { return active; }

    // Handlers of the MIDI service's events; none consumes the value.
    bool OnEndpointAdded(void* sender, MIDIEndpoint** endpoint);
    bool OnEndpointRemoved(void* sender, MIDIEndpoint** endpoint);
    bool OnMessage(void* sender, Poco::SharedPtr<MIDIMessage>* message);
    bool OnRPNMessage(void* sender, MIDIRPNMessage* message);

    // Formats and appends one received message.
    void LogMessage(const std::string& endpointName, const MIDIMessage& message);
    // Appends the lines the message events of a drain queued.
    void FlushLines();

    GUILogView* GetLogView() const { return logView; }

    // The line name of a message type, "UNKNOWN" for none of the known ones.
    static const char* GetTypeName(int type);

    Event<bool> activeEvent;
    bool active = false;
    bool useMIDIService = false;
    bool hexData = false;
    bool noteNames = false;
    int middleC = 4;
    GUILogView* logView = nullptr;
    uint64_t messageFilter[4] = {~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~uint64_t(0)};
    uint64_t eventFilter = 15;
    uint64_t channelFilter = 0xFFFF;
    bool rpnFilter = true;
    bool nrpnFilter = true;
    // Messages and parameter changes the subscribed inputs dropped under load, as far as seen
    // by the time their later values arrived here.
    uint64_t droppedMessages = 0;

protected:
    ~GUIMIDILogView() override;

private:
    void Subscribe(MIDIEndpoint* endpoint);
    void Unsubscribe(MIDIEndpoint* endpoint);
    void AppendConnectionLine(const char* direction, const MIDIEndpoint* endpoint);
    void CountDropped(const MIDIEndpoint* endpoint);

    // The inputs this widget has announced while active: an added event still queued for one of
    // them when the widget listed the inputs gives no second connect line.
    std::set<const MIDIEndpoint*> announced;
    // Per input, the dropped values counted into droppedMessages.
    std::map<const MIDIEndpoint*, uint64_t> droppedSeen;
    SyntaxHighlightingMIDILog* highlighter = nullptr;
    std::string line;
    // While true, LogMessage queues its line for FlushLines (the message handler's drain).
    bool queueLines = false;
};

} // namespace v
